#include "core/JsonReader.h"

#include "core/Error.h"
#include "core/JsonUtf8.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace larkspire::json {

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

} // namespace larkspire::json
