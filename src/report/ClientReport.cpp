/*
 * Builds the client report of one page as a `ReportDocument`, a list of `ReportBlock`s whose spans
 * mark bold text and text taken from saved data (`outside`, which the PDF renderer isolates). A
 * private `Builder` appends blocks in a fixed order. The first page carries the client, the page,
 * the date of each check and a summary of problems and recommendations. Numbered sections follow
 * for the audit, the AI content analysis, the schema review and, when asked, the extended checks,
 * then a limitations note. `ClientReport::document` runs a fresh `Builder` per call, and `savePDF`
 * passes the result to `ClientReportPdf::write`.
 */
#include "report/ClientReport.h"

#include "report/ClientReportPdf.h"
#include "report/UnifiedClientReport.h"

#include "audit/ExtendedNotes.h"

#include <QMap>

#include <algorithm>

namespace larkspire {

namespace {

using Role = ReportBlock::Role;

// Every other helper funnels through here; a span is written as {text, bold, outside}, so a
// two-field span leaves `outside` at its default.
ReportBlock block(Role role, QList<ReportSpan> spans)
{
    ReportBlock b;
    b.role = role;
    b.spans = std::move(spans);
    return b;
}

ReportBlock text(Role role, const QString& plain)
{
    // A single non-bold span, used for headings and fixed wording that comes from this file rather
    // than from saved data.
    return block(role, {{plain, false}});
}

// A paragraph that is outside text as a whole (an answer, a detail).
ReportBlock outsideText(Role role, const QString& plain)
{
    return block(role, {{plain, false, true}});
}

// "Label: value" with the label in bold.
ReportBlock labelled(const QString& label, const QString& value, Role role = Role::body)
{
    // Only the label and its ": " are bold; the value follows as one plain span, so "Client" and
    // "Acme" give the spans "Client: " and "Acme".
    return block(role, {{label + QStringLiteral(": "), true}, {value, false}});
}

// The same with a value from outside.
ReportBlock labelledOutside(const QString& label, const QString& value, Role role = Role::body)
{
    return block(role, {{label + QStringLiteral(": "), true}, {value, false, true}});
}

// The marker is built from the number, so 3 gives "3."; the PDF renderer draws it to the left of
// the indented text.
ReportBlock numbered(qsizetype number, const QString& plain)
{
    // Numbered entries are recommendations from the AI report, so their text is marked as outside
    // text.
    ReportBlock b = outsideText(Role::numbered, plain);
    b.marker = QString::number(number) + u'.';
    return b;
}

// Only critical and warning findings count as issues; info and passed findings never raise a
// section's issue count.
bool isIssue(const Finding& finding)
{
    return finding.severity == Finding::Severity::critical || finding.severity == Finding::Severity::warning;
}

// Any verdict other than `problem` reads "Warning"; the callers here pass only `problem` or
// `warning`.
QString verdictName(ExtendedCheck::Verdict verdict)
{
    return verdict == ExtendedCheck::Verdict::problem ? QStringLiteral("Problem") : QStringLiteral("Warning");
}

// Blocks that go into the document in order; each section below appends to it.
class Builder
{
public:
    // Holds references to the report and its page, so a `Builder` must not outlive the
    // `ClientReport` it was made from.
    explicit Builder(const ClientReport& report)
        : report(report)
        , page(report.page)
    { }

    // Section numbers come from the running counter, so the extended checks become section 4 only
    // when they are included; only section 1 forces a page break, which ends the first page.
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
        // A rule block carries no spans; the PDF renderer draws it as a thin horizontal line above
        // the limitations note.
        add(block(Role::rule, {}));
        add(labelled(QStringLiteral("Limitations"),
                     QStringLiteral("These checks use saved results and may have been performed on different dates. "
                                    "They do not establish search rankings, AI citations or Google rich-result "
                                    "eligibility. Schema inspection reads initial HTML only; Microdata/RDFa "
                                    "extraction is limited. AI findings require human review. Unverified schema "
                                    "claims are not necessarily incorrect."),
                     Role::note));
        // The document is moved out, so each `Builder` is meant for a single `build` call.
        return std::move(doc);
    }

private:
    void add(ReportBlock b) { doc.blocks.append(std::move(b)); }

    // Produces headings such as "2. AI content analysis"; `newPage` sets `pageBreakBefore`, which
    // the paginator honours unless the page is still empty.
    void section(int number, const QString& title, bool newPage = false)
    {
        ReportBlock heading = text(Role::section, QString::number(number) + QStringLiteral(". ") + title);
        heading.pageBreakBefore = newPage;
        add(std::move(heading));
    }

