/*
 * Converts a CombinedReview to and from one JSON object with a key per field. The report and each
 * work item are converted by their own toJson and fromJson, and ids, dates and strings go through
 * the json helpers, so the two directions use the same key names.
 */
#include "projects/CombinedReview.h"

#include <nlohmann/json.hpp>

namespace larkspire {

Json CombinedReview::toJson() const
{
    Json object = Json::object();
    object["report"] = report.toJson();
    Json ids = Json::array();
    for (const auto& id : pageIDs)
        ids.push_back(json::fromUuid(id));
    object["pageIDs"] = std::move(ids);
    object["pageURLs"] = json::fromStrings(pageURLs);
    object["analysedAt"] = json::fromDate(analysedAt);
    object["model"] = json::fromString(model);
    // The key is written only when a value is set, so a review with nothing cut produces the same
    // object as an older file.
    if (modelRead)
        object["modelRead"] = json::fromString(*modelRead);
    Json list = Json::array();
    for (const auto& item : items)
        list.push_back(item.toJson());
    object["items"] = std::move(list);
    return object;
}

CombinedReview CombinedReview::fromJson(const Json& object)
{
    json::requireObject(object, "combinedReview");
    CombinedReview review;
    review.report = LocalAIReport::fromJson(json::requireKey(object, "report"));
    for (const Json& element : json::requireArray(object, "pageIDs"))
        review.pageIDs.append(json::asUuid(element, "pageIDs"));
    review.pageURLs = json::requireStrings(object, "pageURLs");
    review.analysedAt = json::requireDate(object, "analysedAt");
    review.model = json::requireString(object, "model");
    // A missing key leaves modelRead empty, which matches how toJson leaves the key out.
    review.modelRead = json::optionalString(object, "modelRead");
    for (const Json& element : json::requireArray(object, "items"))
        review.items.append(WorkItem::fromJson(element));
    return review;
}

} // namespace larkspire
