/*
 * Runs the technical page audit as a coroutine over one shared HTTP session. target() checks the
 * typed address and the page is fetched once, up to maxPageBytes; a non-HTTP or oversized answer
 * aborts the run with an AuditError. pageFindings() then scans the page, and /robots.txt and
 * /sitemap.xml are fetched at the site root; a failure there becomes an informational finding, not
 * an error. An extended run also fetches /llms.txt and hands every response to ExtendedChecker, so
 * the plain findings and the extended checks come from the same fetches.
 */
#include "audit/AuditEngine.h"

#include "audit/ExtendedChecker.h"
#include "audit/LlmsTxt.h"
#include "audit/RobotsTxt.h"
#include "markup/Decoding.h"
#include "markup/TagScanner.h"
#include "core/Json.h"
#include "core/PageAddress.h"
#include "core/Text.h"

#include <QElapsedTimer>
#include <QSet>

#include <nlohmann/json.hpp>

#include <optional>

using namespace std::chrono_literals;

namespace larkspire {

namespace {

using Severity = Finding::Severity;
using Pattern = TagScanner::Pattern;

// Every finding in this file is built through this helper, field by field.
Finding makeFinding(Severity severity, const QString& title, const QString& detail, const QString& recommendation,
                    const QString& evidence)
{
    Finding finding;
    finding.severity = severity;
    finding.title = title;
    finding.detail = detail;
    finding.recommendation = recommendation;
    finding.evidence = evidence;
    return finding;
}

// The header bytes are decoded as UTF-8 leniently, so a header in another encoding still yields
// text for comparison and evidence.
QString headerText(const HttpResponse& response, QByteArrayView name)
{
    return text::decodeUtf8Lossy(response.header(name));
}

// FullyEncoded percent-encodes characters outside ASCII, so the evidence shows the URL in the form
// that was requested.
QString absoluteText(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

// Only spaces and tabs count as padding in a robots.txt line.
QStringView trimSpacesAndTabs(QStringView line)
{
    // Other whitespace, such as a carriage return or a non-breaking space, is kept. For example,
    // "\t Disallow: / " becomes "Disallow: /".
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && (line[start] == u' ' || line[start] == u'\t'))
        ++start;
    while (end > start && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
        --end;
    return line.mid(start, end - start);
}

// The structured-data detection's rule: valid JSON at any depth. The check builds nothing, so
// deep nesting costs neither stack nor memory.
bool jsonParses(const QString& block)
{
    // Json::accept takes a byte range, so the block is converted to UTF-8 first. The result says
    // whether the whole range is accepted as JSON.
    const QByteArray utf8 = block.toUtf8();
    return Json::accept(utf8.constData(), utf8.constData() + utf8.size());
}

} // namespace

QString AuditEngine::AuditError::description() const
{
    switch (errorKind) {
    case Kind::invalidURL:
        return QStringLiteral("Enter a valid HTTP or HTTPS website URL.");
    case Kind::badResponse:
        return QStringLiteral("The server did not return an HTTP response.");
    case Kind::tooLarge:
        return QStringLiteral("The page is larger than the 5 MB audit limit.");
    }
    // Reached only for a Kind value outside the enumerators, for example one cast from an integer.
    return QString();
}

QByteArray AuditEngine::userAgent()
{
    // This text is sent as the User-Agent header on every request of the session built below.
    return QByteArrayLiteral("Larkspire/0.1 (website audit; personal use)");
}

AuditEngine::AuditEngine()
{
    // Every request of the session carries the two time limits and the audit's User-Agent header.
    HttpSession::Settings settings;
    settings.idleTimeout = 18s;
    settings.totalTimeout = 25s;
    settings.extraHeaders = {{QByteArrayLiteral("User-Agent"), userAgent()}};
    // The session is held through shared_ptr so that each run can take its own share; see run().
    session = std::make_shared<HttpSession>(std::move(settings));
}

QCoro::Task<AuditResult> AuditEngine::run(QString input) const
{
    // The run owns a share of the session, so it outlives an engine dropped while a request is under way.
    return auditOnly(session, std::move(input));
}

QCoro::Task<AuditEngine::ExtendedAudit> AuditEngine::runExtended(QString input) const
{
    // The extended run shares the same session and the same code path as run(), with the extended
    // flag set.
    return audit(session, std::move(input), true);
}

QCoro::Task<AuditResult> AuditEngine::auditOnly(std::shared_ptr<HttpSession> session, QString input)
{
    // auditOnly is a static coroutine with its own shared_ptr parameter, so the session stays
    // alive for the life of the coroutine frame. Only the audit part is returned, and the extended
    // part stays empty because the flag is false.
    ExtendedAudit result = co_await audit(std::move(session), std::move(input), false);
    co_return std::move(result.audit);
}

AuditEngine::Target AuditEngine::target(const QString& input)
{
    // Credentials in the input are checked on the raw text, before a scheme is added.
    refuseCredentials(input);
    const QString text = input.contains(QLatin1String("://")) ? input : QStringLiteral("https://") + input;
    // QUrl folds the scheme to lower case; a scheme typed in capitals is refused, so look at the text itself.
    const QStringView scheme = QStringView(text).left(text.indexOf(u':'));
    if (scheme != u"https" && scheme != u"http")
        throw AuditError(AuditError::Kind::invalidURL);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw AuditError(AuditError::Kind::invalidURL);
    return {url, text};
}

QString AuditEngine::finalUrlText(const Target& target, const QUrl& responseUrl)
{
    if (responseUrl.isEmpty() || responseUrl == target.url)
        return target.text;
    return absoluteText(responseUrl);
}

QUrl AuditEngine::siteRoot(const QUrl& finalUrl, const QUrl& requestedUrl)
{
    QUrl root;
    root.setScheme(finalUrl.scheme().isEmpty() ? QStringLiteral("https") : finalUrl.scheme());
    // setHost rather than text, so that an IPv6 host keeps its brackets.
    root.setHost(finalUrl.host().isEmpty() ? requestedUrl.host() : finalUrl.host());
    root.setPath(QStringLiteral("/"));
    // If neither URL supplies a host, there is no site to fetch robots.txt or the sitemap from, so
    // the whole audit fails with invalidURL.
    if (!root.isValid() || root.host().isEmpty())
        throw AuditError(AuditError::Kind::invalidURL);
    return root;
}

QList<Finding> AuditEngine::pageFindings(const HttpResponse& page, const QString& finalUrl)
{
    QList<Finding> findings;
    auto add = [&findings](Severity severity, const QString& title, const QString& detail,
                           const QString& recommendation, const QString& evidence) {
        findings.append(makeFinding(severity, title, detail, recommendation, evidence));
    };

    const QString status = QString::number(page.status);
    // Any 2xx status passes; every other status, including redirects the session did not follow,
    // is critical.
    if (page.status >= 200 && page.status <= 299)
        add(Severity::passed, QStringLiteral("Page accessible"),
            QStringLiteral("The page returned HTTP %1.").arg(status), QStringLiteral("No action needed."),
            QStringLiteral("HTTP %1: %2").arg(status, finalUrl));
    else
        add(Severity::critical, QStringLiteral("Unexpected HTTP response"),
            QStringLiteral("The page returned HTTP %1.").arg(status),
            QStringLiteral("Investigate redirects, errors or access restrictions."), QStringLiteral("HTTP ") + status);

    // The header is lower-cased, so "Text/HTML; charset=utf-8" still matches. A missing header
    // gives an empty string and also warns.
    const QString contentType = headerText(page, "Content-Type").toLower();
    if (!contentType.contains(QLatin1String("text/html")))
        add(Severity::warning, QStringLiteral("Unexpected content type"),
            QStringLiteral("The response does not declare HTML."),
            QStringLiteral("Check the page response Content-Type header."),
            contentType.isEmpty() ? QStringLiteral("No Content-Type") : contentType);

    const QString html = markup::decodePage(page.body, markup::ByteOrderMark::kept);
    TagScanner htmlScanner(html);
    // The checks for head elements run on the first head's text when one is found, and on the
    // whole document otherwise. The JSON-LD search below always uses the whole document.
    const QStringList heads = htmlScanner.allMatches(Pattern::head, 1, 1);
    const QString headText = heads.isEmpty() ? QString() : heads.front();
    // The head scanner is built only when a head exists, and the reference below picks whichever
    // scanner applies.
    std::optional<TagScanner> ownHeadScanner;
    if (!heads.isEmpty())
        ownHeadScanner.emplace(headText);
    TagScanner& head = ownHeadScanner ? *ownHeadScanner : htmlScanner;

    QStringList robotsTags = head.allMatches(Pattern::robotsMeta);
    robotsTags += head.allMatches(Pattern::noindexContent);
    const QString robotsHeader = headerText(page, "X-Robots-Tag");
    // All tags and the header are joined, lower-cased and searched for the substring, so "NOINDEX"
    // and "noindex,nofollow" both match. A noindex in the X-Robots-Tag header alone also triggers
    // this finding.
    if ((robotsTags.join(u' ') + robotsHeader).toLower().contains(QLatin1String("noindex"))) {
        // The header is added to the list only for the evidence, which is clipped to 400
        // characters.
        robotsTags.append(robotsHeader);
        add(Severity::critical, QStringLiteral("Noindex directive detected"),
            QStringLiteral("The page appears to request exclusion from search indexes."),
            QStringLiteral("Confirm whether this page should be indexed; remove the directive if unintended."),
            text::firstCharacters(robotsTags.join(u' '), 400));
    } else {
        add(Severity::passed, QStringLiteral("No obvious noindex directive"),
            QStringLiteral("No noindex found in initial HTML meta tags or X-Robots-Tag."),
            QStringLiteral("Verify rendered HTML and other bot-specific directives separately."),
            QStringLiteral("Initial HTML and response headers checked"));
    }

    const QStringList canonicals = head.allMatches(Pattern::canonical, 0, 2);
    if (canonicals.isEmpty())
        add(Severity::warning, QStringLiteral("Canonical tag missing"),
            QStringLiteral("No canonical link was found in the initial HTML."),
            QStringLiteral("Add a self-referencing canonical where appropriate."),
            QStringLiteral("No matching link rel=canonical"));
    else
        add(Severity::passed, QStringLiteral("Canonical tag present"),
            QStringLiteral("A canonical declaration was found (not yet validated against the final URL)."),
            QStringLiteral("Check that its destination is intentional."),
            text::firstCharacters(canonicals.join(u' '), 400));

    // JSON-LD blocks are counted across the whole document, including the body.
    const QStringList blocks = htmlScanner.allMatches(Pattern::jsonLd, 1);
    if (blocks.isEmpty()) {
        add(Severity::warning, QStringLiteral("No JSON-LD detected"),
            QStringLiteral("The initial HTML contains no JSON-LD blocks."),
            QStringLiteral("Consider relevant structured data that accurately reflects visible content; other schema "
                           "formats may already exist."),
            QStringLiteral("0 application/ld+json scripts"));
    } else {
        // Each block is checked on its own. With 3 blocks of which 2 parse, the finding warns with
        // "2/3 syntactically valid JSON blocks".
        qsizetype parsed = 0;
        for (const QString& block : blocks)
            parsed += jsonParses(block) ? 1 : 0;
        const QString n = QString::number(blocks.size());
        const QString v = QString::number(parsed);
        add(parsed == blocks.size() ? Severity::passed : Severity::warning, QStringLiteral("JSON-LD syntax"),
            QStringLiteral("Found %1 JSON-LD blocks; %2 parsed successfully.").arg(n, v),
            QStringLiteral("Validate schema types, properties and Google eligibility separately."),
            QStringLiteral("%1/%2 syntactically valid JSON blocks").arg(v, n));
    }

    const QStringList titles = head.allMatches(Pattern::title, 1, 1);
    // A title made only of whitespace trims to empty and counts as missing.
    const QString title = titles.isEmpty() ? QString() : titles.front().trimmed();
    if (title.isEmpty())
        add(Severity::warning, QStringLiteral("Missing HTML title"),
            QStringLiteral("No page title found in initial HTML."), QStringLiteral("Write a unique descriptive title."),
            QStringLiteral("<title> absent or empty"));
    else
        add(Severity::passed, QStringLiteral("Page title present"), QStringLiteral("An HTML title was found."),
            QStringLiteral("Review its relevance to user search intent."), text::firstCharacters(title, 180));

    const QStringList descriptions = head.allMatches(Pattern::description, 0, 1);
    if (descriptions.isEmpty())
        add(Severity::warning, QStringLiteral("Meta description missing"),
            QStringLiteral("No meta description tag found."), QStringLiteral("Add a useful page-specific description."),
            QStringLiteral("No meta name=description"));
    else
        add(Severity::passed, QStringLiteral("Meta description present"),
            QStringLiteral("A meta description tag exists."), QStringLiteral("Review its content manually."),
            text::firstCharacters(descriptions.front(), 250));

    return findings;
}

Finding AuditEngine::robotsFinding(const HttpResponse& response, const QString& robotsUrl)
{
    // A non-HTTP response counts as status 0, so any status other than 200 gives this
    // informational finding without the body being read.
    const int status = response.isHttp ? response.status : 0;
    if (status != 200)
        return makeFinding(Severity::info, QStringLiteral("Robots.txt response"),
                           QStringLiteral("robots.txt returned HTTP %1.").arg(status),
                           QStringLiteral("Confirm whether this is expected."), robotsUrl);

    // At most maxRobotsBytes (250,000) of the body are decoded, even when the extended fetch read
    // more of the file.
    const QString robots = text::decodeUtf8Lossy(
        QByteArrayView(response.body).first(std::min<qsizetype>(response.body.size(), maxRobotsBytes)));
    QSet<QString> userAgentLines;
    const QStringView all(robots);
    // Lines end at a line feed, and a carriage return just before it is dropped, so "a\r\nb"
    // yields "a" and "b". A last line with no line feed is still read, and a lone carriage return
    // does not split a line.
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = all.indexOf(u'\n', start);
        const bool hasLineFeed = end >= 0;
        if (!hasLineFeed)
            end = all.size();
        QStringView line = all.mid(start, end - start);
        if (hasLineFeed && line.endsWith(u'\r'))
            line.chop(1);
        // When no line feed is left, end is the text's size, so start moves past it and the loop
        // ends.
        start = end + 1;
        if (const qsizetype hash = line.indexOf(u'#'); hash >= 0)
            line = line.left(hash);
        // A line counts only when, after the comment is removed and the line is trimmed and
        // lower-cased, it reads "user-agent: " followed by the name. For example, "User-Agent:
        // GPTBot  # x" becomes "user-agent: gptbot".
        const QString processed = trimSpacesAndTabs(line).toString().toLower();
        if (processed.startsWith(QLatin1String("user-agent: ")))
            userAgentLines.insert(processed);
    }

