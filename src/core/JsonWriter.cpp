#include "core/JsonWriter.h"

#include "core/JsonUtf8.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace larkspire::json {

namespace {

// Where the writer's bytes go: appended to a text, or compared with a text already written.
struct AppendingSink
{
    std::string& out;
    void put(char c) { out += c; }
    void put(std::string_view text) { out += text; }
    bool failed() const { return false; }
};

// Compares instead of writing: no copy of the document is ever made, and the first
// difference ends the comparison.
struct ComparingSink
{
    std::string_view expected;
    size_t at = 0;
    bool differs = false;

    void put(char c) { put(std::string_view(&c, 1)); }
    void put(std::string_view text)
    {
        if (differs)
            return;
        if (expected.size() - at < text.size() || std::memcmp(expected.data() + at, text.data(), text.size()) != 0) {
            differs = true;
            return;
        }
        at += text.size();
    }
    bool failed() const { return differs; }
};

// Whether any of these eight bytes needs an escape: below 0x20, '"', '\\', or (when asked) '/'.
inline bool needsEscape(std::uint64_t chunk, bool escapeSlashes)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    // Bytes of 0x80 and above never count: they are masked out of every test.
    const std::uint64_t below = (chunk - ones * 0x20) & ~chunk & highs;
    std::uint64_t found = below | hasZero(chunk ^ (ones * '"')) | hasZero(chunk ^ (ones * '\\'));
    if (escapeSlashes)
        found |= hasZero(chunk ^ (ones * '/'));
    return found != 0;
}

// Writes the compact form byte for byte as the JSON library's own dump does (non-ASCII
// unescaped, invalid UTF-8 replaced), but copies the runs that need no escaping in one
// step instead of one byte at a time: project files hold long page texts.
template <typename Sink>
class CompactWriter
{
public:
    CompactWriter(Sink& out, bool escapeSlashes)
        : out(out)
        , escapeSlashes(escapeSlashes)
    { }

    void write(const Json& value, int depth = 0)
    {
        if (out.failed())
            return;
        // Documents that came from the parser nest at most a few hundred levels; a tree built
        // in code that nests deeper is left to the library's writer.
        if (depth > 1000) {
            writeByLibrary(value);
            return;
        }
        switch (value.type()) {
        case Json::value_t::object: {
            out.put('{');
            bool first = true;
            for (const auto& [key, element] : value.items()) {
                if (!first)
                    out.put(',');
                first = false;
                writeString(key);
                out.put(':');
                write(element, depth + 1);
            }
            out.put('}');
            break;
        }
        case Json::value_t::array: {
            out.put('[');
            bool first = true;
            for (const Json& element : value) {
                if (!first)
                    out.put(',');
                first = false;
                write(element, depth + 1);
            }
            out.put(']');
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
            out.put(text);
            return;
        }
        size_t from = 0;
        for (size_t slash = text.find('/'); slash != std::string_view::npos; slash = text.find('/', from)) {
            out.put(text.substr(from, slash - from));
            out.put("\\/");
            from = slash + 1;
        }
        out.put(text.substr(from));
    }

    void writeString(const std::string& s)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        const size_t n = s.size();
        if (!isWellFormedUtf8(p, n)) {
            writeByLibrary(Json(s));
            return;
        }
        out.put('"');
        const std::string_view text(s);
        size_t from = 0;
        for (size_t i = 0; i < n; ++i) {
            // Page texts are long runs that need no escape: eight bytes at a time.
            while (i + 8 <= n) {
                std::uint64_t chunk;
                std::memcpy(&chunk, p + i, 8);
                if (needsEscape(chunk, escapeSlashes))
                    break;
                i += 8;
            }
            if (i >= n)
                break;
            const unsigned char c = p[i];
            if (c >= 0x20 && c != '"' && c != '\\' && (c != '/' || !escapeSlashes))
                continue;
            out.put(text.substr(from, i - from));
            from = i + 1;
            switch (c) {
            case '"':
                out.put("\\\"");
                break;
            case '\\':
                out.put("\\\\");
                break;
            case '/':
                out.put("\\/");
                break;
            case '\b':
                out.put("\\b");
                break;
            case '\t':
                out.put("\\t");
                break;
            case '\n':
                out.put("\\n");
                break;
            case '\f':
                out.put("\\f");
                break;
            case '\r':
                out.put("\\r");
                break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.put(std::string_view(escaped, sizeof escaped));
                break;
            }
            }
        }
        out.put(text.substr(from));
        out.put('"');
    }

    Sink& out;
    const bool escapeSlashes;
};

} // namespace

std::string dump(const Json& value)
{
    std::string out;
    AppendingSink sink{out};
    CompactWriter(sink, false).write(value);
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
    AppendingSink sink{out};
    CompactWriter(sink, true).write(value);
}

bool isCompactForm(const Json& value, std::string_view text)
{
    ComparingSink sink{text};
    CompactWriter(sink, true).write(value);
    return !sink.differs && sink.at == text.size();
}

} // namespace larkspire::json
