// larkspire-cli as a script runs it: a whole process, start-up included, timed by the CPU the child used
// (user + system, from wait4), which is what the command costs the user's machine. The page comes from a
// server on 127.0.0.1 that answers from threads of its own.
#include "support/RawSocketServer.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string page()
{
    std::string html
        = "<html><head><title>Shop</title><script type=\"application/ld+json\">{\"@context\":"
          "\"https://schema.org\",\"@type\":\"Store\",\"name\":\"Widgets of Leeds\"}</script></head><body>";
    const std::string product
        = "<div itemscope itemtype=\"https://schema.org/Product\"><h2 itemprop=\"name\">Hand-made widget</h2>"
          "<p>Our widgets are made by hand in Leeds and shipped worldwide. Order today.</p></div>\n";
    while (html.size() < 3'000'000)
        html += product;
    return html + "</body></html>";
}

// Runs the command line with its output thrown away; the child's CPU seconds, or a negative number when it
// failed.
double childCpuSeconds(std::vector<std::string> arguments)
{
    // LARKSPIRE_BENCH_CLI names another build of the program, to compare with.
    const char* other = std::getenv("LARKSPIRE_BENCH_CLI");
    arguments.insert(arguments.begin(), other && *other ? other : LARKSPIRE_CLI);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return -1;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void run(benchmark::State& state, const std::vector<std::string>& arguments)
{
    for (auto _ : state) {
        const double cpu = childCpuSeconds(arguments);
        if (cpu < 0) {
            state.SkipWithError("larkspire-cli failed");
            break;
        }
        state.SetIterationTime(cpu);
    }
}

void BM_CliHelp(benchmark::State& state)
{
    run(state, {"--help"});
}

void BM_CliSchemaOf3MBPage(benchmark::State& state)
{
    const std::string body = page();
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body;
    const larkspire::test::RawSocketServer server(larkspire::test::RawSocketServer::sending(answer));
    run(state, {"schema", server.url().toStdString()});
}

// The CPU time (all threads, in seconds) that a running child has used so far, from the scheduler's
// nanosecond counters.
double runningCpuSeconds(pid_t child)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(child));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            total += double(stat.readAll().split(' ').value(0).toLongLong()) / 1e9;
    }
    return total;
}

// A review waiting on a slow model: Ollama (a stand-in on the raw server) writes one token a second, as a
// large model on a small machine does for many minutes. The figure is the CPU the waiting costs per second
// of wall clock ("cpu_ms_per_s"), read from the running child between two points of the wait, so neither
// start-up nor the end counts.
void BM_CliReviewWaitingOnASlowModel(benchmark::State& state)
{
    constexpr int settleSeconds = 3;
    constexpr int windowSeconds = 20;
    std::atomic<int> generates{0};
    larkspire::test::RawSocketServer server([&](larkspire::test::RawSocketServer::Connection& c) {
        c.readBody();
        const std::string& head = c.head;
        if (head.rfind("GET /page", 0) == 0) {
            const std::string page = "<html><body><p>Hand-made widgets</p></body></html>";
            c.write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size())
                    + "\r\n\r\n" + page);
            return;
        }
        if (head.rfind("POST /api/generate", 0) != 0 || generates++ == 0) { // /api/show, then the model's loading
            c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 13\r\n\r\n{\"done\":true}");
            return;
        }
        if (!c.write("HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson\r\nTransfer-Encoding: chunked\r\n\r\n"))
            return;
        const std::string token = "{\"model\":\"m\",\"response\":\"x\",\"done\":false}\n";
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", token.size());
        c.drip(size + token + "\r\n", std::chrono::seconds(1)); // until the client goes
    });
    const char* other = std::getenv("LARKSPIRE_BENCH_CLI");
    std::vector<std::string> arguments = {other && *other ? other : LARKSPIRE_CLI,
                                          "review",
                                          server.url("/page").toStdString(),
                                          "--model",
                                          "m",
                                          "--ollama",
                                          server.url("").toStdString()};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        generates = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed) {
            state.SkipWithError("larkspire-cli could not be run");
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(settleSeconds));
        const double before = runningCpuSeconds(child);
        std::this_thread::sleep_for(std::chrono::seconds(windowSeconds));
        const double cpu = runningCpuSeconds(child) - before;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        state.SetIterationTime(cpu);
        state.counters["cpu_ms_per_s"] = cpu * 1000 / windowSeconds;
    }
}

} // namespace

// The reported time is the child's CPU time, not the wall clock.
BENCHMARK(BM_CliHelp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliSchemaOf3MBPage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliReviewWaitingOnASlowModel)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
