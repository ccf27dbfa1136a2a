#pragma once

#include "core/Error.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <compare>
#include <optional>
#include <string>

namespace larkspire {

using Json = nlohmann::ordered_json;

// A moment in time held as seconds (with fraction) since 2001-01-01 00:00:00 UTC, the
// form dates take in every JSON document of the system; kept as the number itself so that
// a date read from a file is written back unchanged.
struct Date
{
    double secondsSinceReference = 0;

    static Date now();
    static Date fromDateTime(const QDateTime& dateTime);
    QDateTime toDateTime() const; // UTC, millisecond resolution

    auto operator<=>(const Date&) const = default;
};

namespace json {

// Parses a whole document (any top-level value); throws DecodingError on invalid JSON.
Json parse(std::string_view text);
Json parse(const QByteArray& bytes);

// The compact form of the project file: no white space, "/" escaped as "\/", non-ASCII unescaped.
std::string writeCompact(const Json& value);
// The same form appended to `out`, whose capacity can be reused from one document to the next.
void appendCompact(const Json& value, std::string& out);
// Plain compact dump with non-ASCII unescaped (no slash escaping).
std::string dump(const Json& value);

QString toQString(const std::string& utf8);
std::string toStd(const QString& text);

// Canonical 36-character upper-case UUID text.
QString uuidText(const QUuid& id);
// Accepts the canonical form in either letter case; an empty optional otherwise.
std::optional<QUuid> parseUuid(const QString& text);

Json fromDate(Date date);
Json fromUuid(const QUuid& id);
Json fromString(const QString& text);
Json fromStrings(const QStringList& list);

// Strict readers of one key of an object: the key must exist with the right type, or a
// DecodingError is thrown. `requireObject` checks the value itself is an object.
const Json& requireObject(const Json& value, const char* what);
const Json& requireKey(const Json& object, const char* key);
QString requireString(const Json& object, const char* key);
bool requireBool(const Json& object, const char* key);
double requireNumber(const Json& object, const char* key);
Date requireDate(const Json& object, const char* key);
QUuid requireUuid(const Json& object, const char* key);
QStringList requireStrings(const Json& object, const char* key);
const Json& requireArray(const Json& object, const char* key);

// Optional keys: absent or null read as absent; any other wrong type throws.
std::optional<QString> optionalString(const Json& object, const char* key);
std::optional<Date> optionalDate(const Json& object, const char* key);
const Json* optionalValue(const Json& object, const char* key); // nullptr when absent or null

// Value readers for array elements.
QString asString(const Json& value, const char* what);
QUuid asUuid(const Json& value, const char* what);

} // namespace json
} // namespace larkspire
