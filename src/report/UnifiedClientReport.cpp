#include "report/UnifiedClientReport.h"

#include "report/ReportPdf.h"

#include "audit/ExtendedNotes.h"
#include "report/Dates.h"

#include <QHash>
#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace larkspire {

namespace {

// With the extended checks included, a finding they qualify says so beneath its evidence; its own lines stay.
void appendAudit(QStringList& lines, const std::optional<AuditResult>& audit, const ExtendedChecks* qualifying)
{
    if (!audit) {
        lines << QStringLiteral("**Status:** Not performed") << QString();
        return;
    }
    const auto issues = std::count_if(audit->findings.begin(), audit->findings.end(), [](const Finding& f) {
        return f.severity == Finding::Severity::critical || f.severity == Finding::Severity::warning;
    });
    lines << QStringLiteral("**Status:** ") + UnifiedClientReport::status(true, issues)
          << QStringLiteral("**Checked:** ") + UnifiedClientReport::formatDate(audit->date) << QString();
    if (issues == 0)
        lines << QStringLiteral("No critical or warning findings were recorded. Other informational and passed "
                                "checks are listed below.");
    for (const Finding& finding : audit->findings) {
        lines << QStringLiteral("### [") + Finding::rawValue(finding.severity) + QStringLiteral("] ") + finding.title
              << finding.detail << QStringLiteral("**Recommendation:** ") + finding.recommendation
              << QStringLiteral("**Evidence:** ") + finding.evidence;
        if (qualifying) {
            if (const auto note = extendedNotes::qualification(finding, *qualifying))
                lines << QStringLiteral("**Note:** ") + *note;
        }
        lines << QString();
    }
}

void appendExtendedCheck(QStringList& lines, const ExtendedCheck& check)
{
    lines << QStringLiteral("**[") + ExtendedCheck::rawValue(check.verdict) + QStringLiteral("] ") + check.title
            + QStringLiteral(":** ") + check.detail
          << QStringLiteral("**Evidence:** ") + check.evidence << QString();
}

// One numbered section: the agents robots.txt blocks by name and the rest as counts per purpose, then the checks
// that need attention, then the others by group.
void appendExtendedChecks(QStringList& lines, const std::optional<ExtendedChecks>& extended)
{
    if (!extended) {
        lines << QStringLiteral("**Status:** Not performed") << QString();
        return;
    }
    const QList<ExtendedCheck> attention = extendedNotes::needingAttention(*extended);
    lines << QStringLiteral("**Status:** ") + UnifiedClientReport::status(true, attention.size())
          << QStringLiteral("**Checked:** ") + UnifiedClientReport::formatDate(extended->date) << QString();
    int subsection = 0;
    auto heading = [&lines, &subsection](const QString& title) {
        lines << QStringLiteral("### 4.%1 ").arg(++subsection) + title;
    };
    heading(QStringLiteral("AI agents"));
    QStringList purposes;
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
            = agent.line > 0 ? QStringLiteral("line %1: %2").arg(agent.line).arg(agent.rule) : agent.rule;
        lines << QStringLiteral("- %1 (%2, %3): blocked — %4")
                     .arg(agent.token, agent.operatorName, agent.purpose, decidedBy);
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
            appendExtendedCheck(lines, check);
    }
    QString group;
    for (const ExtendedCheck& check : extended->checks) {
        if (check.verdict == ExtendedCheck::Verdict::problem || check.verdict == ExtendedCheck::Verdict::warning)
            continue;
        if (check.group != group) {
            group = check.group;
            heading(group);
        }
        appendExtendedCheck(lines, check);
    }
}

