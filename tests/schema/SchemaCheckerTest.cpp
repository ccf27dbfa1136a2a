/*
 * Tests SchemaChecker in two stages. inspect fetches a page from a local TestServer and reports
 * the structured data and visible text it found. compare sends that review to a fake Ollama server
 * and turns the answer into at most five findings. The static helpers comparisonPrompt and
 * comparisonFindings are also checked directly. Failures are checked by type: LocalAIError kinds
 * for address, HTTP and connection problems, SchemaResponseError for unusable answers, and
 * transport and decoding errors that come through as their own types.
 */
#include "ai/LocalAIError.h"
#include "core/JsonReader.h"
#include "core/Sync.h"
#include "core/Text.h"
#include "schema/SchemaChecker.h"
#include "schema/SchemaResponseError.h"
#include "support/FakeOllamaServer.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

using namespace larkspire;
using larkspire::test::FakeOllamaServer;
using larkspire::test::TestServer;
using Level = SchemaFinding::Level;

namespace {

// Passes only when the call throws a LocalAIError of the given kind. A normal return is a failure,
// and any other exception type escapes and fails the test.
template <typename Call>
void expectLocalAIError(Call call, LocalAIError::Kind kind)
{
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const LocalAIError& error) {
        EXPECT_EQ(error.kind(), kind) << error.description().toStdString();
    }
}

// Status defaults to 200 unless the caller passes another.
TestServer::Reply page(std::string body, int status = 200)
{
    TestServer::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    // The shared session keeps connections open; closing them lets the server stop at once.
    reply.headers = {{"Connection", "close"}};
    return reply;
}

// Returns the SchemaResponseError description, or the text "no error" when parsing succeeds. Other
// exception types are not caught here.
QString responseErrorOf(const QString& answer)
{
    try {
        SchemaChecker::comparisonFindings(answer);
    } catch (const SchemaResponseError& error) {
        return error.description();
    }
    return QStringLiteral("no error");
}

} // namespace

TEST(SchemaInspect, FetchesWithTheAcceptHeaderAndDetects)
{
    // Each server in this file uses a loopback address distinct from the other tests'.
    TestServer server("127.0.0.41");
    ASSERT_TRUE(server.ok());
    server.on("/shop",
              page(R"(<html><script type="application/ld+json">{"@context":"https://schema.org",)"
                   R"("@type":"Store","name":"Corner Shop"}</script><p>Corner Shop</p></html>)"));
    // The leading spaces must be trimmed from the address before it is fetched.
    const SchemaReview review = runSync(SchemaChecker().inspect(QStringLiteral("  ") + server.url("/shop")));
    EXPECT_EQ(review.jsonLDBlocks, 1);
    EXPECT_EQ(review.types, QStringList{"Store"});
    // Only the name is a claim. @context and @type are not listed, and the type goes to types
    // instead.
    EXPECT_EQ(review.claims, "name: Corner Shop");
    // The paragraph text comes with a space on each side, and the script content is not included.
    EXPECT_EQ(review.pageText, " Corner Shop ");
    EXPECT_FALSE(review.comparedWithModel.has_value());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Accept"), "text/html,application/xhtml+xml");
}

TEST(SchemaInspect, AddressWithoutStructuredDataIsNamedAsEvidence)
{
    TestServer server("127.0.0.42");
    ASSERT_TRUE(server.ok());
    auto plain = page("<p>Nothing here</p>");
    // A plain-text content type with a declared charset is still inspected rather than rejected.
    plain.contentType = "text/plain; charset=latin1";
    server.on("/plain", plain);
    const SchemaReview review = runSync(SchemaChecker().inspect(server.url("/plain")));
    ASSERT_EQ(review.findings.size(), 1);
    // The single finding for a page without structured data cites the fetched address as its
    // evidence.
    EXPECT_EQ(review.findings[0].evidence, server.url("/plain"));
}

