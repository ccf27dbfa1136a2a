// larkspire-cli as a script runs it: a whole process, start-up included, timed by the CPU the child used
// (user + system, from wait4), which is what the command costs the user's machine. The page comes from a
// server on 127.0.0.1 that answers from threads of its own.
#include "RawSocketServer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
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
    larkspire::test::RawSocketServer server(
        [&answer](larkspire::test::RawSocketServer::Connection& c) { c.write(answer); });
    run(state, {"schema", server.url().toString().toStdString()});
}

} // namespace

// The reported time is the child's CPU time, not the wall clock.
BENCHMARK(BM_CliHelp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliSchemaOf3MBPage)->UseManualTime()->Unit(benchmark::kMillisecond);
