// Where the page scanner puts metadata, against gumbo: the input's bytes choose the parts of a document from the
// differential test's vocabulary, and any disagreement aborts. Documents with a <noscript> are skipped (the scanner
// reads it with scripting on, gumbo with scripting off).

#include "FuzzSupport.h"

#include "HeadDocuments.h"
#include "HeadPlacement.h"

using namespace larkspire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    size_t next = 0;
    auto pick = [&](int n) { return next < size ? int(data[next++]) % n : 0; };
    const QByteArray page = testing::joined(testing::headDocument(pick, int(std::min<size_t>(size, 64))));
    if (page.contains("<noscript"))
        return 0;
    const testing::Placements expected = testing::gumboPlacements(page);
    const testing::Placements found = testing::scannerPlacements(page);
    fuzz::expect(testing::inOrder(found) == testing::inOrder(expected), "the scanner places metadata as gumbo does",
                 QString::fromUtf8(page) + QStringLiteral("\ngumbo:\n")
                     + QString::fromStdString(testing::describe(expected)) + QStringLiteral("scanner:\n")
                     + QString::fromStdString(testing::describe(found)));
    return 0;
}
