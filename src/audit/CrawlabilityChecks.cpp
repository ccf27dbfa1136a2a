// The extended checks of crawlability and metadata: head end, indexing, canonical, title and description,
// robots.txt validity, JSON-LD wrappers.
#include "audit/ExtendedFacts.h"

#include "core/Json.h"
#include "core/JsonReader.h"
#include "core/Text.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <nlohmann/json.hpp>

namespace larkspire::extended {

namespace {

// The date formats built into Qt are tried first. If none of them accepts the text, a trailing
// zone name of 2 to 5 letters is stripped and C-locale patterns are tried. For example, "1 Jan
// 2030 12:00:00 EST" becomes "1 Jan 2030 12:00:00", is read with the first pattern and taken as
// UTC, so the zone name itself has no effect.
std::optional<QDateTime> parseUnavailableAfter(QString text)
{
    text = text.trimmed();
    for (Qt::DateFormat format : {Qt::RFC2822Date, Qt::ISODate, Qt::ISODateWithMs}) {
        const QDateTime parsed = QDateTime::fromString(text, format);
        if (parsed.isValid())
            return parsed;
    }
    const QLocale c = QLocale::c();
    QString withoutZone = text;
    // static, so the expression is compiled once and shared by every call.
    static const QRegularExpression zone(QStringLiteral("\\s+[A-Za-z]{2,5}$"));
    withoutZone.remove(zone);
    for (const char* format :
         {"d MMM yyyy HH:mm:ss", "dddd, dd-MMM-yy HH:mm:ss", "dd-MMM-yyyy HH:mm:ss", "d MMM yyyy", "yyyy-MM-dd"}) {
        QDateTime parsed = c.toDateTime(withoutZone, QLatin1String(format));
        if (parsed.isValid()) {
            // setTimeZone keeps the date and time fields and interprets them as UTC.
            parsed.setTimeZone(QTimeZone::utc());
            return parsed;
        }
    }
    return std::nullopt;
}

// What a list of directives says about indexing: the blocking directive, or nothing.
std::optional<QString> blocksIndexing(const QStringList& tokens, const QDateTime& now)
{
    // The first blocking token wins. "none" counts like "noindex", since it includes it.
    for (const QString& token : tokens) {
        if (token == u"noindex" || token == u"none")
            return token;
        if (token.startsWith(u"unavailable_after")) {
            // The date follows the first colon. "unavailable_after: 2020-01-01T00:00:00Z" is cut
            // to " 2020-01-01T00:00:00Z", and its own colons do not matter. A token with no colon,
            // a date that cannot be read or a date still in the future does not block.
            const qsizetype colon = token.indexOf(u':');
            if (colon < 0)
                continue;
            if (const auto when = parseUnavailableAfter(token.sliced(colon + 1)); when && *when < now)
                return token;
        }
    }
    return std::nullopt;
}

bool parsesAsJson(const QString& block)
{
    try {
        // The parsed value is thrown away. Any Error from the parser means the block is not JSON.
        json::parse(block.toUtf8());
        return true;
    } catch (const Error&) {
        return false;
    }
}

// The block without a surrounding <![CDATA[ ... ]]> or <!-- ... -->, which script comments may hide ("//<![CDATA[").
std::optional<QString> unwrapped(const QString& block)
{
    QString inner = block.trimmed();
    for (const auto& [open, close] : {std::pair{QStringLiteral("<![CDATA["), QStringLiteral("]]>")},
                                      std::pair{QStringLiteral("<!--"), QStringLiteral("-->")}}) {
        const qsizetype start = inner.indexOf(open);
        if (start < 0 || start > 4)
            continue;
        const QStringView lead = QStringView(inner).first(start).trimmed();
        if (!lead.isEmpty() && lead != u"//" && lead != u"/*")
            continue;
        const qsizetype end = inner.lastIndexOf(close);
        // A closing marker that is missing, or that overlaps the opening, does not count as a
        // wrapper.
        if (end < start + open.size())
            continue;
        QString candidate = inner.mid(start + open.size(), end - start - open.size()).trimmed();
        if (candidate.startsWith(QLatin1String("*/")))
            candidate = candidate.mid(2);
        for (const QString& tail : {QStringLiteral("//"), QStringLiteral("/*")}) {
            if (candidate.endsWith(tail))
                candidate.chop(tail.size());
        }
        return candidate;
    }
    return std::nullopt;
}

} // namespace

// Where a parser ends the head, and the metadata search engines ignore after it.
void headEnd(const ExtendedFacts& f, CheckList& out)
{
    // Metadata outside the head is collected: titles, description, robots and googlebot metas,
    // canonical links and hreflang links. Each non-canonical link with an hreflang is listed with
    // its line.
    const PageScan& scan = f.scan;
    QStringList ignored;
    for (const markup::Title& title : scan.titles) {
        if (!title.inHead)
            ignored.append(QStringLiteral("title"));
    }
    for (const Meta& meta : scan.metas) {
        if (!meta.inHead && (meta.name == u"description" || meta.name == u"robots" || meta.name == u"googlebot"))
            ignored.append(QStringLiteral("meta %1 (line %2)").arg(meta.name).arg(meta.line));
    }
    for (const LinkTag& link : scan.links) {
        if (link.inHead)
            continue;
        // A link that is both canonical and hreflang is listed once, as canonical.
        if (link.rel.contains(u"canonical"))
            ignored.append(QStringLiteral("canonical (line %1)").arg(link.line));
        else if (!link.hreflang.isEmpty())
            ignored.append(QStringLiteral("hreflang %1 (line %2)").arg(clip(link.hreflang, 20)).arg(link.line));
    }
    // Titles carry no line number, so several titles after the head collapse into one entry, while
    // metas and links stay apart by line.
    ignored.removeDuplicates();
    const QString where = scan.headEnded
        ? QStringLiteral("The head ends at line %1 with %2.").arg(scan.headEndLine).arg(scan.headEndedBy)
        : QStringLiteral("The head runs to the end of the document.");
    // The verdict is a problem when metadata follows the end of the head, a warning when the head
    // ended early with nothing lost, and a pass otherwise.
    if (!ignored.isEmpty())
        out.add(ExtendedChecks::groupCrawlability(), Verdict::problem, QStringLiteral("Head end"),
                where + QStringLiteral(" Search engines ignore the metadata after it: ")
                    + ignored.join(QLatin1String(", ")) + u'.',
                ignored.join(QLatin1String(", ")));
    else if (scan.headEndedEarly)
        out.add(
            ExtendedChecks::groupCrawlability(), Verdict::warning, QStringLiteral("Head end"),
            where
                + QStringLiteral(" That element does not belong in a head and ends it early; no metadata follows it."),
            scan.headEndedBy);
    else
        out.add(ExtendedChecks::groupCrawlability(), Verdict::pass, QStringLiteral("Head end"),
                where + QStringLiteral(" All head metadata is read."),
                scan.headEndedBy.isEmpty() ? QStringLiteral("No end of head") : scan.headEndedBy);
}

// Whether Googlebot and Bingbot may crawl and index the page.
void indexing(const ExtendedFacts& f, CheckList& out)
{
    const QDateTime& now = f.now;
    const QList<Directives>& directives = f.directives;
    const QStringList& noindexWordElsewhere = f.noindexWordElsewhere;
    QStringList problems;
    QStringList notes;
    for (const Directives& d : directives) {
        const auto blocking = blocksIndexing(d.tokens, now);
        if (!blocking)
            continue;
        // A directive for every engine, or for googlebot or bingbot, is a problem. One scoped to
        // any other agent is only a note. For example, noindex in a meta for another bot leaves
        // the verdict at pass.
        if (d.scope.isEmpty() || d.scope == u"googlebot" || d.scope == u"bingbot")
            problems.append(
                QStringLiteral("%1 keeps %2 from indexing (%3)")
                    .arg(*blocking, d.scope.isEmpty() ? QStringLiteral("every search engine") : d.scope, d.source));
        else
            notes.append(QStringLiteral("%1 applies to %2 only (%3)").arg(*blocking, d.scope, d.source));
    }
    AgentAccess googlebot = f.googlebot;
    // Only robots.txt access for Googlebot is checked here. The rule is shown with its line when
    // the line number is positive.
    if (!googlebot.allowed)
        problems.append(QStringLiteral("robots.txt disallows this page for Googlebot (%1)")
                            .arg(googlebot.line > 0
                                     ? QStringLiteral("line %1: %2").arg(googlebot.line).arg(googlebot.rule)
                                     : googlebot.rule));
    // Notes add to the detail text but never change the verdict.
    if (!noindexWordElsewhere.isEmpty())
        notes.append(QStringLiteral("the word \"noindex\" appears in meta %1, which is not a robots directive")
                         .arg(noindexWordElsewhere.join(QLatin1String(", "))));
    QString detail = problems.isEmpty() ? QStringLiteral("Googlebot and Bingbot may crawl and index this page.")
                                        : problems.join(QLatin1String("; ")) + u'.';
    if (!notes.isEmpty())
        detail += QStringLiteral(" Note: ") + notes.join(QLatin1String("; ")) + u'.';
    // Every directive source is listed as evidence, blocking or not.
    QStringList sources;
    for (const Directives& d : directives)
        sources.append(d.source);
    out.add(ExtendedChecks::groupCrawlability(), problems.isEmpty() ? Verdict::pass : Verdict::problem,
            QStringLiteral("Indexing"), detail,
            sources.isEmpty() ? QStringLiteral("No robots meta tag or X-Robots-Tag")
                              : sources.join(QLatin1String(" | ")));
}

// The canonical from the head and the Link header, resolved, and what speaks against it.
void canonical(const ExtendedFacts& f, CheckList& out)
{
    const ExtendedInputs& in = f.in;
    const HttpResponse& page = f.page;
    const PageScan& scan = f.scan;
    const QString& pageHost = f.pageHost;
    // A base href is resolved against the final URL first, and the canonicals are then resolved
    // against that base, as a browser would.
    const QUrl base = scan.baseHref ? in.finalUrl.resolved(QUrl(*scan.baseHref)) : in.finalUrl;
    QStringList raw;
    for (const LinkTag& link : scan.links) {
        // Only canonicals inside the head are read here; those after the head are reported by
        // headEnd.
        if (link.inHead && link.rel.contains(u"canonical"))
            raw.append(link.href);
    }
    // Google reads a canonical in an HTTP Link header as it reads one in the head.
    std::optional<QString> headerCanonical;
    // Only the first Link header marked canonical is used.
    for (const HeaderLink& link : f.headerLinks) {
        if (link.rel.contains(u"canonical")) {
            headerCanonical = link.target;
            break;
        }
    }
    QStringList resolved;
    QStringList warnings;
    QStringList problems;
    QStringList notes; // worth knowing, not a fault
    bool onlyInHeader = false;
    for (const QString& href : raw) {
        const QUrl target = base.resolved(QUrl(href));
        // An empty href counts as invalid, because resolving it would just give back the base.
        if (href.isEmpty() || !target.isValid()) {
            problems.append(QStringLiteral("\"%1\" is not a valid URL").arg(clip(href, 100)));
            continue;
        }
        // Fragments are removed, so "page#top" and "page" count as one target.
        resolved.append(withoutFragment(target));
        // A protocol-relative href has no scheme, so QUrl treats it as relative too; testing it
        // first keeps it from being reported twice.
        if (href.startsWith(QLatin1String("//")))
            warnings.append(QStringLiteral("\"%1\" is protocol-relative").arg(clip(href, 100)));
        else if (QUrl(href).isRelative())
            warnings.append(QStringLiteral("\"%1\" is relative").arg(clip(href, 100)));
        // A canonical pointing at the site root warns only when the page is not itself the root.
        // Otherwise, a target on another host is a note, with the host compared in ASCII lower
        // case.
        if ((target.path().isEmpty() || target.path() == u"/")
            && !(in.finalUrl.path().isEmpty() || in.finalUrl.path() == u"/"))
            warnings.append(QStringLiteral("it points at the site root, not at this page"));
        else if (!target.host().isEmpty() && asciiLower(target.host()) != pageHost)
            notes.append(QStringLiteral("it points at another host (%1)").arg(clip(target.host(), 100)));
    }
    QStringList distinct = resolved;
    distinct.removeDuplicates();
    // For example, two head canonicals resolving to /a and /b give "2 different canonicals", a
    // problem.
    if (distinct.size() > 1)
        problems.append(QStringLiteral("%1 different canonicals; Google ignores them all").arg(distinct.size()));
    // The header canonical is resolved against the final URL, not the base href.
    if (headerCanonical) {
        const QString headerTarget = withoutFragment(in.finalUrl.resolved(QUrl(*headerCanonical)));
        if (distinct.isEmpty())
            onlyInHeader = true;
        else if (!distinct.contains(headerTarget))
            problems.append(QStringLiteral("the HTTP Link canonical (%1) disagrees with the HTML one")
                                .arg(clip(headerTarget, 200)));
        // The header target is appended after the count above, so a disagreeing header is reported
        // as its own problem, not as an extra distinct canonical. It still makes the list
        // non-empty, which selects the branch below.
        if (!distinct.contains(headerTarget))
            distinct.append(headerTarget);
    }
    // A status other than 200 warns only when the page answered over HTTP and a canonical was
    // found.
    if (!distinct.isEmpty() && page.isHttp && page.status != 200)
        warnings.append(
            QStringLiteral("the page answers HTTP %1, so its canonical carries little weight").arg(page.status));
    warnings.removeDuplicates();
    if (distinct.isEmpty() && problems.isEmpty()) {
        out.add(ExtendedChecks::groupCrawlability(), Verdict::information, QStringLiteral("Canonical"),
                QStringLiteral("The page declares no canonical in its head or headers."),
                QStringLiteral("No canonical"));
    } else {
        const QString target = distinct.isEmpty() ? QString()
                                                  : QStringLiteral("Resolved target: ") + clip(distinct.front(), 300)
                + (onlyInHeader ? QStringLiteral(" (from the HTTP Link header).") : QStringLiteral("."));
        QStringList all = problems + warnings + notes;
        // The verdict goes down a ladder: any problem, then any warning, then any note gives
        // information, and with none of them the check passes.
        out.add(
            ExtendedChecks::groupCrawlability(),
            !problems.isEmpty()
                ? Verdict::problem
                : (!warnings.isEmpty() ? Verdict::warning : (!notes.isEmpty() ? Verdict::information : Verdict::pass)),
            QStringLiteral("Canonical"),
            all.isEmpty() ? target
                          : (target + u' ' + QStringLiteral("Note: ") + all.join(QLatin1String("; ")) + u'.').trimmed(),
            (raw + (headerCanonical ? QStringList{QStringLiteral("Link: <%1>").arg(*headerCanonical)} : QStringList()))
                .join(QLatin1String(" | ")));
    }
}

// The title and meta description search engines read.
void titleAndDescription(const ExtendedFacts& f, CheckList& out)
{
    const PageScan& scan = f.scan;
    std::optional<QString> title;
    // Only the first title inside the head is used.
    for (const markup::Title& candidate : scan.titles) {
        if (candidate.inHead) {
            title = candidate.text;
            break;
        }
    }
    QStringList descriptions;
    for (const Meta& meta : scan.metas) {
        if (meta.inHead && meta.name == u"description")
            descriptions.append(meta.content);
    }
    QStringList problems;
    QStringList warnings;
    // A missing or empty title is a problem; a missing or empty description only warns.
    if (!title)
        problems.append(QStringLiteral("no title in the head"));
    else if (title->trimmed().isEmpty())
        problems.append(QStringLiteral("the title is empty"));
    // Only the first description is tested for emptiness; any further ones count only toward the
    // distinct total.
    if (descriptions.isEmpty())
        warnings.append(QStringLiteral("no meta description in the head"));
    else if (descriptions.front().trimmed().isEmpty())
        warnings.append(QStringLiteral("the meta description is empty"));
    QStringList distinct = descriptions;
    distinct.removeDuplicates();
    if (distinct.size() > 1)
        warnings.append(QStringLiteral("%1 different meta descriptions").arg(distinct.size()));
    const QString evidence = QStringLiteral("Title: \"%1\" | Description: \"%2\"")
                                 .arg(clip(title.value_or(QString()), 180), clip(descriptions.value(0), 250));
    out.add(ExtendedChecks::groupCrawlability(),
            !problems.isEmpty() ? Verdict::problem : (!warnings.isEmpty() ? Verdict::warning : Verdict::pass),
            QStringLiteral("Title and description"),
            problems.isEmpty() && warnings.isEmpty()
                ? QStringLiteral("The head has a title and a meta description with text.")
                : (problems + warnings).join(QLatin1String("; ")) + u'.',
            evidence);
}

// The lines of robots.txt a validator would flag.
void robotsTxtValidity(const ExtendedFacts& f, CheckList& out)
{
    const RobotsState robotsState = f.robotsState;
    const std::optional<RobotsTxt>& robots = f.robots;
    const QString& robotsReason = f.robotsReason;
    const bool robotsCut = f.robotsCut;
    // robots is dereferenced only in the parsed state, which relies on a parsed state always
    // coming with a RobotsTxt.
    if (robotsState == RobotsState::parsed) {
        const QList<RobotsTxt::Issue> issues = robots->issues();
        QStringList lines;
        for (const RobotsTxt::Issue& issue : issues) {
            // At most 20 lines are listed, while the detail counts every issue.
            if (lines.size() == 20)
                break;
            lines.append(QStringLiteral("line %1: %2: %3").arg(issue.line).arg(issue.message, clip(issue.text, 100)));
        }
        QString detail = issues.isEmpty()
            ? QStringLiteral("robots.txt has %1 line(s) and every directive is valid.").arg(robots->lineCount())
            : QStringLiteral("%1 line(s) of robots.txt are not valid.").arg(issues.size());
        if (robotsCut)
            detail += QStringLiteral(" The file is longer than 500 KiB; crawlers ignore what follows.");
        // A file cut at 500 KiB warns even when every line that was read is valid.
        out.add(ExtendedChecks::groupCrawlability(), issues.isEmpty() && !robotsCut ? Verdict::pass : Verdict::warning,
                QStringLiteral("robots.txt validity"), detail,
                lines.isEmpty() ? QStringLiteral("No invalid line") : lines.join(QLatin1String(" | ")));
    } else {
        // Without a parsed file, a disallow-all state is a problem, any other state is
        // information, and the stored reason becomes the detail.
        out.add(ExtendedChecks::groupCrawlability(),
                robotsState == RobotsState::disallowAll ? Verdict::problem : Verdict::information,
                QStringLiteral("robots.txt validity"), robotsReason + u'.', QStringLiteral("No robots.txt to read"));
    }
}

// JSON-LD blocks that parse only without a CDATA or comment wrapper.
void jsonLdWrappers(const ExtendedFacts& f, CheckList& out)
{
    const PageScan& scan = f.scan;
    // With no JSON-LD block, no check is added at all.
    if (!scan.jsonLd.isEmpty()) {
        qsizetype wrapped = 0;
        qsizetype broken = 0;
        QStringList named;
        for (const QString& block : scan.jsonLd) {
            // A block that parses as it stands counts as parsing and is not unwrapped.
            if (parsesAsJson(block))
                continue;
            const auto inner = unwrapped(block);
            if (inner && parsesAsJson(*inner)) {
                ++wrapped;
                // The wrapper is named an HTML comment when the block starts with "<!--" or
                // contains "//<!--", and CDATA otherwise.
                named.append(block.trimmed().startsWith(QLatin1String("<!--"))
                                     || block.contains(QLatin1String("//<!--"))
                                 ? QStringLiteral("HTML comment")
                                 : QStringLiteral("CDATA"));
            } else {
                ++broken;
            }
        }
        named.removeDuplicates();
        const qsizetype n = scan.jsonLd.size();
        // For example, with 5 blocks of which 1 is wrapped and 1 is broken, the detail reads "3 of
        // 5", and the broken block makes the verdict a problem.
        QString detail = QStringLiteral("%1 of %2 JSON-LD block(s) parse.").arg(n - wrapped - broken).arg(n);
        if (wrapped > 0)
            detail
                += QStringLiteral(" %1 fail only because of a %2 wrapper around valid JSON; strict parsers drop them.")
                       .arg(wrapped)
                       .arg(named.join(QLatin1String(" or ")));
        if (broken > 0)
            detail += QStringLiteral(" %1 are not valid JSON.").arg(broken);
        out.add(ExtendedChecks::groupCrawlability(),
                broken > 0 ? Verdict::problem : (wrapped > 0 ? Verdict::warning : Verdict::pass),
                QStringLiteral("JSON-LD wrappers"), detail,
                QStringLiteral("%1 parse, %2 wrapped, %3 invalid").arg(n - wrapped - broken).arg(wrapped).arg(broken));
    }
}

} // namespace larkspire::extended
