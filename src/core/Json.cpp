/*
 * Converts between Qt text and the UTF-8 std::string values the JSON library stores, builds JSON
 * values from dates, UUIDs and string lists, and reads keys back strictly. The readers are built
 * on each other: requireString, requireBool, requireNumber, requireArray and requireUuid go
 * through requireKey, the optional readers go through optionalValue, and every string read ends in
 * asString and toQString. A wrong type anywhere therefore throws DecodingError naming the key or
 * element.
 */
#include "core/Json.h"

#include "core/Error.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace larkspire::json {

QString toQString(const std::string& utf8)
{
    // QString::fromUtf8 drops a leading byte order mark; a stored text that begins with U+FEFF
    // (a robots.txt excerpt, say) must read back as it was written.
    if (utf8.size() >= 3 && utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        // With ConvertInitialBom the leading mark becomes U+FEFF instead of being dropped, so a
        // stored mark followed by "ab" reads back as three characters, the first one U+FEFF.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    }
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string toStd(const QString& text)
{
    return text.toStdString();
}

Json fromDate(Date date)
{
    // A date is stored as a plain JSON number of its seconds since the reference, which
    // requireDate and optionalDate read back.
    return Json(date.secondsSinceReference);
}

Json fromUuid(const QUuid& id)
{
    return Json(uuidText(id).toStdString());
}

Json fromString(const QString& text)
{
    return Json(text.toStdString());
}

Json fromStrings(const QStringList& list)
{
    Json array = Json::array();
    for (const auto& s : list)
        array.push_back(s.toStdString());
    return array;
}

const Json& requireObject(const Json& value, const char* what)
{
    if (!value.is_object())
        throw DecodingError::wrongType(what);
    return value;
}

const Json& requireKey(const Json& object, const char* key)
{
    if (!object.is_object())
        throw DecodingError::wrongType(key);
    // Only an absent key throws missingKey; a present null is returned as it is, so the typed
    // readers built on this then throw wrongType for it.
    const auto it = object.find(key);
    if (it == object.end())
        throw DecodingError::missingKey(key);
    return *it;
}

QString requireString(const Json& object, const char* key)
{
    return asString(requireKey(object, key), key);
}

bool requireBool(const Json& object, const char* key)
{
    const Json& v = requireKey(object, key);
    if (!v.is_boolean())
        throw DecodingError::wrongType(key);
    return v.get<bool>();
}

double requireNumber(const Json& object, const char* key)
{
    const Json& v = requireKey(object, key);
    if (!v.is_number())
        throw DecodingError::wrongType(key);
    // Any JSON number passes, integer or floating; get<double> turns an integer such as 3 into
    // 3.0.
    return v.get<double>();
}

Date requireDate(const Json& object, const char* key)
{
    return Date{requireNumber(object, key)};
}

QUuid requireUuid(const Json& object, const char* key)
{
    return asUuid(requireKey(object, key), key);
}

const Json& requireArray(const Json& object, const char* key)
{
    const Json& v = requireKey(object, key);
    if (!v.is_array())
        throw DecodingError::wrongType(key);
    return v;
}

QStringList requireStrings(const Json& object, const char* key)
{
    QStringList list;
    // Each element must be a string; one non-string element throws wrongType under the array's
    // key, and an empty array gives an empty list.
    for (const Json& element : requireArray(object, key))
        list.append(asString(element, key));
    return list;
}

const Json* optionalValue(const Json& object, const char* key)
{
    if (!object.is_object())
        throw DecodingError::wrongType(key);
    const auto it = object.find(key);
    // Null counts as absent: for {"a": null} this returns nullptr, while for {"a": 3} the value is
    // returned and a string reader then throws wrongType.
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> optionalString(const Json& object, const char* key)
{
    const Json* v = optionalValue(object, key);
    if (!v)
        return std::nullopt;
    return asString(*v, key);
}

std::optional<Date> optionalDate(const Json& object, const char* key)
{
    const Json* v = optionalValue(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        throw DecodingError::wrongType(key);
    return Date{v->get<double>()};
}

QString asString(const Json& value, const char* what)
{
    if (!value.is_string())
        throw DecodingError::wrongType(what);
    return toQString(value.get_ref<const std::string&>());
}

QUuid asUuid(const Json& value, const char* what)
{
    const auto id = parseUuid(asString(value, what));
    // A string that does not parse as a UUID throws corrupted rather than wrongType, because its
    // JSON type was right.
    if (!id)
        throw DecodingError::corrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string (key “%1”).")
                                           .arg(QString::fromUtf8(what)));
    return *id;
}

} // namespace larkspire::json
