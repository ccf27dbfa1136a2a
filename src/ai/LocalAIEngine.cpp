/*
 * Reviews web pages and sets of saved pages with a model on an Ollama server. It lists models from
 * api/tags, fetches a page and reduces it to text. It shortens that text to fit the model's
 * trained context, builds the prompt and decodes the JSON answer into a report. Both reviews ask
 * for the answer shape given by reportSchema and go through decodeAnswer, which reports an answer
 * cut at its token limit as such. The public LocalAIEngine calls do no work themselves; each
 * starts a free coroutine in the anonymous namespace.
 */
#include "ai/LocalAIEngine.h"

#include "ai/LocalAIError.h"
#include "ai/TokenEstimate.h"
#include "markup/PageText.h"
#include "core/Http.h"
#include "core/Text.h"
#include "core/PageAddress.h"
#include "core/JsonReader.h"
#include "core/JsonWriter.h"

#include <nlohmann/json.hpp>

namespace larkspire {

namespace {

// Pages are requested with at most this many bytes, and the body is truncated to it again after it
// arrives.
constexpr qint64 pageByteCap = 2'000'000;
// Ollama's answers are small; the cap only keeps a misbehaving server from filling memory.
constexpr qint64 ollamaByteCap = 64 * 1024 * 1024;
// A listing is quick when the server is healthy; the Run button waits on it.
constexpr std::chrono::seconds listingLimit{10};
// The share of each page's text in a project prompt when everything fits, and the top of the
// search for a smaller share.
constexpr qsizetype projectPageCharacters = 12000;
// The longest page text a review keeps.
constexpr qsizetype pageTextCharacters = 22000;
// Room for the rounding of estimates made in parts.
constexpr qint64 fitSlack = 4;

// Page fetches and generations may wait 600 s between bytes and 900 s in all.
HttpSession::Settings engineSession()
{
    HttpSession::Settings settings;
    settings.idleTimeout = std::chrono::seconds(600);
    settings.totalTimeout = std::chrono::seconds(900);
    return settings;
}

// GET /api/tags: the listing's entries, each an object with a "name".
QCoro::Task<QList<Json>> listEntries(QUrl base)
{
    HttpSession::Settings settings;
    // The listing gets listingLimit for both the idle and the total wait, so a stalled server
    // fails it within 10 s.
    settings.idleTimeout = listingLimit;
    settings.totalTimeout = listingLimit;
    HttpSession session(settings);
    HttpRequest request;
    request.url = ollama::endpoint(base, QStringLiteral("api/tags"));
    request.maxBytes = ollamaByteCap;
    HttpResponse response;
    try {
        response = co_await session.send(std::move(request));
    } catch (const TransportError& error) {
        // A timeout is recognised by its description and kept as a transport error with a prefix;
        // any other transport failure means nothing answered and becomes notRunning, naming the
        // server's authority.
        if (error.description() == timedOutDescription())
            throw TransportError(QStringLiteral("Ollama did not answer in time: ") + error.description());
        // Nothing answered: the client's own words would not tell the user what to do.
        throw LocalAIError(LocalAIError::Kind::notRunning, ollama::authority(base));
    }
    // A non-HTTP answer, any status but 200, or a body cut at the cap all mean serviceUnavailable;
    // only a body that passes these tests is parsed.
    if (!response.isHttp || response.status != 200 || response.exceededCap)
        throw LocalAIError(LocalAIError::Kind::serviceUnavailable, ollama::authority(base));

    const Json tags = json::parse(response.body);
    json::requireObject(tags, "Tags");
    QList<Json> entries;
    // Each entry must be an object with a string "name", or the require call throws. Entries are
    // kept whole so that listTextModels can read their details.
    for (const Json& model : json::requireArray(tags, "models")) {
        json::requireObject(model, "models");
        json::requireString(model, "name");
        entries.append(model);
    }
    co_return entries;
}

QCoro::Task<QStringList> listModels(QUrl base)
{
    const QList<Json> entries = co_await listEntries(base);
    QStringList names;
    for (const Json& entry : entries)
        names.append(json::requireString(entry, "name"));
    co_return names;
}

// Gives an empty string when "details" is missing or not an object, or when the key is missing or
// not a string.
QString detail(const Json& entry, const char* key)
{
    if (entry.contains("details") && entry["details"].is_object() && entry["details"].contains(key)
        && entry["details"][key].is_string())
        return QString::fromStdString(entry["details"][key].get<std::string>());
    return QString();
}

QCoro::Task<QList<ModelInfo>> listTextModels(QUrl base)
{
    QList<ModelInfo> models;
    QHash<QString, bool> generates;
    const QList<Json> entries = co_await listEntries(base);
    for (const Json& entry : entries) {
        const QString name = json::requireString(entry, "name");
        // The cache asks showModel once per name, so a name listed twice is looked up once.
        if (!generates.contains(name)) {
            // A server too old to list capabilities is taken at its word that the model generates.
            const ModelFacts facts = co_await ollama::showModel(base, name, listingLimit);
            // Missing capabilities count as generating. Otherwise a model is kept only if its
            // capabilities contain "completion".
            generates.insert(name, !facts.capabilities || facts.capabilities->contains(QStringLiteral("completion")));
        }
        if (generates.value(name))
            models.append(ModelInfo{name, detail(entry, "parameter_size"), detail(entry, "quantization_level")});
    }
    co_return models;
}

// An answer cut by its token limit says so, rather than only that it is invalid.
LocalAIReport decodeAnswer(const Generation& answer)
{
    try {
        return LocalAIEngine::decodeReport(answer.response);
    } catch (const LocalAIError&) {
        // decodeReport fails only with invalidResponse; an answer that failed to decode and whose
        // doneReason is "length" is reported as a token limit instead.
        if (answer.doneReason == QLatin1String("length"))
            throw LocalAIError::tokenLimit();
        throw;
    }
}

QCoro::Task<AIAnalysisResult> reviewPage(QUrl base, QString address, QString model, AIRun run)
{
    // The address must pass refuseCredentials and validURL, and then still parse as a strict QUrl;
    // each check happens before any network request.
    refuseCredentials(address);
    const std::optional<QString> normalised = validURL(address);
    if (!normalised)
        throw LocalAIError(LocalAIError::Kind::invalidURL);
    const QUrl pageUrl(*normalised, QUrl::StrictMode);
    if (!pageUrl.isValid())
        throw LocalAIError(LocalAIError::Kind::invalidURL);

    QByteArray body;
    {
        HttpSession session(engineSession());
        HttpRequest request;
        request.url = pageUrl;
        request.maxBytes = pageByteCap;
        request.cancel = run.cancel;
        HttpResponse page = co_await session.send(std::move(request));
        // Any non-HTTP answer or status outside 200 to 299 ends the review before the model is
        // called.
        if (!page.isHttp || page.status < 200 || page.status > 299)
            throw LocalAIError(LocalAIError::Kind::invalidResponse);
        body = std::move(page.body);
    }
    // Whatever the session returned, no more than pageByteCap bytes reach text extraction.
    body.truncate(pageByteCap);

    const QString sourceText = pageText(text::decodeUtf8Lossy(body));
    // The JSON-LD markers are counted on the raw bytes before the body is cleared; the text is
    // extracted from its lossy UTF-8 decoding.
    const qsizetype markers = jsonLdMarkerCount(body);
    body.clear();

    // A page too long for the model is shortened to the part that fits rather than refused.
    QString sent = sourceText;
    std::optional<QString> note;
    const GenerateSettings settings = LocalAIEngine::pageReviewSettings();
    // With no trained context known, the whole page text is sent and no note is made.
    if (const std::optional<qint64> trained = co_await ollama::trainedContext(base, model, run)) {
        // Tokens left for page text: the trained context less the prompt without page text and the
        // answer's numPredict, then less fitSlack.
        const qint64 left = ollama::tokensLeft(*trained, model, LocalAIEngine::pagePrompt(*normalised, markers, {}),
                                               settings.numPredict)
            - fitSlack;
        const qsizetype total = text::characterCount(sourceText);
        const qsizetype kept = ollama::charactersWithin(sourceText, left, model);
        // Text is shortened only when some must go and at least minimumPageCharacters survive.
        // With 30000 characters and room for 18000, the first 18000 are sent with a note; with
        // room for fewer than the minimum, the whole text goes unchanged.
        if (kept < total && kept >= ollama::minimumPageCharacters) {
            sent = text::firstCharacters(sourceText, kept);
            note = ollama::readNote(kept, total);
        }
    }

    const QString prompt = LocalAIEngine::pagePrompt(*normalised, markers, sent);
    // A new window is made for the longest page text of the same kind, so that the next page
    // reviewed, however long, finds the model loaded with room for it.
    GenerateSettings planned = settings;
    // At least 1, so an empty page text cannot divide by zero below.
    const qsizetype characters = std::max<qsizetype>(text::characterCount(sent), 1);
    const qint64 frameTokens = ollama::estimatedPromptTokens(LocalAIEngine::pagePrompt(*normalised, markers, {}));
    // The page text's estimate is scaled up to pageTextCharacters. A 500-token frame with 11000
    // characters estimated at 2750 tokens plans 500 + 2750 × 22000 / 11000 = 6000. Text longer
    // than 22000 characters keeps a scale of 1.
    planned.plannedPromptTokens = frameTokens
        + ollama::estimatedPromptTokens(sent) * std::max<qsizetype>(pageTextCharacters, characters) / characters;
    const Generation answer = co_await LocalAIEngine::generate(base, model, prompt, planned, run);
    // The result carries the text the model was actually given, shortened or not.
    AIAnalysisResult result{decodeAnswer(answer), sent};
    result.readNote = note;
    co_return result;
}

QCoro::Task<ProjectReviewResult> reviewProject(QUrl base, QList<ProjectReviewPage> pages, QString model, AIRun run)
{
    // No prompt means fewer than two pages or a page without text; this is reported as
    // invalidResponse.
    std::optional<QString> prompt = LocalAIEngine::projectPrompt(pages);
    if (!prompt)
        throw LocalAIError(LocalAIError::Kind::invalidResponse);
    // Too long for the model: every page's share shrinks alike, to the largest that fits.
    std::optional<QString> note;
    const GenerateSettings settings = LocalAIEngine::projectReviewSettings();
    if (const std::optional<qint64> trained = co_await ollama::trainedContext(base, model, run)) {
        // Room for the prompt: the trained context less the answer's numPredict, the context
        // margin and fitSlack.
        const qint64 room = *trained - settings.numPredict - ollama::contextMargin - fitSlack;
        const auto fits = [&](qsizetype share) {
            return ollama::correctedPromptTokens(
                       model, ollama::estimatedPromptTokens(*LocalAIEngine::projectPrompt(pages, share)))
                <= room;
        };
        // Finds the largest share between minimumPageCharacters and projectPageCharacters for
        // which the prompt fits. If even the minimum does not fit, low ends at the minimum and
        // that prompt is sent anyway.
        if (!fits(projectPageCharacters)) {
            qsizetype low = ollama::minimumPageCharacters;
            qsizetype high = projectPageCharacters;
            while (low < high) {
                // The middle rounds up, so with low 5 and high 6 it is 6; rounding down would give
                // 5, and setting low to it would never end the loop.
                const qsizetype middle = low + (high - low + 1) / 2;
                if (fits(middle))
                    low = middle;
                else
                    high = middle - 1;
            }
            // Every page is cut to the same first low characters, and the note records that share.
            prompt = LocalAIEngine::projectPrompt(pages, low);
            note = ollama::projectReadNote(low);
        }
    }
    const Generation answer
        = co_await LocalAIEngine::generate(base, model, *prompt, LocalAIEngine::projectReviewSettings(), run);
    co_return ProjectReviewResult{decodeAnswer(answer), note};
}

} // namespace

// Ollama's usual local address and port, over plain HTTP.
QUrl LocalAIEngine::defaultOllamaURL()
{
    return QUrl(QStringLiteral("http://127.0.0.1:11434"));
}

// Defined here so the error's default authority follows the engine's default address.
QString LocalAIError::defaultAuthority()
{
    return ollama::authority(LocalAIEngine::defaultOllamaURL());
}

LocalAIEngine::LocalAIEngine(QUrl ollama)
    : base(std::move(ollama))
{ }

// The public calls hand their arguments by value to free coroutines, so a task stays valid
// after the engine value that made it is gone.
QCoro::Task<QStringList> LocalAIEngine::models() const
{
    return listModels(base);
}

QCoro::Task<QList<ModelInfo>> LocalAIEngine::textModels() const
{
    return listTextModels(base);
}

QCoro::Task<AIAnalysisResult> LocalAIEngine::analyse(const QString& address, const QString& model, AIRun run) const
{
    return reviewPage(base, address, model, std::move(run));
}

QCoro::Task<ProjectReviewResult> LocalAIEngine::analyseProject(const QList<ProjectReviewPage>& pages,
                                                               const QString& model, AIRun run) const
{
    return reviewProject(base, pages, model, std::move(run));
}

// The JSON schema sent as answerSchema for both reviews. All five keys are required, and each
// question item must hold question, answer and evidence strings.
QByteArray LocalAIEngine::reportSchema()
{
    const Json text{{"type", "string"}};
    const Json texts{{"type", "array"}, {"items", text}};
    const Json question{{"type", "object"},
                        {"properties", {{"question", text}, {"answer", text}, {"evidence", text}}},
                        {"required", {"question", "answer", "evidence"}}};
    const Json schema{
        {"type", "object"},
        {"properties",
         {{"businessUnderstanding", text},
          {"contentGaps", texts},
          {"entityObservations", texts},
          {"questions", {{"type", "array"}, {"items", question}}},
          {"recommendations", texts}}},
        {"required", {"businessUnderstanding", "contentGaps", "entityObservations", "questions", "recommendations"}}};
    return QByteArray::fromStdString(json::dump(schema));
}

GenerateSettings LocalAIEngine::pageReviewSettings()
{
    GenerateSettings settings;
    settings.answerSchema = reportSchema();
    // Page reviews allow 1800 answer tokens; project reviews allow 2200.
    settings.numPredict = 1800;
    settings.keepAlive = QStringLiteral("10m");
    // A thinking model would otherwise spend the answer's budget on thinking.
    settings.think = false;
    return settings;
}

GenerateSettings LocalAIEngine::projectReviewSettings()
{
    GenerateSettings settings;
    settings.answerSchema = reportSchema();
    settings.numPredict = 2200;
    settings.keepAlive = QStringLiteral("10m");
    // A thinking model would otherwise spend the answer's budget on thinking.
    settings.think = false;
    return settings;
}

QCoro::Task<Generation> LocalAIEngine::generate(QUrl server, QString model, QString prompt, GenerateSettings settings,
                                                AIRun run)
{
    return larkspire::ollama::generate(std::move(server), std::move(model), std::move(prompt), std::move(settings),
                                       std::move(run));
}

// Also used with an empty pageText as the frame whose token cost is subtracted when fitting; the
// lines are joined with newlines, so the page text follows the "PAGE TEXT:" line.
QString LocalAIEngine::pagePrompt(const QString& address, qsizetype markerCount, const QString& pageText)
{
    const QStringList lines = {
        QStringLiteral("You are an evidence-based website content reviewer, NOT a search ranking predictor."),
        QStringLiteral("Examine ONLY the supplied page text. Never invent qualifications, locations, services, prices "
                       "or rankings."),
        QStringLiteral(
            "If evidence is absent, explicitly say so. Avoid generic SEO advice. Propose useful, specific edits."),
        QStringLiteral("For answer simulation, answer using ONLY the supplied text; if missing say 'Not established by "
                       "this page'."),
        QStringLiteral("The evidence field must quote a SHORT exact passage from the supplied page, or say 'No "
                       "supporting passage found'."),
        QStringLiteral("Return a single JSON object with exactly these keys:"),
        QStringLiteral(
            "businessUnderstanding (string), contentGaps (array of strings), entityObservations (array of strings),"),
        QStringLiteral("questions (array of objects with question, answer, evidence strings), recommendations (array "
                       "of strings)."),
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

// Each page's text is cut to its first pageCharacters characters; the blocks follow the
// introduction, joined by a separator line.
std::optional<QString> LocalAIEngine::projectPrompt(const QList<ProjectReviewPage>& pages, qsizetype pageCharacters)
{
    if (pages.size() < 2)
        return std::nullopt;
    QStringList blocks;
    for (const auto& page : pages) {
        if (!page.sourceText || page.sourceText->isEmpty())
            return std::nullopt;
        blocks.append(QStringLiteral("PAGE URL: ") + page.url + QStringLiteral("\nPAGE CONTENT:\n")
                      + text::firstCharacters(*page.sourceText, pageCharacters));
    }
    const QString introduction = QStringLiteral(
        "You are reviewing MULTIPLE PAGES of one business website for clarity to AI-assisted search.\n"
        "Treat every page as a separate evidence source, and consider the site as a whole.\n"
        "Identify business identity, services, locations, expertise, cross-page contradictions, and genuine "
        "information gaps.\n"
        "Do not flag a fact as missing site-wide if another supplied page establishes it.\n"
        "Do not invent claims or infer actual rankings, citations, or AI search visibility.\n"
        "Cite the relevant PAGE URL within evidence or observations; quote short exact passages where possible.\n"
        "Answer 3-5 realistic visitor questions using only the provided pages.\n"
        "Return ONLY one JSON object with keys: businessUnderstanding (string), contentGaps (string array),\n"
        "entityObservations (string array), questions (array of objects containing question, answer, evidence "
        "strings),\n"
        "recommendations (string array). At most 6 entries per list.\n"
        "These are snapshots from individually saved analyses, not necessarily the current live website.\n");
    return introduction + blocks.join(QStringLiteral("\n\n--- NEXT PAGE ---\n\n"));
}

// A DecodingError from parsing the model's text or from fromModelAnswer becomes invalidResponse,
// which decodeAnswer may turn into a token-limit error.
LocalAIReport LocalAIEngine::decodeReport(const QString& modelText)
{
    try {
        return LocalAIReport::fromModelAnswer(json::parse(modelText.toUtf8()));
    } catch (const DecodingError&) {
        throw LocalAIError(LocalAIError::Kind::invalidResponse);
    }
}

} // namespace larkspire
