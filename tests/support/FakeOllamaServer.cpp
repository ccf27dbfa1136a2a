/*
 * Serves the Ollama HTTP paths /api/tags, /api/ps, /api/version, /api/show and /api/generate from
 * state a test sets through the setters below. A generate request first passes a scheduler: one
 * runner per model, keyed by context window, with a memory check, load counters and an optional
 * load gate. It then takes the next queued Answer, or the default. When that Answer carries model
 * text, the text is split into tokens and sent as NDJSON chunks or as one envelope, honouring
 * num_predict, the window, thinking and scripted stalls or cuts. One mutex guards all shared
 * state. Gate passes can hold a handler, and the destructor sets stopping and opens every held
 * gate. Recorded requests are decoded and filtered by endpoint for assertions.
 */
#include "support/FakeOllamaServer.h"

#include <httplib.h>

#include <cstdio>
#include <limits>

namespace larkspire::test {

namespace {

// One token: up to four ASCII bytes, or one character of several bytes; so a text of three-byte
// characters is a token a character, English about one in four bytes.
std::vector<std::string> tokens(const std::string& text)
{
    std::vector<std::string> result;
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        // A run of ASCII is cut into tokens of up to four bytes, so "hello" gives "hell" and "o".
        if (byte < 0x80) {
            while (length < 4 && i + length < text.size() && static_cast<unsigned char>(text[i + length]) < 0x80)
                ++length;
        } else {
            // The lead byte gives the UTF-8 sequence length; a stray continuation byte (0x80 to
            // 0xBF) is a token of its own.
            length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            // Keeps a sequence cut off at the end of the text from reading past it.
            length = std::min(length, text.size() - i);
        }
        result.push_back(text.substr(i, length));
        i += length;
    }
    return result;
}

// The fields every streamed line carries.
Json chunk(const std::string& model)
{
    return Json{{"model", model}, {"created_at", "2025-06-01T10:15:42.123456Z"}};
}

// The final done line. evalCount is the number of chunks sent, and promptCount is 26 unless the
// caller passes the prompt's token count.
Json closing(const std::string& model, const std::string& reason, size_t evalCount, size_t promptCount = 26)
{
    Json last = chunk(model);
    last["response"] = "";
    last["done"] = true;
    last["done_reason"] = reason;
    last["context"] = {1, 2, 3};
    last["total_duration"] = 5043500667;
    last["load_duration"] = 5025959;
    last["prompt_eval_count"] = promptCount;
    last["eval_count"] = evalCount;
    return last;
}

} // namespace

// Matches header names in any letter case and returns the first match, or an empty string when
// none matches.
std::string FakeOllamaServer::Request::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(uchar(a)) == std::tolower(uchar(b));
            }))
            return value;
    }
    return {};
}

