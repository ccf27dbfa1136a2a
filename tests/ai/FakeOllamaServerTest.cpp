/*
 * Checks the fake Ollama that other tests rely on, over real HTTP. Queued generate answers are
 * served in order, then the default answer for every request after them. Every request is recorded
 * with its method and parsed JSON body. The tag listing has Ollama's shape. send and post wrap an
 * HttpSession and block on it with runSync.
 */
#include "core/Http.h"
#include "core/Sync.h"
#include "support/FakeOllamaServer.h"
#include "core/JsonReader.h"

#include <gtest/gtest.h>

using namespace larkspire;
using larkspire::test::FakeOllamaServer;

namespace {
// The session lives inside the task, so its connection is closed when the task ends.
QCoro::Task<HttpResponse> send(HttpRequest request)
{
    HttpSession session({});
    co_return co_await session.send(std::move(request));
}

// Builds a POST that carries the raw body unchanged, so malformed JSON can be sent, and waits for
// the reply.
HttpResponse post(const QUrl& url, const QByteArray& body)
{
    HttpRequest request;
    request.url = url;
    request.method = "POST";
    request.body = body;
    return runSync(send(request));
}
} // namespace

TEST(FakeOllamaServer, AnswersQueuedGenerationsInOrderThenTheDefault)
{
    FakeOllamaServer ollama;
    ASSERT_TRUE(ollama.ok());
    const QUrl generate = ollama.baseURL().resolved(QUrl("api/generate"));
    ollama.queueGenerate(FakeOllamaServer::generation("first"));
    // An error answer takes its turn in the queue just like a generation.
    ollama.queueGenerate({.status = 404, .body = R"({"error":"model not found"})"});
    ollama.replyWith("later");

    const HttpResponse a = post(generate, R"({"model":"m","prompt":"p"})");
    // A body that is not JSON still gets the next queued answer, and it is recorded with a null
    // json field.
    const HttpResponse b = post(generate, "not json");
    const HttpResponse c = post(generate, "{}");
    const HttpResponse d = post(generate, "{}");

    EXPECT_EQ(a.status, 200);
    const Json envelope = json::parse(a.body);
    EXPECT_EQ(envelope["response"], "first");
    EXPECT_EQ(envelope["done"], true);
    EXPECT_TRUE(envelope.contains("total_duration"));
    EXPECT_EQ(b.status, 404);
    // Once the queue is drained, the replyWith answer serves each later request.
    EXPECT_EQ(json::parse(c.body)["response"], "later");
    EXPECT_EQ(json::parse(d.body)["response"], "later");

    const auto requests = ollama.generateRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].json["prompt"], "p");
    EXPECT_TRUE(requests[1].json.is_null());
}

TEST(FakeOllamaServer, ListsModelsInTheRealShape)
{
    FakeOllamaServer ollama;
    ASSERT_TRUE(ollama.ok());
    // The listing keeps duplicates and the unsorted order, so entry 1 is "a:1".
    ollama.setModels({"b:1", "a:1", "b:1"});
    HttpRequest request;
    request.url = ollama.baseURL().resolved(QUrl("api/tags"));
    const HttpResponse r = runSync(send(request));
    const Json body = json::parse(r.body);
    ASSERT_EQ(body["models"].size(), 3u);
    EXPECT_EQ(body["models"][1]["name"], "a:1");
    EXPECT_TRUE(body["models"][1].contains("digest"));
    EXPECT_EQ(ollama.tagsRequests().size(), 1u);
}
