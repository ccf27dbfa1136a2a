/*
 * Composes the client report of one page as lines joined by line feeds. The numbered sections
 * cover the technical audit, the AI content review, the schema review and, when enabled, the
 * extended checks, and a fixed limitations note ends the report. compose() is the single builder.
 * markdown() passes asStored, so outside text stays verbatim, while printText() passes
 * text::isolated, so each field is isolated for print. savePDF renders that print text through
 * ReportPdf. Each append helper writes "Not performed" when its saved result is absent; otherwise
 * it writes a status from status() with a count of what it lists.
 */
#include "report/UnifiedClientReport.h"

#include "report/ReportPdf.h"

#include "audit/ExtendedNotes.h"
#include "core/Text.h"
#include "report/Dates.h"

#include <QHash>
#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace larkspire {

namespace {

// How a piece of outside text (page text, model answers, findings, robots.txt rules, names) enters a line:
// as it is in the Markdown, in a bidirectional isolate of its own in print, so that an override in one
// field never reverses the text after it on the same line.
using Field = QString (*)(const QString&);

// The Markdown field function, which returns outside text unchanged.
QString asStored(const QString& text)
{
    return text;
}

// With the extended checks included, a finding they qualify says so beneath its evidence; its own lines stay.
void appendAudit(QStringList& lines, const std::optional<AuditResult>& audit, const ExtendedChecks* qualifying,
                 Field field)
{
    if (!audit) {
        lines << QStringLiteral("**Status:** Not performed") << QString();
        return;
    }
    // Only critical and warning findings count toward the status, but every finding is listed
    // whatever its severity. `qualifying` is non-null only when extended checks are both requested
    // and saved. A note appears only where extendedNotes::qualification returns one.
    const auto issues = std::count_if(audit->findings.begin(), audit->findings.end(), [](const Finding& f) {
        return f.severity == Finding::Severity::critical || f.severity == Finding::Severity::warning;
    });
    lines << QStringLiteral("**Status:** ") + UnifiedClientReport::status(true, issues)
          << QStringLiteral("**Checked:** ") + UnifiedClientReport::formatDate(audit->date) << QString();
    if (issues == 0)
        lines << QStringLiteral("No critical or warning findings were recorded. Other informational and passed "
                                "checks are listed below.");
    for (const Finding& finding : audit->findings) {
        lines << QStringLiteral("### [") + Finding::rawValue(finding.severity) + QStringLiteral("] ")
                + field(finding.title)
              << field(finding.detail) << QStringLiteral("**Recommendation:** ") + field(finding.recommendation)
              << QStringLiteral("**Evidence:** ") + field(finding.evidence);
        if (qualifying) {
            if (const auto note = extendedNotes::qualification(finding, *qualifying))
                lines << QStringLiteral("**Note:** ") + field(*note);
        }
        lines << QString();
    }
}

void appendExtendedCheck(QStringList& lines, const ExtendedCheck& check, Field field)
{
    // Each check takes one line with the bracketed verdict, the bold title and the detail,
    // followed by an evidence line and a blank line.
    lines << QStringLiteral("**[") + ExtendedCheck::rawValue(check.verdict) + QStringLiteral("] ") + field(check.title)
            + QStringLiteral(":** ") + field(check.detail)
          << QStringLiteral("**Evidence:** ") + field(check.evidence) << QString();
}

// One numbered section: the agents robots.txt blocks by name and the rest as counts per purpose, then the checks
// that need attention, then the others by group.
void appendExtendedChecks(QStringList& lines, const std::optional<ExtendedChecks>& extended, Field field)
{
    if (!extended) {
        lines << QStringLiteral("**Status:** Not performed") << QString();
        return;
    }
    // The status counts only the checks that needingAttention returns. They get their own heading,
    // and the grouped list below skips problem and warning verdicts.
    const QList<ExtendedCheck> attention = extendedNotes::needingAttention(*extended);
    lines << QStringLiteral("**Status:** ") + UnifiedClientReport::status(true, attention.size())
          << QStringLiteral("**Checked:** ") + UnifiedClientReport::formatDate(extended->date) << QString();
    int subsection = 0;
    // Subsections are numbered 4.1, 4.2 and so on in the order headings are written. With no
    // attention items and two groups, the headings are 4.1 AI agents, then 4.2 and 4.3 for the
    // groups.
    auto heading = [&lines, &subsection](const QString& title) {
        lines << QStringLiteral("### 4.%1 ").arg(++subsection) + title;
    };
    heading(QStringLiteral("AI agents"));
    QStringList purposes;
    // `purposes` keeps each purpose in first-seen order while the hash counts per purpose. For
    // example, search allowed, search blocked and training allowed give "search 1 of 2, training 1
    // of 1".
    QHash<QString, std::pair<int, int>> mayFetch; // allowed, total
    bool anyBlocked = false;
    for (const AgentAccess& agent : extended->agents) {
        if (!purposes.contains(agent.purpose))
            purposes.append(agent.purpose);
        auto& [allowed, total] = mayFetch[agent.purpose];
        ++total;
        if (agent.allowed) {
            ++allowed;
            continue;
        }
        anyBlocked = true;
        const QString decidedBy
            = agent.line > 0 ? QStringLiteral("line %1: %2").arg(agent.line).arg(field(agent.rule)) : field(agent.rule);
        lines << QStringLiteral("- %1 (%2, %3): blocked — %4")
                     .arg(field(agent.token), field(agent.operatorName), field(agent.purpose), decidedBy);
    }
    if (!anyBlocked)
        lines << QStringLiteral("No AI agent is blocked.");
    QStringList counts;
    for (const QString& purpose : purposes)
        counts << QStringLiteral("%1 %2 of %3").arg(purpose).arg(mayFetch[purpose].first).arg(mayFetch[purpose].second);
    if (!counts.isEmpty())
        lines << QStringLiteral("**May fetch this page:** ") + counts.join(QStringLiteral(", ")) + u'.';
    lines << QString();
    if (!attention.isEmpty()) {
        heading(QStringLiteral("Needs attention"));
        for (const ExtendedCheck& check : attention)
            appendExtendedCheck(lines, check, field);
    }
    QString group;
    for (const ExtendedCheck& check : extended->checks) {
        if (check.verdict == ExtendedCheck::Verdict::problem || check.verdict == ExtendedCheck::Verdict::warning)
            continue;
        // A heading is written whenever the group changes between consecutive checks. Checks of
        // one group must therefore be adjacent, or the group's heading appears again.
        if (check.group != group) {
            group = check.group;
            heading(field(group));
        }
        appendExtendedCheck(lines, check, field);
    }
}

void appendContentReview(QStringList& lines, const PageRecord& page, Field field)
{
    if (!page.aiReport) {
        lines << QStringLiteral("**Status:** Not performed") << QString();
        return;
    }
    const LocalAIReport& report = *page.aiReport;
    // The count here is the number of recommendations only, not gaps or questions.
    lines << QStringLiteral("**Status:** ") + UnifiedClientReport::status(true, report.recommendations.size())
          << QStringLiteral("**Analysed:** ")
            + (page.analysedAt ? UnifiedClientReport::formatDate(*page.analysedAt) : QStringLiteral("Date unavailable"))
          << QStringLiteral("**Local model:** ")
            + (page.analysedWith ? field(*page.analysedWith) : QStringLiteral("Unknown"));
    if (page.modelRead)
        lines << *page.modelRead;
    lines << QString() << QStringLiteral("### Business understanding") << field(report.businessUnderstanding)
          << QString();
    lines << QStringLiteral("### Content gaps");
    for (const QString& gap : report.contentGaps)
        lines << QStringLiteral("- ") + field(gap);
    lines << QString() << QStringLiteral("### Entity observations");
    for (const QString& observation : report.entityObservations)
        lines << QStringLiteral("- ") + field(observation);
    lines << QString() << QStringLiteral("### Question and answer simulation");
    for (const auto& question : report.questions)
        lines << QStringLiteral("**") + field(question.question) + QStringLiteral("**") << field(question.answer)
              << QStringLiteral("Evidence: ") + field(question.evidence) << QString();
    lines << QStringLiteral("### Recommendations");
    for (qsizetype i = 0; i < report.recommendations.size(); ++i)
        lines << QString::number(i + 1) + QStringLiteral(". ") + field(report.recommendations[i]);
    lines << QString();
}

// Each type goes through the field function separately, so in print every type gets its own
// isolate before the comma join.
QString typeList(const QStringList& types, Field field)
{
    QStringList shown;
    shown.reserve(types.size());
    for (const QString& type : types)
        shown << field(type);
    return shown.join(QStringLiteral(", "));
}

void appendSchemaReview(QStringList& lines, const std::optional<SchemaReview>& review, Field field)
{
    if (!review) {
        lines << QStringLiteral("**Status:** Not performed") << QString();
        return;
    }
    // Schema findings of every level count toward the status. The comparison line shows whether a
    // model comparison was made.
    lines << QStringLiteral("**Status:** ") + UnifiedClientReport::status(true, review->findings.size())
          << QStringLiteral("**Checked:** ") + UnifiedClientReport::formatDate(review->checkedAt)
          << QStringLiteral("**Comparison:** ")
            + (review->comparedWithModel
                   ? QStringLiteral("Inspected and compared with ") + field(*review->comparedWithModel)
                   : QStringLiteral("Initial HTML inspection only — AI comparison not performed"));
    if (review->modelRead)
        lines << *review->modelRead;
    lines << QStringLiteral("**JSON-LD blocks:** ") + QString::number(review->jsonLDBlocks)
          << QStringLiteral("**Microdata items:** ") + QString::number(review->microdataCount)
          << QStringLiteral("**RDFa typed items:** ") + QString::number(review->rdfaCount)
          << QStringLiteral("**Types:** ")
            + (review->types.isEmpty() ? QStringLiteral("None identified") : typeList(review->types, field))
          << QString();
    if (review->findings.isEmpty())
        lines << QStringLiteral("No findings recorded in this inspection.") << QString();
    for (qsizetype i = 0; i < review->findings.size(); ++i) {
        const SchemaFinding& finding = review->findings[i];
        lines << QStringLiteral("### %1. [").arg(i + 1) + SchemaFinding::rawValue(finding.level) + QStringLiteral("] ")
                + field(finding.title)
              << field(finding.detail);
        // An empty evidence line is left out here, whereas audit findings always print one.
        if (!finding.evidence.isEmpty())
            lines << QStringLiteral("**Evidence:** ") + field(finding.evidence);
        lines << QString();
    }
}

} // namespace