FakeOllamaServer::FakeOllamaServer(std::string host)
    : server(std::move(host))
{
    // An empty list, not unset, so /api/tags answers {"models":[]} until a test sets models or a
    // raw answer.
    listed = std::vector<std::string>();
    // An unscripted generate request gets a 500 with an error body.
    defaultGenerate.status = 500;
    defaultGenerate.body = R"({"error":"the fake server has no answer scripted"})";

    // The Answer and body are built under the lock, but answer() runs after the lock is released.
    // pass() takes the same mutex and may wait at a gate.
    server.onHandler("/api/tags", [this](const httplib::Request&, httplib::Response& response) {
        Answer a;
        {
            std::lock_guard lock(mutex);
            a = tags;
            if (listed) {
                Json models = Json::array();
                for (const auto& name : *listed) {
                    // A listed name without facts reports default ModelFacts sizes.
                    const ModelFacts f = facts.count(name) ? facts.at(name) : ModelFacts{};
                    models.push_back({{"name", name},
                                      {"model", name},
                                      {"modified_at", "2025-05-10T08:06:48.639712648-07:00"},
                                      {"size", 4683075271},
                                      {"digest", "0a8c266910232fd3291e71e5ba1e058cc5af9d411192cf88b6d30e92b6e73163"},
                                      {"details",
                                       {{"format", "gguf"},
                                        {"family", "qwen3"},
                                        {"parameter_size", f.parameterSize},
                                        {"quantization_level", f.quantisation}}}});
                }
                a.body = Json{{"models", models}}.dump();
            }
        }
        answer(a, &response);
    });
    // Lists each loaded runner with its current window as context_length, so a test can see what
    // generate loaded.
    server.onHandler("/api/ps", [this](const httplib::Request&, httplib::Response& response) {
        Json models = Json::array();
        {
            std::lock_guard lock(mutex);
            for (const auto& [name, window] : runners) {
                models.push_back({{"name", name},
                                  {"model", name},
                                  {"size", 6654289920},
                                  {"digest", "500a1f067a9f782620b40bee6f7b0c89e17ae61f686b92c24933e4ca4b2b8b41"},
                                  {"details", {{"format", "gguf"}, {"family", "qwen3"}}},
                                  {"expires_at", "2025-06-01T10:25:42.123456Z"},
                                  {"size_vram", 6654289920},
                                  {"context_length", window}});
            }
        }
        response.status = 200;
        response.set_content(Json{{"models", models}}.dump(), "application/json; charset=utf-8");
    });
    server.onHandler("/api/version", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex);
        // With no version set, the path answers as plain-text 404.
        if (version.empty()) {
            response.status = 404;
            response.set_content("404 page not found", "text/plain");
            return;
        }
        response.status = 200;
        response.set_content(Json{{"version", version}}.dump(), "application/json; charset=utf-8");
    });
    // The response travels as void* and is cast back inside show and generate.
    server.onHandler("/api/show", [this](const httplib::Request& request, httplib::Response& response) {
        show(request.body, &response);
    });
    server.onHandler("/api/generate", [this](const httplib::Request& request, httplib::Response& response) {
        generate(request.body, &response);
    });
}

FakeOllamaServer::~FakeOllamaServer()
{
    // A handler still held at a gate lets the server stop.
    *stopping = true;
    // Taken after setting stopping, so no pass() can register a gate between the flag and the
    // opening loop.
    std::lock_guard lock(mutex);
    for (const Gate::Pass& gate : gatesWaitedAt)
        gate.open();
}

QUrl FakeOllamaServer::baseURL() const
{
    return QUrl(server.url(""));
}

bool FakeOllamaServer::pass(const Gate::Pass& gate)
{
    // An empty gate passes at once. Otherwise the gate is recorded so the destructor can open it.
    if (gate) {
        {
            // The destructor sets `stopping` before it opens the gates under this lock: a gate added
            // after that is never waited at.
            std::lock_guard lock(mutex);
            if (*stopping)
                return false;
            gatesWaitedAt.push_back(gate);
        }
        gate.wait();
    }
    // The wait may have ended because the destructor opened the gate; false then tells the caller
    // to send nothing.
    return !*stopping;
}

void FakeOllamaServer::answer(const Answer& a, void* target)
{
    auto& response = *static_cast<httplib::Response*>(target);
    // When the server is stopping, the response is left untouched.
    if (!pass(a.gate))
        return;
    response.status = a.status;
    response.set_content(a.body, a.contentType);
}

void FakeOllamaServer::show(const std::string& body, void* target)
{
    auto& response = *static_cast<httplib::Response*>(target);
    const Json request = Json::parse(body, nullptr, false);
    // A body that does not parse, or has no string model, gives an empty name and therefore a 404.
    const std::string name = request.is_object() && request.contains("model") && request["model"].is_string()
        ? request["model"].get<std::string>()
        : std::string();
    ModelFacts f;
    {
        std::lock_guard lock(mutex);
        // Names passed to forgetModel answer 404 here, even when facts exist for them.
        if (name.empty() || unknownModels.count(name)) {
            response.status = 404;
            response.set_content(Json{{"error", "model \"" + name + "\" not found, try pulling it first"}}.dump(),
                                 "application/json; charset=utf-8");
            return;
        }
        if (facts.count(name))
            f = facts.at(name);
    }
    const Json answer = {{"modelfile", "# Modelfile generated by \"ollama show\""},
                         {"parameters", "stop \"<|im_end|>\""},
                         {"template", "{{ .Prompt }}"},
                         {"details",
                          {{"format", "gguf"},
                           {"family", "qwen3"},
                           {"parameter_size", f.parameterSize},
                           {"quantization_level", f.quantisation}}},
                         {"model_info",
                          {{"general.architecture", "qwen3"},
                           {"general.parameter_count", 8190735360},
                           {"qwen3.context_length", f.contextLength},
                           {"qwen3.block_count", 36}}},
                         {"capabilities", f.capabilities},
                         {"modified_at", "2025-05-10T08:06:48.639712648-07:00"}};
    response.status = 200;
    response.set_content(answer.dump(), "application/json; charset=utf-8");
}

