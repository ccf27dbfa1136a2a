/*
 * Checks the Markdown that UnifiedClientReport builds from a client name and a PageRecord,
 * rendered at one fixed generation time. Shared helpers build the expected opening lines, a report
 * for a fixed page address, and findings whose detail, recommendation and evidence come from their
 * title, so expected lines can be rebuilt from the title alone. Two tests compare the whole output
 * line by line: one with no results and one with every section filled. The others only look for a
 * contiguous run of lines with indexOfBlock, so sections they do not set up do not affect them.
 */
#include "report/UnifiedClientReport.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace larkspire;

namespace {

// Fixed generation time. Both the report and head() format it through
// UnifiedClientReport::formatDate, so the tests do not depend on the date format itself.
const QDateTime generated(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);
// Three distinct dates, one per section, so a wrong date on the audit, AI review or schema line
// cannot still match.
const Date auditDate{795'000'000};
const Date reviewDate{795'100'000};
const Date schemaDate{795'200'000};

// Closing paragraph that follows the "---" line at the end of each expected report here. It must
// match the output character for character.
const QString limitations = QStringLiteral(
    "**Limitations:** These checks use saved results and may have been performed on different dates. They do not "
    "establish search rankings, AI citations or Google rich-result eligibility. Schema inspection reads initial HTML "
    "only; Microdata/RDFa extraction is limited. AI findings require human review. Unverified schema claims are not "
    "necessarily incorrect.");

// The six lines that open the expected reports: title, blank, client, page, generation time and a
// blank. The client name keeps its ampersand and umlaut, so the output must carry it as given,
// without escaping.
QStringList head()
{
    return {QStringLiteral("# Website Content, Technical SEO & Schema Review"),
            QString(),
            QStringLiteral("**Client:** Acme & Söhne"),
            QStringLiteral("**Page:** https://example.com/services/"),
            QStringLiteral("**Report generated:** ") + UnifiedClientReport::formatDate(generated),
            QString()};
}

// Takes the record by value and overwrites its address, so the Page line matches head() whatever
// the caller set, and the caller's record is left unchanged.
UnifiedClientReport reportOf(PageRecord page)
{
    page.url = QStringLiteral("https://example.com/services/");
    return {QStringLiteral("Acme & Söhne"), page};
}

// Every text field is the title plus a suffix. For the title "No sitemap" the expected lines are
// "No sitemap detail", "**Recommendation:** No sitemap fix" and "**Evidence:** No sitemap
// evidence".
Finding finding(Finding::Severity severity, const QString& title)
{
    Finding f;
    f.severity = severity;
    f.title = title;
    f.detail = title + QStringLiteral(" detail");
    f.recommendation = title + QStringLiteral(" fix");
    f.evidence = title + QStringLiteral(" evidence");
    return f;
}

// Evidence is passed in rather than derived, so a test can give an empty string and check that the
// Evidence line is then left out.
SchemaFinding schemaFinding(SchemaFinding::Level level, const QString& title, const QString& evidence)
{
    SchemaFinding f;
    f.level = level;
    f.title = title;
    f.detail = title + QStringLiteral(" detail");
    f.evidence = evidence;
    return f;
}

// Index of the first line of `block` inside `lines` as a contiguous run, or -1.
qsizetype indexOfBlock(const QStringList& lines, const QStringList& block)
{
    // Tries each start position at which the whole block still fits. A block longer than the list
    // returns -1 without comparing, and an empty block matches at index 0.
    for (qsizetype i = 0; i + block.size() <= lines.size(); ++i)
        if (lines.mid(i, block.size()) == block)
            return i;
    return -1;
}

} // namespace

