/*
 * Times `SchemaChecker::inspectBody` on 3,000,000-byte pages. One page is rich in structured data,
 * built from the corpus samples or from generated markup. The others are hostile: unclosed JSON-LD
 * scripts, one block nested to 1.5 million levels, and tens of thousands of small blocks. Each
 * benchmark builds its page and hands it to `report`, which runs the inspection in the timed loop.
 * `report` then publishes the JSON-LD, Microdata, RDFa and type counts of the last review as
 * counters.
 */
#include "schema/SchemaChecker.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

using namespace larkspire;

namespace {

constexpr qsizetype pageBytes = 3'000'000;

// A page rich in structured data: the corpus's JSON-LD, Microdata and RDFa samples one after
// another, or generated markup of the same kinds when the corpus is absent.
QByteArray structuredPage()
{
    QByteArray sample;
    // Every .html file below the samples folder is included, subfolders too.
    QDirIterator it(QStringLiteral(LARKSPIRE_CORPUS_DIR "/structured/extruct"), {QStringLiteral("*.html")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // Sorted because the iterator's order is not fixed, so the page is the same on every run.
    files.sort();
    for (const QString& path : files) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            sample += file.readAll();
    }
    if (sample.isEmpty()) {
        // The fallback also puts a tag inside a script string, which the inspection meets as
        // script text.
        sample = R"(<html><head><title>Shop</title><script type="application/ld+json">{"@context":"https://schema.org",
            "@graph":[{"@type":"Organization","name":"Acme","telephone":"+44 1","address":{"@type":"PostalAddress",
            "addressLocality":"Leeds"}},{"@type":"Product","name":"Widget","offers":{"@type":"Offer","price":9.5}}]}
            </script><style>p{color:red}</style></head><body>
            <div itemscope itemtype="https://schema.org/Product"><h1 itemprop="name">Widget</h1>
            <meta itemprop="sku" content="W-1"><span itemprop="price" content="9.50">£9.50</span></div>
            <div vocab="https://schema.org/" typeof="Person"><span property="name">Ann</span>
            <meta property="og:title" content="Widget by Acme"></div>
            <p>Our widgets are made by hand in Leeds &amp; shipped worldwide.&nbsp;Order today.</p>
            <script>var tracking = "<div itemscope>";</script></body></html>
)";
    }
    QByteArray page;
    // The last append can pass the target by up to one sample, hence the extra room.
    page.reserve(pageBytes + sample.size());
    while (page.size() < pageBytes)
        page += sample;
    // Cut to exactly 3,000,000 bytes; the cut may fall mid-markup.
    page.truncate(pageBytes);
    return page;
}

void report(benchmark::State& state, const QByteArray& page)
{
    // Kept outside the loop so the counters come from the last inspection.
    SchemaReview review;
    for (auto _ : state) {
        review = SchemaChecker::inspectBody(page, QStringLiteral("https://example.com/"));
        benchmark::DoNotOptimize(review);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
    state.counters["jsonLD"] = review.jsonLDBlocks;
    state.counters["microdata"] = review.microdataCount;
    state.counters["rdfa"] = review.rdfaCount;
    state.counters["types"] = double(review.types.size());
}

} // namespace

static void BM_InspectStructuredPage3MB(benchmark::State& state)
{
    // The label only marks the run; the fallback page is still measured.
    if (!QDir(QStringLiteral(LARKSPIRE_CORPUS_DIR "/structured/extruct")).exists())
        state.SetLabel("generated page: no corpus");
    report(state, structuredPage());
}
BENCHMARK(BM_InspectStructuredPage3MB)->Unit(benchmark::kMillisecond);

static void BM_InspectUnclosedScripts3MB(benchmark::State& state)
{
    QByteArray page;
    // Each 41-byte unit opens a block that never closes. 73,171 copies reach 3,000,011 bytes, and
    // `left` trims them to 3,000,000.
    while (page.size() < pageBytes)
        page += R"(<script type="application/ld+json">{"a":1)";
    report(state, page.left(pageBytes));
}
BENCHMARK(BM_InspectUnclosedScripts3MB)->Unit(benchmark::kMillisecond);

static void BM_InspectDeeplyNestedBlock3MB(benchmark::State& state)
{
    // (3,000,000 − 100) / 2 gives 1,499,950 of each bracket, and with both tags the page is
    // 2,999,944 bytes.
    const qsizetype depth = (pageBytes - 100) / 2;
    const QByteArray page
        = R"(<script type="application/ld+json">)" + QByteArray(depth, '[') + QByteArray(depth, ']') + "</script>";
    report(state, page);
}
BENCHMARK(BM_InspectDeeplyNestedBlock3MB)->Unit(benchmark::kMillisecond);

static void BM_InspectManySmallBlocks3MB(benchmark::State& state)
{
    QByteArray page;
    // Each closed block is 104 bytes. Appending stops at the first size of at least 2,999,800,
    // which is 28,845 blocks or 2,999,880 bytes.
    while (page.size() < pageBytes - 200)
        page
            += R"(<script type="application/ld+json">{"@context":"https://schema.org","@type":"Thing","name":"n"}</script>)";
    report(state, page);
}
BENCHMARK(BM_InspectManySmallBlocks3MB)->Unit(benchmark::kMillisecond);
