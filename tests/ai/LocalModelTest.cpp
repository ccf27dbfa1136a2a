/*
 * Tests how the local model engine sizes prompts and windows against a fake Ollama server and a
 * test web server. Token estimates and their per-model corrections feed the window choice, which
 * is checked on its own and then across runs of page reviews, structured-data comparisons and
 * project reviews. The `Servers` fixture wires one site, one fake Ollama and one engine, and
 * clears the learned prompt counts so earlier tests cannot shift the windows. Other tests cover
 * memory shortfalls, error messages, retries when busy, schema-based answer formats by server
 * version, and shortening pages that do not fit.
 */
#include "ai/LocalAIEngine.h"
#include "ai/LocalAIError.h"
#include "ai/TokenEstimate.h"
#include "core/Error.h"
#include "core/JsonReader.h"
#include "core/Sync.h"
#include "schema/SchemaChecker.h"
#include "support/FakeOllamaServer.h"
#include "support/TestServer.h"
#include "TokenSamples.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace larkspire;
using namespace std::chrono_literals;
using larkspire::test::FakeOllamaServer;
using larkspire::test::TestServer;

namespace {

const char* const report = R"({"businessUnderstanding":"A bakery.","contentGaps":[],"entityObservations":[],)"
                           R"("questions":[],"recommendations":["Add hours"]})";
const char* const findings = R"({"findings":[]})";

// Runs the call and returns the description of any `Error` it throws; other exceptions propagate.
// Returning "(no error)" lets an `EXPECT_EQ` show a mismatch instead of stopping the test.
QString descriptionOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.description();
    }
    return QStringLiteral("(no error)");
}

// English prose of about `characters` characters, with a JSON-LD block for the structured-data stage.
std::string englishPage(qsizetype characters)
{
    // Repeats the first token sample with a space after each copy until the text is at least
    // `characters` long, then cuts it to exactly that length, counted in bytes of `std::string`.
    const std::string sample = test::tokenSamples[0].text;
    std::string text;
    while (qsizetype(text.size()) < characters)
        text += sample + ' ';
    text.resize(size_t(characters));
    return R"(<script type="application/ld+json">{"@context":"https://schema.org","@type":"Bakery",)"
           R"("name":"Crumb & Co","telephone":"0113 496 0000"}</script><p>)"
        + text + "</p>";
}

// `engine` is built from `ollama.baseURL()`, so it must stay declared after `ollama`; members are
// initialised in declaration order.
struct Servers
{
    TestServer site;
    FakeOllamaServer ollama;
    LocalAIEngine engine{ollama.baseURL()};
    Servers()
    {
        EXPECT_TRUE(site.ok());
        EXPECT_TRUE(ollama.ok());
        // Prompt-count corrections are kept across calls, so a correction learned in one test
        // would otherwise change the windows chosen in the next.
        ollama::forgetPromptCounts();
    }
    // Serves `body` at `path` on the test site and returns the full URL the engine should fetch.
    QString page(const std::string& path, const std::string& body)
    {
        TestServer::Reply reply;
        reply.body = body;
        site.on(path, reply);
        return site.url(path);
    }
    // A page review and a structured-data comparison of one page, each a run of its own, as the
    // review and schema commands make them.
    AIAnalysisResult review(const QString& url, const QString& model, AIRun run = {})
    {
        // The fake answers with a valid report, so the review parses instead of failing on an
        // empty answer.
        ollama.replyWith(report);
        return runSync(engine.analyse(url, model, std::move(run)));
    }
    void compare(const QString& url, const QString& model, AIRun run = {})
    {
        ollama.replyWith(findings);
        // `inspect` fetches the page and detects its structured data; `compare` then sends that to
        // the model under the same run that was passed in.
        const SchemaChecker checker(ollama.baseURL());
        const SchemaReview detected = runSync(checker.inspect(url));
        runSync(checker.compare(detected, model, std::move(run)));
    }
};

