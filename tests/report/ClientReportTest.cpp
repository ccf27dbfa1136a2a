// The client-ready layout: what its first page summarises, the order of each section (problems before passed
// checks), what it leaves out, and its Markdown form.
#include "ClientReportFixture.h"
#include "report/ClientReport.h"
#include "report/UnifiedClientReport.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace larkspire;

namespace {

// A fixed generation time, so the "Report generated" line and every layout built from it come out
// the same on each run.
const QDateTime generated(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);

// Maps each role to the short tag that outline prints; bullets become "-" and numbered items "#",
// so the expected lines read like the lists they stand for.
QString roleName(ReportBlock::Role role)
{
    switch (role) {
    case ReportBlock::Role::title:
        return QStringLiteral("title");
    case ReportBlock::Role::section:
        return QStringLiteral("section");
    case ReportBlock::Role::subsection:
        return QStringLiteral("sub");
    case ReportBlock::Role::body:
        return QStringLiteral("body");
    case ReportBlock::Role::note:
        return QStringLiteral("note");
    case ReportBlock::Role::bullet:
        return QStringLiteral("-");
    case ReportBlock::Role::numbered:
        return QStringLiteral("#");
    case ReportBlock::Role::rule:
        return QStringLiteral("rule");
    }
    // Reached only for a role value outside the listed enumerators, which then prints with an
    // empty tag.
    return QString();
}

// Each block as "role: text", with a "[break] " in front of a block that starts a page.
QStringList outline(const ReportDocument& document)
{
    // The marker, when present, goes before the text with one space, so a numbered block with
    // marker "1." and text "Recommendation 1" becomes "#: 1. Recommendation 1"; the "[break] "
    // prefix lets the tests check which blocks start a page.
    QStringList lines;
    for (const ReportBlock& block : document.blocks)
        lines << (block.pageBreakBefore ? QStringLiteral("[break] ") : QString()) + roleName(block.role)
                + QStringLiteral(": ") + (block.marker.isEmpty() ? QString() : block.marker + u' ') + block.plainText();
    return lines;
}

// The entries between `from` and the next line that starts with `until` (or the end).
QStringList between(const QStringList& lines, const QString& from, const QString& until)
{
    // The start is matched against the whole line, while the end is matched by prefix only. An
    // absent anchor yields one "<missing …>" entry, so the comparison fails and shows which anchor
    // was absent. For example, with {"a", "b", "c", "section: x"}, from "a" and until "section:",
    // start is 0, end stops at 3, and mid(1, 2) gives {"b", "c"}.
    const qsizetype start = lines.indexOf(from);
    if (start < 0)
        return {QStringLiteral("<missing ") + from + u'>'};
    // The search starts after the anchor, because an anchor such as "section: 2. AI content
    // analysis" itself begins with "section:" and would otherwise end its own range at once.
    qsizetype end = start + 1;
    while (end < lines.size() && !lines[end].startsWith(until))
        ++end;
    return lines.mid(start + 1, end - start - 1);
}

// Expectations use the report's own date formatting, so they stay in step with the code under test
// for any locale.
QString date(Date d)
{
    return UnifiedClientReport::formatDate(d);
}

} // namespace