void FakeOllamaServer::generate(const std::string& body, void* target)
{
    auto& response = *static_cast<httplib::Response*>(target);
    const Json request = Json::parse(body, nullptr, false);
    const bool isObject = request.is_object();
    const std::string model = isObject && request.contains("model") && request["model"].is_string()
        ? request["model"].get<std::string>()
        : std::string("qwen3:8b");
    // num_ctx defaults to 4096. num_predict -1 means no limit, and non-integer values in options
    // are ignored.
    long numCtx = 4096;
    long numPredict = -1;
    if (isObject && request.contains("options") && request["options"].is_object()) {
        const Json& options = request["options"];
        if (options.contains("num_ctx") && options["num_ctx"].is_number_integer())
            numCtx = options["num_ctx"].get<long>();
        if (options.contains("num_predict") && options["num_predict"].is_number_integer())
            numPredict = options["num_predict"].get<long>();
    }

    // The scheduler: one runner per model, reloaded for another window, after a memory check.
    Gate::Pass load;
    {
        std::lock_guard lock(mutex);
        const auto runner = runners.find(model);
        // A model is loaded when it has no runner and reloaded when its runner has another window.
        // A matching runner skips the memory check.
        if (runner == runners.end() || runner->second != numCtx) {
            const ModelFacts f = facts.count(model) ? facts.at(model) : ModelFacts{};
            // GiB needed = weightsGiB + cacheMiBPerToken × numCtx / 1024. For example, 5 GiB of
            // weights at 0.125 MiB per token with numCtx 8192 needs 5 + 1 = 6 GiB.
            const double needed = f.weightsGiB + f.cacheMiBPerToken * double(numCtx) / 1024.0;
            // Checked only after setAvailableMemory. A failing reload also drops the model's old
            // runner, so /api/ps no longer lists it.
            if (availableMemory && needed > *availableMemory) {
                if (runner != runners.end())
                    runners.erase(runner);
                char text[160];
                std::snprintf(text, sizeof text,
                              "model requires more system memory (%.1f GiB) than is available (%.1f GiB)", needed,
                              *availableMemory);
                response.status = 500;
                response.set_content(Json{{"error", text}}.dump(), "application/json; charset=utf-8");
                return;
            }
            // Counts a first load or a reload, then records the new window.
            ++(runner == runners.end() ? loads : reloads);
            runners[model] = numCtx;
            // The load gate is copied under the lock and waited at only after the lock is
            // released.
            load = loadGate;
        }
    }
    // An object with a model and no prompt is a load request. It gets a done line with reason
    // "load" and consumes no queued answer.
    if (isObject && request.contains("model") && !request.contains("prompt")) {
        if (!pass(load))
            return;
        Json done = closing(model, "load", 0);
        response.status = 200;
        response.set_content(done.dump(), "application/json; charset=utf-8");
        return;
    }

    Answer a;
    {
        std::lock_guard lock(mutex);
        // FIFO: each generate request takes one queued answer before waiting at the load gate, so
        // order follows arrival.
        if (queued.empty()) {
            a = defaultGenerate;
        } else {
            a = queued.front();
            queued.pop_front();
        }
    }
    if (!pass(load))
        return;
    // An error status, or an Answer without model text, is sent as its raw body through answer(),
    // which also waits at its gate.
    if (a.status != 200 || !a.modelText) {
        answer(a, &response);
        return;
    }

    // The prompt is cut to the window without a word; the model then answers from what is left.
    const std::string prompt = isObject && request.contains("prompt") && request["prompt"].is_string()
        ? request["prompt"].get<std::string>()
        : std::string();
    const long promptTokens = long(tokens(prompt).size());
    // When the prompt has more tokens than the window, the fixed truncatedAnswer replaces the
    // scripted text.
    const std::string text = promptTokens > numCtx ? std::string(truncatedAnswer) : *a.modelText;
    // Thinking is sent when the Answer has some and the request did not set think to false, or
    // when thinksAnyway is set.
    const bool thinks = !a.thinking.empty()
        && (a.thinksAnyway || !(isObject && request.contains("think") && request["think"] == false));

    std::vector<Json> chunks;
    // One budget covers thinking and response tokens together. num_predict 3 with two thinking
    // tokens leaves one response token and the reason "length".
    long budget = numPredict < 0 ? std::numeric_limits<long>::max() : numPredict;
    std::string reason = "stop";
    std::string whole;
    for (const auto& [field, source] : {std::pair<const char*, std::string>{"thinking", thinks ? a.thinking : ""},
                                        std::pair<const char*, std::string>{"response", text}}) {
        for (const std::string& token : tokens(source)) {
            if (budget <= 0) {
                reason = "length";
                break;
            }
            --budget;
            Json piece = chunk(model);
            piece["response"] = "";
            piece[field] = token;
            piece["done"] = false;
            chunks.push_back(piece);
            if (std::string(field) == "response")
                whole += token;
        }
    }
    // eval_count is the number of chunks sent, and prompt_eval_count is the prompt's token count
    // capped at the window.
    const Json last = closing(model, reason, chunks.size(), size_t(std::min(promptTokens, numCtx)));

    // Only a literal true streams; an absent stream field gives one envelope.
    const bool stream = isObject && request.contains("stream") && request["stream"] == true;
    // Held before the first byte; a stream that stalls later is held in its provider.
    if ((!stream || a.gateAfterChunks <= 0) && !pass(a.gate))
        return;
    if (!stream) {
        Json envelope = last;
        // The envelope's response holds only response tokens; thinking tokens are left out of it.
        envelope["response"] = whole;
        response.status = 200;
        response.set_content(envelope.dump(), a.contentType);
        return;
    }

    // The lines, counters and flags are copied into the provider, which runs after generate has
    // returned.
    auto lines = std::make_shared<std::vector<std::string>>();
    for (const Json& piece : chunks)
        lines->push_back(piece.dump() + "\n");
    lines->push_back(last.dump() + "\n");
    const Gate::Pass stall = a.gateAfterChunks > 0 ? a.gate : Gate::Pass();
    const size_t stallAt = size_t(std::max(a.gateAfterChunks, 0));
    const int closeAfter = a.closeAfterChunks;
    auto cutCount = cut;
    auto stop = stopping;
    response.status = 200;
    response.set_chunked_content_provider(
        "application/x-ndjson",
        [lines, stall, stallAt, closeAfter, cutCount, stop, this](size_t, httplib::DataSink& sink) {
            for (size_t i = 0; i < lines->size(); ++i) {
                if (closeAfter >= 0 && i == size_t(closeAfter))
                    return false; // the connection closes without the end of the stream
                // The stall gate holds the stream just before line stallAt; a stop while held ends
                // it.
                if (stall && i == stallAt && !pass(stall))
                    return false;
                const std::string& line = (*lines)[i];
                // Stopping, an unwritable sink or a failed write each count one cut.
                if (*stop || !sink.is_writable() || !sink.write(line.data(), line.size())) {
                    ++*cutCount;
                    return false;
                }
            }
            // Reached only after every line, the closing one included, has been written.
            sink.done();
            return true;
        });
}

