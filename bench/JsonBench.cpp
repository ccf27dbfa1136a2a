/*
 * Compares the program's own JSON parser and compact writer with nlohmann::json on one generated
 * project file of about 320 KB. The file is built once from five fully analysed pages of
 * deterministic prose and written by the program's writer; it is also parsed once for the write
 * benchmarks, and both results are cached in function-local statics. The library benchmarks first
 * check that both sides agree and skip with an error if they do not. Each benchmark reports
 * throughput and the file size in kB.
 */
#include "core/Json.h"
#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "projects/WebsiteProject.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <string>

using namespace larkspire;

namespace {

// Prose of the kind pages and models give: mixed words, some non-ASCII, quotes, slashes and
// line breaks, deterministic from the seed so every run measures the same file.
QString prose(int seed, int words)
{
    // The words mix non-ASCII letters, typographic and escaped quotes, dashes, slashes and a URL,
    // so the escaping and UTF-8 paths of both writers are exercised.
    static const char16_t* const vocabulary[] = {u"bakery",      u"fresh",       u"bread",
                                                 u"Köln",        u"opening",     u"hours",
                                                 u"“sourdough”", u"delivery",    u"https://acme.example/shop",
                                                 u"cakes",       u"Grüße",       u"weekend",
                                                 u"café",        u"ingredients", u"wholemeal",
                                                 u"order",       u"online",      u"\"organic\"",
                                                 u"customers",   u"1/2 kg",      u"recipe",
                                                 u"the",         u"and",         u"of",
                                                 u"with",        u"for",         u"our",
                                                 u"—",           u"every",       u"morning"};
    constexpr unsigned vocabularySize = sizeof vocabulary / sizeof vocabulary[0];
    QString text;
    // The seed alone sets the starting state, so equal seeds always give equal text.
    unsigned state = unsigned(seed) * 2654435761u + 1;
    for (int i = 0; i < words; ++i) {
        // Unsigned arithmetic wraps by definition, so the step is well defined. Only the upper
        // bits, after shifting by 16, choose the word.
        state = state * 1103515245u + 12345u;
        text += QString::fromUtf16(vocabulary[(state >> 16) % vocabularySize]);
        // Every 17th word ends a sentence and a line: words 16, 33, 50 and so on.
        text += (i % 17 == 16) ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    return text;
}

// Seeds are built as n times a constant plus the index, so each field of each page gets its own
// text; for example, page 2's finding 3 has title seed 203.
PageRecord analysedPage(int n)
{
    PageRecord page;
    page.url = QStringLiteral("https://www.acme-bakery.example/products/page-%1").arg(n);
    AuditResult audit;
    audit.url = page.url;
    audit.date = Date{780000000.25 + n};
    for (int i = 0; i < 14; ++i) {
        Finding finding;
        // Indices 0, 3, 6, 9 and 12 give warnings, so 5 of the 14 findings are warnings and 9 are
        // passed.
        finding.severity = i % 3 ? Finding::Severity::passed : Finding::Severity::warning;
        finding.title = prose(n * 100 + i, 5);
        finding.detail = prose(n * 200 + i, 40);
        finding.recommendation = prose(n * 300 + i, 20);
        finding.evidence = QStringLiteral("<meta name=\"description\" content=\"%1\">").arg(prose(n * 400 + i, 12));
        audit.findings.append(finding);
    }
    page.audit = audit;
    LocalAIReport report;
    report.businessUnderstanding = prose(n * 500, 120);
    for (int i = 0; i < 6; ++i) {
        report.contentGaps << prose(n * 600 + i, 25);
        report.entityObservations << prose(n * 700 + i, 20);
        report.questions.append({prose(n * 800 + i, 10), prose(n * 900 + i, 30), prose(n * 1000 + i, 15)});
        report.recommendations << prose(n * 1100 + i, 25);
    }
    page.aiReport = report;
    page.analysedAt = Date{780000100.5 + n};
    page.analysedWith = QStringLiteral("llama3.1:8b");
    page.sourceText = prose(n * 1200, 2600);
    SchemaReview schema;
    schema.jsonLDBlocks = 2;
    schema.types = {QStringLiteral("Bakery"), QStringLiteral("Organization"), QStringLiteral("BreadcrumbList")};
    schema.claims = prose(n * 1300, 400);
    schema.pageText = prose(n * 1400, 2200);
    for (int i = 0; i < 5; ++i) {
        SchemaFinding finding;
        finding.title = prose(n * 1500 + i, 6);
        finding.detail = prose(n * 1600 + i, 30);
        schema.findings.append(finding);
    }
    schema.comparedWithModel = QStringLiteral("llama3.1:8b");
    page.schemaReview = schema;
    // One work item is made per recommendation. The notes seed uses the current item count, so
    // with six recommendations the seeds run from n*1700 to n*1700+5.
    for (const auto& text : report.recommendations) {
        WorkItem item;
        item.text = text;
        item.notes = prose(n * 1700 + int(page.items.size()), 15);
        page.items.append(item);
    }
    return page;
}

// A project file of about 320 KB: a client site with its analysed pages.
const std::string& projectFile()
{
    // The lambda runs once, on first call, and later calls return the same string by reference.
    static const std::string file = [] {
        WebsiteProject project;
        project.name = QStringLiteral("Acme Bakery GmbH");
        project.createdAt = Date{779000000.125};
        for (int i = 0; i < 5; ++i)
            project.pages.append(analysedPage(i));
        // The file is produced by the program's own writer, so its bytes are the form the write
        // benchmarks must reproduce.
        return json::writeCompact(project.toJson());
    }();
    return file;
}

const Json& projectDocument()
{
    static const Json document = json::parse(projectFile());
    return document;
}

// The library's dump with the file's slash escape added: the bytes our writer produces.
std::string libraryFileForm(const Json& value)
{
    // No indentation, ensure_ascii off so UTF-8 is kept as it is, and invalid UTF-8 replaced
    // instead of throwing.
    const std::string plain = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string out;
    // The reserve leaves room for one added backslash per 32 bytes before the string must grow.
    out.reserve(plain.size() + plain.size() / 32);
    for (const char c : plain) {
        // A slash can only occur inside a JSON string, so escaping every slash byte never touches
        // the structure.
        if (c == '/')
            out += '\\';
        out += c;
    }
    return out;
}

void countBytes(benchmark::State& state)
{
    // Every benchmark here counts the file size per iteration, reads and writes alike, so their
    // throughputs compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(projectFile().size()));
    state.counters["fileKB"] = double(projectFile().size()) / 1000.0;
}

} // namespace

static void BM_ParseOurs(benchmark::State& state)
{
    const std::string& text = projectFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(json::parse(text));
    countBytes(state);
}
BENCHMARK(BM_ParseOurs)->Unit(benchmark::kMicrosecond);

static void BM_ParseLibrary(benchmark::State& state)
{
    const std::string& text = projectFile();
    // Both parses are compared as values before timing. If they differ, the error is recorded and
    // the timed loop does not run.
    if (Json::parse(text) != json::parse(text))
        state.SkipWithError("the two parsers disagree");
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(text));
    countBytes(state);
}
BENCHMARK(BM_ParseLibrary)->Unit(benchmark::kMicrosecond);

