#include "ai/LocalAIEngine.h"
#include "ai/LocalAIError.h"
#include "core/Error.h"
#include "core/Http.h"
#include "core/Sync.h"
#include "support/FakeOllamaServer.h"
#include "support/TestServer.h"
#include "core/JsonReader.h"

#include <QTimer>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace larkspire;
using namespace std::chrono_literals;
using larkspire::test::FakeOllamaServer;
using larkspire::test::TestServer;

namespace {

const char* const report = R"({"businessUnderstanding":"A bakery.","contentGaps":[],"entityObservations":[],)"
                           R"("questions":[],"recommendations":["Add hours"]})";

// A page of 22,000 characters of three UTF-8 bytes each: 66,000 bytes of prompt text.
std::string threeByteCharacterPage()
{
    std::string text;
    for (int i = 0; i < 22000; ++i)
        text += "\xE8\xAA\x9E"; // 語
    return "<p>" + text + "</p>";
}

struct Servers
{
    TestServer site;
    FakeOllamaServer ollama;
    LocalAIEngine engine{ollama.baseURL()};
    Servers()
    {
        EXPECT_TRUE(site.ok());
        EXPECT_TRUE(ollama.ok());
    }
    QString page(const std::string& body)
    {
        TestServer::Reply reply;
        reply.body = body;
        site.on("/page", reply);
        return site.url("/page");
    }
};

QString descriptionOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.description();
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(OllamaContextSize, FitsPromptAndAnswerIntoFewSizesWithinTheModelsMaximum)
{
    struct Case
    {
        qint64 promptBytes;
        int numPredict;
        std::optional<qint64> maximum;
        int expected;
    };
    const Case cases[] = {
        {1'000, 1800, std::nullopt, 8192},     {13'000, 2200, std::nullopt, 16384},
        {66'000, 1800, std::nullopt, 65536}, // a page of three-byte characters
        {66'000, 1800, 40960, 40960}, // never more than the model takes
        {2'000, 1800, 2048 * 2, 4096}, // a small model: its own maximum
        {400'000, 2200, std::nullopt, 262144}, // past the largest size: whole steps of 65,536
    };
    for (const Case& c : cases)
        EXPECT_EQ(ollama::contextSize(c.promptBytes, c.numPredict, c.maximum, QStringLiteral("m")), c.expected)
            << c.promptBytes;

    const QString tooLong = descriptionOf([] { ollama::contextSize(66'000, 1800, 8192, QStringLiteral("tiny:1b")); });
    EXPECT_TRUE(tooLong.startsWith(QStringLiteral("The prompt is too long for the model \u201ctiny:1b\u201d")))
        << tooLong.toStdString();
    EXPECT_TRUE(tooLong.contains(QStringLiteral("8,192"))) << tooLong.toStdString();
}

TEST(OllamaGenerate, ALongPageOfThreeByteCharactersIsReviewedWhole)
{
    Servers s;
    s.ollama.replyWith(report);
    const AIAnalysisResult result = runSync(s.engine.analyse(s.page(threeByteCharacterPage()), "qwen3:8b"));
    EXPECT_EQ(result.report.recommendations, QStringList{"Add hours"});
    const auto requests = s.ollama.generateRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The fake cuts prompts longer than num_ctx, as the real server does (then the answer is not the
    // report); the window holds the prompt and the answer, within the model's maximum from /api/show.
    const long window = requests[0].json["options"]["num_ctx"];
    EXPECT_GE(window, long(FakeOllamaServer::tokenCount(requests[0].json["prompt"])) + 1800);
    EXPECT_LE(window, 40960);
    EXPECT_EQ(requests[0].json["stream"], true);
    EXPECT_EQ(requests[0].json["think"], false);
    ASSERT_EQ(s.ollama.showRequests().size(), 1u);
    EXPECT_EQ(s.ollama.showRequests()[0].json["model"], "qwen3:8b");

    // The same prompt without num_ctx is cut by the server and the review fails: what this prevents.
    HttpSession session({});
    HttpRequest raw;
    raw.url = ollama::endpoint(s.ollama.baseURL(), QStringLiteral("api/generate"));
    raw.method = "POST";
    Json body = requests[0].json;
    body["options"].erase("num_ctx");
    body["stream"] = false;
    raw.body = QByteArray::fromStdString(body.dump());
    raw.headers = {{"Content-Type", "application/json"}};
    const HttpResponse cut = runSync(session.send(raw));
    ASSERT_EQ(cut.status, 200) << cut.body.toStdString();
    EXPECT_EQ(json::parse(cut.body)["response"], FakeOllamaServer::truncatedAnswer);
}

TEST(OllamaGenerate, APromptBeyondTheModelsMaximumFailsBeforeSending)
{
    Servers s;
    s.ollama.setModelFacts("tiny:1b", {.contextLength = 2048});
    s.ollama.replyWith(report);
    const QString url = s.page(threeByteCharacterPage());
    const QString error = descriptionOf([&] { runSync(s.engine.analyse(url, "tiny:1b")); });
    EXPECT_TRUE(error.contains(QStringLiteral("\u201ctiny:1b\u201d"))) << error.toStdString();
    EXPECT_TRUE(s.ollama.generateRequests().empty());
}

TEST(OllamaGenerate, ThinkingIsIgnoredAndAnAnswerCutByItsTokenLimitSaysSo)
{
    Servers s;
    const QString url = s.page("<p>Bread</p>");

    // A model that thinks although asked not to: the thinking is not part of the answer.
    FakeOllamaServer::Answer thinker = FakeOllamaServer::generation(report);
    thinker.thinking = "Let me look at the page first. It sells bread.";
    thinker.thinksAnyway = true;
    s.ollama.queueGenerate(thinker);
    EXPECT_EQ(runSync(s.engine.analyse(url, "qwen3:8b")).report.businessUnderstanding, "A bakery.");

    // Thinking that eats the whole budget of 1800 tokens leaves a cut answer.
    FakeOllamaServer::Answer endless = thinker;
    endless.thinking = std::string(1800 * 4, 'h');
    s.ollama.queueGenerate(endless);
    EXPECT_EQ(descriptionOf([&] { runSync(s.engine.analyse(url, "qwen3:8b")); }),
              "The model stopped at its token limit before finishing its answer.");

    // Thinking asked off: the server honours "think": false and the answer is whole.
    FakeOllamaServer::Answer polite = endless;
    polite.thinksAnyway = false;
    s.ollama.queueGenerate(polite);
    EXPECT_EQ(runSync(s.engine.analyse(url, "qwen3:8b")).report.businessUnderstanding, "A bakery.");
}

TEST(OllamaGenerate, ReadsStreamsWholeAnswersAndOllamasErrors)
{
    FakeOllamaServer ollama;
    ASSERT_TRUE(ollama.ok());
    const auto generate = [&] {
        return runSync(LocalAIEngine::generate(ollama.baseURL(), "m", "p", LocalAIEngine::pageReviewSettings()));
    };

    ollama.queueGenerate(FakeOllamaServer::generation("{\"a\": \"\u00e9\u8a9e\"}"));
    EXPECT_EQ(generate().response, QStringLiteral("{\"a\": \"\u00e9\u8a9e\"}"));

    // A server that ignores "stream": one whole object, on one line or pretty-printed over several.
    ollama.queueGenerate({.body = R"({"model":"m","response":"{}","done":true,"done_reason":"length"})"});
    const Generation whole = generate();
    EXPECT_EQ(whole.response, "{}");
    EXPECT_EQ(whole.doneReason, "length");
    ollama.queueGenerate({.body = "{\n  \"model\": \"m\",\n  \"response\": \"{}\",\n  \"done\": true\n}\n"});
    EXPECT_EQ(generate().response, "{}");

    // The documented error bodies keep Ollama's reason, before and after the answer began.
    ollama.queueGenerate({.status = 404, .body = R"({"error":"model \"m\" not found, try pulling it first"})"});
    EXPECT_EQ(descriptionOf(generate),
              "The model \"m\" is not installed. Install it with `ollama pull m`, or choose "
              "another model.");
    ollama.queueGenerate({.status = 400, .body = R"({"error":"invalid options"})"});
    EXPECT_EQ(descriptionOf(generate), "Ollama answered with an error: invalid options");
    ollama.queueGenerate({.status = 500, .body = "<html>oops</html>"});
    EXPECT_EQ(descriptionOf(generate), LocalAIError(LocalAIError::Kind::invalidResponse).description());
    ollama.queueGenerate({.body = "{\"model\":\"m\",\"response\":\" Yes\",\"done\":false}\n"
                                  "{\"error\":\"an error was encountered while running the model\"}\n"});
    EXPECT_EQ(descriptionOf(generate),
              "Ollama answered with an error: an error was encountered while running the model");
    // A stream that turns to garbage is not an answer.
    ollama.queueGenerate({.body = "{\"model\":\"m\",\"response\":\"{\",\"done\":false}\n<html>\n"});
    EXPECT_THROW(generate(), DecodingError);
}

TEST(OllamaGenerate, ProgressArrivesInOrderAndTheModelIsAskedAboutOncePerRun)
{
    Servers s;
    test::Gate loading;
    s.ollama.holdLoads(loading.pass());
    s.ollama.setDefaultGenerate(FakeOllamaServer::generation(report));
    const QString url = s.page("<p>Bread</p>");

    std::vector<GenerateProgress> seen;
    size_t seenWhileLoading = 0; // progress reported before the load was let through
    AIRun run;
    run.onProgress = [&](const GenerateProgress& progress) {
        seen.push_back(progress);
        if (progress.phase == GenerateProgress::Phase::loading && loading.arrivals() == 0) {
            // The model finishes loading once the load request is held and the client has reported
            // whatever it reports meanwhile.
            QTimer::singleShot(0, [&] {
                EXPECT_TRUE(QTest::qWaitFor([&] { return loading.held() == 1; }, 30000));
                QCoreApplication::processEvents();
                seenWhileLoading = seen.size();
                loading.open();
            });
        }
    };
    runSync(s.engine.analyse(url, "qwen3:8b", run));
    runSync(s.engine.analyse(url, "qwen3:8b", run));

    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front().phase, GenerateProgress::Phase::loading);
    EXPECT_EQ(seen.front().text(), QStringLiteral("Loading the model\u2026"));
    for (size_t i = 1; i < seen.size(); ++i) {
        const bool restarted = seen[i].phase == GenerateProgress::Phase::loading;
        if (!restarted) {
            EXPECT_GE(int(seen[i].phase), int(seen[i - 1].phase)) << i;
            EXPECT_GE(seen[i].tokens, seen[i - 1].tokens) << i;
            EXPECT_GE(seen[i].elapsed, seen[i - 1].elapsed) << i;
        }
    }
    const auto reading = std::find_if(seen.begin(), seen.end(), [](const GenerateProgress& p) {
        return p.phase == GenerateProgress::Phase::reading;
    });
    ASSERT_NE(reading, seen.end());
    EXPECT_TRUE(reading->text().startsWith(QStringLiteral("Reading the page\u2026 (about ")))
        << reading->text().toStdString();
    EXPECT_EQ(seenWhileLoading, 1u); // "Loading" alone until the model has loaded: reading never comes early
    EXPECT_EQ(loading.arrivals(), 1); // the second run finds the model loaded
    EXPECT_EQ(seen.back().phase, GenerateProgress::Phase::writing);
    EXPECT_GT(seen.back().tokens, 0);

    EXPECT_EQ(s.ollama.showRequests().size(), 1u); // kept for the run
    EXPECT_EQ(s.ollama.loadRequests().size(), 2u);
    runSync(s.engine.analyse(url, "qwen3:8b"));
    EXPECT_EQ(s.ollama.showRequests().size(), 2u); // another run asks again
}

TEST(OllamaGenerate, ProgressTextReadsAsTheWindowShowsIt)
{
    using Phase = GenerateProgress::Phase;
    EXPECT_EQ((GenerateProgress{Phase::writing, 412, 98'400ms}).text(),
              QStringLiteral("Writing the answer \u2014 412 tokens, 1 min 38 s"));
    EXPECT_EQ((GenerateProgress{Phase::writing, 1, 8'000ms}).text(),
              QStringLiteral("Writing the answer \u2014 1 token, 8 s"));
}

TEST(OllamaGenerate, CancellingMidStreamClosesTheConnection)
{
    Servers s;
    test::Gate stalled;
    FakeOllamaServer::Answer slow = FakeOllamaServer::generation(std::string(report) + std::string(4000, ' '));
    slow.gate = stalled.pass();
    slow.gateAfterChunks = 5;
    s.ollama.setDefaultGenerate(slow);
    const QString url = s.page("<p>Bread</p>");

    AIRun run;
    run.onProgress = [&run](const GenerateProgress& progress) {
        if (progress.phase == GenerateProgress::Phase::writing)
            QTimer::singleShot(0, [run] { run.cancel.cancel(); });
    };
    EXPECT_THROW(runSync(s.engine.analyse(url, "qwen3:8b", run)), CancelledError);
    // The stream cannot have ended: it stalls after five chunks until now. The server notices the
    // closed connection at its next write.
    stalled.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.ollama.streamsCut() == 1; }, 30000));
}

TEST(OllamaModels, LeavesOutModelsThatCannotGenerateAndGivesTheirSizes)
{
    FakeOllamaServer ollama;
    ASSERT_TRUE(ollama.ok());
    ollama.setModels({"qwen3:8b", "nomic-embed-text:latest", "old:7b"});
    ollama.setModelFacts("nomic-embed-text:latest",
                         {.capabilities = {"embedding"}, .parameterSize = "137M", .quantisation = "F16"});
    ollama.setModelFacts("old:7b", {.capabilities = {}, .parameterSize = "7B", .quantisation = "Q4_0"});
    ollama.forgetModel("old:7b"); // a server that cannot show it: kept, on the listing's word
    const QList<ModelInfo> models = runSync(LocalAIEngine(ollama.baseURL()).textModels());
    const QList<ModelInfo> expected{{"qwen3:8b", "8.2B", "Q4_K_M"}, {"old:7b", "7B", "Q4_0"}};
    EXPECT_EQ(models, expected);
}

TEST(OllamaAddress, OnlyAddressesOnThisComputerAreTaken)
{
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.1:11435", "http://127.0.0.1:11435"},
        {"http://localhost", "http://localhost:11434"},
        {":11500", "http://127.0.0.1:11500"},
        {"127.3.2.1", "http://127.3.2.1:11434"},
        {"[::1]:8080", "http://[::1]:8080"},
        {"0.0.0.0", nullptr},
        {"192.168.1.10:11434", nullptr},
        {"https://127.0.0.1:11434", nullptr},
        {"http://user@127.0.0.1", nullptr},
        {"ollama.example.com", nullptr},
    };
    for (const auto& [typed, expected] : cases) {
        const std::optional<QUrl> address = ollama::loopbackAddress(QString::fromUtf8(typed));
        if (expected)
            EXPECT_EQ(address.value_or(QUrl()).toString(), QString::fromUtf8(expected)) << typed;
        else
            EXPECT_FALSE(address.has_value()) << typed;
    }

    qputenv("OLLAMA_HOST", "10.0.0.5:11434");
    EXPECT_THROW(ollama::addressFromEnvironment(), MessageError);
    qputenv("OLLAMA_HOST", "localhost:11999");
    EXPECT_EQ(ollama::addressFromEnvironment().value_or(QUrl()).port(), 11999);
    qunsetenv("OLLAMA_HOST");
    EXPECT_FALSE(ollama::addressFromEnvironment().has_value());
}
