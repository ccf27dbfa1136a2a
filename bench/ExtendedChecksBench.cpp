// The extended checks: robots.txt read for every AI agent, a realistic 5 MB page and the audit's hostile bodies.
// BM_RobotsTxt_GoogleCases also checks the matcher against Google's own robots.txt test cases when the corpus is
// present and reports the tally as counters (failed must be 0).
#include "audit/ExtendedChecker.h"
#include "audit/RobotsTxt.h"
#include "PageBodies.h"
#include "core/JsonReader.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>

using namespace larkspire;

namespace {

// Reads a file below LARKSPIRE_CORPUS_DIR. A file that cannot be opened gives an empty array,
// which callers take as "no corpus"; an existing empty file looks the same.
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
    // nlohmann's at() throws if the document has no "cases" key, so a malformed corpus file ends
    // the run instead of counting zero cases.
    const auto cases = nlohmann::json::parse(text.toStdString()).at("cases");
    int passed = 0;
    int failed = 0;
    for (auto _ : state) {
        // Both tallies restart on every pass, so the counters report one pass over the cases, not
        // a sum over iterations.
        passed = failed = 0;
        for (const auto& c : cases) {
            const std::string body = c.at("robots_txt").get<std::string>();
            const std::string agent = c.at("user_agent").get<std::string>();
            const std::string url = c.at("url").get<std::string>();
            // The view points into body without copying, so body must outlive robots; both are
            // locals of the same loop step.
            const RobotsTxt robots(QByteArrayView(body.data(), qsizetype(body.size())));
            // Only the path of the case's URL is matched, as pathOf extracts it, against the
            // case's user agent.
            const bool allowed = robots
                                     .decide(QByteArrayView(agent.data(), qsizetype(agent.size())),
                                             RobotsTxt::pathOf(QByteArrayView(url.data(), qsizetype(url.size()))))
                                     .allowed;
            if (allowed == c.at("allowed").get<bool>()) {
                ++passed;
            } else {
                ++failed;
                // A mismatch is written to stderr with the case name, agent, URL and expected
                // verdict, so a non-zero failed count can be traced to its case.
                if (state.iterations() == 0)
                    std::fprintf(stderr, "robots.txt case %s (%s, %s) expected %s\n",
                                 c.at("test").get<std::string>().c_str(), agent.c_str(), url.c_str(),
                                 c.at("allowed").get<bool>() ? "allowed" : "disallowed");
            }
        }
    }
    // The counters hold the last pass's tally, so failed must read 0 for the matcher to agree with
    // every case.
    state.counters["passed"] = passed;
    state.counters["failed"] = failed;
}
BENCHMARK(BM_RobotsTxt_GoogleCases)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Requested and final URL are the same, so the inputs describe a page reached without a redirect.
// The llms input carries an error instead of a response.
ExtendedChecks runAll(const HttpResponse& page, const std::optional<HttpResponse>& robots)
{
    ExtendedInputs in;
    in.requestedUrl = in.finalUrl = QUrl(QStringLiteral("https://example.com/shop/spade"));
    in.finalUrlText = QStringLiteral("https://example.com/shop/spade");
    // in.page only points at the caller's response; that is sound here because check runs before
    // this function returns.
    in.page = &page;
    in.robots.response = robots;
    in.llms.error = QStringLiteral("not fetched");
    return ExtendedChecker::check(in);
}

