/*
 * Tests the JSON coding of SchemaFinding and SchemaReview. A level word is matched in any case,
 * and an unknown word falls back to unverified. Missing or non-string texts take default wording,
 * keys are written in a fixed order, and a missing or mistyped required key throws DecodingError.
 * Round trips compare with sameContent, since a decoded finding gets a new id.
 */
#include "schema/SchemaFinding.h"
#include "schema/SchemaReview.h"
#include "core/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace larkspire;
using Level = SchemaFinding::Level;

// Only the four exact words match, in any letter case. "Critical", the empty string and "mis
// match" all become unverified rather than failing.
TEST(SchemaFindingCodec, LevelIsMatchedInAnyLetterCaseAndUnknownWordsAreUnverified)
{
    const struct
    {
        const char* level;
        Level expected;
    } cases[] = {
        {"Mismatch", Level::mismatch},     {"mismatch", Level::mismatch},
        {"TECHNICAL", Level::technical},   {"oPPortunity", Level::opportunity},
        {"Unverified", Level::unverified}, {"Critical", Level::unverified},
        {"", Level::unverified},           {"mis match", Level::unverified},
    };
    for (const auto& c : cases) {
        const Json object = {{"level", c.level}, {"title", "t"}, {"detail", "d"}, {"evidence", "e"}};
        EXPECT_EQ(SchemaFinding::fromJson(object).level, c.expected) << c.level;
    }
}

// Only the level is valid here. A number title, a null detail and an absent evidence each take
// their default text instead of throwing.
TEST(SchemaFindingCodec, MissingOrNonStringTextsTakeDefaults)
{
    const Json object = {{"level", "Mismatch"}, {"title", 42}, {"detail", nullptr}};
    const SchemaFinding f = SchemaFinding::fromJson(object);
    EXPECT_EQ(f.title, "Schema observation");
    EXPECT_EQ(f.detail, "Review the structured data and page content.");
    EXPECT_EQ(f.evidence, "No evidence supplied by model");
}

// A missing level, a numeric level and input that is not an object (an array or a bare string) all
// throw.
TEST(SchemaFindingCodec, LevelMustBeAString)
{
    for (const Json& object : {Json{{"title", "t"}}, Json{{"level", 1}}, Json::array(), Json("Mismatch")})
        EXPECT_THROW(SchemaFinding::fromJson(object), DecodingError) << object.dump();
}

// toJson writes level, title, detail and evidence in that order, with the level capitalised and no
// id. A loaded finding has a fresh id, so equality is checked with sameContent.
TEST(SchemaFindingCodec, EncodesFourKeysInOrderWithoutIdentityAndGetsANewIdentityOnLoad)
{
    SchemaFinding f;
    f.level = Level::opportunity;
    f.title = "T";
    f.detail = "D";
    f.evidence = "E";
    EXPECT_EQ(json::dump(f.toJson()), R"({"level":"Opportunity","title":"T","detail":"D","evidence":"E"})");
    const SchemaFinding loaded = SchemaFinding::fromJson(f.toJson());
    EXPECT_TRUE(loaded.sameContent(f));
    EXPECT_NE(loaded.id, f.id);
}

namespace {
// Fills every required key with a non-default value and one finding, and leaves comparedWithModel
// unset.
SchemaReview sampleReview()
{
    SchemaReview review;
    review.checkedAt = Date{700000000.25};
    review.jsonLDBlocks = 2;
    review.microdataCount = 1;
    review.rdfaCount = 0;
    review.types = {"Organization", "Product"};
    review.claims = "name: Acme";
    review.pageText = " Acme ";
    SchemaFinding f;
    f.level = Level::technical;
    f.title = "JSON-LD context not declared";
    review.findings = {f};
    return review;
}
} // namespace

// An unset comparedWithModel is left out, not written as null. The eight other keys appear in a
// fixed order, and a set value round-trips.
TEST(SchemaReviewCodec, LeavesComparedWithModelOutWhenAbsentAndRoundTrips)
{
    SchemaReview review = sampleReview();
    const Json plain = review.toJson();
    EXPECT_FALSE(plain.contains("comparedWithModel"));
    std::vector<std::string> keys;
    for (auto it = plain.begin(); it != plain.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"checkedAt", "jsonLDBlocks", "microdataCount", "rdfaCount", "types", "claims",
                                        "pageText", "findings"}));
    EXPECT_TRUE(SchemaReview::fromJson(plain).sameContent(review));
    EXPECT_FALSE(SchemaReview::fromJson(plain).comparedWithModel.has_value());

    review.comparedWithModel = "qwen3:8b";
    const Json compared = review.toJson();
    EXPECT_EQ(compared["comparedWithModel"], "qwen3:8b");
    EXPECT_TRUE(SchemaReview::fromJson(compared).sameContent(review));
}

// Each required key is removed and then replaced by an object, and both must throw. A fractional
// rdfaCount, a numeric comparedWithModel and a finding without a level also throw, so nested
// findings are decoded just as strictly.
TEST(SchemaReviewCodec, EveryOtherKeyIsRequiredWithItsType)
{
    const Json good = sampleReview().toJson();
    for (const char* key :
         {"checkedAt", "jsonLDBlocks", "microdataCount", "rdfaCount", "types", "claims", "pageText", "findings"}) {
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(SchemaReview::fromJson(missing), DecodingError) << key;
        Json wrong = good;
        wrong[key] = Json::object();
        EXPECT_THROW(SchemaReview::fromJson(wrong), DecodingError) << key;
    }
    Json fraction = good;
    fraction["rdfaCount"] = 1.5;
    EXPECT_THROW(SchemaReview::fromJson(fraction), DecodingError);
    Json badModel = good;
    badModel["comparedWithModel"] = 3;
    EXPECT_THROW(SchemaReview::fromJson(badModel), DecodingError);
    Json badFinding = good;
    badFinding["findings"][0].erase("level");
    EXPECT_THROW(SchemaReview::fromJson(badFinding), DecodingError);
}