// Uses the full fixture page with a consultant padded by spaces; the expected "Prepared by" line
// shows it trimmed. Everything before the first page-breaking section counts as the first page.
// Problems run critical, problem, warnings, mismatch, unverified, content gaps. The info finding
// and the schema opportunity do not appear there. Recommendations stop at five, although section 2
// lists seven.
TEST(ClientReport, FirstPageNamesEveryoneAndSummarisesProblemsThenFirstRecommendations)
{
    const PageRecord page = test::fullPage();
    const QStringList lines = outline(
        ClientReport{QStringLiteral("Acme & Söhne"), page, QStringLiteral("  Jo Bloggs, Bloom SEO "), true}.document(
            generated));
    // ASSERT_GT with 0 requires both that the section exists and that something comes before it,
    // so lines.mid below never runs on a missing index.
    const qsizetype firstSection = lines.indexOf(QStringLiteral("[break] section: 1. Technical SEO checks"));
    ASSERT_GT(firstSection, 0) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.mid(0, firstSection),
              (QStringList{
                  QStringLiteral("title: Website Content, Technical SEO & Schema Review"),
                  QStringLiteral("body: Client: Acme & Söhne"),
                  QStringLiteral("body: Page: https://example.com/services/"),
                  QStringLiteral("body: Prepared by: Jo Bloggs, Bloom SEO"),
                  QStringLiteral("body: Report generated: ") + UnifiedClientReport::formatDate(generated),
                  QStringLiteral("sub: Checks"),
                  QStringLiteral("body: Technical SEO checks: ") + date(page.audit->date),
                  QStringLiteral("body: AI content analysis: ") + date(*page.analysedAt),
                  QStringLiteral("body: Schema & page-content consistency: ") + date(page.schemaReview->checkedAt),
                  QStringLiteral("body: Extended checks: ") + date(page.extendedChecks->date),
                  QStringLiteral("section: Summary"),
                  QStringLiteral("sub: Problems"),
                  QStringLiteral("-: Critical: Page is noindex"),
                  QStringLiteral("-: Problem: Head end"),
                  QStringLiteral("-: Warning: Meta description missing"),
                  QStringLiteral("-: Warning: Two canonicals"),
                  QStringLiteral("-: Mismatch: Telephone differs"),
                  QStringLiteral("-: Unverified: Opening hours"),
                  QStringLiteral("-: Content gap: No prices"),
                  QStringLiteral("-: Content gap: No service area"),
                  QStringLiteral("sub: First recommendations"),
                  QStringLiteral("#: 1. Recommendation 1"),
                  QStringLiteral("#: 2. Recommendation 2"),
                  QStringLiteral("#: 3. Recommendation 3"),
                  QStringLiteral("#: 4. Recommendation 4"),
                  QStringLiteral("#: 5. Recommendation 5"),
              }))
        << lines.join(u'\n').toStdString();

    // Sections are numbered once, in order, and only the first starts a page of its own.
    QStringList sections;
    // contains rather than startsWith, so the break-prefixed first section is collected along with
    // the rest.
    for (const QString& line : lines)
        if (line.contains(QLatin1String("section: ")))
            sections << line;
    EXPECT_EQ(
        sections,
        (QStringList{QStringLiteral("section: Summary"), QStringLiteral("[break] section: 1. Technical SEO checks"),
                     QStringLiteral("section: 2. AI content analysis"),
                     QStringLiteral("section: 3. Schema & page-content consistency"),
                     QStringLiteral("section: 4. Extended checks")}));
}

// With the extended checks included, the summary never calls a page clean that they fault, and a finding of the
// technical audit they qualify says so under it; without them, neither.
TEST(ClientReport, ExtendedChecksSpeakInTheSummaryAndUnderTheFindingsTheyQualify)
{
    PageRecord page = test::fullPage();
    page.audit->findings = {test::auditFinding(Finding::Severity::passed, QStringLiteral("Canonical tag present"), {})};
    page.aiReport.reset();
    page.schemaReview.reset();
    page.extendedChecks->checks
        = {{ExtendedChecks::groupCrawlability(), ExtendedCheck::Verdict::problem, QStringLiteral("Head end"),
            QStringLiteral("The head ends at line 23 with <iframe>."), QStringLiteral("canonical (line 30)")}};
    // The line number in the note is the one from the check's detail text.
    const QString note
        = QStringLiteral("Note: Ignored by search engines: the head ends at line 23 — see Extended checks");
    // The same page is rendered with the extended flag on and off. When off, the one remaining
    // problem disappears, and the summary falls back to the no-issues sentence.
    for (const bool extended : {true, false}) {
        SCOPED_TRACE(extended ? "extended checks included" : "without extended checks");
        const QStringList lines
            = outline(ClientReport{QStringLiteral("Acme"), page, QString(), extended}.document(generated));
        EXPECT_EQ(lines.contains(QStringLiteral("-: Problem: Head end")), extended) << lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.contains(QStringLiteral("body: No issues reported by completed checks.")), !extended);
        // A passed finding prints as a bullet "title — detail"; the qualifying note must be the
        // block directly after it.
        const qsizetype tick = lines.indexOf(QStringLiteral("-: Canonical tag present — Canonical tag present detail"));
        ASSERT_GE(tick, 0) << lines.join(u'\n').toStdString();
        // value() returns an empty string when tick is the last line, so a missing note compares
        // false instead of reading past the end.
        EXPECT_EQ(lines.value(tick + 1) == QStringLiteral("note: ") + note, extended)
            << lines.join(u'\n').toStdString();
    }
}

