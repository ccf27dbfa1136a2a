// Page text extraction and JSON-LD marker counting, as the page review does them on a capped body.
// Goals: a 2,000,000-byte page in under 20 ms; hostile pages in under 1 s with the text the
// three regex replacements define.
#include "markup/PageText.h"
#include "core/Text.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace larkspire;

namespace {

constexpr qsizetype pageCap = 2'000'000;

// Real pages of the corpus, repeated up to the cap; a generated page when the corpus is absent.
QByteArray realisticPage()
{
    QByteArray page;
    QDir pages(QStringLiteral(LARKSPIRE_CORPUS_DIR "/pages"));
    const auto entries = pages.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QList<QByteArray> sources;
    for (const QString& entry : entries) {
        QFile file(pages.filePath(entry + QStringLiteral("/source.html")));
        if (file.open(QIODevice::ReadOnly))
            sources.append(file.readAll());
    }
    if (sources.isEmpty()) {
        sources.append(QByteArray("<html><head><style>p { margin: 0 }</style>"
                                  "<script type=\"application/ld+json\">{\"@type\":\"Bakery\"}</script></head><body>")
                       + QByteArray("<div class=\"c\"><p>Grüße aus Köln — fresh bread &amp; cakes daily.</p>"
                                    "<script>var x = '<b>' + 1;</script><noscript>enable js</noscript></div>\n")
                             .repeated(200));
    }
    while (page.size() < pageCap) {
        for (const QByteArray& source : sources)
            page += source;
    }
    page.truncate(pageCap);
    return page;
}

QByteArray repeatedTag(const char* tag, int count)
{
    return QByteArray("<p>start</p>") + QByteArray(tag).repeated(count) + QByteArray("<p>end</p>");
}

// Page with tens of thousands of opening tags that never close, of every kind, and invalid UTF-8.
QByteArray hostilePage(int count)
{
    QByteArray page = "<p>start</p>";
    for (int i = 0; i < count; ++i)
        page += "<script a=1>x <style>\xC3 <noscript>\xE2\x82 y\xFF ";
    return page + "</style>";
}

QString referenceStrip(const QString& html)
{
    const QString space = QStringLiteral(" ");
    QString t = text::replaceAll(
        html, text::icuRegex(QStringLiteral("(?is)<(script|style|noscript)\\b[^>]*>.*?</\\1>")), space);
    t = text::replaceAll(t, text::icuRegex(QStringLiteral("(?s)<[^>]+>")), space);
    return text::replaceAll(t, text::icuRegex(QStringLiteral("\\s+")), space);
}

void reviewStep(benchmark::State& state, QByteArray body)
{
    body.truncate(pageCap);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pageText(text::decodeUtf8Lossy(body)));
        benchmark::DoNotOptimize(jsonLdMarkerCount(body));
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["bytes"] = double(body.size());
}

// The fast extraction must give the regex engine's text; checked once on pages small enough
// for the quadratic reference to finish.
void checkAgainstReference(const QByteArray& body)
{
    const QString html = text::decodeUtf8Lossy(body);
    if (stripMarkup(html) != referenceStrip(html)) {
        std::fprintf(stderr, "page text differs from the regex replacements\n");
        std::exit(1);
    }
}

} // namespace

static void BM_ReviewStepRealistic2MB(benchmark::State& state)
{
    static const QByteArray body = realisticPage();
    if (!QDir(QStringLiteral(LARKSPIRE_CORPUS_DIR "/pages")).exists())
        state.SetLabel("generated page: no corpus");
    reviewStep(state, body);
}
BENCHMARK(BM_ReviewStepRealistic2MB)->Unit(benchmark::kMillisecond);

static void BM_ReviewStepHostile(benchmark::State& state)
{
    const int count = int(state.range(0));
    const char* tags[] = {"<script>", "<style x=1>", "<noscript>", "<script", "\xE2\x82<script>\xFF"};
    const QByteArray body = state.range(1) < 5 ? repeatedTag(tags[state.range(1)], count) : hostilePage(count);
    reviewStep(state, body);
}
BENCHMARK(BM_ReviewStepHostile)
    ->ArgsProduct({{50'000}, {0, 1, 2, 3, 4, 5}})
    ->ArgNames({"tags", "kind"})
    ->Unit(benchmark::kMillisecond);

// The regex replacements themselves on the first hostile page, for comparison, after checking
// that the fast extraction gives their text on the hostile pages.
static void BM_ReferenceRegexHostile(benchmark::State& state)
{
    const QByteArray body = repeatedTag("<script>", int(state.range(0)));
    checkAgainstReference(body);
    checkAgainstReference(hostilePage(int(state.range(0))).left(pageCap));
    const QString html = text::decodeUtf8Lossy(body);
    for (auto _ : state)
        benchmark::DoNotOptimize(referenceStrip(html));
}
BENCHMARK(BM_ReferenceRegexHostile)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(1);
