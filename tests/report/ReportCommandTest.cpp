/*
 * Runs the command-line "report" command against a temporary projects folder holding one saved
 * project. It checks what the command prints, which exit code it returns and which file it writes.
 * The fixture writes the project file in SetUp, and each test builds its argument list through
 * arguments() and runs it through cli(), or through test::runCli when the environment must change.
 * Written Markdown is compared with what UnifiedClientReport or ClientReport renders for the same
 * page, with the generation-time line ignored. The cases expect exit code 1 for failures met while
 * working and 2 for mistakes in the arguments.
 */
#include "projects/WebsiteProject.h"
#include "support/CliRun.h"
#include "report/ClientReport.h"
#include "report/UnifiedClientReport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace larkspire;

namespace {

using test::CliRun;

// Runs with the default options; the layout test calls test::runCli itself when it needs a changed
// environment.
CliRun cli(const QStringList& arguments)
{
    return test::runCli(arguments);
}

// Gives an empty array when the file cannot be opened, so a missing output shows up as a failed
// comparison instead of stopping the test here.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A projects folder with one project of two pages, one of them with a saved audit.
class ReportCommandTest : public ::testing::Test
{
protected:
    // Builds the project in memory and also saves it as project.json in a subfolder named after
    // it, so the command reads from disk the same pages the tests render for comparison. The first
    // page carries one warning finding and the second none. A failed ASSERT here stops the setup
    // and fails the test.
    void SetUp() override
    {
        project.name = QStringLiteral("Acme Köln");
        PageRecord audited;
        audited.url = QStringLiteral("https://example.com/services/");
        Finding finding;
        finding.severity = Finding::Severity::warning;
        finding.title = QStringLiteral("Meta description missing");
        audited.audit = AuditResult{audited.url, Date{790'000'000}, {finding}};
        PageRecord bare;
        bare.url = QStringLiteral("https://example.com/");
        project.pages = {audited, bare};
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Acme Köln")));
        QFile file(folder.filePath(QStringLiteral("Acme Köln/project.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(project.toFileData());
    }
    // The positions matter: index 4 holds the project name and index 8 the output path, and both
    // are overwritten in place by the failure cases and the layout test. The output path is always
    // inside the temporary folder.
    QStringList arguments(const QString& page, const QString& out) const
    {
        return {QStringLiteral("report"),
                QStringLiteral("--folder"),
                folder.path(),
                QStringLiteral("--project"),
                project.name,
                QStringLiteral("--page"),
                page,
                QStringLiteral("--out"),
                folder.filePath(out)};
    }

    // Removed with the fixture, so each test starts from a fresh folder holding only the project.
    QTemporaryDir folder;
    WebsiteProject project;
};

// Every line but the time of generation.
QStringList withoutGenerationTime(const QString& markdown)
{
    // The timestamp line differs between the command's run and the rendering made here, so it is
    // dropped before lines are compared.
    QStringList lines = markdown.split(u'\n');
    lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("**Report generated:** ")); });
    return lines;
}

} // namespace

// The audited page goes to "r.md" and the bare page to "r.PDF"; the upper-case extension still
// yields a PDF, so the extension is matched without regard to case.
TEST_F(ReportCommandTest, WritesMarkdownOrPdfByTheFileExtension)
{
    CliRun run = cli(arguments(QStringLiteral("https://example.com/services/"), QStringLiteral("r.md")));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("\"format\":\"markdown\"")) << run.out.toStdString();
    EXPECT_EQ(withoutGenerationTime(QString::fromUtf8(contents(folder.filePath(QStringLiteral("r.md"))))),
              withoutGenerationTime(UnifiedClientReport{project.name, project.pages[0]}.markdown()));

    run = cli(arguments(QStringLiteral("https://example.com/"), QStringLiteral("r.PDF")));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(contents(folder.filePath(QStringLiteral("r.PDF"))).startsWith("%PDF-"));
}

