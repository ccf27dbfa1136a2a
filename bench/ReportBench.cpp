// Runs with a QGuiApplication (fonts and PDF output): see larkspire_bench(Report GUI).
#include "report/ClientReport.h"
#include "report/ClientReportPdf.h"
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
    // Lines are joined with '\n' and no trailing newline. Each finding contributes six lines:
    // heading, detail, recommendation, evidence, quote and a blank.
    return lines.join(u'\n');
}

} // namespace

static void BM_RenderReportPdf200Pages(benchmark::State& state)
{
    // The benchmark runs once with range(0) = 0 for plain quotes and once with 1 for the emoji
    // variant.
    const QString text = reportText(1200, state.range(0) != 0);
    // Declared outside the loop so the counter reports the last iteration's render.
    qsizetype pages = 0;
    for (auto _ : state) {
        const QByteArray pdf = ReportPdf::render(text);
        // Each match must be followed by a newline, CR, space or slash. That excludes "/Type
        // /Pages", the page-tree node, so only page objects are counted.
        pages = pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page ")
            + pdf.count("/Type /Page/");
        // Keeps the rendered bytes observable so the render call is not optimised away.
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
    // With NULs, every eighth character (i % 8 == 7) is NUL and the rest cycle through a–z: the
    // first eight are "abcdefg" and a NUL, then the ninth is 'i'.
    for (qsizetype i = 0; i < state.range(0); ++i)
        word += nulSeparated && i % 8 == 7 ? QChar(u'\0') : QChar(char16_t(u'a' + i % 26));
    const QString text = QStringLiteral("**Evidence:** ") + word;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReportPdf::render(text).size());
    // Items are the characters of the word, so the rate shows whether time grows linearly with
    // length.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Each case runs once. The 1,000,000-character word is measured both with and without NUL
// separators.
BENCHMARK(BM_RenderOverLongWord)
    ->Args({500'000, 0})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The client-ready report of a page that has gathered 200 tasks' worth of recommendations, with a full
// audit, structured-data findings and the extended checks: built from the record and drawn as a PDF.
static void BM_ClientReport200Recommendations(benchmark::State& state)
{
    PageRecord page;
    page.url = QStringLiteral("https://example.com/services/boiler-repair/");
    // A fixed date, rather than now, gives every run the same input.
    page.audit = AuditResult{page.url, Date{795'000'000}, {}};
    for (int i = 0; i < 40; ++i) {
        Finding f;
        // The index cycles through 0–3 of `allSeverities()`, so the 40 findings are spread evenly
        // over four severities.
        f.severity = Finding::allSeverities()[i % 4];
        f.title = QStringLiteral("Finding %1 about the page's metadata").arg(i);
        f.detail = QStringLiteral("The page has no meta description, so search engines write their own snippet.");
        f.recommendation = QStringLiteral("Add a meta description of 120–160 characters.");
        // Only odd findings carry evidence, so both the layout with evidence and the one without
        // are drawn.
        f.evidence = i % 2 ? QStringLiteral("<head> has no <meta name=\"description\">") : QString();
        page.audit->findings << f;
    }
    LocalAIReport review;
    review.businessUnderstanding = QStringLiteral("A family plumbing and heating business. ").repeated(8);
    for (int i = 0; i < 10; ++i)
        review.contentGaps << QStringLiteral("Content gap %1: prices and service areas are not stated").arg(i);
    for (int i = 0; i < 200; ++i)
        review.recommendations << QStringLiteral("Recommendation %1: state the service area and response times of "
                                                 "the emergency call-out near the top of the page, in one sentence")
                                      .arg(i);
    for (int i = 0; i < 10; ++i)
        review.questions << LocalAIReport::QuestionAnswer{QStringLiteral("Question %1?").arg(i),
                                                          QStringLiteral("An answer of a sentence or two."),
                                                          i % 2 ? QStringLiteral("Quoted evidence") : QString()};
    page.aiReport = review;
    SchemaReview schema;
    for (int i = 0; i < 20; ++i)
        schema.findings << SchemaFinding{{},
                                         SchemaFinding::allLevels()[i % 4],
                                         QStringLiteral("Claim %1").arg(i),
                                         QStringLiteral("The claim is not on the page."),
                                         QString()};
    page.schemaReview = schema;
    ExtendedChecks extended;
    // Every fifth agent (i = 0, 5, …, 35: 8 of the 39) gets false and 3, the rest true and 0.
    // Every third (13 of them) is labelled "AI search".
    for (int i = 0; i < 39; ++i)
        extended.agents << AgentAccess{QStringLiteral("Agent%1").arg(i),
                                       QStringLiteral("Operator"),
                                       i % 3 ? QStringLiteral("model training") : QStringLiteral("AI search"),
                                       i % 5 != 0,
                                       i % 5 ? 0 : 3,
                                       QStringLiteral("Disallow: /")};
    for (int i = 0; i < 30; ++i)
        extended.checks << ExtendedCheck{ExtendedChecks::groupFurther(), ExtendedCheck::Verdict(i % 4),
                                         QStringLiteral("Check %1").arg(i), QStringLiteral("What was seen."),
                                         QStringLiteral("line %1").arg(i)};
    page.extendedChecks = extended;
    const ClientReport report{QStringLiteral("Acme Plumbing"), page, QStringLiteral("Jo Bloggs"), true};
    qsizetype bytes = 0;
    for (auto _ : state) {
        // `document()` is called inside the loop, so the timing covers building the report as well
        // as drawing it.
        const QByteArray pdf = ClientReportPdf::render(report.document());
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.data());
    }
    // Size of the last iteration's PDF.
    state.counters["bytes"] = double(bytes);
}
// Goal: under 1 s.
BENCHMARK(BM_ClientReport200Recommendations)->Unit(benchmark::kMillisecond);
