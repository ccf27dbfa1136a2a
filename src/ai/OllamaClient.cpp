#include "ai/OllamaClient.h"

#include "ai/LocalAIEngine.h"
#include "ai/LocalAIError.h"
#include "core/Error.h"
#include "core/Http.h"
#include "core/Json.h"
#include "core/JsonReader.h"
#include "core/JsonWriter.h"

#include <QHostAddress>
#include <QLocale>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>

namespace larkspire {

using namespace std::chrono_literals;

namespace {

// Ollama's answers are small; the cap only keeps a misbehaving server from filling memory.
constexpr qint64 ollamaByteCap = 64 * 1024 * 1024;
// Room for the template's own tokens around the prompt.
constexpr qint64 contextMargin = 256;
// Few sizes, so that pages of similar length reuse the loaded model instead of reloading it.
constexpr std::array<qint64, 5> contextSizes{8192, 16384, 32768, 65536, 131072};
// Token counts in the window move at most this often.
constexpr auto progressInterval = 250ms;

QString ollamaReason(const QByteArray& body)
{
    try {
        const Json answer = json::parse(body);
        if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
            return json::requireString(answer, "error");
    } catch (const DecodingError&) { }
    return QString();
}

void requireOk(const HttpResponse& response)
{
    if (response.isHttp && response.status == 200 && !response.exceededCap)
        return;
    const QString reason = ollamaReason(response.body);
    if (!reason.isEmpty())
        throw LocalAIError::ollamaSaid(reason);
    throw LocalAIError(LocalAIError::Kind::invalidResponse);
}

// Rebuilds the answer from NDJSON chunks as they arrive. A server that answers with one whole JSON
// object (on one line or several) is read from the kept body at the end.
class StreamReader
{
public:
    StreamReader(const AIRun& run, std::chrono::steady_clock::time_point start)
        : run(run)
        , start(start)
    { }

    void feed(QByteArrayView piece)
    {
        raw.append(piece);
        for (qsizetype newline; linesUsable && (newline = raw.indexOf('\n', scanned)) >= 0;) {
            const qsizetype from = scanned;
            scanned = newline + 1;
            line(QByteArrayView(raw).sliced(from, newline - from));
        }
    }

    const QByteArray& rawBody() const { return raw; }

    Generation finish()
    {
        if (linesUsable && scanned < raw.size())
            line(QByteArrayView(raw).sliced(scanned));
        if (!linesUsable || chunks == 0) {
            // Not NDJSON: one whole answer, decoded as before; its faults are decoding errors.
            const Json generation = json::parse(raw);
            json::requireObject(generation, "Generation");
            if (generation.contains("error") && generation["error"].is_string())
                throw LocalAIError::ollamaSaid(json::requireString(generation, "error"));
            Generation whole{json::requireString(generation, "response"), QString()};
            if (generation.contains("done_reason") && generation["done_reason"].is_string())
                whole.doneReason = json::requireString(generation, "done_reason");
            return whole;
        }
        if (!sawResponse)
            throw DecodingError::missingKey("response");
        return Generation{QString::fromUtf8(text), doneReason};
    }

private:
    void line(QByteArrayView bytes)
    {
        if (bytes.trimmed().isEmpty())
            return;
        Json chunk;
        try {
            chunk = json::parse(std::string_view(bytes.data(), size_t(bytes.size())));
        } catch (const DecodingError&) {
            if (chunks > 0)
                throw;
            linesUsable = false;
            return;
        }
        if (!chunk.is_object()) {
            if (chunks > 0)
                throw DecodingError::wrongType("Generation");
            linesUsable = false;
            return;
        }
        ++chunks;
        // An error after the answer began comes as a chunk of its own; the status stays 200.
        if (chunk.contains("error") && chunk["error"].is_string())
            throw LocalAIError::ollamaSaid(json::requireString(chunk, "error"));
        bool token = false;
        if (chunk.contains("response")) {
            if (!chunk["response"].is_string())
                throw DecodingError::wrongType("response");
            sawResponse = true;
            const std::string& piece = chunk["response"].get_ref<const std::string&>();
            text.append(piece.data(), qsizetype(piece.size()));
            token = !piece.empty();
        }
        // Thinking is not part of the answer, but it is the model writing.
        if (chunk.contains("thinking") && chunk["thinking"].is_string()
            && !chunk["thinking"].get_ref<const std::string&>().empty())
            token = true;
        if (chunk.contains("done_reason") && chunk["done_reason"].is_string())
            doneReason = QString::fromStdString(chunk["done_reason"].get<std::string>());
        if (token) {
            ++tokens;
            report();
        }
    }

    void report()
    {
        if (!run.onProgress)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (tokens > 1 && now - lastReport < progressInterval)
            return;
        lastReport = now;
        run.onProgress(GenerateProgress{GenerateProgress::Phase::writing, tokens,
                                        std::chrono::duration_cast<std::chrono::milliseconds>(now - start)});
    }

