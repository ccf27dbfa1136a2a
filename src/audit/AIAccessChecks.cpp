// The extended checks of AI access: agents by purpose, page-level AI directives, snippet controls, llms.txt.
#include "audit/ExtendedFacts.h"

#include "audit/LlmsTxt.h"

#include <QHash>

namespace larkspire::extended {

// How many agents of each purpose may fetch the page, and which are blocked.
void aiAgentsByPurpose(const ExtendedFacts& f, CheckList& out)
{
    // Purposes are counted in a hash but listed in a separate list in first-seen order, because
    // QHash iteration order is not stable and the detail text should read the same on every run.
    const RobotsState robotsState = f.robotsState;
    const QString& robotsReason = f.robotsReason;
    QHash<QString, std::pair<int, int>> byPurpose; // allowed, total
    QStringList purposes;
    QStringList blocked;
    for (const AgentAccess& access : f.agents) {
        if (!purposes.contains(access.purpose))
            purposes.append(access.purpose);
        // operator[] inserts a zero pair the first time a purpose appears, so both counts start at
        // 0. The structured binding refers into the hash entry, so the increments below update it
        // in place.
        auto& [allowedCount, total] = byPurpose[access.purpose];
        ++total;
        if (access.allowed)
            ++allowedCount;
        else
            blocked.append(access.token);
    }
    QStringList parts;
    for (const QString& purpose : purposes)
        parts.append(
            QStringLiteral("%1 %2 of %3").arg(purpose).arg(byPurpose[purpose].first).arg(byPurpose[purpose].second));
    // Each agent that is not allowed is appended to blocked exactly once, so allowed is the rest.
    // For example, 10 agents with 3 blocked gives 7, and the text reads "7 of 10 AI agents may
    // fetch this page (A 4 of 5, B 3 of 5)" for two purposes A and B.
    const qsizetype allowedCount = f.agents.size() - blocked.size();
    const QString detail = QStringLiteral("%1 of %2 AI agents may fetch this page (%3).")
                               .arg(allowedCount)
                               .arg(f.agents.size())
                               .arg(parts.join(QLatin1String(", ")))
        + (robotsReason.isEmpty() ? QString() : QStringLiteral(" ") + robotsReason + u'.');
    // The verdict follows only the robots state: a disallow-all robots.txt warns, while single
    // blocked agents leave it at information and are named in the evidence.
    out.add(ExtendedChecks::groupAIAccess(),
            robotsState == RobotsState::disallowAll ? Verdict::warning : Verdict::information,
            QStringLiteral("AI agents by purpose"), detail,
            blocked.isEmpty() ? QStringLiteral("No AI agent is blocked")
                              : QStringLiteral("Blocked: ") + blocked.join(QLatin1String(", ")));
}

// noai and noimageai, and robots meta tags that name an AI agent.
void pageLevelAIDirectives(const ExtendedFacts& f, CheckList& out)
{
    const QList<Directives>& directives = f.directives;
    const QStringList& agentMetas = f.agentMetas;
    QStringList found;
    // Only the exact tokens noai and noimageai count. A directive that carries both adds its
    // source once.
    for (const Directives& d : directives) {
        if (d.tokens.contains(u"noai") || d.tokens.contains(u"noimageai"))
            found.append(d.source);
    }
    // Agent-named robots metas are added after the directives, and removeDuplicates keeps one copy
    // of a source listed twice, so the count in the text is of distinct sources.
    found += agentMetas;
    found.removeDuplicates();
    out.add(ExtendedChecks::groupAIAccess(), Verdict::information, QStringLiteral("Page-level AI directives"),
            found.isEmpty()
                ? QStringLiteral("No noai or noimageai directive and no robots meta tag for a named AI agent.")
                : QStringLiteral("%1 directive(s) address AI use of this page; only agents that honour them obey.")
                      .arg(found.size()),
            found.isEmpty() ? QStringLiteral("Robots meta tags and X-Robots-Tag checked")
                            : found.join(QLatin1String(" | ")));
}

// nosnippet, max-snippet and max-image-preview, and data-nosnippet elements.
void snippetControls(const ExtendedFacts& f, CheckList& out)
{
    const PageScan& scan = f.scan;
    const QList<Directives>& directives = f.directives;
    QStringList limits;
    bool restricted = false;
    // Only directives for every crawler (empty scope) or for googlebot or bingbot are read; a meta
    // for any other agent is skipped.
    for (const Directives& d : directives) {
        if (!d.scope.isEmpty() && d.scope != u"googlebot" && d.scope != u"bingbot")
            continue;
        for (const QString& token : d.tokens) {
            // nosnippet and both spellings of max-snippet set to 0 forbid snippets and make the
            // verdict a warning. Any other max-snippet or max-image-preview value is listed as a
            // limit but does not restrict. "max-snippet:0" also starts with "max-snippet", so this
            // branch must come first.
            if (token == u"nosnippet" || token == u"max-snippet:0" || token == u"max-snippet: 0") {
                restricted = true;
                limits.append(d.source);
            } else if (token.startsWith(QLatin1String("max-snippet"))
                       || token.startsWith(QLatin1String("max-image-preview"))) {
                limits.append(d.source);
            }
        }
    }
    // One directive source can hold several limit tokens, so duplicates are dropped before the
    // evidence is joined.
    limits.removeDuplicates();
    QString detail = restricted
        ? QStringLiteral("Search engines may show no text snippet of this page, in results or AI answers.")
        : QStringLiteral("Snippets are not forbidden.");
    // data-nosnippet elements only add a sentence to the detail and do not change the verdict.
    if (scan.dataNosnippet > 0)
        detail += QStringLiteral(" %1 element(s) carry data-nosnippet and are kept out of snippets.")
                      .arg(scan.dataNosnippet);
    out.add(ExtendedChecks::groupAIAccess(), restricted ? Verdict::warning : Verdict::information,
            QStringLiteral("Snippet controls"), detail,
            limits.isEmpty() ? QStringLiteral("No nosnippet, max-snippet or max-image-preview")
                             : limits.join(QLatin1String(" | ")));
}

// The site's llms.txt, read as its format describes it.
void llmsTxt(const ExtendedFacts& f, CheckList& out)
{
    const ExtendedInputs& in = f.in;
    QUrl llmsUrl = in.finalUrl.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    llmsUrl.setPath(QStringLiteral("/llms.txt"));
    const QString where = llmsUrl.toString(QUrl::FullyEncoded);
    // There are three outcomes. An absent response means the fetch failed, and its stored error is
    // shown. A non-HTTP or non-2xx response means the site has no file. Only a 2xx body is parsed.
    if (!in.llms.response) {
        out.add(ExtendedChecks::groupAIAccess(), Verdict::information, QStringLiteral("llms.txt"),
                QStringLiteral("llms.txt could not be fetched: ") + in.llms.error, where);
    } else if (const HttpResponse& r = *in.llms.response; !r.isHttp || r.status < 200 || r.status > 299) {
        out.add(ExtendedChecks::groupAIAccess(), Verdict::information, QStringLiteral("llms.txt"),
                QStringLiteral("The site has no llms.txt (HTTP %1).").arg(r.isHttp ? r.status : 0), where);
    } else {
        const LlmsTxt llms = LlmsTxt::read(r.body);
        // A well-formed file passes with its title and counts. A malformed one warns, names the
        // first offending line and puts that line's text in the evidence.
        if (llms.wellFormed)
            out.add(ExtendedChecks::groupAIAccess(), Verdict::pass, QStringLiteral("llms.txt"),
                    QStringLiteral("llms.txt is well formed: \"%1\", %2 section(s), %3 link(s)%4.")
                        .arg(llms.title)
                        .arg(llms.sections)
                        .arg(llms.links)
                        .arg(llms.summary.isEmpty() ? QString() : QStringLiteral(", with a summary")),
                    where);
        else
            out.add(
                ExtendedChecks::groupAIAccess(), Verdict::warning, QStringLiteral("llms.txt"),
                QStringLiteral("llms.txt does not follow the format at line %1: %2").arg(llms.line).arg(llms.problem),
                QStringLiteral("%1 line %2: %3").arg(where).arg(llms.line).arg(llms.lineText));
    }
}

} // namespace larkspire::extended