// For example, performed with a count of 3 gives "Completed — 3 finding(s)". Every call in this
// file passes true.
QString UnifiedClientReport::status(bool performed, qsizetype count)
{
    if (!performed)
        return QStringLiteral("Not performed");
    if (count == 0)
        return QStringLiteral("Completed — no issues/recommendations recorded");
    return QStringLiteral("Completed — %1 finding(s)").arg(count);
}

// The time is converted to the local zone first, so the shown date and time follow the machine's
// zone. The date and time are joined with a space.
QString UnifiedClientReport::formatDate(const QDateTime& dateTime)
{
    const QDateTime local = dateTime.toLocalTime();
    return dates::longDate(local.date()) + u' ' + dates::shortTime(local.time());
}

QString UnifiedClientReport::markdown() const
{
    // Each call stamps a new current time, so two calls can differ in the generated line.
    return markdown(QDateTime::currentDateTime());
}

QString UnifiedClientReport::markdown(const QDateTime& generatedAt) const
{
    return compose(generatedAt, asStored);
}

QString UnifiedClientReport::printText(const QDateTime& generatedAt) const
{
    return compose(generatedAt, text::isolated);
}

// Only outside text goes through `field`. Fixed labels, counts and dates are added as they are.
QString UnifiedClientReport::compose(const QDateTime& generatedAt, QString (*field)(const QString&)) const
{
    QStringList lines{
        QStringLiteral("# Website Content, Technical SEO & Schema Review"),
        QString(),
        QStringLiteral("**Client:** ") + field(projectName),
        QStringLiteral("**Page:** ") + field(page.url),
        QStringLiteral("**Report generated:** ") + formatDate(generatedAt),
        QString(),
        QStringLiteral("## 1. Technical SEO checks"),
    };
    // Notes under audit findings need both the option and saved extended checks. With the option
    // on but nothing saved, section 4 still appears and reads Not performed.
    appendAudit(lines, page.audit, includeExtendedChecks && page.extendedChecks ? &*page.extendedChecks : nullptr,
                field);
    lines << QStringLiteral("## 2. AI content analysis");
    appendContentReview(lines, page, field);
    lines << QStringLiteral("## 3. Schema & page-content consistency");
    appendSchemaReview(lines, page.schemaReview, field);
    if (includeExtendedChecks) {
        lines << QStringLiteral("## 4. Extended checks");
        appendExtendedChecks(lines, page.extendedChecks, field);
    }
    lines << QStringLiteral("---")
          << QStringLiteral("**Limitations:** These checks use saved results and may have been performed on different "
                            "dates. They do not establish search rankings, AI citations or Google rich-result "
                            "eligibility. Schema inspection reads initial HTML only; Microdata/RDFa extraction is "
                            "limited. AI findings require human review. Unverified schema claims are not necessarily "
                            "incorrect.");
    return lines.join(u'\n');
}

void UnifiedClientReport::savePDF(const QString& filePath) const
{
    // The PDF uses the print text rather than the Markdown, so the bidirectional isolates reach
    // the printed page.
    ReportPdf::write(printText(QDateTime::currentDateTime()), filePath);
}

} // namespace larkspire