// With a default PageRecord each section prints only its heading, a Not performed status and a
// blank line, with no date or model lines, and the footer still follows.
TEST(UnifiedClientReport, PageWithoutResultsStatesEveryCheckAsNotPerformed)
{
    QStringList expected = head();
    expected << QStringLiteral("## 1. Technical SEO checks") << QStringLiteral("**Status:** Not performed") << QString()
             << QStringLiteral("## 2. AI content analysis") << QStringLiteral("**Status:** Not performed") << QString()
             << QStringLiteral("## 3. Schema & page-content consistency") << QStringLiteral("**Status:** Not performed")
             << QString() << QStringLiteral("---") << limitations;
    // The expected lines are joined with no trailing newline, so the report must not end with one
    // either.
    EXPECT_EQ(reportOf({}).markdown(generated), expected.join(u'\n'));
}

TEST(UnifiedClientReport, EveryCheckIsReportedLineByLine)
{
    PageRecord page;
    // The audit's own address matches the page's, and its findings are stored in the order
    // critical, passed, warning.
    page.audit = AuditResult{QStringLiteral("https://example.com/services/"),
                             auditDate,
                             {finding(Finding::Severity::critical, QStringLiteral("Page is noindex")),
                              finding(Finding::Severity::passed, QStringLiteral("Title present")),
                              finding(Finding::Severity::warning, QStringLiteral("No sitemap"))}};
    LocalAIReport ai;
    // The embedded newline must come out as two separate report lines with no other change.
    ai.businessUnderstanding = QStringLiteral("A plumber in Köln.\nSecond line kept as is.");
    // The asterisks are expected unchanged in the bullet, so list items are written without
    // Markdown escaping.
    ai.contentGaps = {QStringLiteral("Prices"), QStringLiteral("*Opening hours*")};
    ai.entityObservations = {QStringLiteral("Brand named once")};
    // One question with its answer and quoted evidence, expected as a bold question, the answer,
    // and an "Evidence:" line.
    ai.questions = {{QStringLiteral("Do they work at night?"), QStringLiteral("Yes."), QStringLiteral("\"24/7\"")}};
    ai.recommendations = {QStringLiteral("Add prices"), QStringLiteral("Add hours"), QStringLiteral("Add FAQ")};
    page.aiReport = ai;
    page.analysedAt = reviewDate;
    page.analysedWith = QStringLiteral("llama3.1:8b");
    SchemaReview schema;
    schema.checkedAt = schemaDate;
    // These counts and types feed the JSON-LD, Microdata, RDFa and Types lines, with the types
    // expected joined by a comma and a space.
    schema.jsonLDBlocks = 2;
    schema.microdataCount = 1;
    schema.rdfaCount = 0;
    schema.types = {QStringLiteral("LocalBusiness"), QStringLiteral("Organization")};
    schema.comparedWithModel = QStringLiteral("llama3.1:8b");
    // The second finding has empty evidence, so its block below has no Evidence line.
    schema.findings
        = {schemaFinding(SchemaFinding::Level::mismatch, QStringLiteral("Phone differs"), QStringLiteral("0221")),
           schemaFinding(SchemaFinding::Level::opportunity, QStringLiteral("Add FAQPage"), QString())};
    page.schemaReview = schema;

    QStringList expected = head();
    // Three findings but a count of 2: the passed finding is listed below yet not counted, while
    // the critical and warning ones are.
    expected << QStringLiteral("## 1. Technical SEO checks") << QStringLiteral("**Status:** Completed — 2 finding(s)")
             << QStringLiteral("**Checked:** ") + UnifiedClientReport::formatDate(auditDate) << QString();
    // Findings appear in stored order, not grouped by severity. Each is a heading with its
    // severity label, then the detail, recommendation, evidence and a blank line.
    for (const auto& [severity, title] : {std::pair{"Critical", "Page is noindex"},
                                          std::pair{"Passed", "Title present"}, std::pair{"Warning", "No sitemap"}}) {
        const QString t = QString::fromUtf8(title);
        expected << QStringLiteral("### [%1] %2").arg(QString::fromUtf8(severity), t) << t + QStringLiteral(" detail")
                 << QStringLiteral("**Recommendation:** ") + t + QStringLiteral(" fix")
                 << QStringLiteral("**Evidence:** ") + t + QStringLiteral(" evidence") << QString();
    }
    // For this data the AI section's status counts 3. Its parts follow in fixed order, with gaps
    // and observations as bullets and recommendations numbered from 1.
    expected << QStringLiteral("## 2. AI content analysis") << QStringLiteral("**Status:** Completed — 3 finding(s)")
             << QStringLiteral("**Analysed:** ") + UnifiedClientReport::formatDate(reviewDate)
             << QStringLiteral("**Local model:** llama3.1:8b") << QString()
             << QStringLiteral("### Business understanding") << QStringLiteral("A plumber in Köln.")
             << QStringLiteral("Second line kept as is.") << QString() << QStringLiteral("### Content gaps")
             << QStringLiteral("- Prices") << QStringLiteral("- *Opening hours*") << QString()
             << QStringLiteral("### Entity observations") << QStringLiteral("- Brand named once") << QString()
             << QStringLiteral("### Question and answer simulation") << QStringLiteral("**Do they work at night?**")
             << QStringLiteral("Yes.") << QStringLiteral("Evidence: \"24/7\"") << QString()
             << QStringLiteral("### Recommendations") << QStringLiteral("1. Add prices")
             << QStringLiteral("2. Add hours") << QStringLiteral("3. Add FAQ") << QString();
    // Schema findings are numbered from 1 with their level in brackets, and the report ends with
    // the separator and the limitations paragraph.
    expected << QStringLiteral("## 3. Schema & page-content consistency")
             << QStringLiteral("**Status:** Completed — 2 finding(s)")
             << QStringLiteral("**Checked:** ") + UnifiedClientReport::formatDate(schemaDate)
             << QStringLiteral("**Comparison:** Inspected and compared with llama3.1:8b")
             << QStringLiteral("**JSON-LD blocks:** 2") << QStringLiteral("**Microdata items:** 1")
             << QStringLiteral("**RDFa typed items:** 0") << QStringLiteral("**Types:** LocalBusiness, Organization")
             << QString() << QStringLiteral("### 1. [Mismatch] Phone differs") << QStringLiteral("Phone differs detail")
             << QStringLiteral("**Evidence:** 0221") << QString() << QStringLiteral("### 2. [Opportunity] Add FAQPage")
             << QStringLiteral("Add FAQPage detail") << QString() << QStringLiteral("---") << limitations;
    // Comparing as std::string lets gtest print both texts readably on failure.
    EXPECT_EQ(reportOf(page).markdown(generated).toStdString(), expected.join(u'\n').toStdString());
}

