#pragma once

#include "support/LocalServer.h"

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

// A local HTTP server for tests that answers each path with a reply or a handler, listening on a loopback
// address in a thread of its own. RawSocketServer is its sibling for answers that HTTP itself would refuse.
class TestServer : public LocalServer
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
    mutable std::mutex mutex;
    std::map<std::string, Handler> handlers;
    std::vector<Recorded> recorded;
};

} // namespace larkspire::test
