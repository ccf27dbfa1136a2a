#include "core/Json.h"
#include "core/JsonReader.h"
#include "core/JsonWriter.h"

#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace larkspire;

TEST(Json, CompactWriterEscapesSlashesAndKeepsNonAscii)
{
    Json doc;
    doc["url"] = "https://example.com/a";
    doc["name"] = "Café \"quoted\"\n";
    doc["n"] = 1.5;
    EXPECT_EQ(json::writeCompact(doc),
              "{\"url\":\"https:\\/\\/example.com\\/a\",\"name\":\"Café \\\"quoted\\\"\\n\",\"n\":1.5}");
    EXPECT_EQ(json::parse(json::writeCompact(doc)), doc);
}

TEST(Json, TextsReadBackAsWritten)
{
    // A leading byte order mark is text like any other; a later one too.
    for (const QString& text : {QStringLiteral("\uFEFF\uFFFDclo\n\uFEFFall"), QStringLiteral("\uFEFF"),
                                QStringLiteral("a\uFEFF"), QString(), QStringLiteral("Caf\u00E9 \U0001F600")})
        EXPECT_EQ(json::toQString(json::fromString(text).get<std::string>()), text);
}

// The writer copies plain runs in bulk; every byte it writes must still be what the JSON
// library's own dump writes, for hard strings, invalid UTF-8 and every kind of value.
TEST(Json, CompactWriterMatchesTheLibrarysDump)
{
    const auto libraryForm = [](const Json& value, bool escapeSlashes) {
        std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (!escapeSlashes)
            return text;
        std::string escaped;
        for (char c : text)
            escaped += c == '/' ? std::string("\\/") : std::string(1, c);
        return escaped;
    };
    const auto check = [&](const Json& value) {
        EXPECT_EQ(json::writeCompact(value), libraryForm(value, true)) << libraryForm(value, false);
        EXPECT_EQ(json::dump(value), libraryForm(value, false));
    };

    const std::vector<std::string> strings = {"",
                                              "plain ascii",
                                              "a/b//c",
                                              "\"\\\b\f\n\r\t",
                                              std::string("nul\0x", 5),
                                              "\x01\x1f\x7f",
                                              "Grüße — 日本 😀",
                                              "\xc3",
                                              "\xe2\x82",
                                              "\xf0\x9f\x98",
                                              "\x80 lone continuation",
                                              "\xc0\xaf overlong slash",
                                              "\xe0\x80\xaf",
                                              "\xed\xa0\x80 surrogate",
                                              "\xf4\x90\x80\x80 above range",
                                              "\xf5\xff",
                                              "ok\xc3(\xa9ok",
                                              std::string(40, 'x') + "\xe9" + std::string(40, 'y')};
    for (const std::string& s : strings) {
        check(Json(s));
        Json object = Json::object();
        object[s] = s;
        check(object);
    }

    Json doc = Json::object();
    doc["numbers"] = Json::array({0, -1, 18446744073709551615ULL, 1.5, 787654321.123456789, 1e300, -0.0,
                                  std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()});
    doc["flags"] = Json::array({true, false, nullptr});
    doc["empty"] = Json::object({{"a", Json::array()}, {"b", Json::object()}});
    doc["nested"] = Json::array({Json::array({Json::object({{"k/ey", "v/alue"}})})});
    check(doc);

    // Random byte strings drawn from the bytes that matter to escaping and UTF-8.
    const unsigned char alphabet[] = {'a',  '/',  '"',  '\\', 0x00, 0x0a, 0x1f, 0x7f, 0x80, 0xbf, 0xc2,
                                      0xc3, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0x9f, 0xa0, 0x90, 0x8f};
    unsigned seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        std::string s;
        for (int i = int((seed = seed * 1103515245 + 12345) >> 16) % 24; i > 0; --i)
            s += char(alphabet[((seed = seed * 1103515245 + 12345) >> 16) % sizeof alphabet]);
        const Json value(s);
        if (json::writeCompact(value) != libraryForm(value, true)) {
            ADD_FAILURE() << "differs for bytes of round " << round;
            break;
        }
    }
}

