#include "ai/LocalAIEngine.h"

#include "ai/LocalAIError.h"
#include "ai/PageText.h"
#include "core/Http.h"
#include "core/Text.h"
#include "projects/PageAddress.h"

namespace larkspire {

namespace {

constexpr qint64 pageByteCap = 2'000'000;
// Ollama's answers are small; the cap only keeps a misbehaving server from filling memory.
constexpr qint64 ollamaByteCap = 64 * 1024 * 1024;
constexpr qsizetype projectPageCharacters = 12000;

HttpSession::Settings engineSession()
{
    HttpSession::Settings settings;
    settings.idleTimeout = std::chrono::seconds(600);
    settings.totalTimeout = std::chrono::seconds(900);
    return settings;
}

QUrl endpoint(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString basePath = url.path();
    if (!basePath.endsWith(u'/'))
        basePath += u'/';
    url.setPath(basePath + path);
    return url;
}

QCoro::Task<QStringList> listModels(QUrl base)
{
    HttpSession session(engineSession());
    HttpRequest request;
    request.url = endpoint(base, QStringLiteral("api/tags"));
    request.maxBytes = ollamaByteCap;
    const HttpResponse response = co_await session.send(std::move(request));
    if (!response.isHttp || response.status != 200 || response.exceededCap)
        throw LocalAIError(LocalAIError::Kind::serviceUnavailable, base.host());

    const Json tags = json::parse(response.body);
    json::requireObject(tags, "Tags");
    QStringList names;
    for (const Json& model : json::requireArray(tags, "models")) {
        json::requireObject(model, "models");
        names.append(json::requireString(model, "name"));
    }
    co_return names;
}

QCoro::Task<AIAnalysisResult> reviewPage(QUrl base, QString address, QString model)
{
    const std::optional<QString> normalised = validPageURL(address);
    if (!normalised)
        throw LocalAIError(LocalAIError::Kind::invalidURL);
    const QUrl pageUrl(*normalised, QUrl::StrictMode);
    if (!pageUrl.isValid())
        throw LocalAIError(LocalAIError::Kind::invalidURL);

    QByteArray body;
    {
        HttpSession session(engineSession());
        HttpResponse page = co_await session.get(pageUrl, pageByteCap);
        if (!page.isHttp || page.status < 200 || page.status > 299)
            throw LocalAIError(LocalAIError::Kind::invalidResponse);
        body = std::move(page.body);
    }
    body.truncate(pageByteCap);

    const QString sourceText = pageText(text::decodeUtf8Lossy(body));
    const qsizetype markers = jsonLdMarkerCount(body);
    body.clear();

    const QString prompt = LocalAIEngine::pagePrompt(*normalised, markers, sourceText);
    const QString answer = co_await LocalAIEngine::generate(base, model, prompt, LocalAIEngine::pageReviewSettings());
    co_return AIAnalysisResult{LocalAIEngine::decodeReport(answer), sourceText};
}

QCoro::Task<LocalAIReport> reviewProject(QUrl base, std::optional<QString> prompt, QString model)
{
    if (!prompt)
        throw LocalAIError(LocalAIError::Kind::invalidResponse);
    const QString answer
        = co_await LocalAIEngine::generate(base, model, *prompt, LocalAIEngine::projectReviewSettings());
    co_return LocalAIEngine::decodeReport(answer);
}

} // namespace

QUrl LocalAIEngine::defaultOllamaURL()
{
    return QUrl(QStringLiteral("http://127.0.0.1:11434"));
}

LocalAIEngine::LocalAIEngine(QUrl ollama)
    : base(std::move(ollama))
{
}

// The public calls hand their arguments by value to free coroutines, so a task stays valid
// after the engine value that made it is gone.
QCoro::Task<QStringList> LocalAIEngine::models() const
{
    return listModels(base);
}

QCoro::Task<AIAnalysisResult> LocalAIEngine::analyse(const QString& address, const QString& model) const
{
    return reviewPage(base, address, model);
}

QCoro::Task<LocalAIReport> LocalAIEngine::analyseProject(const QList<ProjectReviewPage>& pages,
                                                        const QString& model) const
{
    return reviewProject(base, projectPrompt(pages), model);
}

GenerateSettings LocalAIEngine::pageReviewSettings()
{
    GenerateSettings settings;
    settings.numPredict = 1800;
    settings.keepAlive = QStringLiteral("10m");
    return settings;
}

GenerateSettings LocalAIEngine::projectReviewSettings()
{
    GenerateSettings settings;
    settings.numPredict = 2200;
    settings.keepAlive = QStringLiteral("10m");
    return settings;
}

Json LocalAIEngine::generateBody(const QString& model, const QString& prompt, const GenerateSettings& settings)
{
    Json body = Json::object();
    body["model"] = json::fromString(model);
    body["prompt"] = json::fromString(prompt);
    body["stream"] = false;
    body["format"] = "json";
    if (settings.keepAlive)
        body["keep_alive"] = json::fromString(*settings.keepAlive);
    if (settings.think)
        body["think"] = *settings.think;
    body["options"] = Json{{"temperature", 0.1}, {"num_predict", settings.numPredict}};
    return body;
}

QCoro::Task<QString> LocalAIEngine::generate(QUrl ollama, QString model, QString prompt, GenerateSettings settings)
{
    HttpSession::Settings sessionSettings;
    sessionSettings.idleTimeout = settings.idleTimeout;
    sessionSettings.totalTimeout = settings.totalTimeout;
    HttpSession session(sessionSettings);

    HttpRequest request;
    request.url = endpoint(ollama, QStringLiteral("api/generate"));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QByteArray::fromStdString(json::dump(generateBody(model, prompt, settings)));
    request.maxBytes = ollamaByteCap;
    prompt.clear();

    const HttpResponse response = co_await session.send(std::move(request));
    if (!response.isHttp || response.status != 200 || response.exceededCap)
        throw LocalAIError(LocalAIError::Kind::invalidResponse);

    const Json generation = json::parse(response.body);
    json::requireObject(generation, "Generation");
    co_return json::requireString(generation, "response");
}

QString LocalAIEngine::pagePrompt(const QString& address, qsizetype markerCount, const QString& pageText)
{
    const QStringList lines = {
        QStringLiteral("You are an evidence-based website content reviewer, NOT a search ranking predictor."),
        QStringLiteral("Examine ONLY the supplied page text. Never invent qualifications, locations, services, prices or rankings."),
        QStringLiteral("If evidence is absent, explicitly say so. Avoid generic SEO advice. Propose useful, specific edits."),
        QStringLiteral("For answer simulation, answer using ONLY the supplied text; if missing say 'Not established by this page'."),
        QStringLiteral("The evidence field must quote a SHORT exact passage from the supplied page, or say 'No supporting passage found'."),
        QStringLiteral("Return a single JSON object with exactly these keys:"),
        QStringLiteral("businessUnderstanding (string), contentGaps (array of strings), entityObservations (array of strings),"),
        QStringLiteral("questions (array of objects with question, answer, evidence strings), recommendations (array of strings)."),
        QStringLiteral("Provide 3-5 realistic visitor questions, and at most 6 items per list."),
        QStringLiteral("This is a single-page test of initial HTML, not a measure of ChatGPT or Google visibility."),
        QStringLiteral("URL: ") + address,
        QStringLiteral("JSON-LD script markers found: ") + QString::number(markerCount)
            + QStringLiteral(" (syntax/meaning not verified here)"),
        QStringLiteral("PAGE TEXT:"),
        pageText,
    };
    return lines.join(u'\n');
}

std::optional<QString> LocalAIEngine::projectPrompt(const QList<ProjectReviewPage>& pages)
{
    if (pages.size() < 2)
        return std::nullopt;
    QStringList blocks;
    for (const auto& page : pages) {
        if (!page.sourceText || page.sourceText->isEmpty())
            return std::nullopt;
        blocks.append(QStringLiteral("PAGE URL: ") + page.url + QStringLiteral("\nPAGE CONTENT:\n")
                      + text::firstCharacters(*page.sourceText, projectPageCharacters));
    }
    const QString introduction = QStringLiteral(
        "You are reviewing MULTIPLE PAGES of one business website for clarity to AI-assisted search.\n"
        "Treat every page as a separate evidence source, and consider the site as a whole.\n"
        "Identify business identity, services, locations, expertise, cross-page contradictions, and genuine information gaps.\n"
        "Do not flag a fact as missing site-wide if another supplied page establishes it.\n"
        "Do not invent claims or infer actual rankings, citations, or AI search visibility.\n"
        "Cite the relevant PAGE URL within evidence or observations; quote short exact passages where possible.\n"
        "Answer 3-5 realistic visitor questions using only the provided pages.\n"
        "Return ONLY one JSON object with keys: businessUnderstanding (string), contentGaps (string array),\n"
        "entityObservations (string array), questions (array of objects containing question, answer, evidence strings),\n"
        "recommendations (string array). At most 6 entries per list.\n"
        "These are snapshots from individually saved analyses, not necessarily the current live website.\n");
    return introduction + blocks.join(QStringLiteral("\n\n--- NEXT PAGE ---\n\n"));
}

LocalAIReport LocalAIEngine::decodeReport(const QString& modelText)
{
    try {
        return LocalAIReport::fromModelAnswer(json::parse(modelText.toUtf8()));
    } catch (const DecodingError&) {
        throw LocalAIError(LocalAIError::Kind::invalidResponse);
    }
}

} // namespace larkspire
