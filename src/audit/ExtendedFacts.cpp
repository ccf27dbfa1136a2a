/*
 * Turns the audit's raw fetches into the facts that the extended checks read. These are the
 * decoded and scanned page markup, the robots.txt state, an allow or deny decision for each AI
 * agent and for Googlebot, the crawler directives from meta tags and X-Robots-Tag headers, and the
 * parsed Link headers. gatherFacts is the entry point and relies on the helpers in the anonymous
 * namespace to split directive lists and parse Link values. hostOf and withoutFragment normalize
 * URL text for comparisons. One decide lambda judges every agent against the same robots state and
 * path.
 */
#include "audit/ExtendedFacts.h"

#include "core/Text.h"
#include "markup/Decoding.h"

#include <QSet>

namespace larkspire::extended {

namespace {

// Tells whether text before a colon is itself a directive, such as "max-snippet" in
// "max-snippet:20", rather than a crawler name. The test lowercases and trims first.
bool isDirectiveName(QStringView name)
{
    static const QStringList names{QStringLiteral("all"),
                                   QStringLiteral("noindex"),
                                   QStringLiteral("nofollow"),
                                   QStringLiteral("none"),
                                   QStringLiteral("noarchive"),
                                   QStringLiteral("nosnippet"),
                                   QStringLiteral("notranslate"),
                                   QStringLiteral("noimageindex"),
                                   QStringLiteral("unavailable_after"),
                                   QStringLiteral("max-snippet"),
                                   QStringLiteral("max-image-preview"),
                                   QStringLiteral("max-video-preview"),
                                   QStringLiteral("indexifembedded"),
                                   QStringLiteral("index"),
                                   QStringLiteral("follow"),
                                   QStringLiteral("noai"),
                                   QStringLiteral("noimageai")};
    return names.contains(asciiLower(name.trimmed()));
}

// Splits on commas and lowercases and trims each part, dropping empty ones. For example, "
// NoIndex, ,Follow" gives ["noindex","follow"], while "max-snippet:20" stays one token.
QStringList directiveTokens(QStringView content)
{
    QStringList tokens;
    for (QStringView part : content.split(u',')) {
        const QString token = asciiLower(part.trimmed());
        if (!token.isEmpty())
            tokens.append(token);
    }
    return tokens;
}

// An X-Robots-Tag value may start with "agent:" to scope its directives to one crawler.
Directives headerDirectives(QStringView value)
{
    Directives d;
    d.source = QStringLiteral("X-Robots-Tag: ") + clip(value, 200);
    const qsizetype colon = value.indexOf(u':');
    if (colon > 0) {
        const QStringView before = value.first(colon);
        // For example, "googlebot: noindex" gives scope "googlebot" and tokens ["noindex"].
        // "unavailable_after: 25 Jun" gets no scope because its prefix is a directive name, and
        // "noindex, x: y" gets none because the prefix holds a comma. A leading colon also gives
        // no scope, because colon must exceed 0.
        if (!before.contains(u',') && !isDirectiveName(before)) {
            d.scope = asciiLower(before.trimmed());
            value = value.sliced(colon + 1);
        }
    }
    d.tokens = directiveTokens(value);
    return d;
}

// Reads values shaped like <target>; name=value, separated by commas. A value that does not start
// with '<' is skipped up to the next comma. An unclosed '<' stops parsing, and at most 1000 links
// are kept.
QList<HeaderLink> parseLinkHeader(QStringView header)
{
    QList<HeaderLink> links;
    qsizetype pos = 0;
    const qsizetype n = header.size();
    auto skipSpace = [&] {
        while (pos < n && (header[pos] == u' ' || header[pos] == u'\t'))
            ++pos;
    };
    auto skipToNextValue = [&] {
        while (pos < n && header[pos] != u',')
            ++pos;
    };
    while (pos < n && links.size() < 1000) {
        skipSpace();
        if (pos < n && header[pos] == u',') {
            ++pos;
            continue;
        }
        if (pos >= n)
            break;
        if (header[pos] != u'<') {
            skipToNextValue();
            continue;
        }
        const qsizetype close = header.indexOf(u'>', pos + 1);
        if (close < 0)
            break;
        HeaderLink link;
        link.target = header.sliced(pos + 1, close - pos - 1).trimmed().toString();
        pos = close + 1;
        while (true) {
            skipSpace();
            if (pos >= n || header[pos] != u';')
                break;
            ++pos;
            skipSpace();
            const qsizetype nameStart = pos;
            while (pos < n && header[pos] != u'=' && header[pos] != u';' && header[pos] != u',')
                ++pos;
            const QString name = asciiLower(header.sliced(nameStart, pos - nameStart).trimmed());
            QString value;
            if (pos < n && header[pos] == u'=') {
                ++pos;
                skipSpace();
                // Inside quotes, a backslash makes the next character literal, so "a\"b" yields
                // a"b.
                if (pos < n && header[pos] == u'"') {
                    ++pos;
                    while (pos < n && header[pos] != u'"') {
                        if (header[pos] == u'\\' && pos + 1 < n)
                            ++pos;
                        value += header[pos++];
                    }
                    ++pos;
                } else {
                    const qsizetype valueStart = pos;
                    while (pos < n && header[pos] != u';' && header[pos] != u',')
                        ++pos;
                    value = header.sliced(valueStart, pos - valueStart).trimmed().toString();
                }
            }
            // Only the first rel and the first hreflang parameter count. A rel value is split on
            // spaces and lowercased, so rel="Alternate Canonical" gives ["alternate","canonical"].
            if (name == u"rel" && link.rel.isEmpty()) {
                for (QStringView word : QStringView(value).split(u' ', Qt::SkipEmptyParts))
                    link.rel.append(asciiLower(word));
            } else if (name == u"hreflang" && link.hreflang.isEmpty()) {
                link.hreflang = value.trimmed();
            }
        }
        // Any leftover text up to the next comma is skipped; the comma itself is consumed at the
        // top of the loop.
        skipToNextValue();
        links.append(std::move(link));
    }
    return links;
}

// Every link-value of the answer's Link headers.
QList<HeaderLink> linkHeaders(const HttpResponse& page)
{
    QList<HeaderLink> links;
    // Header names match in any case. Each Link header is decoded as lossy UTF-8 and parsed
    // separately, and the links are concatenated in header order.
    for (const auto& [name, value] : page.headers) {
        if (name.compare("Link", Qt::CaseInsensitive) == 0)
            links += parseLinkHeader(text::decodeUtf8Lossy(value));
    }
    return links;
}

} // namespace

QString hostOf(QStringView href)
{
    qsizetype start = 0;
    if (href.startsWith(u"//"))
        start = 2;
    else if (const qsizetype scheme = href.indexOf(u"://"); scheme > 0 && scheme < 10)
        start = scheme + 3;
    else
        return QString();
    qsizetype end = start;
    while (end < href.size() && href[end] != u'/' && href[end] != u'?' && href[end] != u'#')
        ++end;
    QStringView authority = href.sliced(start, end - start);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.sliced(at + 1);
    if (!authority.startsWith(u'[')) {
        if (const qsizetype colon = authority.indexOf(u':'); colon >= 0)
            authority = authority.first(colon);
    }
    return asciiLower(authority);
}

// Dropping the fragment and fully encoding the result makes URLs that differ only after '#'
// compare equal.
QString withoutFragment(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

ExtendedFacts gatherFacts(const ExtendedInputs& in, const HttpResponse& page, const QList<AIAgent>& agents)
{
    ExtendedFacts f{in, page, markup::scanPage(markup::decodePage(page.body, markup::ByteOrderMark::dropped))};
    f.pageHost = asciiLower(in.finalUrl.host());
    f.now = QDateTime::currentDateTimeUtc();
    // The robots.txt path comes from the final URL, after redirects.
    const QByteArray path = RobotsTxt::pathOf(in.finalUrl.toString(QUrl::FullyEncoded).toUtf8());

    // No response at all means the fetch failed in transport; every agent is then denied, and the
    // error text is kept as the reason.
    if (!in.robots.response) {
        f.robotsState = RobotsState::disallowAll;
        f.robotsReason
            = QStringLiteral("robots.txt could not be fetched (%1); crawlers assume the whole site is disallowed")
                  .arg(in.robots.error);
    } else {
        const HttpResponse& r = *in.robots.response;
        // A response that is not HTTP counts as status 0 and is treated like a 5xx. Other
        // statuses, such as 404 or 301, fall to the last branch: robotsState stays as it was, and
        // the reason says all crawlers may fetch.
        const int status = r.isHttp ? r.status : 0;
        if (status >= 200 && status <= 299) {
            f.robotsState = RobotsState::parsed;
            f.robots.emplace(r.body);
            // The file is marked cut when the fetch hit its cap or the body exceeds
            // RobotsTxt::maxBytes.
            f.robotsCut = r.exceededCap || r.body.size() > RobotsTxt::maxBytes;
        } else if (status >= 500 || status == 0) {
            f.robotsState = RobotsState::disallowAll;
            f.robotsReason = QStringLiteral("robots.txt answered HTTP %1; crawlers assume the whole site is disallowed")
                                 .arg(status);
        } else {
            f.robotsReason
                = QStringLiteral("robots.txt answered HTTP %1; every crawler may fetch every page").arg(status);
        }
    }
    // With a parsed file, a positive line means a rule decided, and its text is clipped to 200
    // characters. Otherwise the reason says whether the agent had its own group. Without a parsed
    // file, access is granted only when the state is allowAll, and the rule holds the state's
    // reason.
    auto decide = [&f, &path](QByteArrayView token) {
        AgentAccess access;
        if (f.robotsState == RobotsState::parsed) {
            const RobotsTxt::Decision d = f.robots->decide(token, path);
            access.allowed = d.allowed;
            access.line = d.line;
            if (d.line > 0)
                access.rule = clip(d.rule, 200);
            else if (d.namedGroup)
                access.rule = QStringLiteral("its own group has no rule for this path");
            else
                access.rule = QStringLiteral("no rule for this path");
        } else {
            access.allowed = f.robotsState == RobotsState::allowAll;
            access.rule = f.robotsReason;
        }
        return access;
    };
    for (const AIAgent& agent : agents) {
        // Agents are judged in table order, with each token passed as UTF-8 bytes; the table's
        // names are then copied onto the decision.
        AgentAccess access = decide(agent.token.toUtf8());
        access.token = agent.token;
        access.operatorName = agent.operatorName;
        access.purpose = agent.purpose;
        f.agents.append(std::move(access));
    }
    // Googlebot is decided with the same state and path, and it is kept apart from the agent list.
    f.googlebot = decide("Googlebot");

    QSet<QString> agentTokens;
    for (const AIAgent& agent : agents)
        agentTokens.insert(asciiLower(agent.token));
    for (const markup::Meta& meta : f.scan.metas) {
        // Only metas inside head that have a name are considered.
        if (!meta.inHead || meta.name.isEmpty())
            continue;
        const bool generic = meta.name == u"robots";
        // A meta counts as a crawler directive when it is named robots, a listed search crawler,
        // an agent token, or anything ending in "bot". Generic robots gets an empty scope, and
        // msnbot is scoped as bingbot.
        const bool crawler = generic || meta.name == u"googlebot" || meta.name == u"googlebot-news"
            || meta.name == u"bingbot" || meta.name == u"msnbot" || agentTokens.contains(meta.name)
            || meta.name.endsWith(QLatin1String("bot"));
        if (crawler) {
            f.directives.append(
                {generic ? QString() : (meta.name == u"msnbot" ? QStringLiteral("bingbot") : meta.name),
                 directiveTokens(meta.content),
                 QStringLiteral("<meta name=\"%1\" content=\"%2\">").arg(meta.name, clip(meta.content, 200))});
            // A meta naming an AI agent is also recorded by its source text.
            if (agentTokens.contains(meta.name))
                f.agentMetas.append(f.directives.back().source);
        } else if (meta.content.contains(QLatin1String("noindex"), Qt::CaseInsensitive)) {
            f.noindexWordElsewhere.append(meta.name);
        }
    }
    // One directive entry is added per X-Robots-Tag header, after all the meta entries.
    for (const auto& [name, value] : page.headers) {
        if (name.compare("X-Robots-Tag", Qt::CaseInsensitive) == 0)
            f.directives.append(headerDirectives(text::decodeUtf8Lossy(value)));
    }
    f.headerLinks = linkHeaders(page);
    return f;
}

} // namespace larkspire::extended
