/*
 * Converts an audit result to and from a JSON object with "url", "date" and a "findings" array
 * kept in order; each finding is converted by Finding's own methods. Reading goes through the json
 * require helpers for the object and for each key.
 */
#include "audit/AuditResult.h"

#include <nlohmann/json.hpp>

namespace larkspire {

Json AuditResult::toJson() const
{
    Json object = Json::object();
    object["url"] = json::fromString(url);
    object["date"] = json::fromDate(date);
    Json list = Json::array();
    for (const auto& finding : findings)
        list.push_back(finding.toJson());
    object["findings"] = std::move(list);
    return object;
}

AuditResult AuditResult::fromJson(const Json& object)
{
    json::requireObject(object, "audit");
    AuditResult result;
    result.url = json::requireString(object, "url");
    result.date = json::requireDate(object, "date");
    for (const Json& element : json::requireArray(object, "findings"))
        result.findings.append(Finding::fromJson(element));
    return result;
}

} // namespace larkspire
