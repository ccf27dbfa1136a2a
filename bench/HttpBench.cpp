// The HTTP session fetching a 3 MB page from a server on 127.0.0.1. The server answers from a thread
// of its own, so the CPU time reported is the client's.
#include "core/Http.h"
#include "core/Sync.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace larkspire;

namespace {

constexpr qsizetype pageBytes = 3'000'000;

std::string page()
{
    std::string html = "<html><head><title>Shop</title></head><body>";
    const std::string paragraph = "<p>Our widgets are made by hand in Leeds and shipped worldwide. Order today.</p>\n";
    while (html.size() < size_t(pageBytes) - 20)
        html += paragraph;
    html.resize(size_t(pageBytes) - 14);
    return html + "</body></html>";
}

std::string gzip(const std::string& text)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, uLong(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Answers every request on a kept-alive connection with the same bytes.
class PageServer {
public:
    explicit PageServer(std::string answer)
        : answer(std::move(answer))
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 16);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { run(); });
    }
    ~PageServer()
    {
        stopping = true;
        thread.join();
        for (std::thread& worker : workers)
            worker.join();
        ::close(listener);
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)); }

private:
    void run()
    {
        while (!stopping) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd >= 0)
                workers.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd)
    {
        std::string head;
        char buffer[4096];
        while (!stopping) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            head.append(buffer, size_t(got));
            if (head.find("\r\n\r\n") == std::string::npos)
                continue;
            head.clear();
            size_t sent = 0;
            while (sent < answer.size()) {
                const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += size_t(n);
            }
        }
        ::close(fd);
    }

    std::string answer;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
    std::vector<std::thread> workers;
};

std::string withLength(const std::string& headers, const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + headers + "Content-Length: " + std::to_string(body.size())
        + "\r\n\r\n" + body;
}

std::string chunked(const std::string& body)
{
    std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n";
    constexpr size_t piece = 16 * 1024;
    char size[32];
    for (size_t at = 0; at < body.size(); at += piece) {
        const size_t n = std::min(piece, body.size() - at);
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        out += size;
        out.append(body, at, n);
        out += "\r\n";
    }
    return out + "0\r\n\r\n";
}

void fetch(benchmark::State& state, const std::string& answer)
{
    PageServer server(answer);
    HttpSession session({.idleTimeout = std::chrono::seconds(30), .totalTimeout = std::chrono::seconds(60), .extraHeaders = {}});
    qint64 bytes = 0;
    for (auto _ : state) {
        HttpResponse response = runSync(session.get(server.url(), 5'000'000));
        bytes += response.body.size();
        if (response.body.size() != pageBytes)
            state.SkipWithError("wrong body");
        benchmark::DoNotOptimize(response);
    }
    state.SetBytesProcessed(bytes);
}

void BM_FetchPageWithLength(benchmark::State& state) { fetch(state, withLength("", page())); }
void BM_FetchPageChunked(benchmark::State& state) { fetch(state, chunked(page())); }
void BM_FetchPageGzip(benchmark::State& state) { fetch(state, withLength("Content-Encoding: gzip\r\n", gzip(page()))); }

} // namespace

BENCHMARK(BM_FetchPageWithLength)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchPageChunked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchPageGzip)->Unit(benchmark::kMillisecond);
