/*
 * Converts a finding to and from JSON and names its levels. toJson writes the level's name and the
 * three texts. fromJson requires an object with a string "level" and capitalises it so that
 * "mismatch" or "MISMATCH" matches "Mismatch". An unknown level reads as unverified, and missing
 * or non-string texts get fixed fallbacks.
 */
#include "schema/SchemaFinding.h"

#include "core/EnumNames.h"

#include <nlohmann/json.hpp>

namespace larkspire {

using Level = SchemaFinding::Level;
// These names are used in both directions, so fromJson can also read "Technical".
constexpr auto levelNames = enumNames<Level>({{Level::mismatch, u"Mismatch"},
                                              {Level::unverified, u"Unverified"},
                                              {Level::opportunity, u"Opportunity"},
                                              {Level::technical, u"Technical"}});

QString SchemaFinding::rawValue(Level level)
{
    return levelNames.rawValue(level);
}

const QList<SchemaFinding::Level>& SchemaFinding::allLevels()
{
    // Built once, on the first call, and shared by later calls.
    static const QList<Level> all = levelNames.all();
    return all;
}

Json SchemaFinding::toJson() const
{
    Json object = Json::object();
    object["level"] = json::fromString(rawValue(level));
    object["title"] = json::fromString(title);
    object["detail"] = json::fromString(detail);
    object["evidence"] = json::fromString(evidence);
    return object;
}

namespace {
// First letter of each word upper case, the rest lower case.
QString capitalised(const QString& text)
{
    // For example, "un-verified" becomes "Un-Verified", which matches no name and so reads as
    // unverified.
    QString out = text.toLower();
    bool startOfWord = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c.isLetterOrNumber()) {
            if (startOfWord)
                out[i] = c.toUpper();
            startOfWord = false;
        } else {
            startOfWord = true;
        }
    }
    return out;
}

QString textOr(const Json& object, const char* key, const QString& fallback)
{
    const auto it = object.find(key);
    // Only a string value is taken; a number or null title gets the fallback.
    if (it == object.end() || !it->is_string())
        return fallback;
    return json::toQString(it->get_ref<const std::string&>());
}
} // namespace

SchemaFinding SchemaFinding::fromJson(const Json& object)
{
    json::requireObject(object, "finding");
    const QString level = capitalised(json::requireString(object, "level"));
    SchemaFinding finding;
    // An unknown level falls back to unverified instead of failing.
    finding.level = levelNames.fromRaw(level).value_or(Level::unverified);
    finding.title = textOr(object, "title", QStringLiteral("Schema observation"));
    finding.detail = textOr(object, "detail", QStringLiteral("Review the structured data and page content."));
    finding.evidence = textOr(object, "evidence", QStringLiteral("No evidence supplied by model"));
    return finding;
}

} // namespace larkspire
