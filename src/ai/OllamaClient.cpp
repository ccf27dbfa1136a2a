/*
 * Talks to a local Ollama server over HTTP. A generation learns the model's facts from /api/show
 * and the server's version from /api/version, both cached in the run, and the loaded windows from
 * /api/ps. It then picks a context window and sends a streamed /api/generate request whose chunks
 * feed a GenerationStream. postGenerate retries busy answers and connections lost before any
 * answer byte; refuse turns failed answers into LocalAIError kinds, and a memory refusal is tried
 * once more with the smallest window. The run keeps each model's window so later stages reuse the
 * loaded model.
 */
#include "ai/OllamaClient.h"

#include "ai/LocalAIEngine.h"
#include "ai/GenerationStream.h"
#include "ai/LocalAIError.h"
#include "ai/TokenEstimate.h"
#include "core/Error.h"
#include "core/Http.h"
#include "core/Json.h"
#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "core/Text.h"

#include <QHostAddress>
#include <QLocale>
#include <QRegularExpression>

#include <qcoro/qcorotimer.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>

namespace larkspire {

using namespace std::chrono_literals;

namespace {

// Ollama's answers are small; the cap only keeps a misbehaving server from filling memory.
constexpr qint64 ollamaByteCap = 64 * 1024 * 1024;
// Few sizes, so that pages of similar length reuse the loaded model instead of reloading it.
constexpr std::array<qint64, 5> contextSizes{8192, 16384, 32768, 65536, 131072};
// Ollama's own advice on windows: its smallest useful one, and the step windows are rounded to.
constexpr qint64 smallestUsualWindow = 8192;
constexpr qint64 windowStep = 1024;
// A slow laptop's CPU reads 14 to 90 prompt tokens a second and sends nothing meanwhile.
constexpr qint64 slowestReadingTokensPerSecond = 10;
// Added to the estimated reading time to form the idle limit, covering model load and the first
// output token.
constexpr auto readingMargin = 120s;
// The model list, /api/ps and /api/version answer at once when the server is healthy.
constexpr auto quickLimit = 10s;

// Gives Ollama's own error text from a body shaped {"error": "..."}; a body that is not JSON, or
// has no string "error", gives an empty string.
QString ollamaReason(const QByteArray& body)
{
    try {
        const Json answer = json::parse(body);
        if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
            return json::requireString(answer, "error");
    } catch (const DecodingError&) { }
    return QString();
}

// An answer passes only when it is HTTP, status 200, and within the byte cap; otherwise Ollama's
// reason is preferred over the general invalid-response advice.
void requireOk(const HttpResponse& response)
{
    if (response.isHttp && response.status == 200 && !response.exceededCap)
        return;
    const QString reason = ollamaReason(response.body);
    if (!reason.isEmpty())
        throw LocalAIError::ollamaSaid(reason);
    throw LocalAIError(LocalAIError::Kind::invalidResponse);
}

Json generateBody(const QString& model, const QString& prompt, const GenerateSettings& settings, bool schemaFormat)
{
    Json body = Json::object();
    body["model"] = json::fromString(model);
    body["prompt"] = json::fromString(prompt);
    body["stream"] = true;
    // The JSON schema is sent only when the server takes one and a schema was set; otherwise
    // Ollama's plain "json" mode still constrains the output to JSON.
    if (schemaFormat && !settings.answerSchema.isEmpty())
        body["format"] = json::parse(settings.answerSchema);
    else
        body["format"] = "json";
    if (settings.keepAlive)
        body["keep_alive"] = json::fromString(*settings.keepAlive);
    if (settings.think)
        body["think"] = *settings.think;
    // A fixed low temperature is always sent; num_ctx is added only once a window has been chosen.
    body["options"] = Json{{"temperature", 0.1}, {"num_predict", settings.numPredict}};
    if (settings.numCtx)
        body["options"]["num_ctx"] = *settings.numCtx;
    return body;
}

} // namespace

QString GenerateProgress::text() const
{
    switch (phase) {
    case Phase::loading:
        return QStringLiteral("Loading the model\u2026");
    case Phase::reading:
        // Before the prompt size is known, no count is shown.
        if (promptTokens <= 0)
            return QStringLiteral("Reading the page\u2026");
        // "about": the estimate, rounded so that it does not claim a precision it lacks.
        return QStringLiteral("Reading the page\u2026 (about %1 tokens)")
            .arg(QLocale(QLocale::English)
                     .toString(promptTokens >= 1000 ? (promptTokens + 50) / 100 * 100 : promptTokens));
    case Phase::writing:
        break;
    }
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    // Elapsed time of 75 s prints as "1 min 15 s"; under a minute only seconds are shown.
    const QString time = seconds >= 60 ? QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60)
                                       : QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("Writing the answer \u2014 %1 %2, %3")
        .arg(tokens)
        .arg(tokens == 1 ? QStringLiteral("token") : QStringLiteral("tokens"), time);
}

