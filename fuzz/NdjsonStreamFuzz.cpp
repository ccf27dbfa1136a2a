// The reader of Ollama's streamed answer: NDJSON chunks, or one whole object, cut into pieces anywhere.

#include "FuzzSupport.h"

#include "ai/GenerationStream.h"
#include "core/Error.h"

#include <algorithm>

using namespace larkspire;

namespace {

// The answer, or the error's description, of the body fed in pieces of `size` bytes.
QString read(QByteArrayView body, qsizetype size)
{
    const AIRun run;
    GenerationStream stream(run, std::chrono::steady_clock::now());
    try {
        for (qsizetype at = 0; at < body.size(); at += size)
            stream.feed(body.sliced(at, std::min(size, body.size() - at)));
        const Generation generation = stream.finish();
        fuzz::expect(generation.response.toUtf8().size() <= GenerationStream::maximumAnswerBytes,
                     "no answer beyond the limit");
        return QStringLiteral("answer: ") + generation.response + u'|' + generation.doneReason;
    } catch (const Error& error) {
        return QStringLiteral("error: ") + error.description();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    if (size < 1)
        return 0;
    // The first byte says where the pieces are cut; the rest is the body.
    const qsizetype piece = 1 + data[0] % 61;
    const QByteArrayView body = fuzz::bytes(data + 1, size - 1);
    const QString whole = read(body, std::max<qsizetype>(body.size(), 1));
    fuzz::expect(read(body, piece) == whole, "the same answer whatever the pieces", whole);
    return 0;
}
