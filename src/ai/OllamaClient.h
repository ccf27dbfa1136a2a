#pragma once

#include "core/Cancel.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace larkspire {

// The request settings of one caller of the generate exchange.
struct GenerateSettings
{
    int numPredict = 1800;
    std::optional<QString> keepAlive; // "keep_alive", sent only when set
    std::optional<bool> think; // "think", sent only when set
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(600)};
    std::chrono::milliseconds totalTimeout{std::chrono::seconds(900)};
    std::optional<int> numCtx; // "options.num_ctx"; the exchange sets it from the prompt
};

// What the model is doing during one generate exchange.
struct GenerateProgress
{
    enum class Phase { loading, reading, writing };
    Phase phase = Phase::loading;
    int tokens = 0; // streamed so far
    std::chrono::milliseconds elapsed{0}; // since the exchange began

    // "Loading the model…", "Reading the page…", "Writing the answer — 412 tokens, 1 min 38 s".
    QString text() const;
    bool operator==(const GenerateProgress&) const = default;
};

// What Ollama's /api/show tells about a model; each part is absent when the server did not say.
struct ModelFacts
{
    std::optional<qint64> contextLength; // model_info "<architecture>.context_length"
    std::optional<QStringList> capabilities;
};

// One AI run (a stage of a full analysis, a project review, a command): its cancel switch, who
// watches its progress, and the model facts asked once per model and kept for the run. Copies
// share all three.
struct AIRun
{
    CancelToken cancel;
    std::function<void(const GenerateProgress&)> onProgress;
    std::shared_ptr<QHash<QString, ModelFacts>> models = std::make_shared<QHash<QString, ModelFacts>>();
};

// The whole answer of a generate exchange, rebuilt from the streamed chunks.
struct Generation
{
    QString response;
    QString doneReason; // "stop", "length", … ; empty when the server did not say
};

namespace ollama {

QUrl endpoint(const QUrl& base, const QString& path);
// "host:port" of the server, as error messages name it.
QString authority(const QUrl& base);

// A conservative token count for a prompt of this many UTF-8 bytes.
qint64 estimatedTokens(qint64 promptBytes);
// The context window asked for: room for the prompt, the answer and a margin, rounded up to one of a
// few fixed sizes and never above the model's own maximum. Throws MessageError naming the model when
// the prompt cannot fit that maximum.
int contextSize(qint64 promptBytes, int numPredict, std::optional<qint64> modelMaximum, const QString& model);

// POST /api/show for the model. A status other than 200 or an answer of another shape gives facts that
// say nothing; a transport failure is passed on.
QCoro::Task<ModelFacts> showModel(QUrl base, QString model, std::chrono::milliseconds limit, CancelToken cancel = {});

// The generate exchange, streamed: see LocalAIEngine::generate.
QCoro::Task<Generation> generate(QUrl base, QString model, QString prompt, GenerateSettings settings, AIRun run);

// The base address for a typed Ollama address ("127.0.0.1:11435", "http://localhost", ":11435"): http on
// this computer only (127.0.0.0/8, ::1, localhost), port 11434 unless given. Nothing when refused.
std::optional<QUrl> loopbackAddress(const QString& typed);
// OLLAMA_HOST, Ollama's own convention: nothing when unset or empty; throws MessageError when it names
// an address that is not on this computer.
std::optional<QUrl> addressFromEnvironment();

} // namespace ollama

} // namespace larkspire
