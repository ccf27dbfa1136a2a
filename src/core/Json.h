#pragma once

#include "core/Date.h"
#include "core/Error.h"
#include "core/Uuid.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace larkspire {

// Declared, not defined: only sources that build or read values include <nlohmann/json.hpp>.
using Json = nlohmann::ordered_json;

namespace json {

QString toQString(const std::string& utf8);
std::string toStd(const QString& text);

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
