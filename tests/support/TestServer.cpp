/*
 * Wraps a cpp-httplib server that records every request and passes it to the handler registered
 * for its exact path, answering 404 when there is none. on() turns a Reply script into a handler:
 * an optional delay, the status and headers, then a literal body, a chunked literal body, or
 * generated bytes of 'x'. A StopSignal for each server, found by the httplib server's address,
 * lets paused handlers and content providers end at once when the destructor stops. Each request
 * is recorded under the mutex before its handler runs, so requests() shows it even while its
 * answer is held.
 */
#include "support/TestServer.h"
#include "support/StopSignal.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>

namespace larkspire::test {

namespace {
// Header names compare without case, as HTTP names do.
bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

StopSignal& stoppingFlag(const httplib::Server* server)
{
    // One signal per server, kept beside it for the providers that outlive a request.
    static std::mutex mutex;
    // Keyed by address and never erased, so a signal outlives its server and a later server at a
    // reused address finds the old entry.
    static std::map<const httplib::Server*, std::shared_ptr<StopSignal>> flags;
    std::lock_guard lock(mutex);
    auto& flag = flags[server];
    if (!flag)
        flag = std::make_shared<StopSignal>();
    return *flag;
}
} // namespace

std::string TestServer::Recorded::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return {};
}

TestServer::TestServer(std::string host, int port)
    : LocalServer(std::move(host))
    , server(std::make_unique<httplib::Server>())
{
    // Clears a signal left stopped by an earlier server that lived at the same address.
    stoppingFlag(server.get()).reset();
    // One request per connection: a kept-alive connection would hold the server's shutdown
    // for the whole keep-alive timeout.
    server->set_keep_alive_max_count(1);
    // Eight pool threads serve requests, so at most eight answers can be held at once.
    server->new_task_queue = [] { return new httplib::ThreadPool(8); };
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { serve(request, response); };
    // The catch-all patterns route every method to serve(), which looks up the exact path itself.
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Delete(".*", handler);
    if (port == 0) {
        // A result of 0 or less means no port could be bound.
        boundPort = server->bind_to_any_port(hostName);
        listening = boundPort > 0;
    } else {
        listening = server->bind_to_port(hostName, port);
        boundPort = port;
    }
    if (!listening)
        return;
    thread = std::thread([this] { server->listen_after_bind(); });
    // Returns only once the server reports running, so later requests and the destructor's stop()
    // come after its loop has begun.
    while (!server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer()
{
    // Stopping the signal first ends handlers paused in a delay, which would otherwise hold the
    // threads that stop() and join wait for.
    stoppingFlag(server.get()).stop();
    if (thread.joinable()) {
        server->stop();
        thread.join();
    }
}

void TestServer::on(const std::string& path, Reply reply)
{
    const httplib::Server* owner = server.get();
    onHandler(path, [reply, owner](const httplib::Request&, httplib::Response& response) {
        StopSignal& stopping = stoppingFlag(owner);
        // A stop during the delay returns with the response left untouched.
        if (reply.delay.count() > 0 && !stopping.pause(reply.delay))
            return;
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            response.set_header(name, value);
        const std::string type = reply.contentType;
        if (reply.generatedBytes > 0) {
            const size_t total = reply.generatedBytes;
            const size_t chunk = reply.chunkSize > 0 ? reply.chunkSize : 64 * 1024;
            const auto chunkDelay = reply.chunkDelay;
            // Captures the signal by reference; it lives in the static map, so it outlasts the
            // request and the server.
            auto provider = [total, chunk, chunkDelay, &stopping](size_t offset, httplib::DataSink& sink) {
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                if (chunkDelay.count() > 0 && !stopping.pause(chunkDelay))
                    return false;
                const std::string piece(std::min(chunk, total - offset), 'x');
                // E.g. 150000 bytes in 64 KiB chunks go out as 65536, 65536 and 18928 bytes; a
                // stop ends the body early.
                return !stopping && sink.write(piece.data(), piece.size());
            };
            // SIZE_MAX asks for an endless chunked body with no length; any other total is
            // declared as Content-Length up front.
            if (total == SIZE_MAX)
                response.set_chunked_content_provider(
                    type.empty() ? "application/octet-stream" : type,
                    [provider](size_t offset, httplib::DataSink& sink) { return provider(offset, sink); });
            else
                response.set_content_provider(
                    total, type.empty() ? "application/octet-stream" : type,
                    [provider](size_t offset, size_t, httplib::DataSink& sink) { return provider(offset, sink); });
            return;
        }
        if (reply.chunkSize > 0) {
            const std::string body = reply.body;
            const size_t chunk = reply.chunkSize;
            const auto chunkDelay = reply.chunkDelay;
            response.set_content_provider(
                body.size(), type.empty() ? "application/octet-stream" : type,
                [body, chunk, chunkDelay, &stopping](size_t offset, size_t, httplib::DataSink& sink) {
                    if (chunkDelay.count() > 0 && !stopping.pause(chunkDelay))
                        return false;
                    // Each call sends at most one chunk from offset; httplib calls again with the
                    // advanced offset until the whole body has gone.
                    const size_t n = std::min(chunk, body.size() - offset);
                    return sink.write(body.data() + offset, n);
                });
            return;
        }
        response.body = reply.body;
        // With an empty type no Content-Type header is set here.
        if (!type.empty())
            response.set_header("Content-Type", type);
    });
}

void TestServer::onHandler(const std::string& path, Handler handler)
{
    std::lock_guard lock(mutex);
    // A later registration for the same path replaces the earlier handler.
    handlers[path] = std::move(handler);
}

void TestServer::redirect(const std::string& path, const QString& target, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers.push_back({"Location", target.toStdString()});
    reply.body = "Moved";
    // Uncompressed: Qt 6.4 has crashed inflating brotli bodies across a long redirect chain.
    reply.contentType.clear();
    on(path, reply);
}

std::vector<TestServer::Recorded> TestServer::requests() const
{
    std::lock_guard lock(mutex);
    return recorded;
}

std::vector<TestServer::Recorded> TestServer::requestsFor(const std::string& path) const
{
    std::vector<Recorded> result;
    // requests() copies the list under the lock; the filtering runs on the copy.
    for (auto& r : requests()) {
        if (r.path == path)
            result.push_back(r);
    }
    return result;
}

void TestServer::clearRequests()
{
    std::lock_guard lock(mutex);
    recorded.clear();
}

void TestServer::serve(const httplib::Request& request, httplib::Response& response)
{
    Handler handler;
    {
        std::lock_guard lock(mutex);
        Recorded r;
        r.method = request.method;
        r.path = request.path;
        r.target = request.target;
        r.body = request.body;
        for (const auto& [key, value] : request.headers)
            r.headers.emplace(key, value);
        recorded.push_back(std::move(r));
        // path has no query string, while target keeps it, so the handlers match paths only.
        const auto it = handlers.find(request.path);
        if (it != handlers.end())
            handler = it->second;
    }
    if (handler) {
        handler(request, response);
        return;
    }
    response.status = 404;
    response.set_content("Not Found", "text/html");
}

} // namespace larkspire::test
