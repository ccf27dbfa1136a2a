// The page checks of the audit from a response: first line the status, then header lines, a blank line, the body.
// Small pages are also scanned by TagScanner and by the regular expressions it stands for; both must agree.

#include "FuzzSupport.h"

#include "audit/AuditEngine.h"
#include "markup/TagScanner.h"
#include "core/Text.h"

#include <nlohmann/json.hpp>

using namespace larkspire;

namespace {

// Defaults to status 200 as HTTP. Lines are read until the first empty or "\r" line. If the first
// line is an integer it becomes the status, and 0 makes the response non-HTTP; otherwise that line
// is read as a header. A header needs a colon after at least one character, and other lines are
// dropped. For "404\nA: b\n\n<p>" the result is status 404, one header, body "<p>".
HttpResponse responseFrom(QByteArrayView input)
{
    HttpResponse response;
    response.isHttp = true;
    response.status = 200;
    response.url = QUrl(QStringLiteral("https://example.com/page"));
    qsizetype pos = 0;
    bool first = true;
    while (pos < input.size()) {
        qsizetype end = input.indexOf('\n', pos);
        if (end < 0)
            end = input.size();
        const QByteArrayView line = input.sliced(pos, end - pos);
        pos = end + 1;
        // A "\r" alone ends the headers, so CRLF input works too. Only values are trimmed; a name
        // keeps its surrounding spaces.
        if (line.isEmpty() || line == "\r")
            break;
        if (first) {
            first = false;
            bool ok = false;
            const int status = line.trimmed().toInt(&ok);
            if (ok) {
                response.status = status;
                response.isHttp = status != 0;
                continue;
            }
        }
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            response.headers.append({line.first(colon).toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
    }
    // Input without a blank line ends with pos past the last byte, so the body stays empty.
    if (pos < input.size())
        response.body = input.sliced(pos).toByteArray();
    return response;
}

void compareWithRegex(const QString& html)
{
    using Pattern = TagScanner::Pattern;
    static const QList<Pattern> patterns{Pattern::head,       Pattern::robotsMeta, Pattern::noindexContent,
                                         Pattern::canonical,  Pattern::jsonLd,     Pattern::title,
                                         Pattern::description};
    // Compiled once, in the same order as patterns, so index i pairs each pattern with its own
    // expression.
    static const QList<QRegularExpression> regexes = [] {
        QList<QRegularExpression> list;
        for (Pattern pattern : patterns)
            list.append(text::icuRegex(TagScanner::source(pattern)));
        return list;
    }();
    TagScanner scanner(html);
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        const Pattern pattern = patterns[i];
        const QRegularExpression& regex = regexes[i];
        // Captures 0 to 2 must each give identical match lists. The first difference aborts with
        // the pattern source and both lists.
        for (int capture = 0; capture < 3; ++capture) {
            const QStringList expected = text::allMatches(regex, html, capture);
            const QStringList actual = scanner.allMatches(pattern, capture);
            if (expected != actual)
                fuzz::fail("TagScanner disagrees with its regular expression",
                           TagScanner::source(pattern) + QStringLiteral("\ncapture %1\nexpected: ").arg(capture)
                               + expected.join(QStringLiteral(" | ")) + QStringLiteral("\nactual: ")
                               + actual.join(QStringLiteral(" | ")));
        }
    }
}

} // namespace

// Each page finding must survive a JSON round trip. The sitemap check's result is discarded, so it
// only has to return without aborting. The regex comparison runs only for bodies of at most 4096
// bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    const HttpResponse response = responseFrom(fuzz::bytes(data, size));
    const QString finalUrl = QStringLiteral("https://example.com/page");
    for (const Finding& finding : AuditEngine::pageFindings(response, finalUrl))
        fuzz::expect(Finding::fromJson(finding.toJson()) == finding, "a finding survives its JSON form");
    AuditEngine::sitemapFinding(response, QStringLiteral("https://example.com/sitemap.xml"));

    if (response.body.size() <= 4096)
        compareWithRegex(text::decodeUtf8Lossy(response.body));
    return 0;
}
