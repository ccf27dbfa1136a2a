#include "core/Json.h"

#include <QTimeZone>

#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace larkspire;

TEST(Json, CompactWriterEscapesSlashesAndKeepsNonAscii)
{
    Json doc;
    doc["url"] = "https://example.com/a";
    doc["name"] = "Café \"quoted\"\n";
    doc["n"] = 1.5;
    EXPECT_EQ(json::writeCompact(doc), "{\"url\":\"https:\\/\\/example.com\\/a\",\"name\":\"Café \\\"quoted\\\"\\n\",\"n\":1.5}");
    EXPECT_EQ(json::parse(json::writeCompact(doc)), doc);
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

    const std::vector<std::string> strings = {"", "plain ascii", "a/b//c", "\"\\\b\f\n\r\t", std::string("nul\0x", 5),
        "\x01\x1f\x7f", "Grüße — 日本 😀", "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\x80 lone continuation",
        "\xc0\xaf overlong slash", "\xe0\x80\xaf", "\xed\xa0\x80 surrogate", "\xf4\x90\x80\x80 above range",
        "\xf5\xff", "ok\xc3(\xa9ok", std::string(40, 'x') + "\xe9" + std::string(40, 'y')};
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
    const unsigned char alphabet[] = {'a', '/', '"', '\\', 0x00, 0x0a, 0x1f, 0x7f, 0x80, 0xbf, 0xc2, 0xc3, 0xe0,
        0xed, 0xef, 0xf0, 0xf4, 0xf5, 0x9f, 0xa0, 0x90, 0x8f};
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
    const std::string fine = "{\"s\":\"" + std::string(5000, '[') + "\\\"\",\"a\":" + std::string(100, '[')
        + std::string(100, ']') + "}";
    EXPECT_EQ(json::parse(fine)["s"].get<std::string>().size(), 5001u);
}
