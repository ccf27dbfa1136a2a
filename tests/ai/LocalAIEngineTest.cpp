/*
 * Tests LocalAIEngine against a local page server and a fake Ollama. Model listing keeps the
 * server's order and sorts failures into error kinds. A page review fetches the page, strips it to
 * text, builds the prompt, sends the generate body and requires the answer to be exactly the
 * report object. A project review joins several saved pages into one prompt. aiErrorOf turns a
 * failing task into its LocalAIError kind, and Servers wires one page server and one fake Ollama
 * to an engine.
 */
#include "ai/LocalAIEngine.h"
#include "ai/LocalAIError.h"
#include "core/JsonReader.h"
#include "core/PageAddress.h"
#include "core/Sync.h"
#include "support/FakeOllamaServer.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

using namespace larkspire;
using larkspire::test::FakeOllamaServer;
using larkspire::test::TestServer;

namespace {

// The extra "confidence" key does not stop analyse from decoding this report, while a report with
// a required key missing is refused.
const char* const validReport = R"({
  "businessUnderstanding": "A bakery in Leeds.",
  "contentGaps": ["Opening hours"],
  "entityObservations": [],
  "questions": [{"question": "Where?", "answer": "Leeds", "evidence": "Baked in Leeds"}],
  "recommendations": ["Add opening hours", "Name the owner"],
  "confidence": 0.7
})";

template <typename T>
LocalAIError::Kind aiErrorOf(QCoro::Task<T>&& task)
{
    try {
        runSync(std::move(task));
    } catch (const LocalAIError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no LocalAIError";
    return LocalAIError::Kind::noModel;
}

// A page server and a fake Ollama for one test.
struct Servers
{
    TestServer site;
    FakeOllamaServer ollama;
    // It is declared after ollama, so the fake is already built when baseURL() is read.
    LocalAIEngine engine{ollama.baseURL()};

    Servers()
    {
        EXPECT_TRUE(site.ok());
        EXPECT_TRUE(ollama.ok());
    }
    // Calling this again registers a new reply at "/page", which tests use to change the status
    // between requests.
    void page(const std::string& body, int status = 200)
    {
        TestServer::Reply reply;
        reply.status = status;
        reply.body = body;
        site.on("/page", reply);
    }
    QString pageUrl() const { return site.url("/page"); }
};

} // namespace

TEST(LocalAIEngineModels, KeepsTheServersOrderAndDuplicates)
{
    FakeOllamaServer ollama;
    ollama.setModels({"qwen3:8b", "llama3.2:latest", "gemma3:4b", "llama3.2:latest"});
    const QStringList names = runSync(LocalAIEngine(ollama.baseURL()).models());
    EXPECT_EQ(names, QStringList({"qwen3:8b", "llama3.2:latest", "gemma3:4b", "llama3.2:latest"}));
    // Exactly one GET reached /api/tags.
    ASSERT_EQ(ollama.tagsRequests().size(), 1u);
    EXPECT_EQ(ollama.tagsRequests()[0].method, "GET");

    // An empty listing gives an empty list, not an error.
    ollama.setModels({});
    EXPECT_TRUE(runSync(LocalAIEngine(ollama.baseURL()).models()).isEmpty());
}

TEST(LocalAIEngineModels, ErrorStatusesMeanTheServiceIsUnavailable)
{
    // 204 is a success status, yet it also counts as unavailable, even with a valid body.
    for (const int status : {404, 500, 204}) {
        FakeOllamaServer ollama;
        ollama.setTagsAnswer({.status = status, .body = R"({"models":[]})"});
        try {
            runSync(LocalAIEngine(ollama.baseURL()).models());
            ADD_FAILURE() << status;
        } catch (const LocalAIError& e) {
            EXPECT_EQ(e.kind(), LocalAIError::Kind::serviceUnavailable);
            // The address actually asked, not the default one.
            EXPECT_EQ(e.description(),
                      QStringLiteral("Cannot reach Ollama at 127.0.0.1:%1. Start Ollama first.")
                          .arg(ollama.baseURL().port()));
        }
    }
}

TEST(LocalAIEngineModels, MalformedListingIsADecodingError)
{
    FakeOllamaServer ollama;
    // The bodies tried: a missing "models" key, an entry without a name, a body that is not JSON,
    // and "models" that is not an array.
    for (const char* body : {R"({"tags":[]})", R"({"models":[{"model":"x"}]})", "<html>", R"({"models":{}})"}) {
        ollama.setTagsAnswer({.body = body});
        EXPECT_THROW(runSync(LocalAIEngine(ollama.baseURL()).models()), DecodingError) << body;
    }
}

