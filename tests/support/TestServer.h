#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace larkspire::test {

// A local HTTP server for tests, listening on a loopback address in a thread of its own.
// Port 0 picks a free port; port 80 on an address of 127.0.0.0/8 lets a test serve the
// site root that robots.txt and sitemap look-ups use (needs root; `ok()` tells).
class TestServer
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        // Sent as Content-Type unless empty.
        std::string contentType = "text/html; charset=utf-8";
        std::vector<std::pair<std::string, std::string>> headers;
        // Waits this long before answering.
        std::chrono::milliseconds delay{0};
        // When set, the body is sent in pieces of `chunkSize` bytes with `chunkDelay` between them.
        size_t chunkSize = 0;
        std::chrono::milliseconds chunkDelay{0};
        // When set, the answer is a body of this many 'x' bytes generated on the fly (never held in memory);
        // SIZE_MAX means a body that never ends.
        size_t generatedBytes = 0;
    };

    struct Recorded
    {
        std::string method;
        std::string path; // without the query
        std::string target; // path and query as sent
        std::multimap<std::string, std::string> headers;
        std::string body;
        std::string header(const std::string& name) const;
    };

    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit TestServer(std::string host = "127.0.0.1", int port = 0);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool ok() const { return listening; }
    const std::string& host() const { return hostName; }
    int port() const { return boundPort; }

    // "http://HOST[:PORT]" + path; the port is left out when it is 80. `hostOverride` lets a test
    // name the same server differently (localhost instead of 127.0.0.1).
    QString url(const std::string& path = "/", const std::string& hostOverride = {}) const;

    // Answers GET and POST of `path` (exact, without query); replaces an earlier answer.
    void on(const std::string& path, Reply reply);
    void onHandler(const std::string& path, Handler handler);
    void redirect(const std::string& path, const QString& target, int status = 301);
    // Paths without an answer get 404 with an empty text/html body.

    std::vector<Recorded> requests() const;
    std::vector<Recorded> requestsFor(const std::string& path) const;
    void clearRequests();

private:
    void serve(const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::string hostName;
    int boundPort = 0;
    bool listening = false;
    mutable std::mutex mutex;
    std::map<std::string, Handler> handlers;
    std::vector<Recorded> recorded;
};

} // namespace larkspire::test
