// Structured-data detection from page bytes, and the comparison prompt built from what it found.

#include "FuzzSupport.h"

#include "schema/SchemaChecker.h"

#include <nlohmann/json.hpp>

using namespace larkspire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    const SchemaReview review
        = SchemaChecker::inspectBody(fuzz::bytes(data, size), QStringLiteral("https://example.com/"));
    fuzz::expect(review.claims.size() <= SchemaChecker::maxClaimsCharacters * 2, "claims keep their limit");
    fuzz::expect(SchemaReview::fromJson(review.toJson()).toJson() == review.toJson(),
                 "the review survives its JSON form");
    SchemaChecker::comparisonPrompt(review);
    return 0;
}
