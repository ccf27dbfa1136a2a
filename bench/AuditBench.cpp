// The checks of one audit, from the received bytes to the findings: a realistic 5 MB page and hostile bodies
// of up to 5,000,000 bytes (each should stay well under a second of CPU).
#include "audit/AuditEngine.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <random>

using namespace larkspire;

namespace {

constexpr qsizetype pageLimit = AuditEngine::maxPageBytes;

HttpResponse htmlResponse(QByteArray body)
{
    HttpResponse r;
    r.isHttp = true;
    r.status = 200;
    r.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"X-Robots-Tag", "index, follow"}};
    r.body = std::move(body);
    return r;
}

QByteArray fill(const QByteArray& unit, qsizetype size = pageLimit)
{
    QByteArray out;
    out.reserve(size);
    while (out.size() + unit.size() <= size)
        out += unit;
    return out;
}

QByteArray generatedPage()
{
    QByteArray head = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Garden tools | Example</title>"
                      "<meta name=\"description\" content=\"Spades, forks and shears for every garden.\">"
                      "<meta name=\"robots\" content=\"index, follow\"><link rel=\"canonical\" href=\"https://example.com/\">"
                      "<link rel=\"stylesheet\" href=\"/site.css\"><script src=\"/app.js\"></script>"
                      "<script type=\"application/ld+json\">{\"@context\":\"https://schema.org\",\"@type\":\"Organization\","
                      "\"name\":\"Example\",\"url\":\"https://example.com/\"}</script></head><body>";
    const QByteArray block = "<div class=\"card\"><h2>Forged spade</h2><p>Hand-forged steel with an ash handle, "
                             "made to last — Größe 42, ½ price this week.</p><a href=\"/p/1\" title=\"More\">More</a>"
                             "<img src=\"/i/1.jpg\" alt=\"Spade\"></div>\n";
    QByteArray page = head + fill(block, pageLimit - head.size() - 20);
    return page + "</body></html>";
}

// A 5 MB page made of the real pages of the corpus, one after another.
QByteArray realisticPage()
{
    QByteArray joined;
    const QDir pages(QStringLiteral(LARKSPIRE_CORPUS_DIR "/pages"));
    for (const QString& name : pages.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile file(pages.filePath(name + QStringLiteral("/source.html")));
        if (file.open(QIODevice::ReadOnly))
            joined += file.readAll();
    }
    if (joined.isEmpty())
        return generatedPage();
    QByteArray page;
    page.reserve(pageLimit);
    while (page.size() < pageLimit)
        page += joined;
    page.truncate(pageLimit);
    return page;
}

void runChecks(benchmark::State& state, const QByteArray& body)
{
    const HttpResponse response = htmlResponse(body);
    const QString url = QStringLiteral("https://example.com/");
    for (auto _ : state) {
        const QList<Finding> findings = AuditEngine::pageFindings(response, url);
        benchmark::DoNotOptimize(findings.size());
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}

void BM_AuditChecks_RealisticPage5MB(benchmark::State& state)
{
    static const QByteArray page = realisticPage();
    runChecks(state, page);
}
BENCHMARK(BM_AuditChecks_RealisticPage5MB)->Unit(benchmark::kMillisecond);

void BM_AuditChecks_GeneratedPage5MB(benchmark::State& state)
{
    static const QByteArray page = generatedPage();
    runChecks(state, page);
}
BENCHMARK(BM_AuditChecks_GeneratedPage5MB)->Unit(benchmark::kMillisecond);

QByteArray hostile(int kind)
{
    switch (kind) {
    case 0:
        return fill("<title");
    case 1:
        return fill("<head ");
    case 2:
        return fill("<script type='application/ld+json'>{");
    case 3:
        return fill("<link rel='canonical' ") + ">";
    case 4:
        return fill("<meta name='robots' content='noindex ") + "'>";
    case 5:
        return fill("<meta content=\"noindex ");
    case 6:
        return fill("<meta name=\"description\" <link rel=\"canonical\" <title <head <script ");
    case 7:
        return "<script type=\"application/ld+json\">" + QByteArray(2'499'900, '[') + QByteArray(2'499'900, ']')
            + "</script>";
    case 8: {
        QByteArray big = "<script type=\"application/ld+json\">[";
        big += fill("{\"@type\":\"Product\",\"name\":\"Spade\",\"offers\":{\"price\":\"9.99\",\"priceCurrency\":\"EUR\"}},",
            pageLimit - 100);
        return big + "{}]</script>";
    }
    case 9: {
        std::mt19937 random(7);
        QByteArray bytes(pageLimit, '\0');
        for (char& b : bytes)
            b = char(random() & 0xFF);
        return bytes;
    }
    case 10:
        return fill("\xC0\xFF\xED\xA0\x80<title>\xF4\x90\x80\x80");
    case 11:
        return fill("<head><meta content='noindex' content='noindex>' <link rel=canonical ");
    }
    return {};
}

const char* const hostileNames[]{"unclosed <title", "unclosed <head", "unclosed JSON-LD <script", "unclosed <link canonical",
    "unclosed <meta robots", "unclosed content value", "no '>' at all", "nested JSON-LD 2.5M deep",
    "large JSON-LD 5 MB", "random bytes", "invalid UTF-8 with tags", "mixed open tags and values"};

void BM_AuditChecks_Hostile(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const QByteArray body = hostile(kind);
    state.SetLabel(hostileNames[kind]);
    runChecks(state, body);
}
BENCHMARK(BM_AuditChecks_Hostile)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RobotsTxt250KB(benchmark::State& state)
{
    HttpResponse r;
    r.isHttp = true;
    r.status = 200;
    QFile file(QStringLiteral(LARKSPIRE_CORPUS_DIR "/robots/ai-robots-txt__robots.txt"));
    const QByteArray unit = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("User-agent: GPTBot\r\nDisallow: /\r\n# c\r\n");
    r.body = fill(unit.isEmpty() ? QByteArray("User-agent: GPTBot\n") : unit, AuditEngine::maxRobotsBytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(AuditEngine::robotsFinding(r, QStringLiteral("https://example.com/robots.txt")));
}
BENCHMARK(BM_RobotsTxt250KB)->Unit(benchmark::kMillisecond);

} // namespace
