/*
 * Writes the extended-checks record as JSON and reads it back strictly. Verdicts travel as
 * lowercase names through one table that both directions use. Each struct writes all of its fields
 * under fixed keys, and fromJson requires each key with the matching type. An unknown verdict name
 * or an agent line that is not a whole number throws a corrupted-data DecodingError. The agent and
 * check arrays keep their order in both directions.
 */
#include "audit/ExtendedChecks.h"

#include "core/EnumNames.h"

#include <nlohmann/json.hpp>

namespace larkspire {

using Verdict = ExtendedCheck::Verdict;
// A single name table serves rawValue and verdictFromRaw, so every name toJson writes is one that
// fromJson accepts.
constexpr auto verdictNames = enumNames<Verdict>({{Verdict::pass, u"pass"},
                                                  {Verdict::warning, u"warning"},
                                                  {Verdict::problem, u"problem"},
                                                  {Verdict::information, u"information"}});

QString ExtendedCheck::rawValue(Verdict verdict)
{
    return verdictNames.rawValue(verdict);
}

// Yields nullopt for any string the table does not list; fromJson turns that into a corrupted-data
// error.
std::optional<ExtendedCheck::Verdict> ExtendedCheck::verdictFromRaw(QStringView raw)
{
    return verdictNames.fromRaw(raw);
}

Json ExtendedCheck::toJson() const
{
    Json object = Json::object();
    object["group"] = json::fromString(group);
    // The verdict is stored by name rather than by enum position, so reordering the enum leaves
    // stored records readable.
    object["verdict"] = json::fromString(rawValue(verdict));
    object["title"] = json::fromString(title);
    object["detail"] = json::fromString(detail);
    object["evidence"] = json::fromString(evidence);
    return object;
}

ExtendedCheck ExtendedCheck::fromJson(const Json& object)
{
    json::requireObject(object, "extended check");
    ExtendedCheck check;
    check.group = json::requireString(object, "group");
    const auto verdict = verdictFromRaw(json::requireString(object, "verdict"));
    if (!verdict)
        throw DecodingError::corrupted(QStringLiteral("Cannot initialize Verdict from invalid String value."));
    check.verdict = *verdict;
    check.title = json::requireString(object, "title");
    check.detail = json::requireString(object, "detail");
    check.evidence = json::requireString(object, "evidence");
    return check;
}

Json AgentAccess::toJson() const
{
    Json object = Json::object();
    object["token"] = json::fromString(token);
    // The key is "operator" although the field is operatorName; fromJson reads the same key.
    object["operator"] = json::fromString(operatorName);
    object["purpose"] = json::fromString(purpose);
    object["allowed"] = allowed;
    object["line"] = line;
    object["rule"] = json::fromString(rule);
    return object;
}

AgentAccess AgentAccess::fromJson(const Json& object)
{
    json::requireObject(object, "agent");
    AgentAccess agent;
    agent.token = json::requireString(object, "token");
    agent.operatorName = json::requireString(object, "operator");
    agent.purpose = json::requireString(object, "purpose");
    agent.allowed = json::requireBool(object, "allowed");
    // JSON numbers arrive as double. The test rejects negatives, values above 1e9, and NaN,
    // because the negated comparison is true for NaN. It also rejects fractions: 12.0 passes,
    // while 12.5 fails because int(12.5) is 12. The upper bound keeps int(line) within int range.
    const double line = json::requireNumber(object, "line");
    if (!(line >= 0 && line <= 1e9) || line != double(int(line)))
        throw DecodingError::corrupted(QStringLiteral("The robots.txt line of an agent is not a line number."));
    agent.line = int(line);
    agent.rule = json::requireString(object, "rule");
    return agent;
}

Json ExtendedChecks::toJson() const
{
    Json object = Json::object();
    object["url"] = json::fromString(url);
    object["date"] = json::fromDate(date);
    Json agentList = Json::array();
    for (const AgentAccess& agent : agents)
        agentList.push_back(agent.toJson());
    object["agents"] = std::move(agentList);
    Json checkList = Json::array();
    for (const ExtendedCheck& check : checks)
        checkList.push_back(check.toJson());
    object["checks"] = std::move(checkList);
    return object;
}

ExtendedChecks ExtendedChecks::fromJson(const Json& object)
{
    json::requireObject(object, "extendedChecks");
    ExtendedChecks result;
    result.url = json::requireString(object, "url");
    result.date = json::requireDate(object, "date");
    // Agents and checks are appended in array order, matching the order toJson wrote them.
    for (const Json& element : json::requireArray(object, "agents"))
        result.agents.append(AgentAccess::fromJson(element));
    for (const Json& element : json::requireArray(object, "checks"))
        result.checks.append(ExtendedCheck::fromJson(element));
    return result;
}

} // namespace larkspire