TEST(SchemaInspect, FailuresBeforeAndAfterTheFetch)
{
    TestServer server("127.0.0.43");
    ASSERT_TRUE(server.ok());
    // 404, 500 and 300 all fail as invalid responses, even though the body holds a Microdata item.
    for (const int status : {404, 500, 199 + 101}) {
        server.on("/status", page(R"(<div itemscope>)", status));
        expectLocalAIError([&] { runSync(SchemaChecker().inspect(server.url("/status"))); },
                           LocalAIError::Kind::invalidResponse);
    }
    // Cleared so the check below counts only requests caused by the invalid addresses.
    server.clearRequests();
    // Empty or blank input, a non-HTTP scheme, an upper-case scheme and localhost are each
    // rejected as invalid URLs before any request is sent.
    for (const char* address : {"", "   ", "ftp://example.com/", "HTTPS://example.com/", "https://localhost/"})
        expectLocalAIError([&] { runSync(SchemaChecker().inspect(QString::fromUtf8(address))); },
                           LocalAIError::Kind::invalidURL);
    EXPECT_TRUE(server.requests().empty());

    // Nothing listens on port 9 of this address: the transport's own error comes through.
    EXPECT_THROW(runSync(SchemaChecker().inspect(QStringLiteral("http://127.0.0.44:9/"))), TransportError);
}

// With 7000 characters of claims and 10000 of page text, the prompt keeps the first 6500 and 9500.
// The types are joined with a comma and space after the fixed instruction lines.
TEST(SchemaComparison, PromptIsTheFixedLinesTypesClaimsAndPageText)
{
    SchemaReview review;
    review.types = {"Organization", "WebSite"};
    review.claims = QString(7000, u'c');
    review.pageText = QString(10000, u'p');
    const QString expected
        = QStringLiteral(
              "Compare structured data claims against the supplied visible page text. This is evidence checking, not "
              "rich-result eligibility testing.\n"
              "Return ONLY JSON: "
              "{\"findings\":[{\"level\":\"Mismatch|Unverified|Opportunity\",\"title\":\"...\",\"detail\":"
              "\"...\",\"evidence\":\"...\"}]}.\n"
              "Mismatch ONLY when the structured data DIRECTLY CONTRADICTS a specific quoted page statement.\n"
              "Unverified when the schema makes a claim not substantiated in the supplied page excerpt. Lack of "
              "mention is "
              "NOT a contradiction.\n"
              "Opportunity only for specific valuable schema properties backed by quoted visible content; do not "
              "invent "
              "business facts.\n"
              "Quote short exact evidence from BOTH sources for a mismatch. At most 5 findings. Never guess external "
              "truth.\n"
              "TYPES: Organization, WebSite\nSTRUCTURED CLAIMS:\n")
        + QString(6500, u'c') + QStringLiteral("\nVISIBLE PAGE TEXT:\n") + QString(9500, u'p');
    EXPECT_EQ(SchemaChecker::comparisonPrompt(review), expected);
}