TEST(LocalAIEngineModels, ServerDownReadsAsAdvice)
{
    // The server is destroyed at the end of the block, so the URL points at a port where nothing
    // listens.
    QUrl closed;
    {
        TestServer gone;
        closed = QUrl(gone.url(""));
    }
    EXPECT_EQ(aiErrorOf(LocalAIEngine(closed).models()), LocalAIError::Kind::notRunning);
}

TEST(LocalAIEngineAnalyse, SendsTheReviewPromptAndDecodesTheReport)
{
    Servers s;
    // The title is kept, the JSON-LD script and the style are dropped, the triple space collapses
    // to one, and the entity stays as written.
    s.page("<html><head><title>Crumb &amp; Co</title>\n"
           "<script type=\"application/ld+json\">{\"@type\":\"Bakery\"}</script>"
           "<style>p{color:red}</style></head>\n<body><p>Baked in   Leeds.</p>"
           "<p>Ask for APPLICATION/LD+JSON or application/ld+json</p></body></html>");
    s.ollama.replyWith(std::string("\n  ") + validReport + "\n");

    // The padding around the address is trimmed before it is fetched.
    const AIAnalysisResult result = runSync(s.engine.analyse(QStringLiteral("  ") + s.pageUrl() + " ", "qwen3:8b"));

    const QString expectedText
        = QStringLiteral(" Crumb &amp; Co Baked in Leeds. Ask for APPLICATION/LD+JSON or application/ld+json ");
    EXPECT_EQ(result.sourceText, expectedText);
    EXPECT_EQ(result.report.businessUnderstanding, QStringLiteral("A bakery in Leeds."));
    EXPECT_EQ(result.report.recommendations, QStringList({"Add opening hours", "Name the owner"}));
    ASSERT_EQ(result.report.questions.size(), 1);
    EXPECT_EQ(result.report.questions[0].evidence, QStringLiteral("Baked in Leeds"));

    const auto requests = s.ollama.generateRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The page mentions the marker text three times in different cases, and the prompt reports 2.
    const std::string expectedPrompt
        = "You are an evidence-based website content reviewer, NOT a search ranking predictor.\n"
          "Examine ONLY the supplied page text. Never invent qualifications, locations, services, prices or rankings.\n"
          "If evidence is absent, explicitly say so. Avoid generic SEO advice. Propose useful, specific edits.\n"
          "For answer simulation, answer using ONLY the supplied text; if missing say 'Not established by this page'.\n"
          "The evidence field must quote a SHORT exact passage from the supplied page, or say 'No supporting passage "
          "found'.\n"
          "Return a single JSON object with exactly these keys:\n"
          "businessUnderstanding (string), contentGaps (array of strings), entityObservations (array of strings),\n"
          "questions (array of objects with question, answer, evidence strings), recommendations (array of strings).\n"
          "Provide 3-5 realistic visitor questions, and at most 6 items per list.\n"
          "This is a single-page test of initial HTML, not a measure of ChatGPT or Google visibility.\n"
          "URL: "
        + s.pageUrl().toStdString()
        + "\n"
          "JSON-LD script markers found: 2 (syntax/meaning not verified here)\n"
          "PAGE TEXT:\n"
          " Crumb &amp; Co Baked in Leeds. Ask for APPLICATION/LD+JSON or application/ld+json ";
    const Json expectedBody = {{"model", "qwen3:8b"},
                               {"prompt", expectedPrompt},
                               {"stream", true},
                               {"format", json::parse(LocalAIEngine::reportSchema())},
                               {"keep_alive", "10m"},
                               {"think", false},
                               {"options", {{"temperature", 0.1}, {"num_predict", 1800}}}};
    EXPECT_EQ(requests[0].json["prompt"].get<std::string>(), expectedPrompt);
    // The window is made for a page of the longest text a review keeps, in steps of 1,024.
    Json sent = requests[0].json;
    // Only bounds are checked for num_ctx; it is removed before the whole body is compared.
    const long window = sent["options"]["num_ctx"];
    sent["options"].erase("num_ctx");
    EXPECT_GE(window, 8192);
    EXPECT_EQ(window % 1024, 0);
    EXPECT_EQ(nlohmann::json(sent), nlohmann::json(expectedBody)); // key order aside
}

