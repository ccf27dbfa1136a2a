/*
 * Builds the page bodies the benchmarks read: a generated HTML page, one joined from the corpus
 * pages, and twelve hostile bodies picked by an index. All of them come from `repeated`, which
 * tiles a unit up to a byte cap, and every body stays at or under `hostileLimit`. `htmlResponse`
 * wraps a body as a fetched 200 HTML response, and `haveCorpusPage` lets a benchmark skip itself
 * when the corpus gave no page.
 */
#pragma once
// A generated 5 MB page, a realistic one made of the corpus pages (none without the corpus), and the
// hostile page bodies of the audit benchmarks, up to 5,000,000 bytes each: unclosed tags, values and blocks,
// deep nesting, random and invalid bytes. Every check over a page should stay well under a second on each.

#include "core/Http.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <random>

namespace larkspire::bench {

// Byte cap that `repeated` fills up to by default and that `generatedPage` stays below.
inline constexpr qsizetype hostileLimit = 5'000'000;

// Appends whole copies of `unit` only while the total stays within `size`, so the result can fall
// short of `size` by less than one unit: "<title" (6 bytes) into 5,000,000 gives 833,333 copies,
// 4,999,998 bytes.
inline QByteArray repeated(const QByteArray& unit, qsizetype size = hostileLimit)
{
    QByteArray out;
    out.reserve(size);
    while (out.size() + unit.size() <= size)
        out += unit;
    return out;
}

inline QByteArray generatedPage()
{
    QByteArray head
        = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Garden tools | Example</title>"
          "<meta name=\"description\" content=\"Spades, forks and shears for every garden.\">"
          "<meta name=\"robots\" content=\"index, follow\"><link rel=\"canonical\" href=\"https://example.com/\">"
          "<link rel=\"stylesheet\" href=\"/site.css\"><script src=\"/app.js\"></script>"
          "<script type=\"application/ld+json\">{\"@context\":\"https://schema.org\",\"@type\":\"Organization\","
          "\"name\":\"Example\",\"url\":\"https://example.com/\"}</script></head><body>";
    const QByteArray block = "<div class=\"card\"><h2>Forged spade</h2><p>Hand-forged steel with an ash handle, "
                             "made to last — Größe 42, ½ price this week.</p><a href=\"/p/1\" title=\"More\">More</a>"
                             "<img src=\"/i/1.jpg\" alt=\"Spade\"></div>\n";
    // The 20 bytes held back leave room for the 14-byte closing "</body></html>", so the whole
    // page stays under the cap.
    QByteArray page = head + repeated(block, hostileLimit - head.size() - 20);
    return page + "</body></html>";
}

// `size` bytes of the real pages of the corpus, one after another; empty without the corpus.
inline QByteArray corpusPage(qsizetype size = hostileLimit)
{
    QByteArray joined;
    const QDir pages(QStringLiteral(LARKSPIRE_CORPUS_DIR "/pages"));
    // Folders are listed in name order so the joined bytes are the same on every run. A folder
    // without a readable source.html adds nothing.
    for (const QString& name : pages.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile file(pages.filePath(name + QStringLiteral("/source.html")));
        if (file.open(QIODevice::ReadOnly))
            joined += file.readAll();
    }
    // Without this, the loop below would append an empty array forever.
    if (joined.isEmpty())
        return {};
    QByteArray page;
    page.reserve(size);
    // Whole copies are appended until `size` is reached, then the page is cut to exactly `size`
    // bytes, which may end mid-tag.
    while (page.size() < size)
        page += joined;
    page.truncate(size);
    return page;
}

// A page as a fetch leaves it: a 200 answer of HTML.
inline HttpResponse htmlResponse(QByteArray body)
{
    HttpResponse r;
    r.isHttp = true;
    r.status = 200;
    r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    r.body = std::move(body);
    return r;
}

// Whether a benchmark has its page of the corpus; one without it is skipped.
inline bool haveCorpusPage(benchmark::State& state, const QByteArray& page)
{
    if (page.isEmpty())
        state.SkipWithError("no pages under LARKSPIRE_CORPUS_DIR");
    return !page.isEmpty();
}

// `kind` follows the order of `hostileNames`. Any kind outside 0–11 gives an empty body.
inline QByteArray hostileBody(int kind)
{
    const qsizetype pageLimit = hostileLimit;
    const auto fill = [](const QByteArray& unit, qsizetype size = hostileLimit) { return repeated(unit, size); };

    switch (kind) {
    case 0:
        return fill("<title");
    case 1:
        return fill("<head ");
    case 2:
        return fill("<script type='application/ld+json'>{");
    case 3:
        // A single '>' ends the whole run, so the body is one tag whose attributes run to the last
        // byte.
        return fill("<link rel='canonical' ") + ">";
    case 4:
        return fill("<meta name='robots' content='noindex ") + "'>";
    case 5:
        return fill("<meta content=\"noindex ");
    case 6:
        return fill("<meta name=\"description\" <link rel=\"canonical\" <title <head <script ");
    case 7:
        // 2,499,900 openers and 2,499,900 closers plus the 35-byte opening tag and 9-byte closing
        // tag make 4,999,844 bytes, within the cap.
        return "<script type=\"application/ld+json\">" + QByteArray(2'499'900, '[') + QByteArray(2'499'900, ']')
            + "</script>";
    case 8: {
        // The array's trailing comma is closed by "{}]", so the block stays valid JSON. The 100
        // bytes held back from the cap leave room for the prefix and suffix.
        QByteArray big = "<script type=\"application/ld+json\">[";
        big += fill(
            "{\"@type\":\"Product\",\"name\":\"Spade\",\"offers\":{\"price\":\"9.99\",\"priceCurrency\":\"EUR\"}},",
            pageLimit - 100);
        return big + "{}]</script>";
    }
    case 9: {
        // A fixed seed gives the same bytes on every run, so timings can be compared.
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

inline const char* const hostileNames[]{"unclosed <title",
                                        "unclosed <head",
                                        "unclosed JSON-LD <script",
                                        "unclosed <link canonical",
                                        "unclosed <meta robots",
                                        "unclosed content value",
                                        "no '>' at all",
                                        "nested JSON-LD 2.5M deep",
                                        "large JSON-LD 5 MB",
                                        "random bytes",
                                        "invalid UTF-8 with tags",
                                        "mixed open tags and values"};

inline constexpr int hostileCount = 12;

} // namespace larkspire::bench
