/*
 * Checks whether a local Ollama server answers and which text models it has, and turns the
 * machine's memory into a model suggestion. check lists the models through the local engine, then
 * asks each model for its context length and, if asked, the server version; these last questions
 * each wait at most ten seconds. A failed listing becomes the noServer state with its error text.
 * bestFit compares each model's parameter count, parsed from its size label, with the class that
 * suggestedModel picks for the memory. The other functions build the advice, detail and memory
 * texts shown to the user.
 */
#include "workflow/ModelReadiness.h"

#include "core/Error.h"
#include "core/Http.h"
#include "core/JsonReader.h"

#include <QLocale>

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace larkspire::readiness {

namespace {

constexpr qint64 gigabyte = 1024LL * 1024 * 1024;
// A healthy server answers in milliseconds; the panel and the doctor wait no longer than the listing.
constexpr std::chrono::seconds answerLimit{10};

// The system reports a little less than the installed memory (the firmware and the kernel keep
// some): whole gigabytes, rounded, are what the user knows the computer by.
qint64 wholeGigabytes(qint64 bytes)
{
    // Adding half a gigabyte before dividing rounds to the nearest: 15.6 GiB as reported becomes
    // 16.
    return (bytes + gigabyte / 2) / gigabyte;
}

// Billions of parameters of the suggested model's class.
double targetSize(qint64 memoryBytes)
{
    const QString suggested = suggestedModel(memoryBytes);
    // Reads the class back from the suggested tag's suffix, so it follows suggestedModel's
    // thresholds: 16 GB gives 8.
    return suggested.endsWith(QLatin1String(":14b")) ? 14 : suggested.endsWith(QLatin1String(":8b")) ? 8 : 4;
}

QString describe(std::exception_ptr error)
{
    try {
        // Rethrowing recovers the stored exception's type; the project's Error supplies its own
        // description.
        std::rethrow_exception(error);
    } catch (const Error& known) {
        return known.description();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

QCoro::Task<std::optional<QString>> serverVersion(QUrl base)
{
    HttpSession::Settings settings;
    settings.idleTimeout = answerLimit;
    settings.totalTimeout = answerLimit;
    HttpSession session(settings);
    HttpRequest request;
    request.url = ollama::endpoint(base, QStringLiteral("api/version"));
    // The answer is a small JSON object; a larger one is treated as no answer.
    request.maxBytes = 64 * 1024;
    try {
        const HttpResponse response = co_await session.send(std::move(request));
        // A non-HTTP reply, any other status or a cut-off body leaves the version unknown instead
        // of raising an error.
        if (!response.isHttp || response.status != 200 || response.exceededCap)
            co_return std::nullopt;
        const Json answer = json::parse(response.body);
        if (answer.is_object() && answer.contains("version") && answer["version"].is_string())
            co_return json::toQString(answer["version"].get<std::string>());
    } catch (const Error&) { }
    co_return std::nullopt;
}

} // namespace

qint64 totalMemoryBytes()
{
#if defined(Q_OS_UNIX) && defined(_SC_PHYS_PAGES)
    // Physical pages times page size gives the memory as the system reports it; on other systems,
    // or when either value is unavailable, 0 means unknown.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0)
        return qint64(pages) * qint64(pageSize);
#endif
    return 0;
}

QString suggestedModel(qint64 memoryBytes)
{
    // Unknown memory gets the middle size.
    if (memoryBytes <= 0)
        return QStringLiteral("qwen3:8b");
    const qint64 gigabytes = wholeGigabytes(memoryBytes);
    // Example: 8 GB gives 4b, 16 GB and 24 GB give 8b, 32 GB gives 14b.
    if (gigabytes < 12)
        return QStringLiteral("qwen3:4b");
    if (gigabytes <= 24)
        return QStringLiteral("qwen3:8b");
    return QStringLiteral("qwen3:14b");
}

std::optional<double> billionsOfParameters(const QString& parameterSize)
{
    const QString text = parameterSize.trimmed();
    // A number and a unit letter are needed: "8B" gives 8, "500M" gives 0.5, and "7" or "7X" give
    // nothing.
    if (text.size() < 2)
        return std::nullopt;
    const QChar unit = text.back().toUpper();
    bool ok = false;
    const double number = text.chopped(1).toDouble(&ok);
    if (!ok || !std::isfinite(number) || number <= 0)
        return std::nullopt;
    if (unit == u'B')
        return number;
    if (unit == u'M')
        return number / 1000;
    return std::nullopt;
}

qsizetype bestFit(const QList<Model>& models, qint64 memoryBytes)
{
    // Ollama's tags round down ("8b" is 8.2B, "14b" 14.8B): a model up to a quarter larger is still of its class.
    const double ceiling = targetSize(memoryBytes) * 1.25;
    // -1 means nothing found yet.
    qsizetype largestFitting = -1;
    qsizetype smallest = -1;
    double largestSize = 0;
    double smallestSize = 0;
    for (qsizetype i = 0; i < models.size(); ++i) {
        const std::optional<double> size = billionsOfParameters(models[i].info.parameterSize);
        if (!size)
            continue;
        // Example: with 16 GB the ceiling is 8 × 1.25 = 10, so among models of 3.8, 8.2 and 14.8
        // billion the 8.2 one is chosen.
        if (*size <= ceiling && (largestFitting < 0 || *size > largestSize)) {
            largestFitting = i;
            largestSize = *size;
        }
        if (smallest < 0 || *size < smallestSize) {
            smallest = i;
            smallestSize = *size;
        }
    }
    // When none fits, the smallest known size is offered; when no size parses, the first model; an
    // empty list gives -1.
    if (largestFitting >= 0)
        return largestFitting;
    if (smallest >= 0)
        return smallest;
    return models.isEmpty() ? -1 : 0;
}

QString detail(const Model& model)
{
    QStringList parts;
    for (const QString& part : {model.info.parameterSize, model.info.quantisation}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    // The English locale groups digits, as in "8B, 32,768-token context".
    if (model.contextLength)
        parts.append(QLocale(QLocale::English).toString(*model.contextLength) + QStringLiteral("-token context"));
    return parts.join(QStringLiteral(", "));
}

QString pullCommand(const QString& model)
{
    return QStringLiteral("ollama pull ") + model;
}

QString advice(State state, const QString& suggested)
{
    switch (state) {
    case State::noServer:
        return QStringLiteral("Ollama is not running. Install it from ollama.com, then start it (`ollama serve`, or "
                              "open the Ollama app).");
    case State::noModel:
        return QStringLiteral("Install a model, for example `%1`").arg(pullCommand(suggested));
    case State::ready:
        break;
    }
    // The ready state needs no advice, so callers get an empty string.
    return QString();
}

QString withoutModelNote()
{
    return QStringLiteral("Without a model, Run Full Analysis still runs the technical audit and the structured-data "
                          "detection; the AI stages report that they were not run.");
}

QString memoryText(qint64 bytes)
{
    return QString::number(wholeGigabytes(bytes)) + QStringLiteral(" GB");
}

QCoro::Task<Check> check(QUrl base, bool askVersion)
{
    Check result;
    std::exception_ptr failure;
    try {
        const LocalAIEngine engine(base);
        const QList<ModelInfo> listed = co_await engine.textModels();
        for (const ModelInfo& info : listed)
            result.models.append(Model{info, std::nullopt});
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed listing ends the check here: no model details and no version are asked for.
    if (failure) {
        result.state = State::noServer;
        result.problem = describe(failure);
        co_return result;
    }
    // The listing asked each model's capabilities; its context window comes from the same answer.
    for (Model& model : result.models) {
        try {
            // A model whose details cannot be read keeps no context length; the other models are
            // still asked.
            const ModelFacts facts = co_await ollama::showModel(base, model.info.name, answerLimit);
            model.contextLength = facts.contextLength;
        } catch (const Error&) { }
    }
    // A server that answers but has no text models is noModel.
    result.state = result.models.isEmpty() ? State::noModel : State::ready;
    if (askVersion) {
        const std::optional<QString> version = co_await serverVersion(base);
        result.version = version;
    }
    co_return result;
}

} // namespace larkspire::readiness