    // A missing date yields the same not-performed status text that each section prints when its
    // check is absent.
    static QString dateOrNotPerformed(const std::optional<Date>& date)
    {
        return date ? UnifiedClientReport::formatDate(*date) : UnifiedClientReport::status(false, 0);
    }

    void firstPage(const QDateTime& generatedAt)
    {
        add(text(Role::title, QStringLiteral("Website Content, Technical SEO & Schema Review")));
        add(labelledOutside(QStringLiteral("Client"), report.projectName));
        add(labelledOutside(QStringLiteral("Page"), page.url));
        // A consultant name made only of whitespace counts as empty, so the "Prepared by" line is
        // left out.
        if (!report.consultant.trimmed().isEmpty())
            add(labelledOutside(QStringLiteral("Prepared by"), report.consultant.trimmed()));
        add(labelled(QStringLiteral("Report generated"), UnifiedClientReport::formatDate(generatedAt)));

        add(text(Role::subsection, QStringLiteral("Checks")));
        // The audit date is wrapped in an optional so that a page without an audit reads as not
        // performed.
        add(labelled(QStringLiteral("Technical SEO checks"),
                     dateOrNotPerformed(page.audit ? std::optional(page.audit->date) : std::nullopt)));
        // An AI report without an `analysedAt` reads "Date unavailable", which keeps it distinct
        // from an analysis that was never run.
        if (page.aiReport)
            add(labelled(QStringLiteral("AI content analysis"),
                         page.analysedAt ? UnifiedClientReport::formatDate(*page.analysedAt)
                                         : QStringLiteral("Date unavailable")));
        else
            add(labelled(QStringLiteral("AI content analysis"), UnifiedClientReport::status(false, 0)));
        add(labelled(
            QStringLiteral("Schema & page-content consistency"),
            dateOrNotPerformed(page.schemaReview ? std::optional(page.schemaReview->checkedAt) : std::nullopt)));
        // This line depends only on the report's flag; a page without extended checks then shows
        // them as not performed.
        if (report.includeExtendedChecks)
            add(labelled(
                QStringLiteral("Extended checks"),
                dateOrNotPerformed(page.extendedChecks ? std::optional(page.extendedChecks->date) : std::nullopt)));

        // The summary heading uses the section style but takes no number and no page break, so it
        // stays on the first page.
        add(text(Role::section, QStringLiteral("Summary")));
        summaryProblems();
        if (page.aiReport && !page.aiReport->recommendations.isEmpty()) {
            add(text(Role::subsection, QStringLiteral("First recommendations")));
            const QStringList& recommendations = page.aiReport->recommendations;
            // The summary is capped by `summaryRecommendationLimit`: with 8 recommendations, items
            // 1 to 5 appear here, and section 2 lists all 8.
            for (qsizetype i = 0; i < std::min(recommendations.size(), ClientReport::summaryRecommendationLimit); ++i)
                add(numbered(i + 1, recommendations[i]));
        }
    }

    // The problems of every check, the most severe first.
    void summaryProblems()
    {
        // The append order sets the ranking: critical audit findings, extended problems, audit
        // warnings, extended warnings, schema mismatches, schema unverified claims, then content
        // gaps.
        QList<std::pair<QString, QString>> problems; // kind, title
        // Each call filters for one severity, so calling it once per severity groups the findings
        // while keeping their saved order within each group.
        const auto auditIssues = [this, &problems](Finding::Severity severity) {
            if (page.audit)
                for (const Finding& f : page.audit->findings)
                    if (f.severity == severity)
                        problems.append({Finding::rawValue(severity), f.title});
        };
        // With the extended checks included, their problems and warnings are problems of the page too: the summary
        // must not call a page clean that section 4 faults.
        const auto extendedIssues = [this, &problems](ExtendedCheck::Verdict verdict) {
            // `qualifying()` is null unless the report includes extended checks and the page has
            // them, so excluded checks add nothing here.
            if (qualifying())
                for (const ExtendedCheck& c : qualifying()->checks)
                    if (c.verdict == verdict)
                        problems.append({verdictName(verdict), c.title});
        };
        auditIssues(Finding::Severity::critical);
        extendedIssues(ExtendedCheck::Verdict::problem);
        auditIssues(Finding::Severity::warning);
        extendedIssues(ExtendedCheck::Verdict::warning);
        // Schema mismatches are listed before unverified claims, each level in the order its
        // findings were saved.
        if (page.schemaReview) {
            for (const SchemaFinding::Level level : {SchemaFinding::Level::mismatch, SchemaFinding::Level::unverified})
                for (const SchemaFinding& f : page.schemaReview->findings)
                    if (f.level == level)
                        problems.append({SchemaFinding::rawValue(level), f.title});
        }
        // Content gaps come last and take the fixed kind "Content gap" instead of a severity name.
        if (page.aiReport)
            for (const QString& gap : page.aiReport->contentGaps)
                problems.append({QStringLiteral("Content gap"), gap});

        add(text(Role::subsection, QStringLiteral("Problems")));
        if (problems.isEmpty()) {
            add(text(Role::body, QStringLiteral("No issues reported by completed checks.")));
            return;
        }
        // Only the first `summaryProblemLimit` entries are shown; with 15 problems, 12 bullets
        // appear, followed by "And 3 more, listed in the sections below."
        const qsizetype shown = std::min(problems.size(), ClientReport::summaryProblemLimit);
        for (qsizetype i = 0; i < shown; ++i)
            add(block(Role::bullet,
                      {{problems[i].first + QStringLiteral(": "), true}, {problems[i].second, false, true}}));
        if (problems.size() > shown)
            add(text(Role::note,
                     QStringLiteral("And %1 more, listed in the sections below.").arg(problems.size() - shown)));
    }

