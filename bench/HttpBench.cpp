// The HTTP session fetching a 3 MB page from a server on 127.0.0.1, one connection a fetch as an
// engine's session makes it. The server answers from threads of its own, so the CPU time reported is
// the client's.
#include "core/Http.h"
#include "core/Sync.h"
#include "support/CpuTime.h"
#include "support/Gzip.h"
#include "support/RawSocketServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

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
    const test::RawSocketServer server(test::RawSocketServer::sending(answer));
    HttpSession session(
        {.idleTimeout = std::chrono::seconds(30), .totalTimeout = std::chrono::seconds(60), .extraHeaders = {}});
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

void BM_FetchPageWithLength(benchmark::State& state)
{
    fetch(state, withLength("", page()));
}
void BM_FetchPageChunked(benchmark::State& state)
{
    fetch(state, chunked(page()));
}
void BM_FetchPageGzip(benchmark::State& state)
{
    fetch(state, withLength("Content-Encoding: gzip\r\n", test::gzip(page())));
}

// A slow answer, one small piece a second, as a model writing tokens or a slow site sends them: the
// figure that matters is the CPU the session spends per second of waiting ("cpu_ms_per_s").
void BM_WaitingOnASlowAnswer(benchmark::State& state)
{
    constexpr int seconds = 8;
    const test::RawSocketServer server([](test::RawSocketServer::Connection& c) {
        if (c.write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n")
            && c.drip("1\r\nx\r\n", std::chrono::seconds(1), seconds))
            c.write("0\r\n\r\n");
    });
    HttpSession session(
        {.idleTimeout = std::chrono::seconds(30), .totalTimeout = std::chrono::seconds(60), .extraHeaders = {}});
    for (auto _ : state) {
        const double before = test::threadCpuSeconds();
        HttpResponse response = runSync(session.get(server.url(), 1000));
        const double cpu = test::threadCpuSeconds() - before;
        if (response.body.size() != seconds)
            state.SkipWithError("wrong body");
        state.SetIterationTime(cpu);
        state.counters["cpu_ms_per_s"] = cpu * 1000 / seconds;
    }
}

} // namespace

BENCHMARK(BM_FetchPageWithLength)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchPageChunked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchPageGzip)->Unit(benchmark::kMillisecond);
// The reported time is the CPU time of the waiting thread, not the wall clock.
BENCHMARK(BM_WaitingOnASlowAnswer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
