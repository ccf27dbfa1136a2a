#include "core/JsonWriter.h"

#include "core/JsonUtf8.h"

#include <nlohmann/json.hpp>

namespace larkspire::json {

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

} // namespace larkspire::json
