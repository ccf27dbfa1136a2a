#include "projects/WebsiteProject.h"

namespace larkspire {

Json WebsiteProject::toJson() const
{
    Json object = Json::object();
    object["id"] = json::fromUuid(id);
    object["name"] = json::fromString(name);
    Json list = Json::array();
    for (const auto& page : pages)
        list.push_back(page.toJson());
    object["pages"] = std::move(list);
    object["createdAt"] = json::fromDate(createdAt);
    if (combinedReview)
        object["combinedReview"] = combinedReview->toJson();
    return object;
}

WebsiteProject WebsiteProject::fromJson(const Json& object)
{
    json::requireObject(object, "project");
    WebsiteProject project;
    project.id = json::requireUuid(object, "id");
    project.name = json::requireString(object, "name");
    for (const Json& element : json::requireArray(object, "pages"))
        project.pages.append(PageRecord::fromJson(element));
    project.createdAt = json::requireDate(object, "createdAt");
    if (const Json* value = json::optionalValue(object, "combinedReview"))
        project.combinedReview = CombinedReview::fromJson(*value);
    return project;
}

QByteArray WebsiteProject::toFileData() const
{
    const std::string text = json::writeCompact(toJson());
    return QByteArray(text.data(), qsizetype(text.size()));
}

WebsiteProject WebsiteProject::fromFileData(const QByteArray& data)
{
    return fromJson(json::parse(data));
}

const PageRecord* WebsiteProject::page(const QUuid& pageID) const
{
    for (const auto& p : pages) {
        if (p.id == pageID)
            return &p;
    }
    return nullptr;
}

PageRecord* WebsiteProject::page(const QUuid& pageID)
{
    for (auto& p : pages) {
        if (p.id == pageID)
            return &p;
    }
    return nullptr;
}

} // namespace larkspire
