/*
 * Converts a page record to and from JSON and compares two records. toJson always writes id, url
 * and items, and writes each optional field only when it holds a value, so an absent field leaves
 * no key. fromJson requires id, url and items and reads every other key only when present, so
 * files that lack newer keys still load with those fields empty. Equality checks the schema review
 * by content before comparing the remaining fields with ==.
 */
#include "projects/PageRecord.h"

#include <nlohmann/json.hpp>

namespace larkspire {

namespace {
// Items go into the array in list order, so their order survives a save and a load.
Json itemsToJson(const QList<WorkItem>& items)
{
    Json list = Json::array();
    for (const auto& item : items)
        list.push_back(item.toJson());
    return list;
}
} // namespace

Json PageRecord::toJson() const
{
    Json object = Json::object();
    object["id"] = json::fromUuid(id);
    object["url"] = json::fromString(url);
    // An absent optional adds no key, not even null; fromJson reads a missing key as absent.
    if (audit)
        object["audit"] = audit->toJson();
    if (extendedChecks)
        object["extendedChecks"] = extendedChecks->toJson();
    if (aiReport)
        object["aiReport"] = aiReport->toJson();
    if (analysedAt)
        object["analysedAt"] = json::fromDate(*analysedAt);
    if (analysedWith)
        object["analysedWith"] = json::fromString(*analysedWith);
    if (sourceText)
        object["sourceText"] = json::fromString(*sourceText);
    if (modelRead)
        object["modelRead"] = json::fromString(*modelRead);
    if (schemaReview)
        object["schemaReview"] = schemaReview->toJson();
    object["items"] = itemsToJson(items);
    return object;
}

PageRecord PageRecord::fromJson(const Json& object)
{
    // The object check comes before any field is read, with "pages" as the name the check is made
    // under.
    json::requireObject(object, "pages");
    // The default constructor makes a new UUID, and the stored id replaces it on the next line.
    PageRecord page;
    page.id = json::requireUuid(object, "id");
    page.url = json::requireString(object, "url");
    if (const Json* value = json::optionalValue(object, "audit"))
        page.audit = AuditResult::fromJson(*value);
    if (const Json* value = json::optionalValue(object, "extendedChecks"))
        page.extendedChecks = ExtendedChecks::fromJson(*value);
    if (const Json* value = json::optionalValue(object, "aiReport"))
        page.aiReport = LocalAIReport::fromJson(*value);
    page.analysedAt = json::optionalDate(object, "analysedAt");
    page.analysedWith = json::optionalString(object, "analysedWith");
    page.sourceText = json::optionalString(object, "sourceText");
    page.modelRead = json::optionalString(object, "modelRead");
    if (const Json* value = json::optionalValue(object, "schemaReview"))
        page.schemaReview = SchemaReview::fromJson(*value);
    // Unlike the optional fields, "items" must be present; its elements are decoded in file order.
    for (const Json& element : json::requireArray(object, "items"))
        page.items.append(WorkItem::fromJson(element));
    return page;
}

bool PageRecord::operator==(const PageRecord& other) const
{
    // The schema review is compared with sameContent instead of ==. One present and one absent
    // already makes the records unequal.
    if (schemaReview.has_value() != other.schemaReview.has_value())
        return false;
    if (schemaReview && !schemaReview->sameContent(*other.schemaReview))
        return false;
    return id == other.id && url == other.url && audit == other.audit && extendedChecks == other.extendedChecks
        && aiReport == other.aiReport && analysedAt == other.analysedAt && analysedWith == other.analysedWith
        && sourceText == other.sourceText && modelRead == other.modelRead && items == other.items;
}

} // namespace larkspire
