#include "core/Json.h"

#include <QTimeZone>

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