static void BM_WriteOurs(benchmark::State& state)
{
    const Json& document = projectDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(json::writeCompact(document));
    countBytes(state);
}
BENCHMARK(BM_WriteOurs)->Unit(benchmark::kMicrosecond);

// The library cannot escape slashes itself, so its file form is a dump plus one more pass.
static void BM_WriteLibrary(benchmark::State& state)
{
    const Json& document = projectDocument();
    // Byte equality with the program's writer is required, so the timed pass measures the same
    // output and not a different one.
    if (libraryFileForm(document) != json::writeCompact(document))
        state.SkipWithError("the two writers disagree");
    for (auto _ : state)
        benchmark::DoNotOptimize(libraryFileForm(document));
    countBytes(state);
}
BENCHMARK(BM_WriteLibrary)->Unit(benchmark::kMicrosecond);

static void BM_DumpLibraryWithoutSlashEscape(benchmark::State& state)
{
    const Json& document = projectDocument();
    // The plain dump without the slash pass shows how much of BM_WriteLibrary's time that pass
    // takes.
    for (auto _ : state)
        benchmark::DoNotOptimize(document.dump(-1, ' ', false, Json::error_handler_t::replace));
    countBytes(state);
}
BENCHMARK(BM_DumpLibraryWithoutSlashEscape)->Unit(benchmark::kMicrosecond);
