#include "support/FakeOllamaServer.h"

#include <httplib.h>

#include <limits>
#include <thread>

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
        if (byte < 0x80) {
            while (length < 4 && i + length < text.size() && static_cast<unsigned char>(text[i + length]) < 0x80)
                ++length;
        } else {
            length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            length = std::min(length, text.size() - i);
        }
        result.push_back(text.substr(i, length));
        i += length;
    }
    return result;
}

Json chunk(const std::string& model)
{
    return Json{{"model", model}, {"created_at", "2025-06-01T10:15:42.123456Z"}};
}

Json closing(const std::string& model, const std::string& reason, size_t evalCount)
{
    Json last = chunk(model);
    last["response"] = "";
    last["done"] = true;
    last["done_reason"] = reason;
    last["context"] = {1, 2, 3};
    last["total_duration"] = 5043500667;
    last["load_duration"] = 5025959;
    last["prompt_eval_count"] = 26;
    last["eval_count"] = evalCount;
    return last;
}

} // namespace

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
    listed = std::vector<std::string>();
    defaultGenerate.status = 500;
    defaultGenerate.body = R"({"error":"the fake server has no answer scripted"})";

    server.onHandler("/api/tags", [this](const httplib::Request&, httplib::Response& response) {
        Answer a;
        {
            std::lock_guard lock(mutex);
            a = tags;
            if (listed) {
                Json models = Json::array();
                for (const auto& name : *listed) {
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
    server.onHandler("/api/show", [this](const httplib::Request& request, httplib::Response& response) {
        show(request.body, &response);
    });
    server.onHandler("/api/generate", [this](const httplib::Request& request, httplib::Response& response) {
        generate(request.body, &response);
    });
    server.onHandler("/api/version", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex);
        response.status = version ? 200 : 404;
        response.set_content(version ? Json{{"version", *version}}.dump() : std::string("404 page not found"),
                             version ? "application/json; charset=utf-8" : "text/plain");
    });
}

FakeOllamaServer::~FakeOllamaServer()
{
    // A handler that is still waiting out a delay lets the server stop.
    *stopping = true;
}

QUrl FakeOllamaServer::baseURL() const
{
    return QUrl(server.url(""));
}

bool FakeOllamaServer::wait(std::chrono::milliseconds delay) const
{
    const auto end = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < end) {
        if (*stopping)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !*stopping;
}

void FakeOllamaServer::answer(const Answer& a, void* target)
{
    auto& response = *static_cast<httplib::Response*>(target);
    if (!wait(a.delay))
        return;
    response.status = a.status;
    response.set_content(a.body, a.contentType);
}

void FakeOllamaServer::show(const std::string& body, void* target)
{
    auto& response = *static_cast<httplib::Response*>(target);
    const Json request = Json::parse(body, nullptr, false);
    const std::string name = request.is_object() && request.contains("model") && request["model"].is_string()
        ? request["model"].get<std::string>()
        : std::string();
    ModelFacts f;
    {
        std::lock_guard lock(mutex);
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
    long numCtx = 4096;
    long numPredict = -1;
    if (isObject && request.contains("options") && request["options"].is_object()) {
        const Json& options = request["options"];
        if (options.contains("num_ctx") && options["num_ctx"].is_number_integer())
            numCtx = options["num_ctx"].get<long>();
        if (options.contains("num_predict") && options["num_predict"].is_number_integer())
            numPredict = options["num_predict"].get<long>();
    }

    // Loading: once per model and context window.
    std::chrono::milliseconds load{0};
    {
        std::lock_guard lock(mutex);
        const std::string key = model + "@" + std::to_string(numCtx);
        if (loaded != key) {
            load = loadDelay;
            loaded = key;
        }
    }
    if (isObject && request.contains("model") && !request.contains("prompt")) {
        if (!wait(load))
            return;
        Json done = closing(model, "load", 0);
        response.status = 200;
        response.set_content(done.dump(), "application/json; charset=utf-8");
        return;
    }

    Answer a;
    {
        std::lock_guard lock(mutex);
        if (queued.empty()) {
            a = defaultGenerate;
        } else {
            a = queued.front();
            queued.pop_front();
        }
    }
    if (!wait(load))
        return;
    if (a.status != 200 || !a.modelText) {
        answer(a, &response);
        return;
    }

    // The prompt is cut to the window without a word; the model then answers from what is left.
    const std::string prompt = isObject && request.contains("prompt") && request["prompt"].is_string()
        ? request["prompt"].get<std::string>()
        : std::string();
    const std::string text = long(tokens(prompt).size()) > numCtx ? std::string(truncatedAnswer) : *a.modelText;
    const bool thinks = !a.thinking.empty()
        && (a.thinksAnyway || !(isObject && request.contains("think") && request["think"] == false));

    std::vector<Json> chunks;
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
    const Json last = closing(model, reason, chunks.size());

    const bool stream = isObject && request.contains("stream") && request["stream"] == true;
    if (!stream) {
        if (!wait(a.delay))
            return;
        Json envelope = last;
        envelope["response"] = whole;
        response.status = 200;
        response.set_content(envelope.dump(), a.contentType);
        return;
    }

    auto lines = std::make_shared<std::vector<std::string>>();
    for (const Json& piece : chunks)
        lines->push_back(piece.dump() + "\n");
    lines->push_back(last.dump() + "\n");
    const auto firstDelay = a.delay;
    const auto tokenDelay = a.tokenDelay;
    auto cutCount = cut;
    auto stop = stopping;
    response.status = 200;
    response.set_chunked_content_provider(
        "application/x-ndjson", [lines, firstDelay, tokenDelay, cutCount, stop, this](size_t, httplib::DataSink& sink) {
            if (!wait(firstDelay))
                return false;
            for (size_t i = 0; i < lines->size(); ++i) {
                if (i > 0 && tokenDelay.count() > 0 && !wait(tokenDelay))
                    return false;
                const std::string& line = (*lines)[i];
                if (*stop || !sink.is_writable() || !sink.write(line.data(), line.size())) {
                    ++*cutCount;
                    return false;
                }
            }
            sink.done();
            return true;
        });
}

void FakeOllamaServer::setModels(const std::vector<std::string>& names)
{
    std::lock_guard lock(mutex);
    tags = Answer{};
    listed = names;
}

void FakeOllamaServer::setTagsAnswer(Answer answer)
{
    std::lock_guard lock(mutex);
    tags = std::move(answer);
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

void FakeOllamaServer::setVersion(std::optional<std::string> v)
{
    std::lock_guard lock(mutex);
    version = std::move(v);
}

void FakeOllamaServer::setLoadDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex);
    loadDelay = delay;
}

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
    queued.push_back(std::move(answer));
}

void FakeOllamaServer::setDefaultGenerate(Answer answer)
{
    std::lock_guard lock(mutex);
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
    return r.json.is_object() && r.json.contains("model") && !r.json.contains("prompt");
}
} // namespace

std::vector<FakeOllamaServer::Request> FakeOllamaServer::generateRequests() const
{
    std::vector<Request> result;
    for (auto& r : requests()) {
        if (r.path == "/api/generate" && !isLoad(r))
            result.push_back(std::move(r));
    }
    return result;
}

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
