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
#include <utility>
#include <vector>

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
    // The JSON schema of the expected answer, compact; sent as "format" to servers that take one
    // (Ollama 0.5 and later), "json" goes to older servers and when empty.
    QByteArray answerSchema;
    // The estimated tokens of the longest prompt of this kind (a page review of a page of the longest
    // text kept): a new window is made for it, so that the next, longer page does not reload the model.
    std::optional<qint64> plannedPromptTokens;
    // Waits before the retries of an exchange the server refused as busy (503).
    std::vector<std::chrono::milliseconds> busyRetryDelays{std::chrono::seconds(2), std::chrono::seconds(6)};
};

// What the model is doing during one generate exchange.
struct GenerateProgress
{
    enum class Phase { loading, reading, writing };
    Phase phase = Phase::loading;
    int tokens = 0; // streamed so far
    std::chrono::milliseconds elapsed{0}; // since the exchange began
    qint64 promptTokens = 0; // the prompt's estimated size, told while the model reads it

    // "Loading the model…", "Reading the page… (about 6,100 tokens)",
    // "Writing the answer — 412 tokens, 1 min 38 s".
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
    // The context window each model runs with in this run: it only grows, so that later stages
    // reuse the loaded model instead of reloading it for a smaller window.
    std::shared_ptr<QHash<QString, int>> windows = std::make_shared<QHash<QString, int>>();
    // The server's version ("0.5.1"), asked once per run; empty when it did not say.
    std::shared_ptr<std::optional<QString>> serverVersion = std::make_shared<std::optional<QString>>();
};

// The whole answer of a generate exchange, rebuilt from the streamed chunks.
struct Generation
{
    QString response;
    QString doneReason; // "stop", "length", … ; empty when the server did not say
};

namespace ollama {

// Room in the window for the template's own tokens around the prompt.
inline constexpr qint64 contextMargin = 256;

QUrl endpoint(const QUrl& base, const QString& path);
// "host:port" of the server, as error messages name it.
QString authority(const QUrl& base);

// A conservative token count for a prompt of this many UTF-8 bytes.
qint64 estimatedTokens(qint64 promptBytes);
// The context window asked for: room for the prompt, the answer and a margin, rounded up to one of a
// few fixed sizes and never above the model's own maximum. Throws MessageError naming the model when
// the prompt cannot fit that maximum.
int contextSize(qint64 promptBytes, int numPredict, std::optional<qint64> modelMaximum, const QString& model);

// The window for a prompt of `promptTokens` with an answer of `numPredict`: the loaded model's window
// when the prompt fits it, else the run's window when it fits, else the multiple of 1,024 above a
// quarter more than the need, at least 8,192 and at least the run's window, never above the trained
// context.
// `plannedTokens`, when larger, sizes a new window for the longest prompt the caller expects of this kind.
int chooseWindow(qint64 promptTokens, int numPredict, std::optional<qint64> trained, std::optional<qint64> loaded,
                 std::optional<int> runWindow, std::optional<qint64> plannedTokens = std::nullopt);
// The smallest window that holds the prompt and its answer (multiples of 1,024), for a model that
// did not fit the memory with the chosen one.
int smallestWindow(qint64 promptTokens, int numPredict, std::optional<qint64> trained);
// The idle and whole-exchange limits for a prompt of this size: reading it at 10 tokens a second on a
// slow computer, with a margin, on top of the caller's limits.
std::pair<std::chrono::milliseconds, std::chrono::milliseconds> exchangeLimits(qint64 promptTokens,
                                                                               const GenerateSettings& settings);
// Whether a server of this version takes a JSON schema as "format".
bool takesSchemaFormat(const QString& version);

// The model's trained context from /api/show, asked once per run (kept in run.models); nothing when
// the server does not say. Throws LocalAIError when nothing answers or the server lacks the model.
QCoro::Task<std::optional<qint64>> trainedContext(QUrl base, QString model, AIRun run);
// The estimated tokens left for page text in a prompt whose other parts are `frame`, in a model of
// `trained` tokens answering with up to `numPredict`.
qint64 tokensLeft(qint64 trained, const QString& model, const QString& frame, int numPredict);
// The most leading characters (user-perceived) of `text` whose estimate (for `model`, corrected by
// what it counted before) stays within `tokens`.
qsizetype charactersWithin(const QString& text, qint64 tokens, const QString& model = {});
// The fewest characters of a page that a shortened prompt keeps; below that the stage is refused.
inline constexpr qsizetype minimumPageCharacters = 2000;
// "The model read the first 15,200 of 22,000 characters of this page."
QString readNote(qsizetype read, qsizetype total);
// The same for a project review, whose every page kept at most `share` characters.
QString projectReadNote(qsizetype share);

// GET /api/ps: the context window of each loaded model that the server tells. Nothing on failure.
QCoro::Task<QHash<QString, qint64>> loadedWindows(QUrl base, std::chrono::milliseconds limit, CancelToken cancel = {});
// GET /api/version: "0.5.1", or empty when the server did not say.
QCoro::Task<QString> serverVersion(QUrl base, std::chrono::milliseconds limit, CancelToken cancel = {});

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