// Two zero delays give two retries without waiting: one first try plus two more, as the busy cases
// below count.
GenerateSettings quickRetries()
{
    GenerateSettings settings = LocalAIEngine::pageReviewSettings();
    settings.busyRetryDelays = {0ms, 0ms};
    return settings;
}

} // namespace

TEST(TokenEstimate, NeverBelowTheLargestRealCountAndWithinAThirdOfIt)
{
    for (const test::TokenSample& sample : test::tokenSamples) {
        const QString prompt
            = LocalAIEngine::pagePrompt(QStringLiteral("https://example.com/"), 0, QString::fromUtf8(sample.text));
        const qint64 estimate = ollama::estimatedPromptTokens(prompt);
        EXPECT_GE(estimate, sample.largestCount) << sample.language;
        // The estimate must lie between the largest real count and 1.3 times it.
        EXPECT_LE(double(estimate), 1.3 * double(sample.largestCount)) << sample.language;
    }
    // A character outside the Basic Multilingual Plane is one character, not two.
    EXPECT_EQ(ollama::estimatedPromptTokens(u"\U0001F950"), ollama::estimatedPromptTokens(u"\u2615"));
}

TEST(TokenEstimate, TheModelsOwnCountCorrectsItForThatModel)
{
    ollama::forgetPromptCounts();
    ollama::notePromptCount(QStringLiteral("qwen3:8b"), 10'000, 8'000);
    EXPECT_EQ(ollama::correctedPromptTokens(QStringLiteral("qwen3:8b"), 20'000), 17'600); // 0.8 and a tenth
    EXPECT_EQ(ollama::correctedPromptTokens(QStringLiteral("llama3:8b"), 20'000), 20'000);
    // A count far below the estimate is a prompt found in the server's cache, not a correction.
    ollama::notePromptCount(QStringLiteral("llama3:8b"), 10'000, 1'200);
    EXPECT_EQ(ollama::correctedPromptTokens(QStringLiteral("llama3:8b"), 20'000), 20'000);
    // An estimate that was too low grows.
    ollama::notePromptCount(QStringLiteral("llama3:8b"), 10'000, 12'000);
    // The ratio is now 12,000 / 10,000 = 1.2, so 10,000 becomes 12,000, plus a tenth gives 13,200.
    EXPECT_EQ(ollama::correctedPromptTokens(QStringLiteral("llama3:8b"), 10'000), 13'200);
    // Cleared again so these recorded counts do not reach other tests.
    ollama::forgetPromptCounts();
}

TEST(OllamaWindow, ReusesWhatFitsAndOtherwiseGrowsInSteps)
{
    struct Case
    {
        qint64 promptTokens;
        int numPredict;
        std::optional<qint64> trained;
        std::optional<qint64> loaded;
        std::optional<int> runWindow;
        int expected;
    };
    // For 6,000 prompt tokens and 1,800 to write, the 7,800 total grows by a quarter to 9,750 and
    // rounds up to ten steps of 1,024, which is 10,240. For 20,000 and 2,200, 27,750 rounds up to
    // 28,672.
    const Case cases[] = {
        {1'000, 1800, 40960, std::nullopt, std::nullopt, 8192}, // never below 8,192
        {6'000, 1800, 40960, std::nullopt, std::nullopt, 10240}, // a quarter more, in steps of 1,024
        {6'000, 1800, 40960, 32768, std::nullopt, 32768}, // the loaded window holds it
        {6'000, 1800, 40960, 4096, 12288, 12288}, // the run's window holds it
        {20'000, 2200, 40960, 12288, 12288, 28672}, // neither does: grow
        {3'000, 1800, 40960, std::nullopt, 16384, 16384}, // never shrinks within a run
        {7'000, 1800, 8192, std::nullopt, std::nullopt, 8192}, // never above the trained context
    };
    for (const Case& c : cases)
        EXPECT_EQ(ollama::chooseWindow(c.promptTokens, c.numPredict, c.trained, c.loaded, c.runWindow), c.expected)
            << c.promptTokens << " " << c.loaded.value_or(0);
    // The smallest window adds no quarter: 1,000 plus 1,800 is 2,800, rounded up to three steps of
    // 1,024, giving 3,072.
    EXPECT_EQ(ollama::smallestWindow(1'000, 1800, 40960), 3072);
}

TEST(OllamaWindow, LimitsAndProgressFollowThePromptsSize)
{
    const GenerateSettings settings = LocalAIEngine::pageReviewSettings();
    // For 60,000 tokens, the idle limit is 60,000 / 10 = 6,000 s plus 120 s, and the total limit
    // is 900 s plus the same 6,000 s.
    const auto [idle, total] = ollama::exchangeLimits(60'000, settings);
    EXPECT_EQ(idle, 6'120s); // 10 tokens a second and two minutes
    EXPECT_EQ(total, 900s + 6'000s);
    // 500 tokens give 50 + 120 = 170 s, below the 600 s floor the idle limit keeps; the total is
    // still 900 + 50 s.
    const auto [shortIdle, shortTotal] = ollama::exchangeLimits(500, settings);
    EXPECT_EQ(shortIdle, 600s);
    EXPECT_EQ(shortTotal, 950s);

    GenerateProgress reading{GenerateProgress::Phase::reading, 0, 3s};
    // 6,130 tokens are shown rounded to hundreds, with English digit grouping.
    reading.promptTokens = 6'130;
    EXPECT_EQ(reading.text(), QStringLiteral("Reading the page\u2026 (about 6,100 tokens)"));
}

TEST(OllamaWindow, ReviewSchemaReviewOfOnePageLoadsTheModelOnce)
{
    Servers s;
    const QString url = s.page("/", englishPage(22'000));
    s.review(url, QStringLiteral("qwen3:8b"));
    s.compare(url, QStringLiteral("qwen3:8b"));
    s.review(url, QStringLiteral("qwen3:8b"));

    // The window chosen for the first review is already large enough for the comparison and the
    // second review, so the model stays loaded.
    EXPECT_EQ(s.ollama.loadCount(), 1);
    EXPECT_EQ(s.ollama.reloadCount(), 0);
    const auto requests = s.ollama.generateRequests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.json["keep_alive"], "10m"); // the schema stage too
        EXPECT_EQ(request.json["options"]["num_ctx"], s.ollama.runnerWindow("qwen3:8b"));
    }
    // The window holds the prompt as the server counts it, with the answer.
    const std::string prompt = requests[0].json["prompt"];
    EXPECT_GE(s.ollama.runnerWindow("qwen3:8b"), long(FakeOllamaServer::tokenCount(prompt)) + 1800);
}

TEST(OllamaWindow, SevenAnalysesAndAProjectReviewReloadAtMostOnce)
{
    Servers s;
    const qsizetype lengths[] = {6'000, 22'000, 15'000, 9'000, 22'000, 12'000, 18'000};
    QList<ProjectReviewPage> pages;
    for (const qsizetype length : lengths) {
        const QString url = s.page("/p" + std::to_string(pages.size()), englishPage(length));
        AIRun analysis; // the content review and the comparison of one full analysis share a run
        const AIAnalysisResult result = s.review(url, QStringLiteral("qwen3:8b"), analysis);
        s.compare(url, QStringLiteral("qwen3:8b"), analysis);
        // `sourceText` is the page text as the review read it, reused as the project review's
        // input.
        pages.append(ProjectReviewPage{url, result.sourceText});
    }
    s.ollama.replyWith(report);
    // The project review joins all seven pages into one prompt, which may need a larger window
    // than any single page.
    runSync(s.engine.analyseProject(pages, QStringLiteral("qwen3:8b")));

    EXPECT_EQ(s.ollama.loadCount(), 1);
    // At most one reload is allowed: the joined prompt may not fit the window the single pages
    // needed.
    EXPECT_LE(s.ollama.reloadCount(), 1);
    // Every prompt reached the model whole: none was cut to the window.
    for (const auto& request : s.ollama.generateRequests())
        EXPECT_LE(long(FakeOllamaServer::tokenCount(request.json["prompt"]))
                      + request.json["options"]["num_predict"].get<long>(),
                  request.json["options"]["num_ctx"].get<long>());
}

TEST(OllamaWindow, AModelShortOfMemoryIsTriedOnceWithTheSmallestWindow)
{
    Servers s;
    // 9 GiB of weights and 0.16 MiB of cache a token: over 10.3 GiB with 8,192 tokens or more, 9.5 GiB
    // with 3,072.
    s.ollama.setModelFacts("qwen3:14b", {.weightsGiB = 9.0, .cacheMiBPerToken = 0.16});
    const QString url = s.page("/", "<p>Fresh bread every morning.</p>");

    s.ollama.setAvailableMemory(10.0);
    AIRun run;
    run.onProgress = [](const GenerateProgress&) {}; // with a separate load request
    EXPECT_EQ(s.review(url, QStringLiteral("qwen3:14b"), run).report.businessUnderstanding, "A bakery.");
    // After the failed first load, the run's window stays at the smallest one that holds this
    // short prompt.
    EXPECT_EQ(s.ollama.runnerWindow("qwen3:14b"), 3072);
    const auto loads = s.ollama.loadRequests();
    // The first load asks for a grown window and fails for memory; the second retries once with
    // 3,072 tokens.
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_GT(loads[0].json["options"]["num_ctx"], 3072);
    EXPECT_EQ(loads[1].json["options"]["num_ctx"], 3072);
    EXPECT_EQ(loads[1].json["keep_alive"], "10m");

    // Too little even for that: how much is missing, and no third try (another model, not loaded yet).
    s.ollama.setAvailableMemory(9.2);
    s.ollama.setModelFacts("qwen3:14b-q8", {.weightsGiB = 9.0, .cacheMiBPerToken = 0.16});
    // The second model has not been loaded, so its shortfall is measured from scratch at 9.2 GiB
    // available.
    const QString error = descriptionOf([&] { s.review(url, QStringLiteral("qwen3:14b-q8")); });
    EXPECT_EQ(error.toStdString(),
              "The model \"qwen3:14b-q8\" needs 9.5 GiB of memory even with the smallest window that holds this prompt "
              "(3,072 tokens), and 9.2 GiB is available: 0.3 GiB is missing. Close other programs, or choose a "
              "smaller model (one with fewer parameters or a smaller quantisation).");
    EXPECT_EQ(s.ollama.generateRequests().size(), 3u);
}

TEST(OllamaErrors, EachTellsTheUserWhatToDo)
{
    // Nothing listening: a port that was free a moment ago.
    QTcpServer probe;
    // Listening on port 0 gets a free port from the system; closing the listener right away leaves
    // nothing listening on it.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    QUrl closed(QStringLiteral("http://127.0.0.1"));
    closed.setPort(probe.serverPort());
    probe.close();
    const QString stopped = QStringLiteral("Cannot reach Ollama at 127.0.0.1:%1. Is Ollama running? Start it with "
                                           "`ollama serve` or open the Ollama app.")
                                .arg(closed.port());
    EXPECT_EQ(descriptionOf([&] { runSync(LocalAIEngine::generate(closed, "qwen3:8b", "p", quickRetries())); }),
              stopped);
    // Listing models and generating both report an unreachable server with the same text.
    EXPECT_EQ(descriptionOf([&] { runSync(LocalAIEngine(closed).models()); }), stopped);

    FakeOllamaServer ollama;
    const auto generate = [&](const char* model) {
        return runSync(LocalAIEngine::generate(ollama.baseURL(), model, "p", quickRetries()));
    };
    const auto generated = [&] { return ollama.generateRequests().size(); };

    ollama.forgetModel("gemma3:4b");
    EXPECT_EQ(descriptionOf([&] { generate("gemma3:4b"); }),
              "The model \"gemma3:4b\" is not installed. Install it with `ollama pull gemma3:4b`, or choose another "
              "model.");
    // The missing model is found before any generation is sent.
    EXPECT_EQ(generated(), 0u);

    // Busy twice, then free: two retries, and the answer.
    const FakeOllamaServer::Answer busy{
        .status = 503, .body = R"({"error":"server busy, please try again.  maximum pending requests exceeded"})"};
    ollama.queueGenerate(busy);
    ollama.queueGenerate(busy);
    ollama.replyWith("{}");
    EXPECT_EQ(generate("qwen3:8b").response, "{}");
    // The two busy answers plus the final one make three requests.
    EXPECT_EQ(generated(), 3u);
    for (int i = 0; i < 3; ++i)
        ollama.queueGenerate(busy);
    // Three busy answers use up the first try and both retries, so the fourth request never
    // happens and the count grows by three.
    EXPECT_TRUE(descriptionOf([&] { generate("qwen3:8b"); }).startsWith(QStringLiteral("Ollama is busy")));
    EXPECT_EQ(generated(), 6u);

    // The connection closes after the answer began: said so, and the generation is not sent again.
    FakeOllamaServer::Answer cut = FakeOllamaServer::generation(report);
    // The fake drops the connection after five streamed chunks of the report.
    cut.closeAfterChunks = 5;
    ollama.queueGenerate(cut);
    EXPECT_TRUE(descriptionOf([&] {
                    generate("qwen3:8b");
                }).startsWith(QStringLiteral("Ollama stopped answering mid-way: the connection closed")));
    // Only one more request: a generation that has already started is not retried.
    EXPECT_EQ(generated(), 7u);
}

TEST(OllamaStructuredOutputs, TheAnswersSchemaGoesToServersThatTakeOne)
{
    // Servers from 0.5.0 on are given the answer's schema as `format`; 0.4.7 gets plain "json".
    const std::pair<std::string, bool> servers[] = {{"0.9.6", true}, {"0.5.0", true}, {"0.4.7", false}, {"", false}};
    for (const auto& [version, takesSchema] : servers) {
        Servers s;
        s.ollama.setVersion(version);
        const QString url = s.page("/", englishPage(500));
        s.review(url, QStringLiteral("qwen3:8b"));
        s.compare(url, QStringLiteral("qwen3:8b"));
        const auto requests = s.ollama.generateRequests();
        ASSERT_EQ(requests.size(), 2u);
        if (!takesSchema) {
            EXPECT_EQ(requests[0].json["format"], "json") << version;
            EXPECT_EQ(requests[1].json["format"], "json") << version;
            continue;
        }
        EXPECT_EQ(requests[0].json["format"], json::parse(LocalAIEngine::reportSchema())) << version;
        EXPECT_EQ(requests[1].json["format"], json::parse(SchemaChecker::findingsSchema())) << version;
        // The five required fields match the five keys of `report` above.
        EXPECT_EQ(requests[0].json["format"]["required"].size(), 5u);
        EXPECT_EQ(requests[1].json["format"]["properties"]["findings"]["items"]["properties"]["level"]["enum"].size(),
                  3u);
    }
}

TEST(OllamaFit, APageTooLongForTheModelIsShortenedNotRefused)
{
    Servers s;
    // 4,096 tokens cannot hold 22,000 characters of prose plus 1,800 to write, so the page must be
    // shortened.
    s.ollama.setModelFacts("phi3:mini", {.contextLength = 4096});
    s.ollama.setModelFacts("tiny:1b", {.contextLength = 2048});
    const QString url = s.page("/", englishPage(22'000));

    const AIAnalysisResult result = s.review(url, QStringLiteral("phi3:mini"));
    const qsizetype kept = result.sourceText.size();
    // At least 2,000 characters are kept; fewer would be refused, as `tiny:1b` is below.
    EXPECT_GE(kept, 2000);
    EXPECT_LT(kept, 22'000);
    const QString note = result.readNote.value_or(QString());
    const QRegularExpressionMatch said
        = QRegularExpression(
              QStringLiteral("^The model read the first ([0-9,]+) of ([0-9,]+) characters of this page\\.$"))
              .match(note);
    ASSERT_TRUE(said.hasMatch()) << note.toStdString();
    const QLocale english(QLocale::English);
    // The note's first number is the exact length of the text the model was given.
    EXPECT_EQ(english.toLongLong(said.captured(1)), kept);
    EXPECT_GT(english.toLongLong(said.captured(2)), 21'000); // the whole page text
    const auto request = s.ollama.generateRequests().at(0).json;
    // The prompt ends with the kept text, so the page is cut from its end and the instructions
    // stay whole.
    EXPECT_TRUE(std::string(request["prompt"]).ends_with(result.sourceText.toStdString()));
    // The shortened prompt plus 1,800 answer tokens fits the window sent.
    EXPECT_LE(long(FakeOllamaServer::tokenCount(request["prompt"])) + 1800, request["options"]["num_ctx"].get<long>());

    // A page that fits is read whole and says nothing.
    EXPECT_FALSE(s.review(s.page("/short", englishPage(3'000)), QStringLiteral("phi3:mini")).readNote.has_value());

    // Not even 2,000 characters fit: refused before anything is sent.
    const QString refused = descriptionOf([&] { s.review(url, QStringLiteral("tiny:1b")); });
    EXPECT_TRUE(refused.startsWith(QStringLiteral("The prompt is too long for the model \u201ctiny:1b\u201d")))
        << refused.toStdString();
    // Only the two `phi3:mini` reviews reached the server; the `tiny:1b` one was refused
    // beforehand.
    EXPECT_EQ(s.ollama.generateRequests().size(), 2u);
}

TEST(OllamaFit, AProjectReviewShortensEveryPageAlike)
{
    Servers s;
    s.ollama.setModelFacts("llama3:8b", {.contextLength = 8192});
    s.ollama.replyWith(report);
    // Takes the 12,000 characters of prose after "<p>", leaving out the script block and the
    // closing tag.
    const std::string text = englishPage(12'000).substr(englishPage(12'000).find("<p>") + 3, 12'000);
    const QList<ProjectReviewPage> pages{{"https://example.com/a", QString::fromStdString(text)},
                                         {"https://example.com/b", QString::fromStdString(text)},
                                         {"https://example.com/c", QString::fromStdString(text.substr(0, 2'500))}};
    runSync(s.engine.analyseProject(pages, QStringLiteral("llama3:8b")));

    const QString prompt = QString::fromStdString(s.ollama.generateRequests().at(0).json["prompt"]);
    // Pages in the project prompt are separated by this marker, so three pages give three blocks.
    const QStringList blocks = prompt.split(QStringLiteral("\n\n--- NEXT PAGE ---\n\n"));
    ASSERT_EQ(blocks.size(), 3);
    const auto content
        = [](const QString& block) { return block.mid(block.lastIndexOf(QStringLiteral("PAGE CONTENT:\n")) + 14); };
    const qsizetype share = content(blocks[0]).size();
    EXPECT_GE(share, 2000);
    EXPECT_LT(share, 12'000);
    // Both long pages are cut to the same share rather than one being favoured.
    EXPECT_EQ(content(blocks[1]).size(), share);
    EXPECT_EQ(content(blocks[2]), *pages[2].sourceText); // shorter than the share: whole
}