// Each case: the page, and a run of lines its report must contain.
TEST(UnifiedClientReport, SectionsWithoutIssuesOrOptionalData)
{
    // Only passed and info findings. The status reads as no issues, a sentence explains this, and
    // the findings are still listed with their labels.
    PageRecord passedOnly;
    passedOnly.audit = AuditResult{QString(),
                                   auditDate,
                                   {finding(Finding::Severity::passed, QStringLiteral("Status 200")),
                                    finding(Finding::Severity::info, QStringLiteral("No AI crawler rules"))}};

    PageRecord reviewWithoutDateOrModel;
    // Only business understanding is set. With no analysis date or model on the record,
    // placeholders are printed for both. The empty lists still print their headings, and the
    // question heading is expected directly before the Recommendations heading.
    reviewWithoutDateOrModel.aiReport = LocalAIReport{QStringLiteral("Shop."), {}, {}, {}, {}};

    PageRecord schemaWithoutComparison;
    // An empty review with only the check date set: no model comparison, zero counts, no types and
    // no findings, each expected with its own fallback wording.
    schemaWithoutComparison.schemaReview = SchemaReview{};
    schemaWithoutComparison.schemaReview->checkedAt = schemaDate;

    // Local table type. Each case carries a name so a failure message shows which page failed.
    const struct
    {
        const char* name;
        PageRecord page;
        QStringList lines;
    } cases[] = {
        {"only passed and informational findings",
         passedOnly,
         {QStringLiteral("**Status:** Completed — no issues/recommendations recorded"),
          QStringLiteral("**Checked:** ") + UnifiedClientReport::formatDate(auditDate), QString(),
          QStringLiteral("No critical or warning findings were recorded. Other informational and passed checks are "
                         "listed below."),
          QStringLiteral("### [Passed] Status 200"), QStringLiteral("Status 200 detail"),
          QStringLiteral("**Recommendation:** Status 200 fix"), QStringLiteral("**Evidence:** Status 200 evidence"),
          QString(), QStringLiteral("### [Info] No AI crawler rules")}},
        {"review without date, model or lists",
         reviewWithoutDateOrModel,
         {QStringLiteral("## 2. AI content analysis"),
          QStringLiteral("**Status:** Completed — no issues/recommendations recorded"),
          QStringLiteral("**Analysed:** Date unavailable"), QStringLiteral("**Local model:** Unknown"), QString(),
          QStringLiteral("### Business understanding"), QStringLiteral("Shop."), QString(),
          QStringLiteral("### Content gaps"), QString(), QStringLiteral("### Entity observations"), QString(),
          QStringLiteral("### Question and answer simulation"), QStringLiteral("### Recommendations"), QString(),
          QStringLiteral("## 3. Schema & page-content consistency")}},
        {"structured data without comparison, types or findings",
         schemaWithoutComparison,
         {QStringLiteral("**Status:** Completed — no issues/recommendations recorded"),
          QStringLiteral("**Checked:** ") + UnifiedClientReport::formatDate(schemaDate),
          QStringLiteral("**Comparison:** Initial HTML inspection only — AI comparison not performed"),
          QStringLiteral("**JSON-LD blocks:** 0"), QStringLiteral("**Microdata items:** 0"),
          QStringLiteral("**RDFa typed items:** 0"), QStringLiteral("**Types:** None identified"), QString(),
          QStringLiteral("No findings recorded in this inspection."), QString(), QStringLiteral("---")}},
    };
    // Each case only has to contain its run of lines somewhere in the report. A failure prints the
    // case name and the whole report.
    for (const auto& c : cases) {
        const QStringList lines = reportOf(c.page).markdown(generated).split(u'\n');
        EXPECT_GE(indexOfBlock(lines, c.lines), 0) << c.name << "\n" << lines.join(u'\n').toStdString();
    }
}