namespace ollama {

// Appends the path under the base's path instead of replacing it: a base path "/ollama" gives
// "/ollama/api/generate", an empty one "/api/generate".
QUrl endpoint(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString basePath = url.path();
    if (!basePath.endsWith(u'/'))
        basePath += u'/';
    url.setPath(basePath + path);
    return url;
}

QString authority(const QUrl& base)
{
    // An IPv6 host is bracketed, so "::1" becomes "[::1]"; a base without a port takes the default
    // URL's port.
    const QString host = base.host().contains(u':') ? u'[' + base.host() + u']' : base.host();
    return host + u':' + QString::number(base.port(LocalAIEngine::defaultOllamaURL().port()));
}

qint64 estimatedTokens(qint64 promptBytes)
{
    // Tokenisers give about four bytes of UTF-8 per token in English and two to three in scripts of
    // three-byte characters; one token per two bytes leaves room for both.
    return (promptBytes + 1) / 2;
}

int contextSize(qint64 promptBytes, int numPredict, std::optional<qint64> modelMaximum, const QString& model)
{
    // Fails before any request when the model's declared maximum cannot hold the prompt plus the
    // answer budget; a missing or non-positive maximum skips the check.
    const qint64 needed = estimatedTokens(promptBytes) + numPredict + contextMargin;
    if (modelMaximum && *modelMaximum > 0 && needed > *modelMaximum) {
        const QLocale english(QLocale::English);
        throw MessageError(QStringLiteral("The prompt is too long for the model \u201c%1\u201d: with its answer it "
                                          "needs up to %2 tokens, and the model takes at most %3. Choose a model "
                                          "with a larger context window.")
                               .arg(model, english.toString(needed), english.toString(*modelMaximum)));
    }
    qint64 size = contextSizes.back();
    // Takes the first fixed size that holds the need, e.g. 20,000 tokens gives 32,768.
    for (const qint64 candidate : contextSizes) {
        if (candidate >= needed) {
            size = candidate;
            break;
        }
    }
    if (needed > size)
        size = (needed + 65535) / 65536 * 65536;
    if (modelMaximum && *modelMaximum > 0)
        size = std::min(size, *modelMaximum);
    // Clamped to int because the window travels as an int.
    return int(std::min<qint64>(size, std::numeric_limits<int>::max()));
}

namespace {

// What the server answered to /api/show, with whether it said that it does not have the model.
struct Shown
{
    ModelFacts facts;
    // Set only on a 404 whose reason mentions "not found"; any other failure leaves the model
    // presumed present with unknown facts.
    bool missing = false;
};

QCoro::Task<HttpResponse> getQuickly(QUrl url, std::chrono::milliseconds limit, CancelToken cancel)
{
    HttpSession::Settings settings;
    // Both limits equal the given one, so a stalled or slow server fails within it either way.
    settings.idleTimeout = limit;
    settings.totalTimeout = limit;
    HttpSession session(settings);
    HttpRequest request;
    request.url = std::move(url);
    request.maxBytes = ollamaByteCap;
    request.cancel = std::move(cancel);
    co_return co_await session.send(std::move(request));
}

QCoro::Task<Shown> askShow(QUrl base, QString model, std::chrono::milliseconds limit, CancelToken cancel)
{
    HttpSession::Settings settings;
    settings.idleTimeout = limit;
    settings.totalTimeout = limit;
    HttpSession session(settings);
    HttpRequest request;
    request.url = endpoint(base, QStringLiteral("api/show"));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QByteArray::fromStdString(json::dump(Json{{"model", model.toStdString()}}));
    request.maxBytes = ollamaByteCap;
    request.cancel = cancel;
    const HttpResponse response = co_await session.send(std::move(request));

    Shown shown;
    ModelFacts& facts = shown.facts;
    // The missing check comes before the status check so a 404 still returns its verdict; every
    // other failure returns empty facts rather than throwing.
    if (response.isHttp && response.status == 404)
        shown.missing = ollamaReason(response.body).contains(QLatin1String("not found"));
    if (!response.isHttp || response.status != 200 || response.exceededCap)
        co_return shown;
    try {
        const Json show = json::parse(response.body);
        if (!show.is_object())
            co_return shown;
        // Non-string entries among the capabilities are skipped.
        if (show.contains("capabilities") && show["capabilities"].is_array()) {
            QStringList capabilities;
            for (const Json& capability : show["capabilities"]) {
                if (capability.is_string())
                    capabilities.append(QString::fromStdString(capability.get<std::string>()));
            }
            facts.capabilities = capabilities;
        }
        if (show.contains("model_info") && show["model_info"].is_object()) {
            const Json& info = show["model_info"];
            if (info.contains("general.architecture") && info["general.architecture"].is_string()) {
                // The window length sits under a key named after the architecture: architecture
                // "qwen3" gives "qwen3.context_length"; only a positive integer is kept.
                const std::string key = info["general.architecture"].get<std::string>() + ".context_length";
                if (info.contains(key) && info[key].is_number_integer() && info[key].get<qint64>() > 0)
                    facts.contextLength = info[key].get<qint64>();
            }
        }
    } catch (const DecodingError&) { }
    co_return shown;
}

bool isRefusedConnection(const TransportError& error)
{
    // These texts mark a server that is not listening or a name that does not resolve; such
    // failures are never sent again.
    const QString text = error.description();
    return text == QLatin1String("Connection refused")
        || text.contains(QLatin1String("connect to"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("Could not resolve"), Qt::CaseInsensitive);
}

// A transport failure before any answer, as the user can act on it; the client's own texts stay out.
LocalAIError unreachable(const TransportError& error, const QUrl& base)
{
    // A timeout gets its own advice, since the server may be up but busy loading; every other
    // transport failure becomes notRunning.
    if (error.description() == timedOutDescription())
        return LocalAIError::invalidResponseBecause(
            QStringLiteral("Ollama at %1 did not answer in time. It may be busy loading a model; try again.")
                .arg(authority(base)));
    return LocalAIError(LocalAIError::Kind::notRunning, authority(base));
}

// "model requires more system memory (12.1 GiB) than is available (11.0 GiB)", or the newer engine's
// "out-of-memory": the model does not fit with the window asked.
bool saysOutOfMemory(const QString& reason)
{
    // Matched case-insensitively against several wordings, so any of them counts as a memory
    // refusal.
    return reason.contains(QLatin1String("more system memory"), Qt::CaseInsensitive)
        || reason.contains(QLatin1String("out-of-memory"), Qt::CaseInsensitive)
        || reason.contains(QLatin1String("out of memory"), Qt::CaseInsensitive)
        || reason.contains(QLatin1String("insufficient memory"), Qt::CaseInsensitive);
}

bool isOutOfMemory(const HttpResponse& response)
{
    // A 200 answer is never treated as a memory refusal, whatever its body says.
    return response.isHttp && response.status != 200 && saysOutOfMemory(ollamaReason(response.body));
}

LocalAIError outOfMemory(const QString& model, const QString& reason, int window)
{
    const QLocale english(QLocale::English);
    static const QRegularExpression sizes(
        QStringLiteral(R"(memory \(([0-9.]+) ?([KMGT]i?B)\) than is available \(([0-9.]+) ?([KMGT]i?B)\))"));
    const QRegularExpressionMatch match = sizes.match(reason);
    // The missing amount is worked out only when both sizes share a unit: 12.1 GiB needed and 11.0
    // GiB available gives "1.1 GiB is missing"; otherwise Ollama's own text is quoted.
    if (match.hasMatch() && match.captured(2) == match.captured(4)) {
        const double needed = match.captured(1).toDouble();
        const double available = match.captured(3).toDouble();
        return LocalAIError::about(
            LocalAIError::Kind::outOfMemory,
            QStringLiteral("The model \"%1\" needs %2 %3 of memory even with the smallest window that holds this "
                           "prompt (%4 tokens), and %5 %3 is available: %6 %3 is missing. Close other programs, or "
                           "choose a smaller model (one with fewer parameters or a smaller quantisation).")
                .arg(model, match.captured(1), match.captured(2), english.toString(window), match.captured(3),
                     english.toString(needed - available, 'f', 1)));
    }
    return LocalAIError::about(LocalAIError::Kind::outOfMemory,
                               QStringLiteral("The model \"%1\" does not fit in the memory available, even with the "
                                              "smallest window that holds this prompt (%2 tokens). Close other "
                                              "programs, or choose a smaller model. Ollama said: %3")
                                   .arg(model, english.toString(window), reason));
}

// An answer other than 200, told as the user can act on it.
[[noreturn]] void refuse(const HttpResponse& response, const QUrl& base, const QString& model, int window)
{
    // Checked in order: busy (once the busy retries are used up), missing model, memory, then
    // Ollama's reason or general advice.
    if (response.isHttp && response.status == 503)
        throw LocalAIError(LocalAIError::Kind::busy, authority(base));
    const QString reason = ollamaReason(response.body);
    if (response.isHttp && response.status == 404 && reason.contains(QLatin1String("not found")))
        throw LocalAIError::about(LocalAIError::Kind::modelMissing, model, authority(base));
    if (saysOutOfMemory(reason))
        throw outOfMemory(model, reason, window);
    requireOk(response);
    // Reached only if refuse is handed an acceptable answer, which requireOk lets through; it
    // keeps the function from returning.
    throw LocalAIError(LocalAIError::Kind::invalidResponse);
}

// One POST to /api/generate with the retries that cannot cost the user an answer: a busy server
// (503) twice after a pause, and a connection lost before any byte of the answer once. A request whose
// answer began is never sent again: the model would start over, minutes later.
QCoro::Task<HttpResponse> postGenerate(HttpSession& session, QUrl base, QByteArray body,
                                       const GenerateSettings& settings, CancelToken cancel,
                                       std::chrono::milliseconds idle, std::chrono::milliseconds total,
                                       std::function<GenerationStream*()> freshReader)
{
    // The number of busy retries is the number of configured delays; a lost connection is resent
    // at most once.
    size_t busyRetries = 0;
    bool resent = false;
    for (;;) {
        // A new reader for each attempt, so a resend starts from an empty stream instead of mixing
        // in bytes from the failed one.
        GenerationStream* reader = freshReader ? freshReader() : nullptr;
        HttpRequest request;
        request.url = endpoint(base, QStringLiteral("api/generate"));
        request.method = "POST";
        request.headers = {{"Content-Type", "application/json"}};
        request.body = body;
        request.maxBytes = ollamaByteCap;
        request.cancel = cancel;
        request.idleTimeout = idle;
        request.totalTimeout = total;
        if (reader)
            request.onBodyChunk = [reader](QByteArrayView piece) { reader->feed(piece); };
        std::optional<TransportError> lost;
        HttpResponse response;
        try {
            response = co_await session.send(std::move(request));
        } catch (const TransportError& error) {
            lost = error;
        }
        if (lost) {
            // Once the reader has seen the answer begin, the request is not resent, since the
            // model would start its work over.
            if (reader && reader->started())
                throw LocalAIError(LocalAIError::Kind::interrupted, authority(base));
            // Timeouts and refused connections go straight to the user; any other loss is retried
            // once, and a second loss ends the exchange.
            if (lost->description() == timedOutDescription() || isRefusedConnection(*lost) || resent)
                throw unreachable(*lost, base);
            resent = true;
            continue;
        }
        // On a failed answer the body is taken from the bytes the reader was fed, so Ollama's
        // reason can still be read from it.
        if (reader && (!response.isHttp || response.status != 200 || response.exceededCap))
            response.body = reader->rawBody();
        if (response.isHttp && response.status == 503 && busyRetries < settings.busyRetryDelays.size()) {
            // Cancellation is checked after each pause so a cancelled run does not send again.
            co_await QCoro::sleepFor(settings.busyRetryDelays[busyRetries++]);
            cancel.throwIfCancelled();
            continue;
        }
        co_return response;
    }
}

} // namespace

int chooseWindow(qint64 promptTokens, int numPredict, std::optional<qint64> trained, std::optional<qint64> loaded,
                 std::optional<int> runWindow, std::optional<qint64> plannedTokens)
{
    // contextMargin is added to the prompt and answer budget here and in smallestWindow, so both
    // measure the same need.
    const qint64 needed = promptTokens + numPredict + contextMargin;
    const auto capped = [&trained](qint64 size) {
        if (trained && *trained > 0)
            size = std::min(size, *trained);
        return int(std::min<qint64>(size, std::numeric_limits<int>::max()));
    };
    // A window already loaded, then one the run already used, is reused whenever it holds this
    // prompt, so the model is not reloaded.
    if (loaded && *loaded >= needed)
        return capped(*loaded);
    if (runWindow && *runWindow >= needed)
        return capped(*runWindow);
    // A quarter more than this prompt needs, so that the run's next stages (a structured-data comparison
    // after a page review, the next page) find room in the loaded model instead of reloading it.
    const qint64 planned = std::max(promptTokens, plannedTokens.value_or(0)) + numPredict + contextMargin;
    const qint64 roomy = planned + planned / 4;
    // Rounded up to the step with a floor of 8,192: planned 10,000 tokens gives 12,500, rounded to
    // 13,312.
    qint64 size = std::max((roomy + windowStep - 1) / windowStep * windowStep, smallestUsualWindow);
    // Never smaller than the run's earlier window, even when that window was too small for this
    // prompt.
    size = std::max<qint64>(size, runWindow.value_or(0));
    return capped(size);
}

int smallestWindow(qint64 promptTokens, int numPredict, std::optional<qint64> trained)
{
    // The exact need rounded up to the step, with no floor and no extra room: the last resort
    // after a memory refusal.
    qint64 size = (promptTokens + numPredict + contextMargin + windowStep - 1) / windowStep * windowStep;
    if (trained && *trained > 0)
        size = std::min(size, *trained);
    return int(std::min<qint64>(size, std::numeric_limits<int>::max()));
}

std::pair<std::chrono::milliseconds, std::chrono::milliseconds> exchangeLimits(qint64 promptTokens,
                                                                               const GenerateSettings& settings)
{
    // Reading time at 10 tokens a second: a prompt of 30,000 tokens gives 3,000 s, so the idle
    // limit is at least 3,120 s and the total limit grows by 3,000 s.
    const std::chrono::milliseconds reading = std::chrono::seconds(promptTokens / slowestReadingTokensPerSecond);
    return {std::max(settings.idleTimeout, std::chrono::milliseconds(reading + readingMargin)),
            settings.totalTimeout + reading};
}

bool takesSchemaFormat(const QString& version)
{
    // Compares the first two numbers only: "0.5.1" and "1.0" take a schema, "0.4.7" does not,
    // "0.12.3" does, and an empty or unparsable version does not.
    const QStringList parts = version.trimmed().split(u'.');
    if (parts.size() < 2)
        return false;
    bool majorOk = false;
    bool minorOk = false;
    const int major = parts[0].toInt(&majorOk);
    const int minor = parts[1].toInt(&minorOk);
    return majorOk && minorOk && (major > 0 || minor >= 5);
}

// Any failure gives an empty map, so window choice then simply treats no model as loaded.
QCoro::Task<QHash<QString, qint64>> loadedWindows(QUrl base, std::chrono::milliseconds limit, CancelToken cancel)
{
    QHash<QString, qint64> windows;
    HttpResponse response;
    try {
        response = co_await getQuickly(endpoint(base, QStringLiteral("api/ps")), limit, cancel);
    } catch (const TransportError&) {
        co_return windows;
    }
    if (!response.isHttp || response.status != 200 || response.exceededCap)
        co_return windows;
    try {
        const Json ps = json::parse(response.body);
        if (!ps.is_object() || !ps.contains("models") || !ps["models"].is_array())
            co_return windows;
        for (const Json& entry : ps["models"]) {
            if (!entry.is_object() || !entry.contains("context_length") || !entry["context_length"].is_number_integer())
                continue;
            // Each entry is stored under both its "name" and its "model" value, so the model can
            // be found by either spelling.
            for (const char* key : {"name", "model"}) {
                if (entry.contains(key) && entry[key].is_string())
                    windows.insert(QString::fromStdString(entry[key].get<std::string>()),
                                   entry["context_length"].get<qint64>());
            }
        }
    } catch (const DecodingError&) { }
    co_return windows;
}

// Any failure gives an empty string, which takesSchemaFormat rejects, so the plain "json" format
// is used.
QCoro::Task<QString> serverVersion(QUrl base, std::chrono::milliseconds limit, CancelToken cancel)
{
    HttpResponse response;
    try {
        response = co_await getQuickly(endpoint(base, QStringLiteral("api/version")), limit, cancel);
    } catch (const TransportError&) {
        co_return QString();
    }
    if (!response.isHttp || response.status != 200 || response.exceededCap)
        co_return QString();
    try {
        const Json version = json::parse(response.body);
        if (version.is_object() && version.contains("version") && version["version"].is_string())
            co_return QString::fromStdString(version["version"].get<std::string>());
    } catch (const DecodingError&) { }
    co_return QString();
}

// Asks /api/show only for a model the run has not seen yet and caches the facts; a missing model
// or unreachable server throws, and an unknown length gives nothing.
QCoro::Task<std::optional<qint64>> trainedContext(QUrl base, QString model, AIRun run)
{
    if (!run.models->contains(model)) {
        Shown shown;
        try {
            shown = co_await askShow(base, model, quickLimit, run.cancel);
        } catch (const TransportError& error) {
            throw unreachable(error, base);
        }
        if (shown.missing)
            throw LocalAIError::about(LocalAIError::Kind::modelMissing, model, authority(base));
        run.models->insert(model, shown.facts);
    }
    co_return run.models->value(model).contextLength;
}

qint64 tokensLeft(qint64 trained, const QString& model, const QString& frame, int numPredict)
{
    // The room left for page text once the answer budget, the margin and the prompt frame are
    // taken from the trained window; it can be negative.
    return trained - numPredict - contextMargin - correctedPromptTokens(model, estimatedPromptTokens(frame));
}

qsizetype charactersWithin(const QString& text, qint64 tokens, const QString& model)
{
    // The estimate grows with every character, so the longest prefix within it is found by halving.
    qsizetype low = 0;
    qsizetype high = text::characterCount(text);
    while (low < high) {
        // The middle rounds up so that low always moves: with low 3 and high 4 it tries 4, and the
        // loop still ends.
        const qsizetype middle = low + (high - low + 1) / 2;
        if (correctedPromptTokens(model, estimatedPromptTokens(text::firstCharacters(text, middle))) <= tokens)
            low = middle;
        else
            high = middle - 1;
    }
    // The longest prefix, in characters, whose corrected estimate fits the budget; 0 when even one
    // character does not.
    return low;
}

QString readNote(qsizetype read, qsizetype total)
{
    const QLocale english(QLocale::English);
    // English grouping: 15200 of 22000 prints as "15,200 of 22,000".
    return QStringLiteral("The model read the first %1 of %2 characters of this page.")
        .arg(english.toString(read), english.toString(total));
}

QString projectReadNote(qsizetype share)
{
    return QStringLiteral("The model read the first %1 characters of each page's text.")
        .arg(QLocale(QLocale::English).toString(share));
}

QCoro::Task<ModelFacts> showModel(QUrl base, QString model, std::chrono::milliseconds limit, CancelToken cancel)
{
    const Shown shown = co_await askShow(std::move(base), std::move(model), limit, std::move(cancel));
    co_return shown.facts;
}

QCoro::Task<Generation> generate(QUrl base, QString model, QString prompt, GenerateSettings settings, AIRun run)
{
    const auto start = std::chrono::steady_clock::now();
    // A cancelled run throws before any request is made.
    run.cancel.throwIfCancelled();
    const auto progress = [&run, start](GenerateProgress::Phase phase, qint64 promptTokens) {
        if (run.onProgress) {
            GenerateProgress shown{
                phase, 0,
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
            shown.promptTokens = promptTokens;
            run.onProgress(shown);
        }
    };
    progress(GenerateProgress::Phase::loading, 0);
    // Every exchange keeps the model loaded for the next stage.
    if (!settings.keepAlive)
        settings.keepAlive = QStringLiteral("10m");

    QHash<QString, qint64> loaded;
    try {
        if (!run.models->contains(model)) {
            const Shown shown = co_await askShow(base, model, settings.idleTimeout, run.cancel);
            if (shown.missing)
                throw LocalAIError::about(LocalAIError::Kind::modelMissing, model, authority(base));
            run.models->insert(model, shown.facts);
        }
    } catch (const TransportError& error) {
        // Only failures of /api/show are turned into user errors here; the version and /api/ps
        // lookups already swallow their own failures.
        throw unreachable(error, base);
    }
    if (!run.serverVersion->has_value())
        *run.serverVersion = co_await serverVersion(base, quickLimit, run.cancel);
    loaded = co_await loadedWindows(base, quickLimit, run.cancel);
    run.cancel.throwIfCancelled();

    const std::optional<qint64> trained = run.models->value(model).contextLength;
    const qint64 estimate = estimatedPromptTokens(prompt);
    const qint64 promptTokens = correctedPromptTokens(model, estimate);
    const qint64 needed = promptTokens + settings.numPredict + ollama::contextMargin;
    // Refuses early when the model's trained window cannot hold the prompt and answer, instead of
    // letting the server cut the prompt.
    if (trained && *trained > 0 && needed > *trained) {
        const QLocale english(QLocale::English);
        throw MessageError(QStringLiteral("The prompt is too long for the model \u201c%1\u201d: with its answer it "
                                          "needs about %2 tokens, and the model takes at most %3. Choose a model "
                                          "with a larger context window.")
                               .arg(model, english.toString(needed), english.toString(*trained)));
    }
    const std::optional<int> runWindow
        = run.windows->contains(model) ? std::optional<int>(run.windows->value(model)) : std::nullopt;
    int window
        = chooseWindow(promptTokens, settings.numPredict, trained,
                       loaded.contains(model) ? std::optional<qint64>(loaded.value(model)) : std::nullopt, runWindow,
                       settings.plannedPromptTokens
                           ? std::optional<qint64>(correctedPromptTokens(model, *settings.plannedPromptTokens))
                           : std::nullopt);
    const int smallest = smallestWindow(promptTokens, settings.numPredict, trained);
    // An unknown version counts as too old for a schema.
    const bool schemaFormat = takesSchemaFormat(run.serverVersion->value_or(QString()));
    const auto [idle, total] = exchangeLimits(promptTokens, settings);

    HttpSession::Settings sessionSettings;
    sessionSettings.idleTimeout = idle;
    sessionSettings.totalTimeout = total;
    HttpSession session(sessionSettings);

    // A model that does not fit the memory with the chosen window is tried once more with the
    // smallest window that holds the prompt: Ollama does not shrink a window that was asked for.
    for (bool shrunk = false;; shrunk = true) {
        const auto retrySmaller = [&](const HttpResponse& response) {
            // Shrinks only on the first memory refusal, and only when the smallest window is
            // really smaller than the one asked for.
            if (shrunk || smallest >= window || !isOutOfMemory(response))
                return false;
            window = smallest;
            return true;
        };
        settings.numCtx = window;
        if (run.onProgress) {
            // A prompt-less request only loads the model (with the window it will run in), so that the
            // window can tell loading apart from reading the prompt.
            Json loadBody{{"model", json::fromString(model)}, {"options", {{"num_ctx", window}}}};
            loadBody["keep_alive"] = json::fromString(*settings.keepAlive);
            const HttpResponse answer
                = co_await postGenerate(session, base, QByteArray::fromStdString(json::dump(loadBody)), settings,
                                        run.cancel, idle, total, nullptr);
            if (!answer.isHttp || answer.status != 200 || answer.exceededCap) {
                if (retrySmaller(answer))
                    continue;
                refuse(answer, base, model, window);
            }
            progress(GenerateProgress::Phase::reading, promptTokens);
        }

        std::unique_ptr<GenerationStream> reader;
        const QByteArray body
            = QByteArray::fromStdString(json::dump(generateBody(model, prompt, settings, schemaFormat)));
        const HttpResponse response
            = co_await postGenerate(session, base, body, settings, run.cancel, idle, total, [&reader, &run, start] {
                  // Called once per attempt inside postGenerate, so after a successful answer
                  // reader holds the stream of that answer.
                  reader = std::make_unique<GenerationStream>(run, start);
                  return reader.get();
              });
        if (!response.isHttp || response.status != 200 || response.exceededCap) {
            if (retrySmaller(response))
                continue;
            refuse(response, base, model, window);
        }
        // The run keeps this window for its later stages; after a memory refusal the smaller one.
        run.windows->insert(model, shrunk ? window : std::max(window, runWindow.value_or(0)));
        Generation generation = reader->finish();
        if (const std::optional<qint64> counted = reader->promptCount())
            notePromptCount(model, estimate, *counted);
        co_return generation;
    }
}

std::optional<QUrl> loopbackAddress(const QString& typed)
{
    QString text = typed.trimmed();
    if (text.startsWith(u':'))
        text.prepend(QLatin1String("127.0.0.1"));
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl url(text, QUrl::StrictMode);
    const QString host = url.host();
    QHostAddress address;
    // Only plain http with no user info, and a host that is "localhost" or a loopback IP, is
    // accepted; https and other hosts give nothing.
    const bool loopback = url.isValid() && url.scheme() == QLatin1String("http") && url.userInfo().isEmpty()
        && !host.isEmpty()
        && (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
            || (address.setAddress(host) && address.isLoopback()));
    if (!loopback)
        return std::nullopt;
    // The result is rebuilt from scheme, host and port alone, so any path, query or fragment typed
    // is dropped.
    QUrl base;
    base.setScheme(QStringLiteral("http"));
    base.setHost(host);
    base.setPort(url.port(LocalAIEngine::defaultOllamaURL().port()));
    return base;
}

std::optional<QUrl> addressFromEnvironment()
{
    const QString value = qEnvironmentVariable("OLLAMA_HOST").trimmed();
    if (value.isEmpty())
        return std::nullopt;
    // An empty variable means no choice; a non-loopback one is an error rather than being ignored.
    if (auto address = loopbackAddress(value))
        return address;
    throw MessageError(QStringLiteral("OLLAMA_HOST is \u201c%1\u201d: Larkspire talks only to an Ollama on this "
                                      "computer (an http address on 127.0.0.0/8, ::1 or localhost).")
                           .arg(value));
}

} // namespace ollama

} // namespace larkspire
