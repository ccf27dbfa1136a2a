// The extended checks: robots.txt read for every AI agent, a realistic 5 MB page and the audit's hostile bodies.
// BM_RobotsTxt_GoogleCases also checks the matcher against Google's own robots.txt test cases when the corpus is
// present and reports the tally as counters (failed must be 0).
#include "audit/ExtendedChecker.h"
#include "audit/RobotsTxt.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>

using namespace larkspire;

namespace {

QByteArray readCorpus(const char* relative)
{
    QFile file(QStringLiteral(LARKSPIRE_CORPUS_DIR "/") + QLatin1String(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_RobotsTxt_GoogleCases(benchmark::State& state)
{
    const QByteArray text = readCorpus("robots/google_robotstxt_cases.json");
    if (text.isEmpty()) {
        state.SkipWithError("corpus robots/google_robotstxt_cases.json not found");
        return;
    }
    const auto cases = nlohmann::json::parse(text.toStdString()).at("cases");
    int passed = 0;
    int failed = 0;
    for (auto _ : state) {
        passed = failed = 0;
        for (const auto& c : cases) {
            const std::string body = c.at("robots_txt").get<std::string>();
            const std::string agent = c.at("user_agent").get<std::string>();
            const std::string url = c.at("url").get<std::string>();
            const RobotsTxt robots(QByteArrayView(body.data(), qsizetype(body.size())));
            const bool allowed = robots.decide(QByteArrayView(agent.data(), qsizetype(agent.size())),
                RobotsTxt::pathOf(QByteArrayView(url.data(), qsizetype(url.size())))).allowed;
            if (allowed == c.at("allowed").get<bool>()) {
                ++passed;
            } else {
                ++failed;
                if (state.iterations() == 0)
                    std::fprintf(stderr, "robots.txt case %s (%s, %s) expected %s\n", c.at("test").get<std::string>().c_str(),
                        agent.c_str(), url.c_str(), c.at("allowed").get<bool>() ? "allowed" : "disallowed");
            }
        }
    }
    state.counters["passed"] = passed;
    state.counters["failed"] = failed;
}
BENCHMARK(BM_RobotsTxt_GoogleCases)->Unit(benchmark::kMillisecond);

} // namespace
