#include "report/ClientReport.h"

#include "report/ClientReportPdf.h"
#include "report/UnifiedClientReport.h"

#include <QMap>

#include <algorithm>

namespace larkspire {

namespace {

using Role = ReportBlock::Role;

ReportBlock block(Role role, QList<ReportSpan> spans)
{
    ReportBlock b;
    b.role = role;
    b.spans = std::move(spans);
    return b;
}

ReportBlock text(Role role, const QString& plain)
{
    return block(role, {{plain, false}});
}

// "Label: value" with the label in bold.
ReportBlock labelled(const QString& label, const QString& value, Role role = Role::body)
{
    return block(role, {{label + QStringLiteral(": "), true}, {value, false}});
}

ReportBlock numbered(qsizetype number, const QString& plain)
{
    ReportBlock b = text(Role::numbered, plain);
    b.marker = QString::number(number) + u'.';
    return b;
}

bool isIssue(const Finding& finding)
{
    return finding.severity == Finding::Severity::critical || finding.severity == Finding::Severity::warning;
}

QString verdictName(ExtendedCheck::Verdict verdict)
{
    return verdict == ExtendedCheck::Verdict::problem ? QStringLiteral("Problem") : QStringLiteral("Warning");
}

QString agentDecision(const AgentAccess& agent)
{
    return agent.line > 0 ? QStringLiteral("line %1: %2").arg(agent.line).arg(agent.rule) : agent.rule;
}

// Blocks that go into the document in order; each section below appends to it.
class Builder
{
public:
    explicit Builder(const ClientReport& report)
        : report(report)
        , page(report.page)
    { }

    ReportDocument build(const QDateTime& generatedAt)
    {
        doc.title = page.url;
        firstPage(generatedAt);
        int number = 0;
        section(++number, QStringLiteral("Technical SEO checks"), true);
        audit();
        section(++number, QStringLiteral("AI content analysis"));
        contentReview();
        section(++number, QStringLiteral("Schema & page-content consistency"));
        schema();
        if (report.includeExtendedChecks) {
            section(++number, QStringLiteral("Extended checks"));
            extended();
        }
        add(block(Role::rule, {}));
        add(labelled(QStringLiteral("Limitations"),
                     QStringLiteral("These checks use saved results and may have been performed on different dates. "
                                    "They do not establish search rankings, AI citations or Google rich-result "
                                    "eligibility. Schema inspection reads initial HTML only; Microdata/RDFa "
                                    "extraction is limited. AI findings require human review. Unverified schema "
                                    "claims are not necessarily incorrect."),
                     Role::note));
        return std::move(doc);
    }

private:
    void add(ReportBlock b) { doc.blocks.append(std::move(b)); }

    void section(int number, const QString& title, bool newPage = false)
    {
        ReportBlock heading = text(Role::section, QString::number(number) + QStringLiteral(". ") + title);
        heading.pageBreakBefore = newPage;
        add(std::move(heading));
    }

    static QString dateOrNotPerformed(const std::optional<Date>& date)
    {
        return date ? UnifiedClientReport::formatDate(*date) : UnifiedClientReport::status(false, 0);
    }

    void firstPage(const QDateTime& generatedAt)
    {
        add(text(Role::title, QStringLiteral("Website Content, Technical SEO & Schema Review")));
        add(labelled(QStringLiteral("Client"), report.projectName));
        add(labelled(QStringLiteral("Page"), page.url));
        if (!report.consultant.trimmed().isEmpty())
            add(labelled(QStringLiteral("Prepared by"), report.consultant.trimmed()));
        add(labelled(QStringLiteral("Report generated"), UnifiedClientReport::formatDate(generatedAt)));

        add(text(Role::subsection, QStringLiteral("Checks")));
        add(labelled(QStringLiteral("Technical SEO checks"),
                     dateOrNotPerformed(page.audit ? std::optional(page.audit->date) : std::nullopt)));
        if (page.aiReport)
            add(labelled(QStringLiteral("AI content analysis"),
                         page.analysedAt ? UnifiedClientReport::formatDate(*page.analysedAt)
                                         : QStringLiteral("Date unavailable")));
        else
            add(labelled(QStringLiteral("AI content analysis"), UnifiedClientReport::status(false, 0)));
        add(labelled(
            QStringLiteral("Schema & page-content consistency"),
            dateOrNotPerformed(page.schemaReview ? std::optional(page.schemaReview->checkedAt) : std::nullopt)));
        if (report.includeExtendedChecks)
            add(labelled(
                QStringLiteral("Extended checks"),
                dateOrNotPerformed(page.extendedChecks ? std::optional(page.extendedChecks->date) : std::nullopt)));

        add(text(Role::section, QStringLiteral("Summary")));
        summaryProblems();
        if (page.aiReport && !page.aiReport->recommendations.isEmpty()) {
            add(text(Role::subsection, QStringLiteral("First recommendations")));
            const QStringList& recommendations = page.aiReport->recommendations;
            for (qsizetype i = 0; i < std::min(recommendations.size(), ClientReport::summaryRecommendationLimit); ++i)
                add(numbered(i + 1, recommendations[i]));
        }
    }

