#pragma once

#include "core/Json.h"
#include "support/TestServer.h"

#include <QUrl>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace larkspire::test {

// A stand-in for the local Ollama server: answers GET /api/tags and POST /api/generate from a
// script and records every request. Answers have the real server's shape, with fields such as
// "model", "created_at", "done" and "total_duration" that clients must ignore.
//
//   FakeOllamaServer ollama;                       // 127.0.0.1, a free port
//   ollama.setModels({"qwen3:8b"});
//   ollama.replyWith(R"({"businessUnderstanding": "..."})");   // every generate answers this text
//   LocalAIEngine engine(ollama.baseURL());
//   ... ollama.generateRequests().at(0).json["prompt"]
class FakeOllamaServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::chrono::milliseconds delay{0}; // waits this long before answering
        std::string contentType = "application/json; charset=utf-8";
    };

    struct Request {
        std::string method;
        std::string path;
        std::string body;
        Json json; // the body parsed as JSON; null when it is not JSON
        std::string header(const std::string& name) const;
        std::multimap<std::string, std::string> headers;
    };

    explicit FakeOllamaServer(std::string host = "127.0.0.1");
    ~FakeOllamaServer();

    bool ok() const { return server.ok(); }
    // "http://HOST:PORT", no path: what engines take as their Ollama address.
    QUrl baseURL() const;

    // The answer of /api/tags in the real shape, listing these names in this order.
    void setModels(const std::vector<std::string>& names);
    // Any answer of /api/tags (status, raw body, delay).
    void setTagsAnswer(Answer answer);

    // A 200 answer of /api/generate in the real non-streamed shape, carrying `modelText` as "response".
    static Answer generation(const std::string& modelText, const std::string& model = "qwen3:8b");
    // Answers of /api/generate are taken from the queue in order; once it is empty, the default is used.
    void queueGenerate(Answer answer);
    void setDefaultGenerate(Answer answer);
    // Shorthand: every generate request answers with generation(modelText).
    void replyWith(const std::string& modelText) { setDefaultGenerate(generation(modelText)); }

    std::vector<Request> requests() const; // every request, in arrival order
    std::vector<Request> generateRequests() const;
    std::vector<Request> tagsRequests() const;

private:
    void answer(const Answer& answer, void* response);

    mutable std::mutex mutex;
    Answer tags;
    Answer defaultGenerate;
    std::deque<Answer> queued;
    std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);
    // Last, so that its threads stop before the script they read goes away.
    TestServer server;
};

} // namespace larkspire::test