    // The extended checks, when the report includes them and the page has them.
    const ExtendedChecks* qualifying() const
    {
        // The pointer points into the report's own page record and stays valid only while the
        // report lives.
        return report.includeExtendedChecks && page.extendedChecks ? &*page.extendedChecks : nullptr;
    }

    // Under a finding of the technical audit that the extended checks qualify, what they found.
    void qualificationOf(const Finding& finding)
    {
        // With extended checks excluded or absent, audit findings appear without any qualifying
        // note.
        if (!qualifying())
            return;
        // `extendedNotes::qualification` decides whether the finding has a note; an empty optional
        // adds nothing.
        if (const std::optional<QString> note = extendedNotes::qualification(finding, *qualifying()))
            add(labelledOutside(QStringLiteral("Note"), *note, Role::note));
    }

    // The count is formatted through `UnifiedClientReport::status(true, count)`, and the date line
    // is set in the smaller note style.
    void status(qsizetype count, const QString& dateLabel, const QString& date)
    {
        add(labelled(QStringLiteral("Status"), UnifiedClientReport::status(true, count)));
        add(labelled(dateLabel, date, Role::note));
    }

    // The detail of one observation, and its recommendation and evidence when it has them.
    void observation(const QString& kind, const QString& title, const QString& detail, const QString& recommendation,
                     const QString& evidence)
    {
        // The kind prefix is not bold here, unlike in the summary; the title comes from saved data
        // and is marked outside.
        add(block(Role::subsection, {{kind + QStringLiteral(": "), false}, {title, false, true}}));
        if (!detail.isEmpty())
            add(outsideText(Role::body, detail));
        if (!recommendation.isEmpty())
            add(labelledOutside(QStringLiteral("Recommendation"), recommendation));
        if (!evidence.isEmpty())
            add(labelledOutside(QStringLiteral("Evidence"), evidence, Role::note));
    }

    void audit()
    {
        if (!page.audit) {
            add(labelled(QStringLiteral("Status"), UnifiedClientReport::status(false, 0)));
            return;
        }
        const QList<Finding>& findings = page.audit->findings;
        // Only critical and warning findings feed the status count; info findings are still listed
        // below.
        const auto issues = std::count_if(findings.begin(), findings.end(), isIssue);
        status(issues, QStringLiteral("Checked"), UnifiedClientReport::formatDate(page.audit->date));
        if (issues == 0)
            add(text(Role::body,
                     QStringLiteral("No critical or warning findings were recorded. Other informational "
                                    "and passed checks are listed below.")));
        // Info findings are listed after critical and warning findings in full detail, while
        // passed findings get the short bullet list further down.
        for (const Finding::Severity severity :
             {Finding::Severity::critical, Finding::Severity::warning, Finding::Severity::info})
            for (const Finding& f : findings)
                if (f.severity == severity) {
                    observation(Finding::rawValue(severity), f.title, f.detail, f.recommendation, f.evidence);
                    qualificationOf(f);
                }
        // The "Passed checks" heading appears only when at least one finding passed.
        const bool anyPassed = std::any_of(findings.begin(), findings.end(),
                                           [](const Finding& f) { return f.severity == Finding::Severity::passed; });
        if (!anyPassed)
            return;
        add(text(Role::subsection, QStringLiteral("Passed checks")));
        for (const Finding& f : findings) {
            if (f.severity != Finding::Severity::passed)
                continue;
            // A passed bullet is its bold title, then " — " and the detail only when there is one,
            // e.g. "Title present — 54 characters".
            QList<ReportSpan> spans{{f.title, true, true}};
            if (!f.detail.isEmpty())
                spans << ReportSpan{QStringLiteral(" — "), false} << ReportSpan{f.detail, false, true};
            add(block(Role::bullet, spans));
            // Passed findings can also carry an extended-checks note, as the critical, warning and
            // info findings above do.
            qualificationOf(f);
        }
    }