// The check made on every project file when a folder is opened: true exactly for the writer's bytes.
TEST(Json, CompactFormIsRecognisedExactly)
{
    Json doc = Json::object();
    doc["url"] = "https://example.com/a";
    doc["text"] = std::string(100, 'x') + "Grüße \"q\"\n" + std::string(30, '/');
    doc["n"] = Json::array({1.5, 2, true, nullptr, Json::object()});
    const std::string written = json::writeCompact(doc);
    EXPECT_TRUE(json::isCompactForm(doc, written));
    std::string swapped = written;
    swapped[swapped.size() / 2] ^= 1;
    const std::vector<std::string> others
        = {"", written.substr(0, written.size() - 1), written + " ", " " + written, swapped, json::dump(doc)};
    for (const std::string& other : others)
        EXPECT_FALSE(json::isCompactForm(doc, other)) << other;
}

namespace {

// Equal down to the kind of number and the order of keys, which the library's == ignores.
bool sameDocument(const Json& a, const Json& b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::object: {
        if (a.size() != b.size())
            return false;
        auto other = b.items().begin();
        for (const auto& [key, value] : a.items()) {
            if (key != other.key() || !sameDocument(value, other.value()))
                return false;
            ++other;
        }
        return true;
    }
    case Json::value_t::array:
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!sameDocument(a[i], b[i]))
                return false;
        }
        return true;
    case Json::value_t::number_float:
        return std::memcmp(&a.get_ref<const double&>(), &b.get_ref<const double&>(), sizeof(double)) == 0;
    default:
        return a == b;
    }
}

