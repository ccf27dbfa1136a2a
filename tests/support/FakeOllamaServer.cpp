#include "support/FakeOllamaServer.h"

#include <httplib.h>

#include <thread>

namespace larkspire::test {

namespace {
Json tagsBody(const std::vector<std::string>& names)
{
    Json models = Json::array();
    for (const auto& name : names) {
        models.push_back({{"name", name},
                          {"model", name},
                          {"modified_at", "2025-05-10T08:06:48.639712648-07:00"},
                          {"size", 4683075271},
                          {"digest", "0a8c266910232fd3291e71e5ba1e058cc5af9d411192cf88b6d30e92b6e73163"},
                          {"details", {{"format", "gguf"}, {"family", "qwen3"}, {"parameter_size", "8.2B"}}}});
    }
    return Json{{"models", models}};
}
} // namespace

std::string FakeOllamaServer::Request::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size()
            && std::equal(key.begin(), key.end(), name.begin(),
                          [](char a, char b) { return std::tolower(uchar(a)) == std::tolower(uchar(b)); }))
            return value;
    }
    return {};
}

FakeOllamaServer::FakeOllamaServer(std::string host)
    : server(std::move(host))
{
    tags.body = tagsBody({}).dump();
    defaultGenerate.status = 500;
    defaultGenerate.body = R"({"error":"the fake server has no answer scripted"})";

    server.onHandler("/api/tags", [this](const httplib::Request&, httplib::Response& response) {
        Answer a;
        {
            std::lock_guard lock(mutex);
            a = tags;
        }
        answer(a, &response);
    });
    server.onHandler("/api/generate", [this](const httplib::Request&, httplib::Response& response) {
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
        answer(a, &response);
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

void FakeOllamaServer::answer(const Answer& a, void* target)
{
    auto& response = *static_cast<httplib::Response*>(target);
    const auto end = std::chrono::steady_clock::now() + a.delay;
    while (std::chrono::steady_clock::now() < end) {
        if (*stopping)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    response.status = a.status;
    response.set_content(a.body, a.contentType);
}

void FakeOllamaServer::setModels(const std::vector<std::string>& names)
{
    std::lock_guard lock(mutex);
    tags = Answer{};
    tags.body = tagsBody(names).dump();
}

void FakeOllamaServer::setTagsAnswer(Answer answer)
{
    std::lock_guard lock(mutex);
    tags = std::move(answer);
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

std::vector<FakeOllamaServer::Request> FakeOllamaServer::generateRequests() const
{
    std::vector<Request> result;
    for (auto& r : requests()) {
        if (r.path == "/api/generate")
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