TEST(LocalAIEngineAnalyse, UsesOnlyTheFirst2000000BytesAndMarksTheCutCharacter)
{
    Servers s;
    // A removed script fills the cap so that the visible end of the text shows the cut "€":
    // its first two bytes are the last two kept.
    std::string body = "<script>" + std::string(1'999'998 - 8 - 9 - 8, 'x') + "</script>Visible ";
    ASSERT_EQ(body.size(), 1'999'998u);
    // The three-byte "€" straddles the 2,000,000-byte cap; its two kept bytes decode as U+FFFD,
    // and everything after them, the marker included, is dropped.
    body += "\xE2\x82\xAC and more after the cap: application/ld+json";
    s.page(body);
    s.ollama.replyWith(validReport);

    const AIAnalysisResult result = runSync(s.engine.analyse(s.pageUrl(), "m"));
    EXPECT_EQ(result.sourceText, QStringLiteral(" Visible \uFFFD"));
    const std::string prompt = s.ollama.generateRequests().at(0).json["prompt"];
    // The only marker lies past the cap, so the count is 0.
    EXPECT_NE(prompt.find("JSON-LD script markers found: 0 "), std::string::npos);
}

TEST(LocalAIEngineAnalyse, PageFailuresStopBeforeAnyModelRequest)
{
    Servers s;
    s.ollama.replyWith(validReport);
    s.page("<p>Not here</p>", 404);
    // Page statuses 404 and 503 both give invalidResponse.
    EXPECT_EQ(aiErrorOf(s.engine.analyse(s.pageUrl(), "m")), LocalAIError::Kind::invalidResponse);
    s.page("<p>Server error</p>", 503);
    EXPECT_EQ(aiErrorOf(s.engine.analyse(s.pageUrl(), "m")), LocalAIError::Kind::invalidResponse);
    // An empty address, one without a dot or scheme, and an ftp address are each rejected as
    // invalidURL.
    for (const char* address : {"", "intranet", "ftp://example.com/"})
        EXPECT_EQ(aiErrorOf(s.engine.analyse(address, "m")), LocalAIError::Kind::invalidURL) << address;
    // Inserting "user:secret@" puts credentials in the URL, which raises a separate error type.
    const QString withPassword = s.pageUrl().replace(QStringLiteral("://"), QStringLiteral("://user:secret@"));
    EXPECT_THROW(runSync(s.engine.analyse(withPassword, "m")), CredentialsError);
    EXPECT_TRUE(s.ollama.requests().empty());
    // Only the two status pages were fetched; the invalid and credential addresses were refused
    // before any request.
    EXPECT_EQ(s.site.requests().size(), 2u);
}

TEST(LocalAIEngineAnalyse, FailingGenerateStatusIsAnInvalidResponse)
{
    Servers s;
    s.page("<p>Hi</p>");
    // 201 is refused as well, although it is a success status.
    for (const int status : {404, 500, 201}) {
        FakeOllamaServer::Answer answer = FakeOllamaServer::generation(validReport);
        answer.status = status;
        s.ollama.queueGenerate(answer);
        EXPECT_EQ(aiErrorOf(s.engine.analyse(s.pageUrl(), "m")), LocalAIError::Kind::invalidResponse) << status;
    }
}

TEST(LocalAIEngineAnalyse, EnvelopeWithoutResponseIsADecodingError)
{
    Servers s;
    s.page("<p>Hi</p>");
    for (const char* envelope : {R"({"model":"m","done":true})", R"({"response":42})", "not json"}) {
        // A queued answer carries this raw body as the whole envelope.
        s.ollama.queueGenerate({.body = envelope});
        EXPECT_THROW(runSync(s.engine.analyse(s.pageUrl(), "m")), DecodingError) << envelope;
    }
}

TEST(LocalAIEngineAnalyse, ModelAnswerMustBeExactlyTheReportObject)
{
    Servers s;
    s.page("<p>Hi</p>");
    const std::string fenced = std::string("```json\n") + validReport + "\n```";
    const std::string prose = std::string("Here is the review: ") + validReport;
    // Refused answers: a fenced block, prose before the object, contentGaps as a string, a
    // question with no evidence, a missing recommendations key, an array, an empty answer and a
    // trailing second object.
    const char* const answers[] = {
        fenced.c_str(),
        prose.c_str(),
        R"({"businessUnderstanding":"x","contentGaps":"none","entityObservations":[],"questions":[],"recommendations":[]})",
        R"({"businessUnderstanding":"x","contentGaps":[],"entityObservations":[],"questions":[{"question":"q","answer":"a"}],"recommendations":[]})",
        R"({"businessUnderstanding":"x","contentGaps":[],"entityObservations":[],"questions":[]})",
        R"([{"businessUnderstanding":"x"}])",
        "",
        "{\"businessUnderstanding\":\"x\",\"contentGaps\":[],\"entityObservations\":[],\"questions\":[],"
        "\"recommendations\":[]} {}",
    };
    for (const char* answer : answers) {
        s.ollama.queueGenerate(FakeOllamaServer::generation(answer));
        EXPECT_EQ(aiErrorOf(s.engine.analyse(s.pageUrl(), "m")), LocalAIError::Kind::invalidResponse) << answer;
    }
}