void appendContentReview(QStringList& lines, const PageRecord& page)
{
    if (!page.aiReport) {
        lines << QStringLiteral("**Status:** Not performed") << QString();
        return;
    }
    const LocalAIReport& report = *page.aiReport;
    lines << QStringLiteral("**Status:** ") + UnifiedClientReport::status(true, report.recommendations.size())
          << QStringLiteral("**Analysed:** ")
            + (page.analysedAt ? UnifiedClientReport::formatDate(*page.analysedAt) : QStringLiteral("Date unavailable"))
          << QStringLiteral("**Local model:** ") + page.analysedWith.value_or(QStringLiteral("Unknown"));
    if (page.modelRead)
        lines << *page.modelRead;
    lines << QString() << QStringLiteral("### Business understanding") << report.businessUnderstanding << QString();
    lines << QStringLiteral("### Content gaps");
    for (const QString& gap : report.contentGaps)
        lines << QStringLiteral("- ") + gap;
    lines << QString() << QStringLiteral("### Entity observations");
    for (const QString& observation : report.entityObservations)
        lines << QStringLiteral("- ") + observation;
    lines << QString() << QStringLiteral("### Question and answer simulation");
    for (const auto& question : report.questions)
        lines << QStringLiteral("**") + question.question + QStringLiteral("**") << question.answer
              << QStringLiteral("Evidence: ") + question.evidence << QString();
    lines << QStringLiteral("### Recommendations");
    for (qsizetype i = 0; i < report.recommendations.size(); ++i)
        lines << QString::number(i + 1) + QStringLiteral(". ") + report.recommendations[i];
    lines << QString();
}

void appendSchemaReview(QStringList& lines, const std::optional<SchemaReview>& review)
{
    if (!review) {
        lines << QStringLiteral("**Status:** Not performed") << QString();
        return;
    }
    lines << QStringLiteral("**Status:** ") + UnifiedClientReport::status(true, review->findings.size())
          << QStringLiteral("**Checked:** ") + UnifiedClientReport::formatDate(review->checkedAt)
          << QStringLiteral("**Comparison:** ")
            + (review->comparedWithModel
                   ? QStringLiteral("Inspected and compared with ") + *review->comparedWithModel
                   : QStringLiteral("Initial HTML inspection only — AI comparison not performed"));
    if (review->modelRead)
        lines << *review->modelRead;
    lines << QStringLiteral("**JSON-LD blocks:** ") + QString::number(review->jsonLDBlocks)
          << QStringLiteral("**Microdata items:** ") + QString::number(review->microdataCount)
          << QStringLiteral("**RDFa typed items:** ") + QString::number(review->rdfaCount)
          << QStringLiteral("**Types:** ")
            + (review->types.isEmpty() ? QStringLiteral("None identified") : review->types.join(QStringLiteral(", ")))
          << QString();
    if (review->findings.isEmpty())
        lines << QStringLiteral("No findings recorded in this inspection.") << QString();
    for (qsizetype i = 0; i < review->findings.size(); ++i) {
        const SchemaFinding& finding = review->findings[i];
        lines << QStringLiteral("### %1. [").arg(i + 1) + SchemaFinding::rawValue(finding.level) + QStringLiteral("] ")
                + finding.title
              << finding.detail;
        if (!finding.evidence.isEmpty())
            lines << QStringLiteral("**Evidence:** ") + finding.evidence;
        lines << QString();
    }
}

} // namespace

QString UnifiedClientReport::status(bool performed, qsizetype count)
{
    if (!performed)
        return QStringLiteral("Not performed");
    if (count == 0)
        return QStringLiteral("Completed — no issues/recommendations recorded");
    return QStringLiteral("Completed — %1 finding(s)").arg(count);
}

QString UnifiedClientReport::formatDate(const QDateTime& dateTime)
{
    const QDateTime local = dateTime.toLocalTime();
    return dates::longDate(local.date()) + u' ' + dates::shortTime(local.time());
}

QString UnifiedClientReport::markdown() const
{
    return markdown(QDateTime::currentDateTime());
}

QString UnifiedClientReport::markdown(const QDateTime& generatedAt) const
{
    QStringList lines{
        QStringLiteral("# Website Content, Technical SEO & Schema Review"),
        QString(),
        QStringLiteral("**Client:** ") + projectName,
        QStringLiteral("**Page:** ") + page.url,
        QStringLiteral("**Report generated:** ") + formatDate(generatedAt),
        QString(),
        QStringLiteral("## 1. Technical SEO checks"),
    };
    appendAudit(lines, page.audit, includeExtendedChecks && page.extendedChecks ? &*page.extendedChecks : nullptr);
    lines << QStringLiteral("## 2. AI content analysis");
    appendContentReview(lines, page);
    lines << QStringLiteral("## 3. Schema & page-content consistency");
    appendSchemaReview(lines, page.schemaReview);
    if (includeExtendedChecks) {
        lines << QStringLiteral("## 4. Extended checks");
        appendExtendedChecks(lines, page.extendedChecks);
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
    ReportPdf::write(markdown(), filePath);
}

} // namespace larkspire