void FakeOllamaServer::setModels(const std::vector<std::string>& names)
{
    std::lock_guard lock(mutex);
    // Resets the tags Answer to its defaults so the listed names build the body again.
    tags = Answer{};
    listed = names;
}

void FakeOllamaServer::setTagsAnswer(Answer answer)
{
    std::lock_guard lock(mutex);
    tags = std::move(answer);
    // Clearing listed makes /api/tags send this Answer's body as is.
    listed.reset();
}

void FakeOllamaServer::setModelFacts(const std::string& name, ModelFacts f)
{
    std::lock_guard lock(mutex);
    facts[name] = std::move(f);
}

void FakeOllamaServer::forgetModel(const std::string& name)
{
    std::lock_guard lock(mutex);
    unknownModels.insert(name);
}

void FakeOllamaServer::setAvailableMemory(double gib)
{
    std::lock_guard lock(mutex);
    availableMemory = gib;
}

void FakeOllamaServer::setVersion(const std::string& v)
{
    std::lock_guard lock(mutex);
    version = v;
}

int FakeOllamaServer::loadCount() const
{
    std::lock_guard lock(mutex);
    return loads;
}

int FakeOllamaServer::reloadCount() const
{
    std::lock_guard lock(mutex);
    return reloads;
}

long FakeOllamaServer::runnerWindow(const std::string& model) const
{
    std::lock_guard lock(mutex);
    const auto runner = runners.find(model);
    // 0 when the model has no runner.
    return runner == runners.end() ? 0 : runner->second;
}