    // The problems of every check, the most severe first.
    void summaryProblems()
    {
        QList<std::pair<QString, QString>> problems; // kind, title
        if (page.audit) {
            for (const Finding::Severity severity : {Finding::Severity::critical, Finding::Severity::warning})
                for (const Finding& f : page.audit->findings)
                    if (f.severity == severity)
                        problems.append({Finding::rawValue(severity), f.title});
        }
        if (page.schemaReview) {
            for (const SchemaFinding::Level level : {SchemaFinding::Level::mismatch, SchemaFinding::Level::unverified})
                for (const SchemaFinding& f : page.schemaReview->findings)
                    if (f.level == level)
                        problems.append({SchemaFinding::rawValue(level), f.title});
        }
        if (page.aiReport)
            for (const QString& gap : page.aiReport->contentGaps)
                problems.append({QStringLiteral("Content gap"), gap});

        add(text(Role::subsection, QStringLiteral("Problems")));
        if (problems.isEmpty()) {
            add(text(Role::body, QStringLiteral("No issues reported by completed checks.")));
            return;
        }
        const qsizetype shown = std::min(problems.size(), ClientReport::summaryProblemLimit);
        for (qsizetype i = 0; i < shown; ++i)
            add(block(Role::bullet, {{problems[i].first + QStringLiteral(": "), true}, {problems[i].second, false}}));
        if (problems.size() > shown)
            add(text(Role::note,
                     QStringLiteral("And %1 more, listed in the sections below.").arg(problems.size() - shown)));
    }

    void status(qsizetype count, const QString& dateLabel, const QString& date)
    {
        add(labelled(QStringLiteral("Status"), UnifiedClientReport::status(true, count)));
        add(labelled(dateLabel, date, Role::note));
    }

    // The detail of one observation, and its recommendation and evidence when it has them.
    void observation(const QString& heading, const QString& detail, const QString& recommendation,
                     const QString& evidence)
    {
        add(text(Role::subsection, heading));
        if (!detail.isEmpty())
            add(text(Role::body, detail));
        if (!recommendation.isEmpty())
            add(labelled(QStringLiteral("Recommendation"), recommendation));
        if (!evidence.isEmpty())
            add(labelled(QStringLiteral("Evidence"), evidence, Role::note));
    }

    void audit()
    {
        if (!page.audit) {
            add(labelled(QStringLiteral("Status"), UnifiedClientReport::status(false, 0)));
            return;
        }
        const QList<Finding>& findings = page.audit->findings;
        const auto issues = std::count_if(findings.begin(), findings.end(), isIssue);
        status(issues, QStringLiteral("Checked"), UnifiedClientReport::formatDate(page.audit->date));
        if (issues == 0)
            add(text(Role::body,
                     QStringLiteral("No critical or warning findings were recorded. Other informational "
                                    "and passed checks are listed below.")));
        for (const Finding::Severity severity :
             {Finding::Severity::critical, Finding::Severity::warning, Finding::Severity::info})
            for (const Finding& f : findings)
                if (f.severity == severity)
                    observation(Finding::rawValue(severity) + QStringLiteral(": ") + f.title, f.detail,
                                f.recommendation, f.evidence);
        const bool anyPassed = std::any_of(findings.begin(), findings.end(),
                                           [](const Finding& f) { return f.severity == Finding::Severity::passed; });
        if (!anyPassed)
            return;
        add(text(Role::subsection, QStringLiteral("Passed checks")));
        for (const Finding& f : findings) {
            if (f.severity != Finding::Severity::passed)
                continue;
            QList<ReportSpan> spans{{f.title, true}};
            if (!f.detail.isEmpty())
                spans.append({QStringLiteral(" — ") + f.detail, false});
            add(block(Role::bullet, spans));
        }
    }

    void list(const QString& heading, const QStringList& entries)
    {
        if (entries.isEmpty())
            return;
        add(text(Role::subsection, heading));
        for (const QString& entry : entries)
            add(text(Role::bullet, entry));
    }

    void contentReview()
    {
        if (!page.aiReport) {
            add(labelled(QStringLiteral("Status"), UnifiedClientReport::status(false, 0)));
            return;
        }
        const LocalAIReport& review = *page.aiReport;
        status(review.recommendations.size(), QStringLiteral("Analysed"),
               page.analysedAt ? UnifiedClientReport::formatDate(*page.analysedAt)
                               : QStringLiteral("Date unavailable"));
        add(labelled(QStringLiteral("Local model"), page.analysedWith.value_or(QStringLiteral("Unknown")), Role::note));
        list(QStringLiteral("Content gaps"), review.contentGaps);
        if (!review.recommendations.isEmpty()) {
            add(text(Role::subsection, QStringLiteral("Recommendations")));
            for (qsizetype i = 0; i < review.recommendations.size(); ++i)
                add(numbered(i + 1, review.recommendations[i]));
        }
        if (!review.businessUnderstanding.isEmpty()) {
            add(text(Role::subsection, QStringLiteral("Business understanding")));
            add(text(Role::body, review.businessUnderstanding));
        }
        list(QStringLiteral("Entity observations"), review.entityObservations);
        if (review.questions.isEmpty())
            return;
        add(text(Role::subsection, QStringLiteral("Question and answer simulation")));
        for (const auto& question : review.questions) {
            add(block(Role::body, {{question.question, true}}));
            if (!question.answer.isEmpty())
                add(text(Role::body, question.answer));
            if (!question.evidence.isEmpty())
                add(labelled(QStringLiteral("Evidence"), question.evidence, Role::note));
        }
    }