TEST(SchemaComparison, AnswerIsCutFromTheFirstBraceToTheLast)
{
    const QString finding = QStringLiteral(R"({"level":"%1","title":"T%2","detail":"D","evidence":"E"})");
    QStringList seven;
    for (int i = 0; i < 7; ++i)
        seven << finding.arg(i == 1 ? "technical" : i == 2 ? "Critical" : "Mismatch").arg(i);
    const QString answer = QStringLiteral("Sure! Here it is:\n```json\n{\"findings\":[") + seven.join(u',')
        + QStringLiteral("]}\n```\nHope this helps {you}.");
    // The trailing "{you}" makes the cut text end after "you}", which is not JSON.
    EXPECT_TRUE(responseErrorOf(answer).startsWith("Ollama returned JSON that does not match"));

    const QString clean
        = QStringLiteral("  Thinking done.\n{\"findings\":[") + seven.join(u',') + QStringLiteral("]} Done.\n");
    // Text before the first brace and after the last is dropped, so the surrounding prose does not
    // break decoding.
    const auto findings = SchemaChecker::comparisonFindings(clean);
    // Of the seven findings in the answer, five are kept, in their original order.
    ASSERT_EQ(findings.size(), 5);
    EXPECT_EQ(findings[0].level, Level::mismatch);
    // A lower-case level name is still recognised, and the unknown "Critical" becomes unverified
    // rather than an error.
    EXPECT_EQ(findings[1].level, Level::technical);
    EXPECT_EQ(findings[2].level, Level::unverified);
    EXPECT_EQ(findings[4].title, "T4");

    const auto sparse = SchemaChecker::comparisonFindings(QStringLiteral(R"({"findings":[{"level":"Opportunity"}]})"));
    ASSERT_EQ(sparse.size(), 1);
    // A finding with only a level gets a default title and default evidence text.
    EXPECT_EQ(sparse[0].title, "Schema observation");
    EXPECT_EQ(sparse[0].evidence, "No evidence supplied by model");
    // An empty findings array is a valid answer with no findings.
    EXPECT_TRUE(SchemaChecker::comparisonFindings(QStringLiteral(R"({"findings":[]})")).isEmpty());
}

TEST(SchemaComparison, UnusableAnswersGiveTheirMessages)
{
    // %1 is filled with the start of the answer, trimmed.
    const QString noJson = QStringLiteral("Ollama returned no JSON object. Response begins: %1. If this is empty, the "
                                          "model may have used its output budget for reasoning.");
    EXPECT_EQ(responseErrorOf(QString()), noJson.arg(QString()));
    // A closing brace before the opening one yields no object, and the surrounding whitespace is
    // trimmed from the quoted start.
    EXPECT_EQ(responseErrorOf(QStringLiteral(" \n } { \n")), noJson.arg("} {"));
    // Long answers are quoted only up to their first 650 characters.
    EXPECT_EQ(responseErrorOf(QStringLiteral("no braces ") + QString(1000, u'z')),
              noJson.arg(text::firstCharacters(QStringLiteral("no braces ") + QString(1000, u'z'), 650)));

    const QString decodePrefix
        = QStringLiteral("Ollama returned JSON that does not match the expected schema findings. Decode error: ");
    // A wrong top-level key, a finding without a level, invalid JSON, and findings given as an
    // object instead of an array each fail decoding. The message ends with the cut text.
    for (const char* answer : {R"({"items":[]})", R"({"findings":[{"title":"no level"}]})", R"({not json})",
                               R"({"findings":{"level":"Mismatch"}})"}) {
        const QString message = responseErrorOf(QString::fromUtf8(answer));
        EXPECT_TRUE(message.startsWith(decodePrefix)) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral(". Response begins: ") + QString::fromUtf8(answer)))
            << message.toStdString();
    }
    const QString longObject = QStringLiteral(R"({"other":")") + QString(2000, u'o') + QStringLiteral("\"}");
    // The quoted start of a decode error is capped at 650 characters as well.
    EXPECT_TRUE(responseErrorOf(longObject).endsWith(text::firstCharacters(longObject, 650)));

    // A lone high surrogate cannot be encoded as UTF-8. It gives its own message rather than a
    // decode error.
    EXPECT_EQ(responseErrorOf(QStringLiteral("{\"findings\":[],\"x\":\"") + QChar(0xD800) + QStringLiteral("\"}")),
              "Ollama response could not be converted to UTF-8.");
}

namespace {
// One JSON-LD block, a type, a claim and page text, so compare has something to send.
SchemaReview detectedReview()
{
    SchemaReview review;
    review.jsonLDBlocks = 1;
    review.types = {"Bakery"};
    review.claims = "name: Crumb";
    review.pageText = " Crumb bakery ";
    return review;
}
} // namespace

