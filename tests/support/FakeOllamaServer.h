#pragma once

#include "core/Json.h"
#include "support/Gate.h"
#include "support/TestServer.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace larkspire::test {

// A stand-in for the local Ollama server: answers GET /api/tags, POST /api/show and POST /api/generate
// from a script and records every request. Answers have the real server's shape, with fields such as
// "model", "created_at", "done" and "total_duration" that clients must ignore, and it behaves as the
// real one does where that matters to a client:
// - a generation asked with "stream": true comes as NDJSON chunks, one token a chunk, the last with
//   "done": true and a "done_reason"; an error status or a raw scripted body comes whole;
// - one runner per model, as Ollama's scheduler keeps: loaded on the model's first request and
//   reloaded when a request asks for another "options.num_ctx" (4096 when absent), held at the gate of
//   holdLoads() while it loads;
//   loadCount() and reloadCount() tell how often; a request without a prompt only loads it
//   ("done_reason": "load"); /api/ps lists the runners with their "context_length";
// - with setAvailableMemory(), a load checks the model's memory (weights plus the window's cache) and
//   fails with Ollama's 500 "model requires more system memory (12.1 GiB) than is available (11.0 GiB)";
// - /api/version answers `setVersion` ("0.9.6" unless set; empty: 404);
// - an answer can close the connection after some chunks (`closeAfterChunks`), as a server that
//   stops mid-way; "prompt_eval_count" is the prompt's token count within the window;
// - the prompt is cut to its context window ("options.num_ctx", 4096 when absent) without an
//   error, and the model then answers something else than the JSON it was asked for;
// - tokens of thinking (when the request does not say "think": false) and of the answer count
//   against "options.num_predict"; a generation that runs out ends with "done_reason": "length";
// - /api/show answers with "model_info" (its "<architecture>.context_length") and "capabilities";
//   an unknown model is the documented 404 {"error": "model \"x\" not found, try pulling it first"}.
//
//   FakeOllamaServer ollama;                       // 127.0.0.1, a free port
//   ollama.setModels({"qwen3:8b"});
//   ollama.replyWith(R"({"businessUnderstanding": "..."})");   // every generate answers this text
//   LocalAIEngine engine(ollama.baseURL());
//   ... ollama.generateRequests().at(0).json["prompt"]
//
// Nothing here waits for time to pass: a test that needs an answer to be late holds it at a Gate and
// opens the gate once it has checked what must hold meanwhile. When the server goes away, it opens
// every gate its answers wait at, so that its threads can stop.
class FakeOllamaServer
{
public:
    struct Answer
    {
        int status = 200;
        std::string body;
        // When set, the answer waits at this gate after it is taken: before its first byte, or, when
        // streamed, before chunk `gateAfterChunks` (the model stalls mid-answer).
        Gate::Pass gate;
        int gateAfterChunks = 0;
        std::string contentType = "application/json; charset=utf-8";
        // Set by generation(): the model's text, streamed token by token when the request asks for a stream.
        std::optional<std::string> modelText;
        std::string thinking; // thinking text, sent before the answer unless "think": false
        bool thinksAnyway = false; // sends `thinking` even when the request says "think": false
        int closeAfterChunks = -1; // closes the connection after this many streamed chunks
    };

    // What /api/show tells about a model.
    struct ModelFacts
    {
        long contextLength = 40960;
        std::vector<std::string> capabilities{"completion", "thinking"};
        std::string parameterSize = "8.2B";
        std::string quantisation = "Q4_K_M";
        double weightsGiB = 5.2; // memory of the weights
        double cacheMiBPerToken = 0.14; // memory of the window's cache per token (qwen3:8b, q8 cache: 144 KiB)
    };

    struct Request
    {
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
    // Any answer of /api/tags (status, raw body, gate).
    void setTagsAnswer(Answer answer);
    // The facts of one model (listed or not); models without facts of their own get the defaults.
    void setModelFacts(const std::string& name, ModelFacts facts);
    // Models that /api/show does not know (404 with Ollama's error body).
    void forgetModel(const std::string& name);
    // Loads (and reloads) of a model wait at this gate until the test opens it.
    void holdLoads(Gate::Pass gate);
    // What the model answers when its prompt was cut to the context window.
    static constexpr const char* truncatedAnswer = "I can only see the end of a page. Which page do you mean?";
    // Streams that the client closed before their end (a cancelled run).
    int streamsCut() const { return *cut; }
    // Memory that a load may use, in GiB; unlimited unless set.
    void setAvailableMemory(double gib);
    void setVersion(const std::string& version);
    // Loads of a model not in memory, and reloads of a loaded one for another window.
    int loadCount() const;
    int reloadCount() const;
    // The window of the model's runner; 0 when not loaded.
    long runnerWindow(const std::string& model) const;
    // Tokens of a text as this server counts them (for "prompt_eval_count" and the cut at the window).
    static size_t tokenCount(const std::string& text);

    // A 200 answer of /api/generate in the real non-streamed shape, carrying `modelText` as "response".
    static Answer generation(const std::string& modelText, const std::string& model = "qwen3:8b");
    // Answers of /api/generate are taken from the queue in order; once it is empty, the default is used.
    void queueGenerate(Answer answer);
    void setDefaultGenerate(Answer answer);
    // Shorthand: every generate request answers with generation(modelText).
    void replyWith(const std::string& modelText) { setDefaultGenerate(generation(modelText)); }

    std::vector<Request> requests() const; // every request, in arrival order
    std::vector<Request> generateRequests() const; // with a prompt: load requests are left out
    std::vector<Request> loadRequests() const; // /api/generate without a prompt
    std::vector<Request> tagsRequests() const;
    std::vector<Request> showRequests() const;

private:
    void answer(const Answer& answer, void* response);
    void generate(const std::string& body, void* response);
    void show(const std::string& body, void* response);
    // Waits at the gate; false when the server is going away.
    bool pass(const Gate::Pass& gate);

    std::map<std::string, ModelFacts> facts;
    std::set<std::string> unknownModels;
    std::optional<std::vector<std::string>> listed; // the names /api/tags lists, unless setTagsAnswer
    Gate::Pass loadGate;
    std::vector<Gate::Pass> gatesWaitedAt; // opened when the server goes away
    std::map<std::string, long> runners; // model → window
    int loads = 0;
    int reloads = 0;
    std::optional<double> availableMemory;
    std::string version = "0.9.6";
    std::shared_ptr<std::atomic<int>> cut = std::make_shared<std::atomic<int>>(0);

    mutable std::mutex mutex;
    Answer tags;
    Answer defaultGenerate;
    std::deque<Answer> queued;
    std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);
    // Last, so that its threads stop before the script they read goes away.
    TestServer server;
};

} // namespace larkspire::test
