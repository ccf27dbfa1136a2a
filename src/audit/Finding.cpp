#include "audit/Finding.h"

#include <nlohmann/json.hpp>

namespace larkspire {

QString Finding::rawValue(Severity severity)
{
    switch (severity) {
    case Severity::critical:
        return QStringLiteral("Critical");
    case Severity::warning:
        return QStringLiteral("Warning");
    case Severity::info:
        return QStringLiteral("Info");
    case Severity::passed:
        return QStringLiteral("Passed");
    }
    return QString();
}

std::optional<Finding::Severity> Finding::severityFromRaw(QStringView raw)
{
    for (Severity s : allSeverities()) {
        if (rawValue(s) == raw)
            return s;
    }
    return std::nullopt;
}

const QList<Finding::Severity>& Finding::allSeverities()
{
    static const QList<Severity> all{Severity::critical, Severity::warning, Severity::info, Severity::passed};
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