// Each section lists critical, then warning, then info findings, with passed checks last under
// their own heading. Findings with empty evidence, such as the meta description warning or the
// schema opportunity, get no "Evidence" note.
TEST(ClientReport, SectionsPutProblemsBeforePassedChecksAndLeaveOutEmptyEvidence)
{
    const PageRecord page = test::fullPage();
    const QStringList lines = outline(ClientReport{QStringLiteral("Acme"), page, QString(), true}.document(generated));
    EXPECT_EQ(
        between(lines, QStringLiteral("[break] section: 1. Technical SEO checks"), QStringLiteral("section:")),
        (QStringList{QStringLiteral("body: Status: Completed — 2 finding(s)"),
                     QStringLiteral("note: Checked: ") + date(page.audit->date),
                     QStringLiteral("sub: Critical: Page is noindex"), QStringLiteral("body: Page is noindex detail"),
                     QStringLiteral("body: Recommendation: Page is noindex fix"),
                     QStringLiteral("note: Evidence: <meta name=\"robots\" content=\"noindex\">"),
                     QStringLiteral("sub: Warning: Meta description missing"),
                     QStringLiteral("body: Meta description missing detail"),
                     QStringLiteral("body: Recommendation: Meta description missing fix"),
                     QStringLiteral("sub: Info: Sitemap found"), QStringLiteral("body: Sitemap found detail"),
                     QStringLiteral("body: Recommendation: Sitemap found fix"),
                     QStringLiteral("note: Evidence: /sitemap.xml"), QStringLiteral("sub: Passed checks"),
                     QStringLiteral("-: Title present — Title present detail")}));
    // In the AI section all seven recommendations appear, and the question-and-answer simulation
    // prints question and answer as separate body lines.
    EXPECT_EQ(between(lines, QStringLiteral("section: 2. AI content analysis"), QStringLiteral("section:")),
              (QStringList{QStringLiteral("body: Status: Completed — 7 finding(s)"),
                           QStringLiteral("note: Analysed: ") + date(*page.analysedAt),
                           QStringLiteral("note: Local model: qwen3:8b"),
                           QStringLiteral("sub: Content gaps"),
                           QStringLiteral("-: No prices"),
                           QStringLiteral("-: No service area"),
                           QStringLiteral("sub: Recommendations"),
                           QStringLiteral("#: 1. Recommendation 1"),
                           QStringLiteral("#: 2. Recommendation 2"),
                           QStringLiteral("#: 3. Recommendation 3"),
                           QStringLiteral("#: 4. Recommendation 4"),
                           QStringLiteral("#: 5. Recommendation 5"),
                           QStringLiteral("#: 6. Recommendation 6"),
                           QStringLiteral("#: 7. Recommendation 7"),
                           QStringLiteral("sub: Business understanding"),
                           QStringLiteral("body: A plumbing business in Köln."),
                           QStringLiteral("sub: Entity observations"),
                           QStringLiteral("-: Acme is named twice"),
                           QStringLiteral("sub: Question and answer simulation"),
                           QStringLiteral("body: Do they repair boilers?"),
                           QStringLiteral("body: Yes."),
                           QStringLiteral("body: Where?"),
                           QStringLiteral("body: Köln."),
                           QStringLiteral("note: Evidence: Serving Köln")}));
    // The schema section reports block counts and types before its findings; only the telephone
    // mismatch carries evidence.
    EXPECT_EQ(
        between(lines, QStringLiteral("section: 3. Schema & page-content consistency"), QStringLiteral("section:")),
        (QStringList{QStringLiteral("body: Status: Completed — 3 finding(s)"),
                     QStringLiteral("note: Checked: ") + date(page.schemaReview->checkedAt),
                     QStringLiteral("note: Comparison: Inspected and compared with qwen3:8b"),
                     QStringLiteral("body: JSON-LD blocks: 2 • Microdata items: 0 • RDFa typed items: 0"),
                     QStringLiteral("body: Types: LocalBusiness, Service"),
                     QStringLiteral("sub: Mismatch: Telephone differs"),
                     QStringLiteral("body: Telephone differs detail"), QStringLiteral("note: Evidence: 0221 555"),
                     QStringLiteral("sub: Unverified: Opening hours"), QStringLiteral("body: Opening hours detail"),
                     QStringLiteral("sub: Opportunity: Add FAQ"), QStringLiteral("body: Add FAQ detail")}));
    // Only problems and warnings of the extended checks; blocked agents by name with the deciding line,
    // allowed ones counted per purpose.
    EXPECT_EQ(between(lines, QStringLiteral("section: 4. Extended checks"), QStringLiteral("rule:")),
              (QStringList{QStringLiteral("body: Status: Completed — 2 finding(s)"),
                           QStringLiteral("note: Checked: ") + date(page.extendedChecks->date),
                           QStringLiteral("sub: Problem: Head end"),
                           QStringLiteral("body: The head ends at line 3 with <iframe>."),
                           QStringLiteral("note: Evidence: line 3"), QStringLiteral("sub: Warning: Two canonicals"),
                           QStringLiteral("body: The head has two canonical links."), QStringLiteral("sub: AI agents"),
                           QStringLiteral("-: GPTBot (OpenAI, model training): blocked — line 2: Disallow: /"),
                           QStringLiteral("-: Allowed for model training: 1 agent(s)"),
                           QStringLiteral("-: Allowed for user-triggered fetching: 1 agent(s)")}));
    // 19 is the length of "note: Limitations: " (6 for "note: ", plus 13), so only the prefix is
    // fixed and the wording after it can change.
    EXPECT_EQ(lines.last().left(19), QStringLiteral("note: Limitations: "));
}

