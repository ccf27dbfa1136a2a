// Decoding of the model's answers: the page and project reviews (one report object) and the schema comparison.

#include "FuzzSupport.h"

#include "ai/LocalAIEngine.h"
#include "ai/LocalAIError.h"
#include "core/Text.h"
#include "schema/SchemaChecker.h"
#include "schema/SchemaResponseError.h"

#include <nlohmann/json.hpp>

using namespace larkspire;

// Lossy decoding turns any bytes into a QString. A LocalAIError or SchemaResponseError counts as a
// rejected answer and is ignored; any other exception, or a failed expectation, aborts. Comparison
// findings are compared with sameContent after the round trip rather than with ==, and their count
// may not exceed maxComparisonFindings.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    const QString answer = text::decodeUtf8Lossy(fuzz::bytes(data, size));
    try {
        const LocalAIReport report = LocalAIEngine::decodeReport(answer);
        fuzz::expect(LocalAIReport::fromJson(report.toJson()) == report, "a report survives its JSON form");
    } catch (const LocalAIError&) { }
    try {
        const QList<SchemaFinding> findings = SchemaChecker::comparisonFindings(answer);
        fuzz::expect(findings.size() <= SchemaChecker::maxComparisonFindings, "at most five comparison findings");
        for (const SchemaFinding& finding : findings)
            fuzz::expect(SchemaFinding::fromJson(finding.toJson()).sameContent(finding),
                         "a finding survives its JSON form");
    } catch (const SchemaResponseError&) { }
    return 0;
}
