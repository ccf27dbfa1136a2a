#include "core/Text.h"

#include <benchmark/benchmark.h>

using namespace larkspire;

static void BM_DecodeUtf8Lossy5MB(benchmark::State& state)
{
    QByteArray bytes;
    while (bytes.size() < 5'000'000)
        bytes += "Grüße aus Köln — <p>text</p> \xE2\x82 ";
    for (auto _ : state)
        benchmark::DoNotOptimize(text::decodeUtf8Lossy(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeUtf8Lossy5MB)->Unit(benchmark::kMillisecond);

static void BM_FirstCharacters22000(benchmark::State& state)
{
    const QString t = QString(QStringLiteral("e\u0301 word ")).repeated(20000);
    for (auto _ : state)
        benchmark::DoNotOptimize(text::firstCharacters(t, 22000));
}
BENCHMARK(BM_FirstCharacters22000)->Unit(benchmark::kMillisecond);