// Each case is one run of the command. The unwritable case points into a subfolder "gone" that
// does not exist, and "r.docx" is refused as an extension before anything is written.
TEST_F(ReportCommandTest, FailuresAndMistakes)
{
    const struct
    {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {"unknown project",
         [&] {
             auto a = arguments(QStringLiteral("https://example.com/"), QStringLiteral("r.md"));
             a[4] = QStringLiteral("Nobody");
             return a;
         }(),
         1, "No project named “Nobody”"},
        {"unknown page", arguments(QStringLiteral("https://example.com/other"), QStringLiteral("r.md")), 1,
         "has no page https://example.com/other"},
        {"unwritable file", arguments(QStringLiteral("https://example.com/"), QStringLiteral("gone/r.pdf")), 1,
         "Report export failed: "},
        {"other extension", arguments(QStringLiteral("https://example.com/"), QStringLiteral("r.docx")), 2,
         "--out must end in"},
        {"missing option", {QStringLiteral("report"), QStringLiteral("--folder"), folder.path()}, 2, "--project"},
    };
    // Each message is looked for as a substring of standard error, so only the fixed part of the
    // text is pinned.
    for (const auto& c : cases) {
        const CliRun run = cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << c.name << ": " << run.err.toStdString();
    }
    // QDir::Files lists only files directly in the folder, so the project's own subfolder does not
    // count; an empty list means no case left a partial report behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList());
}

// The client layout with a consultant and --extended must match ClientReport built with the same
// consultant and the flag set to true.
TEST_F(ReportCommandTest, LayoutConsultantAndExtendedChecksOptions)
{
    const QString page = QStringLiteral("https://example.com/services/");
    QStringList client = arguments(page, QStringLiteral("c.md"));
    client << QStringLiteral("--layout") << QStringLiteral("client") << QStringLiteral("--consultant")
           << QStringLiteral("Jo Bloggs") << QStringLiteral("--extended");
    CliRun run = cli(client);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("\"layout\":\"client\"")) << run.out.toStdString();
    EXPECT_EQ(withoutGenerationTime(QString::fromUtf8(contents(folder.filePath(QStringLiteral("c.md"))))),
              withoutGenerationTime(
                  ClientReport{project.name, project.pages[0], QStringLiteral("Jo Bloggs"), true}.markdown()));

    // The drawing brings up fonts and a platform plugin, whose notes Qt keeps to itself.
    client[8] = folder.filePath(QStringLiteral("c.pdf"));
    // QT_LOGGING_RULES set to "*=true" enables every logging category, and XDG_RUNTIME_DIR is
    // removed; standard error must still come back empty while the PDF is drawn.
    test::CliOptions noisy;
    noisy.environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    noisy.environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*=true"));
    run = test::runCli(client, noisy);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QString());
    EXPECT_TRUE(contents(folder.filePath(QStringLiteral("c.pdf"))).startsWith("%PDF-"));

    // --extended also for the plain layout, which stays the default.
    run = cli(arguments(page, QStringLiteral("p.md")) << QStringLiteral("--extended"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("\"layout\":\"plain\"")) << run.out.toStdString();
    // includeExtendedChecks is set by hand to mirror --extended on the plain layout.
    UnifiedClientReport plain{project.name, project.pages[0]};
    plain.includeExtendedChecks = true;
    EXPECT_EQ(withoutGenerationTime(QString::fromUtf8(contents(folder.filePath(QStringLiteral("p.md"))))),
              withoutGenerationTime(plain.markdown()));

    // Both misuses must exit with 2 and print their message: a --layout value other than plain or
    // client, and --consultant without the client layout.
    for (const auto& [extra, message] : {
             std::pair{QStringList{QStringLiteral("--layout"), QStringLiteral("fancy")},
                       "--layout must be plain or client."},
             std::pair{QStringList{QStringLiteral("--consultant"), QStringLiteral("Jo")},
                       "--consultant goes with --layout client."},
         }) {
        run = cli(arguments(page, QStringLiteral("x.md")) + extra);
        EXPECT_EQ(run.exitCode, 2) << message;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(message))) << run.err.toStdString();
    }
    // Neither refused run may create its output file.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("x.md"))));
}