    // An empty list adds neither its heading nor bullets, so sections without entries leave no
    // trace.
    void list(const QString& heading, const QStringList& entries)
    {
        if (entries.isEmpty())
            return;
        add(text(Role::subsection, heading));
        for (const QString& entry : entries)
            add(outsideText(Role::bullet, entry));
    }

    void contentReview()
    {
        if (!page.aiReport) {
            add(labelled(QStringLiteral("Status"), UnifiedClientReport::status(false, 0)));
            return;
        }
        const LocalAIReport& review = *page.aiReport;
        // The status count for the AI analysis is the number of recommendations, not the number of
        // content gaps.
        status(review.recommendations.size(), QStringLiteral("Analysed"),
               page.analysedAt ? UnifiedClientReport::formatDate(*page.analysedAt)
                               : QStringLiteral("Date unavailable"));
        // A known model name comes from saved data and is marked outside; "Unknown" is fixed
        // wording.
        if (page.analysedWith)
            add(labelledOutside(QStringLiteral("Local model"), *page.analysedWith, Role::note));
        else
            add(labelled(QStringLiteral("Local model"), QStringLiteral("Unknown"), Role::note));
        list(QStringLiteral("Content gaps"), review.contentGaps);
        if (!review.recommendations.isEmpty()) {
            add(text(Role::subsection, QStringLiteral("Recommendations")));
            // Unlike the summary, this section numbers every recommendation with no cap.
            for (qsizetype i = 0; i < review.recommendations.size(); ++i)
                add(numbered(i + 1, review.recommendations[i]));
        }
        if (!review.businessUnderstanding.isEmpty()) {
            add(text(Role::subsection, QStringLiteral("Business understanding")));
            add(outsideText(Role::body, review.businessUnderstanding));
        }
        list(QStringLiteral("Entity observations"), review.entityObservations);
        if (review.questions.isEmpty())
            return;
        add(text(Role::subsection, QStringLiteral("Question and answer simulation")));
        for (const auto& question : review.questions) {
            // Each question is one bold outside span; its answer and evidence follow only when
            // they are non-empty.
            add(block(Role::body, {{question.question, true, true}}));
            if (!question.answer.isEmpty())
                add(outsideText(Role::body, question.answer));
            if (!question.evidence.isEmpty())
                add(labelledOutside(QStringLiteral("Evidence"), question.evidence, Role::note));
        }
    }

    void schema()
    {
        if (!page.schemaReview) {
            add(labelled(QStringLiteral("Status"), UnifiedClientReport::status(false, 0)));
            return;
        }
        const SchemaReview& review = *page.schemaReview;
        // Here every schema finding counts toward the status, whatever its level.
        status(review.findings.size(), QStringLiteral("Checked"), UnifiedClientReport::formatDate(review.checkedAt));
        // `comparedWithModel` holds the model name when an AI comparison ran; otherwise the note
        // states that only the initial HTML was inspected.
        if (review.comparedWithModel)
            add(block(Role::note,
                      {{QStringLiteral("Comparison: "), true},
                       {QStringLiteral("Inspected and compared with "), false},
                       {*review.comparedWithModel, false, true}}));
        else
            add(labelled(QStringLiteral("Comparison"),
                         QStringLiteral("Initial HTML inspection only — AI comparison not performed"), Role::note));
        // The three counts share one paragraph, with bold labels separated by bullets.
        add(block(Role::body,
                  {{QStringLiteral("JSON-LD blocks: "), true},
                   {QString::number(review.jsonLDBlocks), false},
                   {QStringLiteral(" • Microdata items: "), true},
                   {QString::number(review.microdataCount), false},
                   {QStringLiteral(" • RDFa typed items: "), true},
                   {QString::number(review.rdfaCount), false}}));
        if (review.types.isEmpty()) {
            add(labelled(QStringLiteral("Types"), QStringLiteral("None identified")));
        } else {
            // The types are joined in one block: ["Article", "Organization"] gives "Types:
            // Article, Organization", with only the type names marked outside.
            ReportBlock types = block(Role::body, {{QStringLiteral("Types: "), true}});
            for (qsizetype i = 0; i < review.types.size(); ++i) {
                if (i > 0)
                    types.spans.append({QStringLiteral(", "), false});
                types.spans.append({review.types[i], false, true});
            }
            add(std::move(types));
        }
        if (review.findings.isEmpty()) {
            add(text(Role::body, QStringLiteral("No findings recorded in this inspection.")));
            return;
        }
        // The findings are grouped in the order `SchemaFinding::allLevels()` returns, keeping
        // saved order within each level; schema findings have no recommendation.
        for (const SchemaFinding::Level level : SchemaFinding::allLevels())
            for (const SchemaFinding& f : review.findings)
                if (f.level == level)
                    observation(SchemaFinding::rawValue(level), f.title, f.detail, QString(), f.evidence);
    }