// json::parse must accept exactly what the library accepts and build exactly its document.
::testing::AssertionResult readsLikeTheLibrary(const std::string& text)
{
    std::optional<Json> expected;
    try {
        expected = Json::parse(text);
    } catch (const Json::exception&) { }
    try {
        const Json actual = json::parse(std::string_view(text));
        if (!expected)
            return ::testing::AssertionFailure() << "accepted what the library rejects: " << text;
        if (!sameDocument(actual, *expected))
            return ::testing::AssertionFailure() << "read differently: " << text << " as " << actual.dump();
    } catch (const DecodingError&) {
        if (expected)
            return ::testing::AssertionFailure() << "rejected what the library accepts: " << text;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(Json, ParserReadsExactlyAsTheLibrary)
{
    const std::vector<std::string> texts = {"",
                                            " ",
                                            "{}",
                                            "[]",
                                            " [ 1 , 2 ] ",
                                            "{\"a\":1,\"b\":[true,false,null]}",
                                            "{\"a\":1,\"a\":2}",
                                            "{\"b\":1,\"a\":{\"c\":[]}}",
                                            "\xef\xbb\xbf{}",
                                            "\xef\xbb{}",
                                            " \xef\xbb\xbf{}",
                                            "[-1e400]",
                                            "[123456789012345678901234567890]",
                                            "[-123456789012345678901234567890.5e-3]",
                                            "{}x",
                                            "{},",
                                            "[1,]",
                                            "{\"a\":1,}",
                                            "{\"a\"}",
                                            "{a:1}",
                                            "'a'",
                                            "[01]",
                                            "[-0]",
                                            "[0]",
                                            "[-]",
                                            "[1.]",
                                            "[.5]",
                                            "[1e]",
                                            "[1E+2]",
                                            "[1e-2]",
                                            "[-1.5e300]",
                                            "[1e400]",
                                            "[1e-400]",
                                            "[18446744073709551615]",
                                            "[18446744073709551616]",
                                            "[-9223372036854775808]",
                                            "[-9223372036854775809]",
                                            "[787654321.123456789]",
                                            "[0.1]",
                                            "[tru]",
                                            "[nulls]",
                                            "\"a/b\\/c\"",
                                            "\"\\\"\\\\\\b\\f\\n\\r\\t\"",
                                            "\"\\u0000\\u001f\\u00e9\\u20ac\"",
                                            "\"\\ud83d\\ude00\"",
                                            "\"\\ud83d\"",
                                            "\"\\ude00\"",
                                            "\"\\ud83dx\"",
                                            "\"\\ud83d\\u0041\"",
                                            "\"\\uD83D\\uDE00\"",
                                            "\"\\u12\"",
                                            "\"\\x41\"",
                                            "\"tab\there\"",
                                            "\"new\nline\"",
                                            "\"\x7f\"",
                                            "\"Grüße 日本 😀\"",
                                            "\"\xc3\"",
                                            "\"\xc3(\"",
                                            "\"\xed\xa0\x80\"",
                                            "\"\xf4\x90\x80\x80\"",
                                            "\"\xc0\xaf\"",
                                            "\"unterminated",
                                            "\"a\\",
                                            "[\"a\"\"b\"]",
                                            "\t\r\n[1]\n"};
    for (const std::string& text : texts)
        EXPECT_TRUE(readsLikeTheLibrary(text));
    // Padding between every token, and padding around nothing.
    const std::string pad(1 << 16, ' ');
    EXPECT_TRUE(readsLikeTheLibrary(pad + "{" + pad + "\"a\"" + pad + ":" + pad + "[1" + pad + "," + pad + "2]" + pad
                                    + "}" + pad));
    EXPECT_TRUE(readsLikeTheLibrary(pad));

    // Damaged copies of a real document: every truncation, and single bytes replaced.
    Json doc = Json::object();
    doc["url"] = "https://example.com/a?x=\"1\"";
    doc["text"] = "Line one\nline two — Grüße 😀 \\ end";
    doc["numbers"] = Json::array({0, -7, 1.5, 787654321.25, true, nullptr});
    doc["nested"] = Json::array({Json::object({{"k", Json::array()}}), Json::object()});
    const std::string valid = doc.dump(1);
    EXPECT_TRUE(readsLikeTheLibrary(valid));
    EXPECT_TRUE(readsLikeTheLibrary(json::writeCompact(doc)));
    for (size_t length = 0; length < valid.size(); ++length)
        ASSERT_TRUE(readsLikeTheLibrary(valid.substr(0, length)));
    const char replacements[]
        = {'"', '\\', ',', ':', '[', ']', '{', '}', '0', '-', 'e', '.', ' ', '\x01', '\x80', '\xff'};
    for (size_t at = 0; at < valid.size(); ++at) {
        for (char c : replacements) {
            std::string damaged = valid;
            damaged[at] = c;
            ASSERT_TRUE(readsLikeTheLibrary(damaged));
        }
    }
}

TEST(Json, DatesAreSecondsSince2001)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(Date::fromDateTime(reference).secondsSinceReference, 0.0);
    EXPECT_EQ(Date{86400.5}.toDateTime(), reference.addMSecs(86400500));
    // A date read from a file is written back as the same number.
    const Json doc = json::parse(std::string_view("{\"d\":787654321.123456789}"));
    const Date d = json::requireDate(doc, "d");
    EXPECT_EQ(json::dump(json::fromDate(d)), json::dump(doc["d"]));
}

TEST(Json, UuidsAreCanonicalUpperCase)
{
    const QUuid id = QUuid::createUuid();
    const QString text = json::uuidText(id);
    EXPECT_EQ(text.size(), 36);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_EQ(json::parseUuid(text), id);
    EXPECT_EQ(json::parseUuid(text.toLower()), id);
    for (const char* bad : {"", "not-a-uuid", "{00000000-0000-0000-0000-000000000000}",
                            "00000000-0000-0000-0000-00000000000G", "00000000000000000000000000000000000"})
        EXPECT_FALSE(json::parseUuid(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(json::parseUuid(QStringLiteral("00000000-0000-0000-0000-000000000000")));
}

TEST(Json, StrictReadersRejectMissingKeysAndWrongTypes)
{
    const Json doc = json::parse(std::string_view(R"({"s":"x","n":1,"b":true,"a":["p"],"z":null})"));
    EXPECT_EQ(json::requireString(doc, "s"), QStringLiteral("x"));
    EXPECT_THROW(json::requireString(doc, "n"), DecodingError);
    EXPECT_THROW(json::requireString(doc, "missing"), DecodingError);
    EXPECT_THROW(json::requireBool(doc, "n"), DecodingError);
    EXPECT_THROW(json::requireDate(doc, "s"), DecodingError);
    EXPECT_EQ(json::requireStrings(doc, "a"), QStringList{QStringLiteral("p")});
    EXPECT_FALSE(json::optionalString(doc, "z"));
    EXPECT_FALSE(json::optionalString(doc, "missing"));
    EXPECT_THROW(json::optionalString(doc, "n"), DecodingError);
    EXPECT_THROW(json::parse(std::string_view("{\"a\":1,}")), DecodingError);
    EXPECT_EQ(json::parse(std::string_view(" 42 ")), Json(42));
}

TEST(Json, DeepNestingIsRejectedNotACrash)
{
    const std::string hostile = "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    EXPECT_THROW(json::parse(hostile), DecodingError);
    // Brackets inside strings do not count; ordinary nesting parses.
    const std::string fine
        = "{\"s\":\"" + std::string(5000, '[') + "\\\"\",\"a\":" + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_EQ(json::parse(fine)["s"].get<std::string>().size(), 5001u);
}
