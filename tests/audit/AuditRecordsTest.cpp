/*
 * Checks that Finding and AuditResult records survive a write-and-read cycle through JSON and that
 * reading rejects malformed input. The sample helper builds a Finding with hard text: an empty
 * title, quotes, backslashes, a newline, accented and CJK letters, an emoji with a skin-tone
 * modifier, and HTML markup. The round-trip tests write compact text, parse it back and compare
 * whole records, ids, key order and the spelling of severities. The strictness test spoils a
 * known-good JSON value one way per case and expects DecodingError, and it also checks that an
 * extra unknown key is still accepted.
 */
#include "audit/AuditResult.h"
#include "audit/Finding.h"
#include "core/JsonReader.h"
#include "core/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace larkspire;

namespace {
// Every call builds a fresh Finding, and the first test expects two calls to carry different ids.
Finding sample()
{
    Finding f;
    f.severity = Finding::Severity::passed;
    // An empty title makes sure that empty strings are written and read back rather than dropped.
    f.title = QStringLiteral("");
    f.detail = QStringLiteral("Quote \" and \\ backslash\nnew line");
    f.recommendation = QStringLiteral("Grüße — 日本語 👍🏽");
    f.evidence = QStringLiteral("<link rel=\"canonical\" href=\"https://example.com/a\">");
    return f;
}
} // namespace

TEST(AuditRecords, FindingAndResultRoundTripKeepIdAndTexts)
{
    AuditResult result;
    result.url = QStringLiteral("https://example.com/page?q=1");
    result.date = Date{787654321.125};
    result.findings = {sample(), sample()};
    // Giving the second finding a different severity lets the key and value checks below tell the
    // two findings apart.
    result.findings[1].severity = Finding::Severity::critical;

    // Going through writeCompact and parse tests the real text encoding, including escapes and
    // non-ASCII, not just the in-memory Json tree.
    const Json written = json::parse(json::writeCompact(result.toJson()));
    const AuditResult read = AuditResult::fromJson(written);
    EXPECT_EQ(read, result);
    // Reading keeps the stored id instead of making a new one, so ids stay stable across saves.
    EXPECT_EQ(read.findings[0].id, result.findings[0].id);
    EXPECT_NE(read.findings[0].id, read.findings[1].id);

    // The written object must list its keys in exactly this order, so reordering the writes in
    // toJson fails this test.
    const std::vector<std::string> keys{"id", "severity", "title", "detail", "recommendation", "evidence"};
    std::vector<std::string> writtenKeys;
    for (const auto& item : written["findings"][0].items())
        writtenKeys.push_back(item.key());
    EXPECT_EQ(writtenKeys, keys);
    // The id is stored as the text that json::uuidText gives, not as a number or raw bytes.
    EXPECT_EQ(written["findings"][0]["id"].get<std::string>(), json::uuidText(result.findings[0].id).toStdString());
    // Severities are written with a leading capital, as the raw-value test below expects.
    EXPECT_EQ(written["findings"][1]["severity"], "Critical");
}

TEST(AuditRecords, EmptyFindingsAreWrittenAsAnEmptyList)
{
    AuditResult result;
    result.url = QStringLiteral("https://example.com/");
    const std::string text = json::writeCompact(result.toJson());
    // An empty list is still written as "findings":[] rather than left out, and it reads back as
    // empty.
    EXPECT_NE(text.find("\"findings\":[]"), std::string::npos) << text;
    EXPECT_TRUE(AuditResult::fromJson(json::parse(text)).findings.isEmpty());
}

TEST(AuditRecords, SeveritiesAreExactAndOrdered)
{
    // The order is part of the contract: critical first, passed last.
    EXPECT_EQ(Finding::allSeverities(),
              (QList<Finding::Severity>{Finding::Severity::critical, Finding::Severity::warning,
                                        Finding::Severity::info, Finding::Severity::passed}));
    for (auto s : Finding::allSeverities())
        EXPECT_EQ(Finding::severityFromRaw(Finding::rawValue(s)), s);
    // Raw names match case-sensitively: "Passed" maps to passed, while the lower-case form and the
    // empty string give no value.
    EXPECT_EQ(Finding::severityFromRaw(u"Passed"), Finding::Severity::passed);
    EXPECT_FALSE(Finding::severityFromRaw(u"passed"));
    EXPECT_FALSE(Finding::severityFromRaw(u""));
}

TEST(AuditRecords, ReadingIsStrict)
{
    const Json good = sample().toJson();
    ASSERT_NO_THROW(Finding::fromJson(good));

    // Each case pairs a label for the failure message with a function that damages one copy of the
    // good JSON.
    struct Case
    {
        const char* name;
        std::function<void(Json&)> spoil;
    };
    const std::vector<Case> cases{
        {"missing id", [](Json& j) { j.erase("id"); }},
        {"missing evidence", [](Json& j) { j.erase("evidence"); }},
        {"id not a UUID", [](Json& j) { j["id"] = "not-a-uuid"; }},
        {"id a number", [](Json& j) { j["id"] = 7; }},
        {"severity lower case", [](Json& j) { j["severity"] = "critical"; }},
        {"severity unknown", [](Json& j) { j["severity"] = "Error"; }},
        {"title null", [](Json& j) { j["title"] = nullptr; }},
        {"detail a number", [](Json& j) { j["detail"] = 1; }},
        {"not an object", [](Json& j) { j = Json::array(); }},
    };
    for (const auto& c : cases) {
        // Each case gets its own copy of good, so damage from one case never carries into the
        // next.
        Json spoilt = good;
        c.spoil(spoilt);
        EXPECT_THROW(Finding::fromJson(spoilt), DecodingError) << c.name;
    }

    AuditResult result;
    result.url = QStringLiteral("https://example.com/");
    result.findings = {sample()};
    const Json goodResult = result.toJson();
    const std::vector<Case> resultCases{
        {"missing url", [](Json& j) { j.erase("url"); }},
        {"missing date", [](Json& j) { j.erase("date"); }},
        {"date as text", [](Json& j) { j["date"] = "2024-01-01"; }},
        {"findings an object", [](Json& j) { j["findings"] = Json::object(); }},
        {"bad finding inside", [](Json& j) { j["findings"][0]["severity"] = "passed"; }},
    };
    for (const auto& c : resultCases) {
        Json spoilt = goodResult;
        c.spoil(spoilt);
        EXPECT_THROW(AuditResult::fromJson(spoilt), DecodingError) << c.name;
    }

    // Unknown keys are ignored on reading, so records that carry extra fields still load.
    Json extra = goodResult;
    extra["unknown"] = 1;
    EXPECT_NO_THROW(AuditResult::fromJson(extra));
}
