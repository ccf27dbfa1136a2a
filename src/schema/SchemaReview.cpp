/*
 * Converts a SchemaReview to and from its JSON object and compares two reviews by content. toJson
 * writes every field, with the findings as an array built by SchemaFinding::toJson. fromJson reads
 * the same keys back and throws a decoding error, through the json helpers or requireInteger, when
 * a required key has the wrong type. A decoded review gets fresh finding identities, so a review
 * and its decoded copy are compared with sameContent, which ignores them.
 */
#include "schema/SchemaReview.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace larkspire {

Json SchemaReview::toJson() const
{
    Json object = Json::object();
    object["checkedAt"] = json::fromDate(checkedAt);
    object["jsonLDBlocks"] = jsonLDBlocks;
    object["microdataCount"] = microdataCount;
    object["rdfaCount"] = rdfaCount;
    object["types"] = json::fromStrings(types);
    object["claims"] = json::fromString(claims);
    object["pageText"] = json::fromString(pageText);
    Json list = Json::array();
    for (const auto& finding : findings)
        list.push_back(finding.toJson());
    object["findings"] = std::move(list);
    if (comparedWithModel)
        object["comparedWithModel"] = json::fromString(*comparedWithModel);
    if (modelRead)
        object["modelRead"] = json::fromString(*modelRead);
    return object;
}

namespace {
// Accepts an integral JSON number in int's range, or a float with no fractional part in that
// range, so 12 and 12.0 both give 12. A value of 12.5, 3000000000 or a string throws wrongType for
// the key.
int requireInteger(const Json& object, const char* key)
{
    const Json& v = json::requireKey(object, key);
    if (v.is_number_integer()) {
        const auto n = v.get<long long>();
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return int(n);
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        if (d == double(int(d)) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())
            return int(d);
    }
    throw DecodingError::wrongType(key);
}
} // namespace

SchemaReview SchemaReview::fromJson(const Json& object)
{
    json::requireObject(object, "schemaReview");
    SchemaReview review;
    review.checkedAt = json::requireDate(object, "checkedAt");
    review.jsonLDBlocks = requireInteger(object, "jsonLDBlocks");
    review.microdataCount = requireInteger(object, "microdataCount");
    review.rdfaCount = requireInteger(object, "rdfaCount");
    review.types = json::requireStrings(object, "types");
    review.claims = json::requireString(object, "claims");
    review.pageText = json::requireString(object, "pageText");
    // The findings keep their array order, which sameContent depends on because it compares them
    // pairwise.
    for (const Json& element : json::requireArray(object, "findings"))
        review.findings.append(SchemaFinding::fromJson(element));
    review.comparedWithModel = json::optionalString(object, "comparedWithModel");
    review.modelRead = json::optionalString(object, "modelRead");
    return review;
}

bool SchemaReview::sameContent(const SchemaReview& other) const
{
    // The size check comes first so that other.findings[i] stays in range. Because the findings
    // are compared in order, the same findings in another order make two reviews differ.
    if (findings.size() != other.findings.size())
        return false;
    for (qsizetype i = 0; i < findings.size(); ++i) {
        if (!findings[i].sameContent(other.findings[i]))
            return false;
    }
    // checkedAt is compared too, so two reviews with equal texts and counts but taken at different
    // times are not the same.
    return checkedAt == other.checkedAt && jsonLDBlocks == other.jsonLDBlocks && microdataCount == other.microdataCount
        && rdfaCount == other.rdfaCount && types == other.types && claims == other.claims && pageText == other.pageText
        && comparedWithModel == other.comparedWithModel && modelRead == other.modelRead;
}

} // namespace larkspire
