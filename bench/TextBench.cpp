/*
 * Times three text helpers, each on input built once before its timed loop: lossy UTF-8 decoding
 * of 5 MB of mixed text with escaped raw bytes, the same decoder on 3 MB of mostly-ASCII markup,
 * and firstCharacters on a long string of combining sequences. The two decoding benchmarks also
 * report throughput from the input size.
 */
#include "core/Text.h"

#include <benchmark/benchmark.h>

using namespace larkspire;

static void BM_DecodeUtf8Lossy5MB(benchmark::State& state)
{
    QByteArray bytes;
    // Whole chunks are appended until the size reaches 5,000,000, so the input slightly overshoots
    // that size.
    while (bytes.size() < 5'000'000)
        bytes += "Grüße aus Köln — <p>text</p> \xE2\x82 ";
    for (auto _ : state)
        benchmark::DoNotOptimize(text::decodeUtf8Lossy(bytes));
    // Reports iterations × input size as bytes, so the output shows decoding throughput.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeUtf8Lossy5MB)->Unit(benchmark::kMillisecond);

// What pages mostly are: markup and English text, with a non-ASCII character now and then.
static void BM_DecodeUtf8LossyMostlyAscii3MB(benchmark::State& state)
{
    QByteArray bytes;
    while (bytes.size() < 3'000'000) {
        bytes += "<div class=\"card\"><a href=\"/news/article-12345\">Council approves new cycle lanes</a>";
        bytes += "<p>Residents said the plans were welcome, though some worried about parking.</p></div>\n";
        // The non-ASCII piece is added only when the size after the two lines is a multiple of 7,
        // so it appears at irregular points.
        if (bytes.size() % 7 == 0)
            bytes += "Caf\xC3\xA9 \xE2\x80\x94 ";
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(text::decodeUtf8Lossy(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeUtf8LossyMostlyAscii3MB)->Unit(benchmark::kMillisecond);

static void BM_FirstCharacters22000(benchmark::State& state)
{
    // Each repeat is 8 UTF-16 units and opens with a letter plus a combining accent, so the string
    // is 160,000 units long.
    const QString t = QString(QStringLiteral("e\u0301 word ")).repeated(20000);
    for (auto _ : state)
        benchmark::DoNotOptimize(text::firstCharacters(t, 22000));
}
BENCHMARK(BM_FirstCharacters22000)->Unit(benchmark::kMillisecond);