    void schema()
    {
        if (!page.schemaReview) {
            add(labelled(QStringLiteral("Status"), UnifiedClientReport::status(false, 0)));
            return;
        }
        const SchemaReview& review = *page.schemaReview;
        status(review.findings.size(), QStringLiteral("Checked"), UnifiedClientReport::formatDate(review.checkedAt));
        add(labelled(QStringLiteral("Comparison"),
                     review.comparedWithModel
                         ? QStringLiteral("Inspected and compared with ") + *review.comparedWithModel
                         : QStringLiteral("Initial HTML inspection only — AI comparison not performed"),
                     Role::note));
        add(block(Role::body,
                  {{QStringLiteral("JSON-LD blocks: "), true},
                   {QString::number(review.jsonLDBlocks), false},
                   {QStringLiteral(" • Microdata items: "), true},
                   {QString::number(review.microdataCount), false},
                   {QStringLiteral(" • RDFa typed items: "), true},
                   {QString::number(review.rdfaCount), false}}));
        add(labelled(QStringLiteral("Types"),
                     review.types.isEmpty() ? QStringLiteral("None identified")
                                            : review.types.join(QStringLiteral(", "))));
        if (review.findings.isEmpty()) {
            add(text(Role::body, QStringLiteral("No findings recorded in this inspection.")));
            return;
        }
        for (const SchemaFinding::Level level : SchemaFinding::allLevels())
            for (const SchemaFinding& f : review.findings)
                if (f.level == level)
                    observation(SchemaFinding::rawValue(level) + QStringLiteral(": ") + f.title, f.detail, QString(),
                                f.evidence);
    }

    void extended()
    {
        if (!page.extendedChecks) {
            add(labelled(QStringLiteral("Status"), UnifiedClientReport::status(false, 0)));
            return;
        }
        const ExtendedChecks& checks = *page.extendedChecks;
        const auto issues = std::count_if(checks.checks.begin(), checks.checks.end(), [](const ExtendedCheck& c) {
            return c.verdict == ExtendedCheck::Verdict::problem || c.verdict == ExtendedCheck::Verdict::warning;
        });
        status(issues, QStringLiteral("Checked"), UnifiedClientReport::formatDate(checks.date));
        for (const ExtendedCheck::Verdict verdict : {ExtendedCheck::Verdict::problem, ExtendedCheck::Verdict::warning})
            for (const ExtendedCheck& c : checks.checks)
                if (c.verdict == verdict)
                    observation(verdictName(verdict) + QStringLiteral(": ") + c.title, c.detail, QString(), c.evidence);
        if (checks.agents.isEmpty())
            return;

        add(text(Role::subsection, QStringLiteral("AI agents")));
        QList<QString> purposes; // in the order of the agents table
        QMap<QString, int> allowed;
        bool anyBlocked = false;
        for (const AgentAccess& agent : checks.agents) {
            if (!purposes.contains(agent.purpose))
                purposes.append(agent.purpose);
            if (agent.allowed) {
                ++allowed[agent.purpose];
                continue;
            }
            anyBlocked = true;
            add(block(
                Role::bullet,
                {{agent.token, true},
                 {QStringLiteral(" (%1, %2): blocked — ").arg(agent.operatorName, agent.purpose) + agentDecision(agent),
                  false}}));
        }
        if (!anyBlocked)
            add(text(Role::body, QStringLiteral("No AI agent is blocked.")));
        for (const QString& purpose : purposes)
            if (allowed.value(purpose) > 0)
                add(block(Role::bullet,
                          {{QStringLiteral("Allowed for %1: ").arg(purpose), true},
                           {QString::number(allowed.value(purpose)) + QStringLiteral(" agent(s)"), false}}));
    }

    const ClientReport& report;
    const PageRecord& page;
    ReportDocument doc;
};

} // namespace

QString layoutName(ReportLayout layout)
{
    return layout == ReportLayout::client ? QStringLiteral("client") : QStringLiteral("plain");
}

std::optional<ReportLayout> layoutFromName(QStringView name)
{
    if (name == u"plain")
        return ReportLayout::plain;
    if (name == u"client")
        return ReportLayout::client;
    return std::nullopt;
}

ReportDocument ClientReport::document(const QDateTime& generatedAt) const
{
    return Builder(*this).build(generatedAt);
}

void ClientReport::savePDF(const QString& filePath) const
{
    ClientReportPdf::write(document(), filePath);
}

} // namespace larkspire
