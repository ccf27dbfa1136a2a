// The checks of one audit, from the received bytes to the findings: a realistic 5 MB page and hostile bodies
// of up to 5,000,000 bytes (each should stay well under a second of CPU).
#include "PageBodies.h"
#include "audit/AuditEngine.h"

#include <QFile>

#include <benchmark/benchmark.h>

using namespace larkspire;

namespace {

// Wraps a body in a 200 HTML answer with the headers of an ordinary indexable page. The body is
// moved in, not copied a second time.
HttpResponse htmlResponse(QByteArray body)
{
    HttpResponse r;
    r.isHttp = true;
    r.status = 200;
    r.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"X-Robots-Tag", "index, follow"}};
    r.body = std::move(body);
    return r;
}

void runChecks(benchmark::State& state, const QByteArray& body)
{
    // The response is built once, outside the timed loop, so only AuditEngine::pageFindings is
    // measured.
    const HttpResponse response = htmlResponse(body);
    const QString url = QStringLiteral("https://example.com/");
    for (auto _ : state) {
        const QList<Finding> findings = AuditEngine::pageFindings(response, url);
        benchmark::DoNotOptimize(findings.size());
    }
    // Throughput is iterations times body size; for example, 3 iterations over a 5,000,000-byte
    // body report 15,000,000 bytes.
    state.SetBytesProcessed(state.iterations() * body.size());
}

void BM_AuditChecks_RealisticPage5MB(benchmark::State& state)
{
    // A static local, so the corpus page is read once per process even though the library calls
    // this function more than once to settle the iteration count.
    static const QByteArray page = bench::corpusPage();
    if (bench::haveCorpusPage(state, page))
        runChecks(state, page);
}
BENCHMARK(BM_AuditChecks_RealisticPage5MB)->Unit(benchmark::kMillisecond);

void BM_AuditChecks_GeneratedPage5MB(benchmark::State& state)
{
    static const QByteArray page = bench::generatedPage();
    runChecks(state, page);
}
BENCHMARK(BM_AuditChecks_GeneratedPage5MB)->Unit(benchmark::kMillisecond);

void BM_AuditChecks_Hostile(benchmark::State& state)
{
    // The range comes from DenseRange(0, hostileCount - 1), so each value indexes both hostileBody
    // and hostileNames.
    const int kind = int(state.range(0));
    const QByteArray body = bench::hostileBody(kind);
    state.SetLabel(bench::hostileNames[kind]);
    runChecks(state, body);
}
// A fixed three iterations keeps the library from repeating a slow hostile body many times while
// it estimates a count.
BENCHMARK(BM_AuditChecks_Hostile)->DenseRange(0, bench::hostileCount - 1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RobotsTxt250KB(benchmark::State& state)
{
    HttpResponse r;
    r.isHttp = true;
    r.status = 200;
    QFile file(QStringLiteral(LARKSPIRE_CORPUS_DIR "/robots/ai-robots-txt__robots.txt"));
    const bool fromCorpus = file.open(QIODevice::ReadOnly);
    if (!fromCorpus)
        state.SetLabel("generated rules: no corpus");
    // Without the corpus file, a short generated rule set stands in, and the label above marks the
    // result.
    const QByteArray unit = fromCorpus ? file.readAll() : QByteArray("User-agent: GPTBot\r\nDisallow: /\r\n# c\r\n");
    // An empty corpus file falls back to a single User-agent line, so bench::repeated is never
    // given an empty unit.
    r.body = bench::repeated(unit.isEmpty() ? QByteArray("User-agent: GPTBot\n") : unit, AuditEngine::maxRobotsBytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(AuditEngine::robotsFinding(r, QStringLiteral("https://example.com/robots.txt")));
}
BENCHMARK(BM_RobotsTxt250KB)->Unit(benchmark::kMillisecond);

} // namespace