    QStringList mentioned;
    for (const char* agent :
         {"gptbot", "oai-searchbot", "chatgpt-user", "google-extended", "claudebot", "perplexitybot"}) {
        // The whole line must equal the prefix plus the agent name, so a line naming several
        // agents or a versioned token does not count as a mention.
        if (userAgentLines.contains(QStringLiteral("user-agent: ") + QLatin1String(agent)))
            mentioned.append(QLatin1String(agent));
    }
    // The evidence is the first 700 characters of the decoded file.
    return makeFinding(
        Severity::info, QStringLiteral("Robots.txt retrieved"),
        QStringLiteral("Found directives mentioning: %1.")
            .arg(mentioned.isEmpty() ? QStringLiteral("none of the selected AI user agents")
                                     : mentioned.join(QLatin1String(", "))),
        QStringLiteral(
            "Review user-agent groups and path-specific rules manually; a mention alone does not prove blocking "
            "or access."),
        text::firstCharacters(robots, 700));
}

Finding AuditEngine::robotsFailure(const QString& errorDescription, const QString& robotsUrl)
{
    return makeFinding(Severity::info, QStringLiteral("Robots.txt could not be fetched"),
                       QStringLiteral("The request failed: ") + errorDescription,
                       QStringLiteral("Check the URL and network availability."), robotsUrl);
}

Finding AuditEngine::sitemapFinding(const HttpResponse& response, const QString& sitemapUrl)
{
    // Only the status is reported, and a non-HTTP response is shown as HTTP 0.
    return makeFinding(
        Severity::info, QStringLiteral("Default sitemap location"),
        QStringLiteral("GET /sitemap.xml returned HTTP %1.").arg(response.isHttp ? response.status : 0),
        QStringLiteral(
            "Check sitemap indexes and sitemap locations declared in robots.txt; this check does not establish "
            "sitemap validity."),
        sitemapUrl);
}

Finding AuditEngine::sitemapFailure(const QString& errorDescription, const QString& sitemapUrl)
{
    return makeFinding(Severity::info, QStringLiteral("Default sitemap check failed"), errorDescription,
                       QStringLiteral("Check sitemap locations in robots.txt."), sitemapUrl);
}

QCoro::Task<AuditEngine::ExtendedAudit> AuditEngine::audit(std::shared_ptr<HttpSession> session, QString input,
                                                           bool extended)
{
    // An address that cannot be audited throws here, before any request is made.
    const Target page = target(input);

    // The timer spans the whole awaited page request, until the capped body has been received.
    QElapsedTimer timer;
    timer.start();
    HttpResponse response = co_await session->get(page.url, maxPageBytes);
    const qint64 elapsed = timer.elapsed();
    const qint64 firstByte = response.firstByteMilliseconds;
    const int redirects = response.redirects;
    // A non-HTTP answer is reported before the size cap is looked at, so an answer that is both is
    // reported as badResponse.
    if (!response.isHttp)
        throw AuditError(AuditError::Kind::badResponse);
    if (response.exceededCap)
        throw AuditError(AuditError::Kind::tooLarge);

    // The final URL falls back to the requested one when the response carries no URL of its own.
    const QUrl finalUrl = response.url.isEmpty() ? page.url : response.url;
    const QString finalText = finalUrlText(page, response.url);
    const QUrl root = siteRoot(finalUrl, page.url);

    // The findings are computed before the body is released, because they need the HTML.
    QList<Finding> findings = pageFindings(response, finalText);
    ExtendedInputs inputs;
    // This frees up to 5 MB while the remaining fetches are awaited. An extended run keeps the
    // body, because inputs.page points to it further down.
    if (!extended)
        response = HttpResponse(); // the page body is not needed any more

    QUrl robotsUrl = root;
    robotsUrl.setPath(QStringLiteral("/robots.txt"));
    try {
        // One fetch serves both records: crawlers read 500 KiB, the audit its first 250,000 bytes as always.
        HttpResponse robots = co_await session->get(robotsUrl, extended ? RobotsTxt::maxBytes : maxRobotsBytes);
        // robotsFinding reads only its first 250,000 bytes, however much the extended fetch read.
        findings.append(robotsFinding(robots, absoluteText(robotsUrl)));
        if (extended)
            inputs.robots.response = std::move(robots);
    } catch (const Error& error) {
        findings.append(robotsFailure(error.description(), absoluteText(robotsUrl)));
        inputs.robots.error = error.description();
    }

    QUrl sitemapUrl = root;
    sitemapUrl.setPath(QStringLiteral("/sitemap.xml"));
    try {
        // Only the status matters. A small error page is read whole and the connection ends normally;
        // reading a real sitemap stops after its first 64 KB.
        const HttpResponse sitemap = co_await session->get(sitemapUrl, 64 * 1024);
        // Any status, including 404, yields the same informational finding, with the code in its
        // text.
        findings.append(sitemapFinding(sitemap, absoluteText(sitemapUrl)));
    } catch (const Error& error) {
        findings.append(sitemapFailure(error.description(), absoluteText(sitemapUrl)));
    }

    ExtendedAudit result;
    if (extended) {
        QUrl llmsUrl = root;
        llmsUrl.setPath(QStringLiteral("/llms.txt"));
        try {
            // A failed llms.txt fetch leaves the response empty and stores the error text, which
            // the llms.txt check reports.
            inputs.llms.response = co_await session->get(llmsUrl, LlmsTxt::maxBytes);
        } catch (const Error& error) {
            inputs.llms.error = error.description();
        }
        inputs.requestedUrl = page.url;
        inputs.finalUrl = finalUrl;
        inputs.finalUrlText = finalText;
        // The pointer refers to the response held in this coroutine frame, so it stays valid
        // through the check call on the next lines.
        inputs.page = &response;
        inputs.responseMilliseconds = elapsed;
        inputs.firstByteMilliseconds = firstByte;
        inputs.redirects = redirects;
        result.extended = ExtendedChecker::check(inputs);
    }

    result.audit.url = finalText;
    // Both results are stamped with one date, so a plain and an extended result of the same run
    // match.
    result.audit.date = Date::now();
    result.audit.findings = std::move(findings);
    if (extended)
        result.extended.date = result.audit.date;
    co_return result;
}

} // namespace larkspire
