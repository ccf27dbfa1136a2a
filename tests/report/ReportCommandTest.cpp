#include "projects/WebsiteProject.h"
#include "support/CliRun.h"
#include "report/UnifiedClientReport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace larkspire;

namespace {

using test::CliRun;

CliRun cli(const QStringList& arguments)
{
    return test::runCli(arguments);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A projects folder with one project of two pages, one of them with a saved audit.
class ReportCommandTest : public ::testing::Test
{
protected:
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

    QTemporaryDir folder;
    WebsiteProject project;
};

// Every line but the time of generation.
QStringList withoutGenerationTime(const QString& markdown)
{
    QStringList lines = markdown.split(u'\n');
    lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("**Report generated:** ")); });
    return lines;
}

} // namespace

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
    for (const auto& c : cases) {
        const CliRun run = cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << c.name << ": " << run.err.toStdString();
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList());
}