    void extended()
    {
        // `extended()` is reached only when the report includes extended checks, so this case
        // covers a page that has none saved.
        if (!page.extendedChecks) {
            add(labelled(QStringLiteral("Status"), UnifiedClientReport::status(false, 0)));
            return;
        }
        const ExtendedChecks& checks = *page.extendedChecks;
        // Problems and warnings both count as issues for the extended checks' status.
        const auto issues = std::count_if(checks.checks.begin(), checks.checks.end(), [](const ExtendedCheck& c) {
            return c.verdict == ExtendedCheck::Verdict::problem || c.verdict == ExtendedCheck::Verdict::warning;
        });
        status(issues, QStringLiteral("Checked"), UnifiedClientReport::formatDate(checks.date));
        // Only problem and warning verdicts get an observation block; checks with any other
        // verdict appear only through the AI agents list and the summary rules above.
        for (const ExtendedCheck::Verdict verdict : {ExtendedCheck::Verdict::problem, ExtendedCheck::Verdict::warning})
            for (const ExtendedCheck& c : checks.checks)
                if (c.verdict == verdict)
                    observation(verdictName(verdict), c.title, c.detail, QString(), c.evidence);
        if (checks.agents.isEmpty())
            return;

        add(text(Role::subsection, QStringLiteral("AI agents")));
        // A list rather than the map's keys keeps the purposes in first-seen order, since `QMap`
        // would sort them alphabetically.
        QList<QString> purposes; // in the order of the agents table
        QMap<QString, int> allowed;
        bool anyBlocked = false;
        // Each blocked agent gets its own bullet with the robots rule that blocks it, while
        // allowed agents are only counted per purpose.
        for (const AgentAccess& agent : checks.agents) {
            if (!purposes.contains(agent.purpose))
                purposes.append(agent.purpose);
            if (agent.allowed) {
                // `operator[]` inserts a zero count for a new purpose before incrementing it.
                ++allowed[agent.purpose];
                continue;
            }
            anyBlocked = true;
            QList<ReportSpan> spans{
                {agent.token, true, true},     {QStringLiteral(" ("), false}, {agent.operatorName, false, true},
                {QStringLiteral(", "), false}, {agent.purpose, false, true},  {QStringLiteral("): blocked — "), false},
            };
            // A line number of zero or less is left out, and the rule text follows directly after
            // "blocked — ".
            if (agent.line > 0)
                spans.append({QStringLiteral("line %1: ").arg(agent.line), false});
            spans.append({agent.rule, false, true});
            add(block(Role::bullet, spans));
        }
        if (!anyBlocked)
            add(text(Role::body, QStringLiteral("No AI agent is blocked.")));
        // A purpose whose agents are all blocked has no map entry, and `value()` returns 0 for it,
        // so it gets no "Allowed" bullet; three allowed search agents give "Allowed for search: 3
        // agent(s)".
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
    // Every layout other than `client` is spelled "plain".
    return layout == ReportLayout::client ? QStringLiteral("client") : QStringLiteral("plain");
}

std::optional<ReportLayout> layoutFromName(QStringView name)
{
    // Matching is exact and case-sensitive; any other name, including "Client", gives no layout.
    if (name == u"plain")
        return ReportLayout::plain;
    if (name == u"client")
        return ReportLayout::client;
    return std::nullopt;
}

ReportDocument ClientReport::document(const QDateTime& generatedAt) const
{
    // A fresh `Builder` on each call means repeated calls never share document state.
    return Builder(*this).build(generatedAt);
}

void ClientReport::savePDF(const QString& filePath) const
{
    // The PDF uses the current time as its generation date, and any `FileError` from the writer
    // propagates to the caller.
    ClientReportPdf::write(document(), filePath);
}

} // namespace larkspire