TEST(SchemaComparison, NothingDetectedMeansNoRequest)
{
    FakeOllamaServer ollama("127.0.0.45");
    ASSERT_TRUE(ollama.ok());
    SchemaReview review = detectedReview();
    // With every detection count at zero, compare returns no findings and makes no request, even
    // though types and claims are filled in.
    review.jsonLDBlocks = 0;
    EXPECT_TRUE(runSync(SchemaChecker(ollama.baseURL()).compare(review, QStringLiteral("m"))).findings.isEmpty());
    EXPECT_TRUE(ollama.requests().empty());
}

TEST(SchemaComparison, SendsTheGenerateRequestAndKeepsFiveFindings)
{
    FakeOllamaServer ollama("127.0.0.46");
    ASSERT_TRUE(ollama.ok());
    std::string findings;
    for (int i = 0; i < 7; ++i)
        findings += (i ? "," : "") + std::string(R"({"level":"Unverified","title":"F)") + std::to_string(i) + "\"}";
    ollama.replyWith("Here you go:\n{\"findings\":[" + findings + "]}\nThanks.");

    SchemaReview review = detectedReview();
    review.microdataCount = 2;
    const auto result = runSync(SchemaChecker(ollama.baseURL()).compare(review, QStringLiteral("qwen3:8b"))).findings;
    // Only the first five of the seven findings are kept.
    ASSERT_EQ(result.size(), 5);
    EXPECT_EQ(result[4].title, "F4");

    ASSERT_EQ(ollama.generateRequests().size(), 1u);
    const auto request = ollama.generateRequests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/generate");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // The request body must equal this exactly: the comparison prompt, streaming on, the findings
    // schema as the format, thinking off, the model kept loaded for ten minutes, and fixed
    // sampling options.
    const Json expected = {{"model", "qwen3:8b"},
                           {"prompt", SchemaChecker::comparisonPrompt(review).toStdString()},
                           {"stream", true},
                           {"format", json::parse(SchemaChecker::findingsSchema())},
                           {"think", false},
                           {"keep_alive", "10m"},
                           {"options", {{"temperature", 0.1}, {"num_predict", 3500}, {"num_ctx", 8192}}}};
    EXPECT_EQ(nlohmann::json(request.json), nlohmann::json(expected)); // key order is not significant
}

TEST(SchemaComparison, ServerFailuresComeThroughAsTheirOwnErrors)
{
    FakeOllamaServer ollama("127.0.0.47");
    ASSERT_TRUE(ollama.ok());
    // One checker serves all the calls below, while the fake server's reply changes between them.
    const SchemaChecker checker(ollama.baseURL());

    // A 404 from the generate endpoint is an invalid response.
    ollama.setDefaultGenerate({.status = 404, .body = "{}"});
    expectLocalAIError([&] { runSync(checker.compare(detectedReview(), QStringLiteral("m"))); },
                       LocalAIError::Kind::invalidResponse);
    // A 200 reply without a response field surfaces as DecodingError, not as a LocalAIError.
    ollama.setDefaultGenerate({.status = 200, .body = R"({"model":"m","done":true})"});
    EXPECT_THROW(runSync(checker.compare(detectedReview(), QStringLiteral("m"))), DecodingError);
    // An empty answer gives the no-JSON message with nothing quoted.
    ollama.replyWith("");
    try {
        runSync(checker.compare(detectedReview(), QStringLiteral("m")));
        ADD_FAILURE() << "no error";
    } catch (const SchemaResponseError& error) {
        EXPECT_EQ(error.description(),
                  "Ollama returned no JSON object. Response begins: . If this is empty, the model "
                  "may have used its output budget for reasoning.");
    }
    // Nothing listening: advice, not the HTTP client's words.
    expectLocalAIError(
        [&] {
            runSync(SchemaChecker(QUrl(QStringLiteral("http://127.0.0.48:9")))
                        .compare(detectedReview(), QStringLiteral("m")));
        },
        LocalAIError::Kind::notRunning);
}
