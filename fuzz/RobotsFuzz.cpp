// robots.txt reading: the whole input is the body of a 200 answer.

#include "FuzzSupport.h"

#include "audit/AuditEngine.h"

#include <nlohmann/json.hpp>

using namespace larkspire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    // Built as a real HTTP 200 answer at the robots.txt address, so robotsFinding takes the whole
    // input as the file's body.
    HttpResponse response;
    response.isHttp = true;
    response.status = 200;
    response.url = QUrl(QStringLiteral("https://example.com/robots.txt"));
    response.body = fuzz::bytes(data, size).toByteArray();
    const Finding finding = AuditEngine::robotsFinding(response, QStringLiteral("https://example.com/robots.txt"));
    // Any field that toJson drops or fromJson misreads makes the finding compare unequal.
    fuzz::expect(Finding::fromJson(finding.toJson()) == finding, "the robots finding survives its JSON form");
    return 0;
}
