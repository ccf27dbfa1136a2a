// robots.txt read as crawlers read it: the input is the file; every agent of the table and a few paths are decided.

#include "FuzzSupport.h"

#include "audit/ExtendedChecker.h"
#include "audit/RobotsTxt.h"

using namespace larkspire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    const RobotsTxt robots(fuzz::bytes(data, size));
    for (const AIAgent& agent : ExtendedChecker::agents()) {
        for (const char* path : {"/", "/a/b?c=d", "/%C3%A9t%C3%A9.pdf"}) {
            const RobotsTxt::Decision d = robots.decide(agent.token.toUtf8(), path);
            fuzz::expect(d.line >= 0 && d.line <= robots.lineCount(), "the deciding line is a line of the file");
            fuzz::expect(d.line > 0 || d.allowed, "only a rule disallows");
        }
    }
    for (const RobotsTxt::Issue& issue : robots.issues())
        fuzz::expect(issue.line >= 1 && issue.line <= robots.lineCount(), "issues name lines of the file");
    return 0;
}
