/*
 * Parses a JSON document from raw bytes into a Json value with a hand-written recursive-descent
 * reader, and turns the outcome into the exceptions callers see. parse hands the bytes to
 * FastParser::parse, which skips an optional byte order mark and white space, reads one value and
 * then allows only white space. parseValue dispatches on the first byte to the object, array,
 * string, literal or number readers, which all advance one shared read pointer and nesting depth.
 * A document that is too deep throws NestingError, and every other refusal throws DecodingError.
 */
#include "core/JsonReader.h"

#include "core/Error.h"
#include "core/JsonUtf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <string>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace larkspire::json {

namespace {
// The JSON library builds and copies nested values recursively, so a hostile document of
// deeply nested brackets would exhaust the stack; real documents stay far below this.
constexpr int maximumNesting = 512;

// Reads a document in one pass over the bytes, with the library's results: the same values,
// the same documents refused (a byte order mark is skipped, a repeated key keeps its first
// place and its last value, an integer out of range becomes a floating-point number). White
// space is skipped in place, so padding costs one look at each byte and no copy; strings are
// copied in runs rather than byte by byte, which is what makes it several times faster than
// the library's parser on long page texts.
class FastParser
{
public:
    enum class Outcome { parsed, invalid, tooDeep };

    static Outcome parse(std::string_view text, Json& value)
    {
        FastParser parser(text);
        // The library skips a byte order mark at the very start and refuses a partial one.
        if (parser.p < parser.end && static_cast<unsigned char>(*parser.p) == 0xEF) {
            // A first byte of 0xEF must begin the whole three-byte mark; a text that starts with
            // it but does not continue with the rest of the mark is refused.
            if (!parser.literal("\xEF\xBB\xBF"))
                return Outcome::invalid;
        }
        parser.skipWhiteSpace();
        if (!parser.parseValue(value))
            return parser.depth > maximumNesting ? Outcome::tooDeep : Outcome::invalid;
        parser.skipWhiteSpace();
        // Content after the value is refused: for "1 2" the 1 is read, white space is skipped, and
        // the 2 is left over.
        return parser.p == parser.end ? Outcome::parsed : Outcome::invalid;
    }

private:
    explicit FastParser(std::string_view text)
        : p(text.data())
        , end(text.data() + text.size())
    { }

    void skipWhiteSpace()
    {
        // Only JSON's four white-space bytes are skipped, so a form feed between tokens makes the
        // document invalid.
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
            // The value is set before the literal is checked; on a mismatch the whole parse fails,
            // so the early value is never seen.
            value = true;
            return literal("true");
        case 'f':
            value = false;
            return literal("false");
        case 'n':
            value = nullptr;
            return literal("null");
        default:
            // Any other first byte goes to parseNumber, which refuses it unless it is '-' or a
            // digit, so "[1,]" fails there on the ']'.
            return parseNumber(value);
        }
    }

    // Deeper documents are refused before the stack runs out.
    bool enter()
    {
        // Consumes the opening bracket. depth is incremented even when the limit is passed, and
        // parse relies on that to tell tooDeep apart.
        ++p;
        return ++depth <= maximumNesting;
    }

    bool parseObject(Json& value)
    {
        if (!enter())
            return false;
        value = Json::object();
        skipWhiteSpace();
        if (p < end && *p == '}') {
            ++p;
            --depth;
            return true;
        }
        for (;;) {
            skipWhiteSpace();
            std::string key;
            // Keys must be strings. This also refuses a trailing comma: in {"a":1,} the '}' is met
            // where a key's quote is required.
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
            auto place = value.get_ref<Json::object_t&>().emplace(std::move(key), Json()).first;
            place->second = std::move(element);
            skipWhiteSpace();
            if (p == end)
                return false;
            if (*p == '}') {
                ++p;
                --depth;
                return true;
            }
            if (*p != ',')
                return false;
            ++p;
        }
    }

