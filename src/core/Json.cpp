#include "core/Json.h"

#include <QStringDecoder>
#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <cstdint>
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

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF): exactly the strings the JSON library writes through unchanged.
bool isWellFormedUtf8(const unsigned char* p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII are the common case: eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p + i, 8);
            if (chunk & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (n - i < length)
            return false;
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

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

namespace {

// Reads the plain documents that make up nearly every file: strict JSON in well-formed UTF-8
// with distinct keys. Its results are exactly the library's; anything else (an error, a byte
// order mark, a lone surrogate, a number out of range, a repeated key) it gives up on, and
// the library's own parser decides. Strings are copied in runs rather than byte by byte,
// which is what makes it several times faster on long page texts.
class FastParser
{
public:
    static std::optional<Json> parse(std::string_view text)
    {
        FastParser parser(text);
        Json value;
        parser.skipWhiteSpace();
        if (!parser.parseValue(value))
            return std::nullopt;
        parser.skipWhiteSpace();
        if (parser.p != parser.end)
            return std::nullopt;
        return value;
    }

private:
    explicit FastParser(std::string_view text)
        : p(text.data())
        , end(text.data() + text.size())
    { }

    void skipWhiteSpace()
    {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }

    bool literal(std::string_view word)
    {
        if (size_t(end - p) < word.size() || std::string_view(p, word.size()) != word)
            return false;
        p += word.size();
        return true;
    }

    // Nesting is bounded by the check that runs before.
    bool parseValue(Json& value)
    {
        if (p == end)
            return false;
        switch (*p) {
        case '{':
            return parseObject(value);
        case '[':
            return parseArray(value);
        case '"': {
            std::string text;
            if (!parseString(text))
                return false;
            value = std::move(text);
            return true;
        }
        case 't':
            value = true;
            return literal("true");
        case 'f':
            value = false;
            return literal("false");
        case 'n':
            value = nullptr;
            return literal("null");
        default:
            return parseNumber(value);
        }
    }

    bool parseObject(Json& value)
    {
        ++p;
        value = Json::object();
        skipWhiteSpace();
        if (p < end && *p == '}') {
            ++p;
            return true;
        }
        for (;;) {
            skipWhiteSpace();
            std::string key;
            if (p == end || *p != '"' || !parseString(key))
                return false;
            skipWhiteSpace();
            if (p == end || *p != ':')
                return false;
            ++p;
            skipWhiteSpace();
            Json element;
            if (!parseValue(element))
                return false;
            // The library keeps the first position and the last value of a repeated key.
            if (!value.get_ref<Json::object_t&>().emplace(std::move(key), std::move(element)).second)
                return false;
            skipWhiteSpace();
            if (p == end)
                return false;
            if (*p == '}') {
                ++p;
                return true;
            }
            if (*p != ',')
                return false;
            ++p;
        }
    }

    bool parseArray(Json& value)
    {
        ++p;
        value = Json::array();
        auto& array = value.get_ref<Json::array_t&>();
        skipWhiteSpace();
        if (p < end && *p == ']') {
            ++p;
            return true;
        }
        for (;;) {
            skipWhiteSpace();
            array.emplace_back();
            if (!parseValue(array.back()))
                return false;
            skipWhiteSpace();
            if (p == end)
                return false;
            if (*p == ']') {
                ++p;
                return true;
            }
            if (*p != ',')
                return false;
            ++p;
        }
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool parseHex4(unsigned& code)
    {
        if (end - p < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(p[i]);
            if (digit < 0)
                return false;
            code = code * 16 + unsigned(digit);
        }
        p += 4;
        return true;
    }

    static void appendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    bool parseString(std::string& out)
    {
        ++p;
        for (;;) {
            const char* run = p;
            bool ascii = true;
            while (p < end) {
                const auto c = static_cast<unsigned char>(*p);
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                ascii = ascii && c < 0x80;
                ++p;
            }
            if (!ascii && !isWellFormedUtf8(reinterpret_cast<const unsigned char*>(run), size_t(p - run)))
                return false;
            out.append(run, size_t(p - run));
            if (p == end || static_cast<unsigned char>(*p) < 0x20)
                return false;
            if (*p == '"') {
                ++p;
                return true;
            }
            // A backslash.
            if (++p == end)
                return false;
            const char escape = *p++;
            switch (escape) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code;
                if (!parseHex4(code))
                    return false;
                if (code >= 0xDC00 && code <= 0xDFFF)
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low;
                    if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
                        return false;
                    p += 2;
                    if (!parseHex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool parseNumber(Json& value)
    {
        const char* start = p;
        const bool negative = p < end && *p == '-';
        if (negative)
            ++p;
        if (p == end || !isDigit(*p))
            return false;
        if (*p == '0')
            ++p;
        else
            while (p < end && isDigit(*p))
                ++p;
        bool integer = true;
        if (p < end && *p == '.') {
            integer = false;
            ++p;
            if (p == end || !isDigit(*p))
                return false;
            while (p < end && isDigit(*p))
                ++p;
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            integer = false;
            ++p;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            if (p == end || !isDigit(*p))
                return false;
            while (p < end && isDigit(*p))
                ++p;
        }
        // Both round correctly; a value out of range is left to the library.
        if (!integer) {
            double number;
            const auto [stop, error] = std::from_chars(start, p, number);
            if (error != std::errc() || stop != p || !std::isfinite(number))
                return false;
            value = number;
            return true;
        }
        if (negative) {
            std::int64_t number;
            const auto [stop, error] = std::from_chars(start, p, number);
            if (error != std::errc() || stop != p)
                return false;
            value = number;
            return true;
        }
        std::uint64_t number;
        const auto [stop, error] = std::from_chars(start, p, number);
        if (error != std::errc() || stop != p)
            return false;
        value = number;
        return true;
    }

    const char* p;
    const char* const end;
};

} // namespace

Json parse(std::string_view text)
{
    if (nestsTooDeeply(text))
        throw DecodingError::corrupted(QStringLiteral("The given data was not valid JSON."));
    if (auto value = FastParser::parse(text))
        return std::move(*value);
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

namespace {

// Writes the compact form byte for byte as the JSON library's own dump does (non-ASCII
// unescaped, invalid UTF-8 replaced), but copies the runs that need no escaping in one
// step instead of one byte at a time: project files hold long page texts.
class CompactWriter
{
public:
    CompactWriter(std::string& out, bool escapeSlashes)
        : out(out)
        , escapeSlashes(escapeSlashes)
    { }

    void write(const Json& value, int depth = 0)
    {
        // Documents that came from the parser nest at most a few hundred levels; a tree built
        // in code that nests deeper is left to the library's writer.
        if (depth > 1000) {
            writeByLibrary(value);
            return;
        }
        switch (value.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, element] : value.items()) {
                if (!first)
                    out += ',';
                first = false;
                writeString(key);
                out += ':';
                write(element, depth + 1);
            }
            out += '}';
            break;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const Json& element : value) {
                if (!first)
                    out += ',';
                first = false;
                write(element, depth + 1);
            }
            out += ']';
            break;
        }
        case Json::value_t::string:
            writeString(value.get_ref<const std::string&>());
            break;
        default:
            writeByLibrary(value);
            break;
        }
    }

private:
    void writeByLibrary(const Json& value)
    {
        const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        appendEscapingSlashes(text);
    }

    void appendEscapingSlashes(std::string_view text)
    {
        if (!escapeSlashes) {
            out += text;
            return;
        }
        size_t from = 0;
        for (size_t slash = text.find('/'); slash != std::string_view::npos; slash = text.find('/', from)) {
            out.append(text, from, slash - from);
            out += "\\/";
            from = slash + 1;
        }
        out.append(text, from, std::string_view::npos);
    }

    void writeString(const std::string& s)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        const size_t n = s.size();
        if (!isWellFormedUtf8(p, n)) {
            writeByLibrary(Json(s));
            return;
        }
        out += '"';
        size_t from = 0;
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = p[i];
            if (c >= 0x20 && c != '"' && c != '\\' && (c != '/' || !escapeSlashes))
                continue;
            out.append(s, from, i - from);
            from = i + 1;
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(escaped, sizeof escaped);
                break;
            }
            }
        }
        out.append(s, from, std::string::npos);
        out += '"';
    }

    std::string& out;
    const bool escapeSlashes;
};

} // namespace

std::string dump(const Json& value)
{
    std::string out;
    CompactWriter(out, false).write(value);
    return out;
}

std::string writeCompact(const Json& value)
{
    std::string out;
    appendCompact(value, out);
    return out;
}

void appendCompact(const Json& value, std::string& out)
{
    // A slash can only occur inside a string (or a key) in JSON text, so escaping the
    // slashes of strings escapes every slash of the text.
    CompactWriter(out, true).write(value);
}

QString toQString(const std::string& utf8)
{
    // QString::fromUtf8 drops a leading byte order mark; a stored text that begins with U+FEFF
    // (a robots.txt excerpt, say) must read back as it was written.
    if (utf8.size() >= 3 && utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    }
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
