#include "projects/WebsiteProject.h"
#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "projects/FindByID.h"

#include <nlohmann/json.hpp>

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
    Json document;
    try {
        document = json::parse(data);
    } catch (const json::NestingError&) {
        // The fast reader refuses very deep nesting; a key the file form does not know is ignored
        // however deep its value goes, so the file is read again with containers deeper than any
        // field of ours dropped while reading (never built, so they cost no stack).
        constexpr int deepestField = 64;
        try {
            document = Json::parse(
                data.constData(), data.constData() + data.size(), [](int depth, Json::parse_event_t event, Json&) {
                    return depth <= deepestField
                        || (event != Json::parse_event_t::object_start && event != Json::parse_event_t::array_start);
                });
        } catch (const Json::exception&) {
            throw DecodingError::corrupted(QStringLiteral("The given data was not valid JSON."));
        }
    }
    return fromJson(document);
}

const PageRecord* WebsiteProject::page(const QUuid& pageID) const
{
    return findByID(pages, pageID);
}

PageRecord* WebsiteProject::page(const QUuid& pageID)
{
    return findByID(pages, pageID);
}

} // namespace larkspire
