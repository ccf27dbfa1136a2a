#pragma once

#include "ai/OllamaClient.h"
#include "core/Json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <optional>

namespace larkspire {

// Rebuilds a generation from Ollama's NDJSON chunks as they arrive, looking at each received byte
// once. A server that answers with one whole JSON object (on one line or several) is read from the
// kept body at the end; the body is kept only until the stream proves to be NDJSON. An answer text
// beyond maximumAnswerBytes, or a line that could hold no less, is refused as soon as it passes.
class GenerationStream
{
public:
    static constexpr qsizetype maximumAnswerBytes = 1'000'000;
    // One escaped byte of the answer may take six in the line, plus the chunk's other fields.
    static constexpr qsizetype maximumLineBytes = 6 * maximumAnswerBytes + 64 * 1024;

    // `run` (its progress watcher) must outlive the stream.
    GenerationStream(const AIRun& run, std::chrono::steady_clock::time_point start);

    // Throws what the stream says is wrong: Ollama's error chunk (LocalAIError), a chunk of the
    // wrong shape after good ones (DecodingError), an answer too long (LocalAIError).
    void feed(QByteArrayView piece);
    // The generation, once the body has ended.
    Generation finish();

    // Whether any byte of the answer arrived: a failure after that is not retried.
    bool started() const { return received; }
    // The body as received while it is not known to be NDJSON (an error status's body).
    const QByteArray& rawBody() const { return raw; }
    // "prompt_eval_count" of the answer: the tokens the model read.
    std::optional<qint64> promptCount() const { return counted; }

private:
    void line(QByteArrayView bytes);
    void readCount(const Json& chunk);
    void report();

    const AIRun& run;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastReport;
    QByteArray raw;
    bool keepRaw = true;
    QByteArray pending; // the line being received
    bool received = false;
    bool linesUsable = true;
    int chunks = 0;
    int tokens = 0;
    bool sawResponse = false;
    QByteArray text;
    QString doneReason;
    std::optional<qint64> counted;
};

} // namespace larkspire
