// llms.txt reading: the input is the file.

#include "FuzzSupport.h"

#include "audit/LlmsTxt.h"

using namespace larkspire;

// Checks three rules on whatever read returns: well-formed exactly when no problem is given, a
// title whenever well-formed, and a line number that is never negative.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    const LlmsTxt llms = LlmsTxt::read(fuzz::bytes(data, size));
    fuzz::expect(llms.wellFormed == llms.problem.isEmpty(), "a malformed file says why, a well-formed one does not");
    fuzz::expect(!llms.wellFormed || !llms.title.isEmpty(), "a well-formed file has a title");
    fuzz::expect(llms.line >= 0, "line numbers are not negative");
    return 0;
}