    bool parseArray(Json& value)
    {
        if (!enter())
            return false;
        value = Json::array();
        auto& array = value.get_ref<Json::array_t&>();
        skipWhiteSpace();
        if (p < end && *p == ']') {
            ++p;
            --depth;
            return true;
        }
        for (;;) {
            skipWhiteSpace();
            // Each element is created in place and filled by parseValue, so a large nested value
            // is never moved; nothing appends to this array during the call, so back() stays
            // valid.
            array.emplace_back();
            if (!parseValue(array.back()))
                return false;
            skipWhiteSpace();
            if (p == end)
                return false;
            if (*p == ']') {
                ++p;
                --depth;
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

    // Needs four hex digits of either case: "00e9" gives 0xE9. Fewer than four bytes left, or any
    // non-hex byte, refuses the escape.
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

    // Encodes one code point of at most 0x10FFFF in one to four bytes: 0xE9 becomes C3 A9, and
    // 0x1F600 becomes F0 9F 98 80.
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
            // Each pass copies one run of ordinary bytes up to the next quote, backslash, control
            // byte or end of input, then handles that stopping byte.
            const char* run = p;
            bool ascii = true;
            while (p < end) {
                // Page texts are long runs of plain ASCII: eight bytes at a time.
                while (end - p >= 8) {
                    std::uint64_t chunk;
                    std::memcpy(&chunk, p, 8);
                    // A chunk with any byte needing a look falls through to the byte loop, which
                    // decides exactly. A chunk that passes holds no byte of 0x80 or more, so ascii
                    // stays correct without updating it.
                    if (!plainAscii(chunk))
                        break;
                    p += 8;
                }
                if (p == end)
                    break;
                const auto c = static_cast<unsigned char>(*p);
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                ascii = ascii && c < 0x80;
                ++p;
            }
            // Only runs holding a byte of 0x80 or more are checked as UTF-8. Runs stop only at
            // ASCII bytes, so a well-formed multibyte sequence is never split across two runs.
            if (!ascii && !isWellFormedUtf8(reinterpret_cast<const unsigned char*>(run), size_t(p - run)))
                return false;
            out.append(run, size_t(p - run));
            // An unescaped control byte such as a raw newline, or input ending inside the string,
            // is refused.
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
                // A low surrogate is valid only right after a high one, so one standing alone is
                // refused.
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
                // Any other escaped byte, such as \x or \', is refused.
                return false;
            }
        }
    }

    // Whether none of the eight bytes is a quote, a backslash, a control character or non-ASCII.
    static bool plainAscii(std::uint64_t chunk)
    {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        // hasZero raises a byte's high bit when that byte is zero, so after XOR with a repeated
        // quote or backslash each match becomes a zero byte and is flagged. below flags bytes
        // under 0x20, and chunk & highs flags non-ASCII bytes. A match always raises a flag, and a
        // chunk that fails is re-read byte by byte, so an extra flag could only cost speed.
        const auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
        const std::uint64_t below = (chunk - ones * 0x20) & ~chunk & highs;
        return ((chunk & highs) | below | hasZero(chunk ^ (ones * '"')) | hasZero(chunk ^ (ones * '\\'))) == 0;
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
        // A leading zero takes no further digits: for "01" only "0" is read, and the leftover 1
        // makes the document invalid.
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
        // An integer out of range is read as a floating-point number, as the library does.
        if (integer && negative) {
            std::int64_t number;
            const auto [stop, error] = std::from_chars(start, p, number);
            if (error == std::errc() && stop == p) {
                value = number;
                return true;
            }
        } else if (integer) {
            std::uint64_t number;
            const auto [stop, error] = std::from_chars(start, p, number);
            if (error == std::errc() && stop == p) {
                value = number;
                return true;
            }
        }
        // Both round correctly.
        double number;
        // from_chars ignores the locale; for a value such as 1e400 it reports out of range, and
        // the strtod path below decides.
        const auto [stop, error] = std::from_chars(start, p, number);
        if (error == std::errc() && stop == p) {
            value = number;
            return true;
        }
        // Out of range: the library takes strtod's answer and refuses only an overflow.
        std::string token(start, size_t(p - start));
        // strtod reads the current locale's decimal point, so '.' is swapped for it; under a
        // locale that uses ',' the token would otherwise stop at the dot.
        std::replace(token.begin(), token.end(), '.', *std::localeconv()->decimal_point);
        number = std::strtod(token.c_str(), nullptr);
        // 1e400 becomes infinity and is refused; any finite result is accepted.
        if (!std::isfinite(number))
            return false;
        value = number;
        return true;
    }

    // Read position shared by every reader; each one advances it past what it consumed.
    const char* p;
    const char* const end;
    // Count of open objects and arrays; a closing bracket lowers it, and a failure leaves it where
    // it was.
    int depth = 0;
};

} // namespace

Json parse(std::string_view text)
{
    Json value;
    switch (FastParser::parse(text, value)) {
    case FastParser::Outcome::parsed:
        return value;
    case FastParser::Outcome::tooDeep:
        // NestingError carries the same text as the invalid case, so only the exception type tells
        // the caller that the document was too deep.
        throw NestingError(
            DecodingError::corrupted(QStringLiteral("The given data was not valid JSON.")).description());
    case FastParser::Outcome::invalid:
        break;
    }
    throw DecodingError::corrupted(QStringLiteral("The given data was not valid JSON."));
}

Json parse(const QByteArray& bytes)
{
    // Views the array's bytes without copying them; the view is used only during this call.
    return parse(std::string_view(bytes.constData(), size_t(bytes.size())));
}

} // namespace larkspire::json
