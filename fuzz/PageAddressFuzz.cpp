// The page address rule: the same input gives the same result, and an accepted address passes through unchanged.

#include "FuzzSupport.h"

#include "core/Text.h"
#include "core/PageAddress.h"

using namespace larkspire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    const QString input = text::decodeUtf8Lossy(fuzz::bytes(data, size));
    const std::optional<QString> address = validURL(input);
    fuzz::expect(validURL(input) == address, "the rule is stable");
    if (address)
        fuzz::expect(validURL(*address) == address, "an accepted address comes back unchanged", *address);
    return 0;
}
