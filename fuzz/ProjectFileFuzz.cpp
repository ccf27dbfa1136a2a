// The project file reader: whatever it accepts must write back to a file that reads as the same project.

#include "FuzzSupport.h"

#include "core/Error.h"
#include "projects/WebsiteProject.h"

using namespace larkspire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    WebsiteProject project;
    try {
        project = WebsiteProject::fromFileData(fuzz::bytes(data, size).toByteArray());
    } catch (const DecodingError&) {
        return 0;
    }
    const QByteArray written = project.toFileData();
    try {
        fuzz::expect(WebsiteProject::fromFileData(written) == project, "a saved project reads back the same",
                     QString::fromUtf8(written));
    } catch (const DecodingError& error) {
        fuzz::fail("a saved project reads back", error.description() + u'\n' + QString::fromUtf8(written));
    }
    return 0;
}