void runPage(benchmark::State& state, const QByteArray& body)
{
    const HttpResponse page = bench::htmlResponse(body);
    // The robots answer disallows /private only, so the page's path /shop/spade falls outside the
    // rule.
    const std::optional<HttpResponse> robots = bench::htmlResponse("User-agent: *\nDisallow: /private\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(runAll(page, robots).checks.size());
    state.SetBytesProcessed(state.iterations() * body.size());
}

void BM_ExtendedChecks_RealisticPage5MB(benchmark::State& state)
{
    static const QByteArray page = bench::corpusPage();
    if (bench::haveCorpusPage(state, page))
        runPage(state, page);
}
BENCHMARK(BM_ExtendedChecks_RealisticPage5MB)->Unit(benchmark::kMillisecond);

void BM_ExtendedChecks_Hostile(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const QByteArray body = bench::hostileBody(kind);
    state.SetLabel(bench::hostileNames[kind]);
    runPage(state, body);
}
BENCHMARK(BM_ExtendedChecks_Hostile)
    ->DenseRange(0, bench::hostileCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The scanner's own worst cases: unclosed comments, quotes and raw text, endless anchors and images.
void BM_ExtendedChecks_HostileMarkup(benchmark::State& state)
{
    // These are built once per process. Each entry is a short fragment handed to bench::repeated,
    // aimed at one way the scanner can be kept searching.
    static const QByteArray bodies[]{bench::repeated("<!-- <a href=x> "),
                                     bench::repeated("<a href=\"x"),
                                     bench::repeated("<script>"),
                                     bench::repeated("<a href=/x>more"),
                                     bench::repeated("<img src=/i.jpg>"),
                                     bench::repeated("</a </script <title>"),
                                     bench::repeated("<link rel=alternate hreflang=en href=/x>"),
                                     bench::repeated("<meta name=robots content=noindex>")};
    static const char* const names[]{"unclosed comments", "unclosed quotes",  "unclosed scripts",
                                     "unclosed anchors",  "images",           "broken end tags",
                                     "hreflang flood",    "robots meta flood"};
    // DenseRange(0, 7) must match the eight entries of both bodies and names. A new fragment needs
    // a name and a wider range, or the index runs past the arrays.
    const auto kind = size_t(state.range(0));
    state.SetLabel(names[kind]);
    runPage(state, bodies[kind]);
}
BENCHMARK(BM_ExtendedChecks_HostileMarkup)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 500 KiB robots.txt (the ai.robots.txt list repeated): reading it, then deciding for every agent of the table.
QByteArray bigRobots()
{
    QByteArray unit = readCorpus("robots/ai-robots-txt__robots.txt");
    // The fallback has two agents sharing one group, plus an Allow rule with a wildcard and an end
    // anchor, so matching still does real work without the corpus.
    if (unit.isEmpty())
        unit = "User-agent: GPTBot\nUser-agent: ClaudeBot\nDisallow: /\nAllow: /public/*.html$\n\n";
    // RobotsTxt::maxBytes is passed as the size, so the text is built from as many repeats of the
    // unit as that limit gives.
    return bench::repeated(unit, RobotsTxt::maxBytes);
}

void labelWithoutCorpus(benchmark::State& state)
{
    // The corpus file is read once more here only to choose the label; the body itself is built
    // separately by bigRobots.
    if (readCorpus("robots/ai-robots-txt__robots.txt").isEmpty())
        state.SetLabel("generated rules: no corpus");
}

void BM_RobotsTxt_500KiB_Read(benchmark::State& state)
{
    labelWithoutCorpus(state);
    const QByteArray body = bigRobots();
    for (auto _ : state)
        benchmark::DoNotOptimize(RobotsTxt(body).lineCount());
}
BENCHMARK(BM_RobotsTxt_500KiB_Read)->Unit(benchmark::kMillisecond);

void BM_RobotsTxt_500KiB_AllAgents(benchmark::State& state)
{
    labelWithoutCorpus(state);
    // Parsed once, outside the loop, so this benchmark times only the per-agent decisions.
    const RobotsTxt robots(bigRobots());
    for (auto _ : state) {
        int allowed = 0;
        for (const AIAgent& agent : ExtendedChecker::agents())
            allowed += robots.decide(agent.token.toUtf8(), "/shop/spade?colour=green").allowed ? 1 : 0;
        benchmark::DoNotOptimize(allowed);
    }
}
BENCHMARK(BM_RobotsTxt_500KiB_AllAgents)->Unit(benchmark::kMillisecond);

} // namespace
