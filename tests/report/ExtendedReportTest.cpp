// The "Include extended checks" option of the client report: off changes nothing, on adds one section before the
// closing and notes beneath the audit findings it qualifies, and the export writes what the dialog's option says.
#include "report/ReportExport.h"
#include "report/UnifiedClientReport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace larkspire;

namespace {

ExtendedChecks sampleChecks()
{
    ExtendedChecks checks;
    checks.url = QStringLiteral("https://example.com/");
    checks.date = Date{795'000'000};
    checks.agents = {{QStringLiteral("GPTBot"), QStringLiteral("OpenAI"), QStringLiteral("model training"), false, 2,
                      QStringLiteral("Disallow: /")},
                     {QStringLiteral("ChatGPT-User"), QStringLiteral("OpenAI"),
                      QStringLiteral("user-triggered fetching"), true, 0, QStringLiteral("no rule for this path")}};
    checks.checks
        = {{ExtendedChecks::groupAIAccess(), ExtendedCheck::Verdict::information, QStringLiteral("llms.txt"),
            QStringLiteral("The site has no llms.txt (HTTP 404)."), QStringLiteral("https://example.com/llms.txt")},
           {ExtendedChecks::groupCrawlability(), ExtendedCheck::Verdict::problem, QStringLiteral("Head end"),
            QStringLiteral("The head ends at line 3 with <iframe>."), QStringLiteral("title")}};
    return checks;
}

// A test double for the save dialog that returns a fixed file path and a fixed include flag, with
// no user interaction.
class OptionDialog : public ReportSaveDialog
{
public:
    OptionDialog(QString file, bool include)
        : file(std::move(file))
        , include(include)
    { }
    std::optional<QString> chooseFile(const ReportSaveRequest&) override { return file; }
    bool includeExtendedChecks() const override { return include; }
    QString file;
    bool include;
};

} // namespace

TEST(ExtendedReport, OptionAddsOneSectionBeforeTheClosing)
{
    PageRecord page;
    page.url = QStringLiteral("https://example.com/");
    page.extendedChecks = sampleChecks();
    const QDateTime at(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);

    UnifiedClientReport report{QStringLiteral("Acme"), page};
    // A copy with the extended checks removed, to show that saved checks change nothing while the
    // option is off.
    PageRecord without = page;
    without.extendedChecks.reset();
    // Off, saved extended checks leave the report as it was without them.
    EXPECT_EQ(report.markdown(at), (UnifiedClientReport{QStringLiteral("Acme"), without}).markdown(at));

    report.includeExtendedChecks = true;
    const QString on = report.markdown(at);
    const QString off = UnifiedClientReport{QStringLiteral("Acme"), page}.markdown(at);
    // The first "\n---\n" in the off output marks the closing. The on output must equal the off
    // output with exactly one block inserted there, and that block is taken as the size difference
    // starting at that point.
    const qsizetype closing = off.indexOf(QLatin1String("\n---\n"));
    ASSERT_GT(closing, 0);
    EXPECT_TRUE(on.startsWith(off.left(closing)));
    EXPECT_TRUE(on.endsWith(off.mid(closing)));
    const QString section = on.mid(closing, on.size() - off.size());
    EXPECT_TRUE(section.startsWith(QStringLiteral("\n## 4. Extended checks\n**Status:** Completed — 1 finding(s)")))
        << section.toStdString();
    EXPECT_TRUE(section.contains(QStringLiteral("- GPTBot (OpenAI, model training): blocked — line 2: Disallow: /")));
    EXPECT_TRUE(section.contains(QStringLiteral("### 4.1 AI agents\n- GPTBot (OpenAI, model training): blocked — "
                                                "line 2: Disallow: /\n**May fetch this page:** model training 0 of 1, "
                                                "user-triggered fetching 1 of 1.\n")))
        << section.toStdString();
    // Allowed agents appear only in the per-purpose counts, never by name.
    EXPECT_FALSE(section.contains(QLatin1String("ChatGPT-User"))); // counted, not named
    EXPECT_TRUE(section.contains(QStringLiteral("### 4.2 Needs attention\n**[problem] Head end:** The head ends")));
    EXPECT_TRUE(section.contains(QStringLiteral("### 4.3 AI access\n**[information] llms.txt:** The site has no")));

    // With the option still on but no checks saved, the section stays and reports "Not performed".
    report.page.extendedChecks.reset();
    EXPECT_TRUE(report.markdown(at).contains(QLatin1String("## 4. Extended checks\n**Status:** Not performed")));
}

TEST(ExtendedReport, QualifiedFindingsSaySoInTheTechnicalSection)
{
    PageRecord page;
    page.url = QStringLiteral("https://example.com/");
    page.extendedChecks = sampleChecks();
    AuditResult audit;
    audit.url = page.url;
    Finding title;
    title.severity = Finding::Severity::passed;
    title.title = QStringLiteral("Page title present");
    title.evidence = QStringLiteral("Home");
    audit.findings = {title};
    page.audit = audit;
    const QDateTime at(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);
    UnifiedClientReport report{QStringLiteral("Acme"), page};
    const QString note
        = QStringLiteral("**Evidence:** Home\n**Note:** Ignored by search engines: the head ends at line 3 — see "
                         "Extended checks\n");
    // Until the option is on, no finding carries a "Note" line.
    EXPECT_FALSE(report.markdown(at).contains(QLatin1String("**Note:**")));
    report.includeExtendedChecks = true;
    const QString on = report.markdown(at);
    EXPECT_TRUE(on.contains(note)) << on.toStdString();
    // The note sits under the audit finding in the technical section, so it must come before
    // section 2.
    EXPECT_LT(on.indexOf(note), on.indexOf(QLatin1String("## 2. AI content analysis")));
}

TEST(ExtendedReport, ExportFollowsTheDialogOption)
{
    QTemporaryDir root;
    PageRecord page;
    page.url = QStringLiteral("https://example.com/");
    page.extendedChecks = sampleChecks();
    const UnifiedClientReport report{QStringLiteral("Acme"), page};
    // Both passes write to the same file name. The dialog's flag alone decides whether the saved
    // Markdown holds the extended section.
    for (const bool include : {false, true}) {
        OptionDialog dialog(root.filePath(QStringLiteral("r.md")), include);
        const ReportExportResult result = ReportExport::run(
            report, [&root] { return root.path(); }, dialog, false);
        // result.file is set on success; otherwise the error text, if any, is printed with the
        // failure.
        ASSERT_TRUE(result.file) << (result.error ? result.error->toStdString() : "");
        QFile file(*result.file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().contains("## 4. Extended checks"), include);
    }
}
