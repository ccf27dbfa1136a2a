#include "core/Json.h"

#include <QTimeZone>

#include <cstring>

namespace larkspire {

namespace {
// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 referenceEpochMs = 978307200000LL;
} // namespace

Date Date::now()
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    return Date{double(ms - referenceEpochMs) / 1000.0};
}

Date Date::fromDateTime(const QDateTime& dateTime)
{
    return Date{double(dateTime.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0};
}

QDateTime Date::toDateTime() const
{
    const double ms = secondsSinceReference * 1000.0 + double(referenceEpochMs);
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), QTimeZone::utc());
}

namespace json {

namespace {
// The JSON library builds and copies nested values recursively, so a hostile document of
// deeply nested brackets would exhaust the stack; real documents stay far below this.
constexpr int maximumNesting = 512;

bool nestsTooDeeply(std::string_view text)
{
    int depth = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            // Jump to the closing quote: one preceded by an even run of backslashes.
            for (;;) {
                const auto* quote = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
                if (!quote)
                    return false;
                const char* back = quote;
                while (back > p && back[-1] == '\\')
                    --back;
                p = quote + 1;
                if ((quote - back) % 2 == 0)
                    break;
            }
        } else if (c == '[' || c == '{') {
            if (++depth > maximumNesting)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}
} // namespace

Json parse(std::string_view text)
{
    if (nestsTooDeeply(text))
        throw DecodingError::corrupted(QStringLiteral("The given data was not valid JSON."));
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throw DecodingError::corrupted(QStringLiteral("The given data was not valid JSON."));
    }
}

Json parse(const QByteArray& bytes)
{
    return parse(std::string_view(bytes.constData(), size_t(bytes.size())));
}

std::string dump(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string writeCompact(const Json& value)
{
    // A slash can only occur inside a string (or a key) in JSON text, so escaping every
    // slash of the dump escapes exactly the slashes of strings.
    const std::string plain = dump(value);
    std::string out;
    out.reserve(plain.size() + plain.size() / 16);
    size_t from = 0;
    for (size_t slash = plain.find('/'); slash != std::string::npos; slash = plain.find('/', from)) {
        out.append(plain, from, slash - from);
        out += "\\/";
        from = slash + 1;
    }
    out.append(plain, from, std::string::npos);
    return out;
}

QString toQString(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string toStd(const QString& text)
{
    return text.toStdString();
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

Json fromDate(Date date)
{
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
    for (const Json& element : requireArray(object, key))
        list.append(asString(element, key));
    return list;
}

const Json* optionalValue(const Json& object, const char* key)
{
    if (!object.is_object())
        throw DecodingError::wrongType(key);
    const auto it = object.find(key);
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
    if (!id)
        throw DecodingError::corrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string (key “%1”).")
                                           .arg(QString::fromUtf8(what)));
    return *id;
}

} // namespace json
} // namespace larkspire