// Runs an empty page with a whitespace-only consultant. The blank name leaves out the "Prepared
// by" line entirely. Each check reads "Not performed", and the extended line and section appear
// only when included.
TEST(ClientReport, PageWithoutResultsAndNoConsultant)
{
    PageRecord page;
    page.url = QStringLiteral("https://example.com/");
    for (const bool extended : {false, true}) {
        const QStringList lines
            = outline(ClientReport{QStringLiteral("Acme"), page, QStringLiteral("   "), extended}.document(generated));
        EXPECT_FALSE(lines.join(u'\n').contains(QLatin1String("Prepared by"))) << extended;
        EXPECT_EQ(
            between(lines, QStringLiteral("sub: Checks"), QStringLiteral("section:")),
            QStringList({QStringLiteral("body: Technical SEO checks: Not performed"),
                         QStringLiteral("body: AI content analysis: Not performed"),
                         QStringLiteral("body: Schema & page-content consistency: Not performed")})
                + (extended ? QStringList{QStringLiteral("body: Extended checks: Not performed")} : QStringList()));
        // With no page-breaking section before the first numbered one, the summary range ends at
        // "[break]" and holds only the heading and the no-issues sentence.
        EXPECT_EQ(between(lines, QStringLiteral("section: Summary"), QStringLiteral("[break]")),
                  (QStringList{QStringLiteral("sub: Problems"),
                               QStringLiteral("body: No issues reported by completed checks.")}));
        // One "Not performed" status for each section shown: three base sections, plus the
        // extended one when included.
        EXPECT_EQ(lines.count(QStringLiteral("body: Status: Not performed")), extended ? 4 : 3);
        EXPECT_EQ(lines.contains(QStringLiteral("section: 4. Extended checks")), extended);
    }
}

// Twenty warnings overflow the summary. Passing both assertions requires the limit to be 12,
// because 20 findings minus 12 listed leaves the 8 in the closing note.
TEST(ClientReport, SummaryListsTheFirstProblemsAndPointsToTheRest)
{
    PageRecord page;
    page.url = QStringLiteral("https://example.com/");
    // The audit starts with no findings; the loop below fills it with warnings W0 to W19, each
    // with an empty detail.
    page.audit = AuditResult{page.url, Date{795'000'000}, {}};
    for (int i = 0; i < 20; ++i)
        page.audit->findings << test::auditFinding(Finding::Severity::warning, QStringLiteral("W%1").arg(i), QString());
    // ClientReport is built with only the client name and the page here.
    const QStringList summary = between(outline(ClientReport{QStringLiteral("Acme"), page}.document(generated)),
                                        QStringLiteral("sub: Problems"), QStringLiteral("[break]"));
    ASSERT_EQ(summary.size(), ClientReport::summaryProblemLimit + 1);
    EXPECT_EQ(summary.first(), QStringLiteral("-: Warning: W0"));
    EXPECT_EQ(summary.last(), QStringLiteral("note: And 8 more, listed in the sections below."));
}

// Bold spans are wrapped in "**" with a trailing space kept outside the markers ("**Client:**
// Acme"). Title, section and subsection map to one, two and three "#". Consecutive bullets share
// one newline, while other blocks are separated by a blank line. A numbered block prints its
// marker, a note prints as plain text, and the rule becomes "---" with no trailing newline.
TEST(ClientReport, MarkdownHasBoldRunsListsAndHeadings)
{
    ReportDocument document;
    // Builds a block from a role, its spans (given as text and bold-flag pairs, as the
    // expectations show) and an optional marker.
    const auto block = [](ReportBlock::Role role, QList<ReportSpan> spans, QString marker = QString()) {
        ReportBlock b;
        b.role = role;
        b.spans = std::move(spans);
        b.marker = std::move(marker);
        return b;
    };
    using Role = ReportBlock::Role;
    document.blocks = {block(Role::title, {{QStringLiteral("Review"), false}}),
                       block(Role::body, {{QStringLiteral("Client: "), true}, {QStringLiteral("Acme"), false}}),
                       block(Role::section, {{QStringLiteral("1. Checks"), false}}),
                       block(Role::bullet, {{QStringLiteral("one"), false}}),
                       block(Role::bullet, {{QStringLiteral("two"), true}}),
                       block(Role::numbered, {{QStringLiteral("first"), false}}, QStringLiteral("1.")),
                       block(Role::subsection, {{QStringLiteral("Detail"), false}}),
                       block(Role::note, {{QStringLiteral("small"), false}}),
                       block(Role::rule, {})};
    EXPECT_EQ(document.markdown(),
              QStringLiteral("# Review\n\n**Client:** Acme\n\n## 1. Checks\n\n- one\n- **two**\n\n"
                             "1. first\n\n### Detail\n\nsmall\n\n---"));
}