// The notes on how much of a long page the model read sit on two records, the page and its schema
// review. Each must appear right after the line naming that section's model.
TEST(UnifiedClientReport, WhatAModelReadOfALongPageIsOneLineBesideItsModel)
{
    PageRecord page;
    // An empty AI report still produces the Local model line this test looks for.
    page.aiReport = LocalAIReport();
    page.analysedWith = QStringLiteral("phi3:mini");
    page.modelRead = QStringLiteral("The model read the first 15,200 of 22,000 characters of this page.");
    page.schemaReview = SchemaReview();
    page.schemaReview->comparedWithModel = QStringLiteral("phi3:mini");
    page.schemaReview->modelRead = QStringLiteral("The model read the first 6,100 of 18,000 characters of this page.");
    const QStringList lines = reportOf(page).markdown(generated).split(u'\n');
    // In the AI section the note comes between the Local model line and the blank line before
    // Business understanding.
    EXPECT_NE(indexOfBlock(lines,
                           {QStringLiteral("**Local model:** phi3:mini"), *page.modelRead, QString(),
                            QStringLiteral("### Business understanding")}),
              -1);
    // In the schema section the note sits between the Comparison line and the JSON-LD count, with
    // no blank line between them.
    EXPECT_NE(indexOfBlock(lines,
                           {QStringLiteral("**Comparison:** Inspected and compared with phi3:mini"),
                            *page.schemaReview->modelRead, QStringLiteral("**JSON-LD blocks:** 0")}),
              -1);
}
