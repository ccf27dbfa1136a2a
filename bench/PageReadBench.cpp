// All the reading a full analysis does on one fetched page of 3,000,000 bytes: the audit's checks, the extended
// checks, the page text and JSON-LD markers of the page review (its first 2,000,000 bytes) and the structured-data
// inspection (its first 3,000,000). Budget: under 50 ms of CPU for the whole. The counters give each reader's
// share in milliseconds of this thread's CPU time.
#include "PageBodies.h"
#include "audit/AuditEngine.h"
#include "audit/ExtendedChecker.h"
#include "core/Text.h"
#include "markup/PageText.h"
#include "schema/SchemaChecker.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

using namespace larkspire;

namespace {

constexpr qsizetype pageBytes = 3'000'000;
constexpr qsizetype reviewBytes = 2'000'000;

double threadCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void readPage(benchmark::State& state, const QByteArray& body)
{
    const HttpResponse page = bench::htmlResponse(body);
    const QString address = QStringLiteral("https://example.com/shop/spade");
    ExtendedInputs in;
    in.requestedUrl = in.finalUrl = QUrl(address);
    in.finalUrlText = address;
    in.page = &page;
    in.robots.response = bench::htmlResponse("User-agent: *\nDisallow: /private\n");
    in.llms.error = QStringLiteral("not fetched");

    double audit = 0, extended = 0, review = 0, schema = 0;
    for (auto _ : state) {
        double t0 = threadCpuMilliseconds();
        benchmark::DoNotOptimize(AuditEngine::pageFindings(page, address));
        double t1 = threadCpuMilliseconds();
        audit += t1 - t0;
        benchmark::DoNotOptimize(ExtendedChecker::check(in));
        t0 = threadCpuMilliseconds();
        extended += t0 - t1;
        const QByteArrayView reviewed = QByteArrayView(body).first(std::min(body.size(), reviewBytes));
        benchmark::DoNotOptimize(pageText(text::decodeUtf8Lossy(reviewed)));
        benchmark::DoNotOptimize(jsonLdMarkerCount(reviewed));
        t1 = threadCpuMilliseconds();
        review += t1 - t0;
        benchmark::DoNotOptimize(SchemaChecker::inspectBody(body, address));
        schema += threadCpuMilliseconds() - t1;
    }
    const auto perRun = benchmark::Counter::kAvgIterations;
    state.counters["audit_ms"] = benchmark::Counter(audit, perRun);
    state.counters["extended_ms"] = benchmark::Counter(extended, perRun);
    state.counters["review_ms"] = benchmark::Counter(review, perRun);
    state.counters["schema_ms"] = benchmark::Counter(schema, perRun);
    state.SetBytesProcessed(state.iterations() * body.size());
}

void BM_ReadPage3MB_Realistic(benchmark::State& state)
{
    static const QByteArray page = bench::corpusPage(pageBytes);
    if (bench::haveCorpusPage(state, page))
        readPage(state, page);
}
BENCHMARK(BM_ReadPage3MB_Realistic)->Unit(benchmark::kMillisecond);

void BM_ReadPage3MB_Generated(benchmark::State& state)
{
    static const QByteArray page = bench::generatedPage().left(pageBytes);
    readPage(state, page);
}
BENCHMARK(BM_ReadPage3MB_Generated)->Unit(benchmark::kMillisecond);

// The page read as a process reads its first one: every large buffer is fresh memory that the system maps as it is
// first written (as in larkspire-cli, always), because malloc is kept from holding on to freed ones. This is the
// figure the huge-page buffers of core/Memory bring down. Registered last: the setting stays for the program.
void BM_ReadPage3MB_Realistic_FreshMemory(benchmark::State& state)
{
#if defined(M_MMAP_THRESHOLD)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    malloc_trim(0);
#endif
    static const QByteArray page = bench::corpusPage(pageBytes);
    if (bench::haveCorpusPage(state, page))
        readPage(state, page);
}
BENCHMARK(BM_ReadPage3MB_Realistic_FreshMemory)->Unit(benchmark::kMillisecond);

} // namespace