size_t FakeOllamaServer::tokenCount(const std::string& text)
{
    // The same split generate uses, so tests can compute the expected token and chunk counts.
    return tokens(text).size();
}

void FakeOllamaServer::holdLoads(Gate::Pass gate)
{
    std::lock_guard lock(mutex);
    // Applies to loads and reloads started after this call; requests that reuse a runner pass
    // without it.
    loadGate = std::move(gate);
}

// The Answer's status and gates keep their defaults. With modelText set, generate builds its own
// reply from the text, so this body is used only if the status is later changed to an error.
FakeOllamaServer::Answer FakeOllamaServer::generation(const std::string& modelText, const std::string& model)
{
    const Json envelope = {{"model", model},
                           {"created_at", "2025-06-01T10:15:42.123456Z"},
                           {"response", modelText},
                           {"done", true},
                           {"done_reason", "stop"},
                           {"context", {1, 2, 3}},
                           {"total_duration", 5043500667},
                           {"load_duration", 5025959},
                           {"prompt_eval_count", 26},
                           {"prompt_eval_duration", 325953000},
                           {"eval_count", 290},
                           {"eval_duration", 4709213000}};
    Answer a;
    a.body = envelope.dump();
    a.modelText = modelText;
    return a;
}

void FakeOllamaServer::queueGenerate(Answer answer)
{
    std::lock_guard lock(mutex);
    // Each queued Answer serves one non-load generate request.
    queued.push_back(std::move(answer));
}

void FakeOllamaServer::setDefaultGenerate(Answer answer)
{
    std::lock_guard lock(mutex);
    // Used whenever the queue is empty, and it is not consumed.
    defaultGenerate = std::move(answer);
}

std::vector<FakeOllamaServer::Request> FakeOllamaServer::requests() const
{
    std::vector<Request> result;
    for (const auto& recorded : server.requests()) {
        Request r;
        r.method = recorded.method;
        r.path = recorded.path;
        r.body = recorded.body;
        r.headers = recorded.headers;
        // A body that does not parse is stored as null, so tests can test is_object safely.
        r.json = Json::parse(recorded.body, nullptr, false);
        if (r.json.is_discarded())
            r.json = nullptr;
        result.push_back(std::move(r));
    }
    return result;
}

namespace {
bool isLoad(const FakeOllamaServer::Request& r)
{
    // The same test generate applies to tell a load request from a generation.
    return r.json.is_object() && r.json.contains("model") && !r.json.contains("prompt");
}
} // namespace

// Generation requests only; load requests are filtered out.
std::vector<FakeOllamaServer::Request> FakeOllamaServer::generateRequests() const
{
    std::vector<Request> result;
    for (auto& r : requests()) {
        if (r.path == "/api/generate" && !isLoad(r))
            result.push_back(std::move(r));
    }
    return result;
}

// Load requests only: POSTs to /api/generate with a model and no prompt.
std::vector<FakeOllamaServer::Request> FakeOllamaServer::loadRequests() const
{
    std::vector<Request> result;
    for (auto& r : requests()) {
        if (r.path == "/api/generate" && isLoad(r))
            result.push_back(std::move(r));
    }
    return result;
}

std::vector<FakeOllamaServer::Request> FakeOllamaServer::showRequests() const
{
    std::vector<Request> result;
    for (auto& r : requests()) {
        if (r.path == "/api/show")
            result.push_back(std::move(r));
    }
    return result;
}

std::vector<FakeOllamaServer::Request> FakeOllamaServer::tagsRequests() const
{
    std::vector<Request> result;
    for (auto& r : requests()) {
        if (r.path == "/api/tags")
            result.push_back(std::move(r));
    }
    return result;
}

} // namespace larkspire::test