TEST(LocalAIEngineGenerate, SendsOnlyTheFieldsOfTheCallersSettings)
{
    FakeOllamaServer ollama;
    ollama.replyWith("{}");
    GenerateSettings comparison;
    // Only numPredict and think are set; the other fields keep their defaults.
    comparison.numPredict = 3500;
    comparison.think = false;
    EXPECT_EQ(runSync(LocalAIEngine::generate(ollama.baseURL(), "m", "p", comparison)).response, QStringLiteral("{}"));
    // Without a report schema, format is the plain "json" and num_ctx is 8192; no further options
    // appear.
    const Json expected = {{"model", "m"},
                           {"prompt", "p"},
                           {"stream", true},
                           {"format", "json"},
                           {"think", false},
                           {"keep_alive", "10m"}, // every exchange keeps the model loaded
                           {"options", {{"temperature", 0.1}, {"num_predict", 3500}, {"num_ctx", 8192}}}};
    EXPECT_EQ(nlohmann::json(ollama.generateRequests().at(0).json), nlohmann::json(expected));
}

namespace {
QList<ProjectReviewPage> threePages()
{
    // The About page has 12,500 letters; the contact address, with no scheme and a query, passes
    // through unchanged.
    return {{"https://example.com/", QStringLiteral("Home text")},
            {"https://example.com/About", QStringLiteral("x").repeated(12500)},
            {"example.com/contact?x=1", QStringLiteral("Contact us\nat 12 High St")}};
}
} // namespace

TEST(LocalAIEngineProject, SendsEveryPageBlockBetweenSeparators)
{
    FakeOllamaServer ollama;
    ollama.replyWith(validReport);
    const LocalAIReport report
        = runSync(LocalAIEngine(ollama.baseURL()).analyseProject(threePages(), "qwen3:8b")).report;
    EXPECT_EQ(report.contentGaps, QStringList({"Opening hours"}));

    // The About content appears as 12,000 letters in the prompt while the page holds 12,500, and
    // the contact text keeps its line feed.
    const std::string expectedPrompt
        = "You are reviewing MULTIPLE PAGES of one business website for clarity to AI-assisted search.\n"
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
          "These are snapshots from individually saved analyses, not necessarily the current live website.\n"
          "PAGE URL: https://example.com/\nPAGE CONTENT:\nHome text"
          "\n\n--- NEXT PAGE ---\n\n"
          "PAGE URL: https://example.com/About\nPAGE CONTENT:\n"
        + std::string(12000, 'x')
        + "\n\n--- NEXT PAGE ---\n\n"
          "PAGE URL: example.com/contact?x=1\nPAGE CONTENT:\nContact us\nat 12 High St";
    const auto requests = ollama.generateRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].json["prompt"].get<std::string>(), expectedPrompt);
    // A project review asks for 2,200 tokens of answer, more than the 1,800 of a page review.
    EXPECT_EQ(requests[0].json["options"]["num_predict"], 2200);
    EXPECT_EQ(requests[0].json["keep_alive"], "10m");
    EXPECT_EQ(requests[0].json["think"], false);
    // About 13,000 characters of ASCII prompt (about 4,000 tokens) and 2200 of answer fit the smallest window.
    EXPECT_EQ(requests[0].json["options"]["num_ctx"], 8192);
}

TEST(LocalAIEngineProject, RefusesUnusablePagesWithoutAnyRequest)
{
    FakeOllamaServer ollama;
    ollama.replyWith(validReport);
    const LocalAIEngine engine(ollama.baseURL());
    QList<ProjectReviewPage> neverReviewed = threePages();
    // reset() leaves a page with no saved text at all.
    neverReviewed[1].sourceText.reset();
    QList<ProjectReviewPage> emptyText = threePages();
    // This page has saved text, but it is empty.
    emptyText[2].sourceText = QString();
    // An empty list and a single page are refused along with the two bad pages, so a project
    // review needs at least two pages, each with text.
    const QList<QList<ProjectReviewPage>> refused = {{}, threePages().mid(0, 1), neverReviewed, emptyText};
    for (const auto& pages : refused)
        EXPECT_EQ(aiErrorOf(engine.analyseProject(pages, "m")), LocalAIError::Kind::invalidResponse) << pages.size();
    // None of the refused lists sent any request.
    EXPECT_TRUE(ollama.requests().empty());

    // Even with valid pages, a fenced answer is refused.
    ollama.replyWith("```json\n{}\n```");
    EXPECT_EQ(aiErrorOf(engine.analyseProject(threePages(), "m")), LocalAIError::Kind::invalidResponse);
}
