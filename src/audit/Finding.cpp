/*
 * Gives each severity one name that serves as both its display text and its stored form, and turns
 * a finding into a JSON object and back. toJson writes the six fields under fixed keys. fromJson
 * reads them strictly: it keeps the stored id instead of the fresh one a default Finding gets, and
 * throws a corruption error when the severity name matches none of the four.
 */
#include "audit/Finding.h"

#include "core/EnumNames.h"

#include <nlohmann/json.hpp>

namespace larkspire {

using Severity = Finding::Severity;
constexpr auto severityNames = enumNames<Severity>({{Severity::critical, u"Critical"},
                                                    {Severity::warning, u"Warning"},
                                                    {Severity::info, u"Info"},
                                                    {Severity::passed, u"Passed"}});

QString Finding::rawValue(Severity severity)
{
    return severityNames.rawValue(severity);
}

std::optional<Finding::Severity> Finding::severityFromRaw(QStringView raw)
{
    return severityNames.fromRaw(raw);
}

const QList<Finding::Severity>& Finding::allSeverities()
{
    static const QList<Severity> all = severityNames.all();
    return all;
}

Json Finding::toJson() const
{
    Json object = Json::object();
    object["id"] = json::fromUuid(id);
    object["severity"] = json::fromString(rawValue(severity));
    object["title"] = json::fromString(title);
    object["detail"] = json::fromString(detail);
    object["recommendation"] = json::fromString(recommendation);
    object["evidence"] = json::fromString(evidence);
    return object;
}

Finding Finding::fromJson(const Json& object)
{
    json::requireObject(object, "finding");
    Finding finding;
    finding.id = json::requireUuid(object, "id");
    // A name that is not in the table fails here rather than falling back to info, and so does one
    // that differs from a table name only in case.
    const auto severity = severityFromRaw(json::requireString(object, "severity"));
    if (!severity)
        throw DecodingError::corrupted(QStringLiteral("Cannot initialize Severity from invalid String value."));
    finding.severity = *severity;
    finding.title = json::requireString(object, "title");
    finding.detail = json::requireString(object, "detail");
    finding.recommendation = json::requireString(object, "recommendation");
    finding.evidence = json::requireString(object, "evidence");
    return finding;
}

} // namespace larkspire