    const AIRun& run;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastReport;
    QByteArray raw;
    qsizetype scanned = 0; // bytes up to the last line feed, already read as lines
    bool linesUsable = true;
    int chunks = 0;
    int tokens = 0;
    bool sawResponse = false;
    QByteArray text;
    QString doneReason;
};

Json generateBody(const QString& model, const QString& prompt, const GenerateSettings& settings)
{
    Json body = Json::object();
    body["model"] = json::fromString(model);
    body["prompt"] = json::fromString(prompt);
    body["stream"] = true;
    body["format"] = "json";
    if (settings.keepAlive)
        body["keep_alive"] = json::fromString(*settings.keepAlive);
    if (settings.think)
        body["think"] = *settings.think;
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
        return QStringLiteral("Reading the page\u2026");
    case Phase::writing:
        break;
    }
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    const QString time = seconds >= 60 ? QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60)
                                       : QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("Writing the answer \u2014 %1 %2, %3")
        .arg(tokens)
        .arg(tokens == 1 ? QStringLiteral("token") : QStringLiteral("tokens"), time);
}

namespace ollama {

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
    const qint64 needed = estimatedTokens(promptBytes) + numPredict + contextMargin;
    if (modelMaximum && *modelMaximum > 0 && needed > *modelMaximum) {
        const QLocale english(QLocale::English);
        throw MessageError(QStringLiteral("The prompt is too long for the model \u201c%1\u201d: with its answer it "
                                          "needs up to %2 tokens, and the model takes at most %3. Choose a model "
                                          "with a larger context window.")
                               .arg(model, english.toString(needed), english.toString(*modelMaximum)));
    }
    qint64 size = contextSizes.back();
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
    return int(std::min<qint64>(size, std::numeric_limits<int>::max()));
}

QCoro::Task<ModelFacts> showModel(QUrl base, QString model, std::chrono::milliseconds limit, CancelToken cancel)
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

    ModelFacts facts;
    if (!response.isHttp || response.status != 200 || response.exceededCap)
        co_return facts;
    try {
        const Json show = json::parse(response.body);
        if (!show.is_object())
            co_return facts;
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
                const std::string key = info["general.architecture"].get<std::string>() + ".context_length";
                if (info.contains(key) && info[key].is_number_integer() && info[key].get<qint64>() > 0)
                    facts.contextLength = info[key].get<qint64>();
            }
        }
    } catch (const DecodingError&) { }
    co_return facts;
}

QCoro::Task<Generation> generate(QUrl base, QString model, QString prompt, GenerateSettings settings, AIRun run)
{
    const auto start = std::chrono::steady_clock::now();
    run.cancel.throwIfCancelled();
    const auto progress = [&run, start](GenerateProgress::Phase phase) {
        if (run.onProgress)
            run.onProgress(GenerateProgress{
                phase, 0,
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)});
    };
    progress(GenerateProgress::Phase::loading);

    if (!run.models->contains(model)) {
        const ModelFacts facts = co_await showModel(base, model, settings.idleTimeout, run.cancel);
        run.models->insert(model, facts);
    }
    settings.numCtx = ollama::contextSize(prompt.toUtf8().size(), settings.numPredict,
                                          run.models->value(model).contextLength, model);

    HttpSession::Settings sessionSettings;
    sessionSettings.idleTimeout = settings.idleTimeout;
    sessionSettings.totalTimeout = settings.totalTimeout;
    HttpSession session(sessionSettings);

    if (run.onProgress) {
        // A prompt-less request only loads the model (with the window it will run in), so that the
        // window can tell loading apart from reading the prompt.
        HttpRequest load;
        load.url = endpoint(base, QStringLiteral("api/generate"));
        load.method = "POST";
        load.headers = {{"Content-Type", "application/json"}};
        Json loadBody{{"model", json::fromString(model)}, {"options", {{"num_ctx", *settings.numCtx}}}};
        if (settings.keepAlive)
            loadBody["keep_alive"] = json::fromString(*settings.keepAlive);
        load.body = QByteArray::fromStdString(json::dump(loadBody));
        load.maxBytes = ollamaByteCap;
        load.cancel = run.cancel;
        const HttpResponse loaded = co_await session.send(std::move(load));
        requireOk(loaded);
        progress(GenerateProgress::Phase::reading);
    }

    StreamReader reader(run, start);
    HttpRequest request;
    request.url = endpoint(base, QStringLiteral("api/generate"));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QByteArray::fromStdString(json::dump(generateBody(model, prompt, settings)));
    request.maxBytes = ollamaByteCap;
    request.cancel = run.cancel;
    prompt.clear();
    request.onBodyChunk = [&reader](QByteArrayView piece) { reader.feed(piece); };
    HttpResponse response = co_await session.send(std::move(request));
    if (!response.isHttp || response.status != 200 || response.exceededCap) {
        response.body = reader.rawBody();
        requireOk(response);
    }
    co_return reader.finish();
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
    const bool loopback = url.isValid() && url.scheme() == QLatin1String("http") && url.userInfo().isEmpty()
        && !host.isEmpty()
        && (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
            || (address.setAddress(host) && address.isLoopback()));
    if (!loopback)
        return std::nullopt;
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
    if (auto address = loopbackAddress(value))
        return address;
    throw MessageError(QStringLiteral("OLLAMA_HOST is \u201c%1\u201d: Larkspire talks only to an Ollama on this "
                                      "computer (an http address on 127.0.0.0/8, ::1 or localhost).")
                           .arg(value));
}

} // namespace ollama

} // namespace larkspire
