// The task key: words of letters and numbers joined by single spaces.

#include "FuzzSupport.h"

#include "core/Text.h"
#include "projects/WorkItem.h"

using namespace larkspire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    const QString key = WorkItem::keyFor(text::decodeUtf8Lossy(fuzz::bytes(data, size)));
    fuzz::expect(!key.startsWith(u' ') && !key.endsWith(u' ') && !key.contains(QStringLiteral("  ")),
                 "words joined by one space", key);
    fuzz::expect(WorkItem::keyFor(key) == key, "a key is its own key", key);
    return 0;
}
