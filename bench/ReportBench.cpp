// Runs with a QGuiApplication (fonts and PDF output): see larkspire_bench(Report GUI).
#include "report/ReportPdf.h"

#include <QStringList>

#include <benchmark/benchmark.h>

using namespace larkspire;

namespace {

// A client report of about 200 pages: many audit findings, each with wrapped detail text; with
// `emoji`, every finding also quotes characters beyond U+FFFF, which the PDF maps back to text.
QString reportText(int findings, bool emoji = false)
{
    QStringList lines{QStringLiteral("# Website Content, Technical SEO & Schema Review"),
                      QString(),
                      QStringLiteral("**Client:** Acme Köln"),
                      QStringLiteral("**Page:** https://example.com/services/"),
                      QString(),
                      QStringLiteral("## 1. Technical SEO checks"),
                      QString()};
    for (int i = 0; i < findings; ++i) {
        lines << QStringLiteral("### [Warning] Meta description is missing (%1)").arg(i)
              << QStringLiteral("The page has no meta description, so search engines write their own snippet from "
                                "whatever text they find first on the page, often navigation or cookie notices.")
              << QStringLiteral("**Recommendation:** Add a meta description of 120–160 characters.")
              << QStringLiteral("**Evidence:** <head> has no <meta name=\"description\">")
              << (emoji ? QStringLiteral("**Quoted:** “Fresh bread \U0001F35E daily \U0001F600 \U0001D400%1”").arg(i)
                        : QStringLiteral("**Quoted:** “Fresh bread daily %1”").arg(i))
              << QString();
    }
    lines << QStringLiteral("---") << QStringLiteral("**Limitations:** AI findings require human review.");
    return lines.join(u'\n');
}

} // namespace

static void BM_RenderReportPdf200Pages(benchmark::State& state)
{
    const QString text = reportText(1200, state.range(0) != 0);
    qsizetype pages = 0;
    for (auto _ : state) {
        const QByteArray pdf = ReportPdf::render(text);
        pages = pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page ")
            + pdf.count("/Type /Page/");
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_RenderReportPdf200Pages)->ArgName("emoji")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One report line that is a single word of N characters (as hostile evidence can be), and the
// same length of NUL-separated text: the time grows with the length, not its square.
static void BM_RenderOverLongWord(benchmark::State& state)
{
    const bool nulSeparated = state.range(1) != 0;
    QString word;
    word.reserve(state.range(0));
    for (qsizetype i = 0; i < state.range(0); ++i)
        word += nulSeparated && i % 8 == 7 ? QChar(u'\0') : QChar(char16_t(u'a' + i % 26));
    const QString text = QStringLiteral("**Evidence:** ") + word;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReportPdf::render(text).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderOverLongWord)
    ->Args({500'000, 0})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
