/*
 * Tests WorkspaceModel::exportUnified, which writes the unified client report for a page to the
 * file chosen in a save dialog. The dialog here is a preset that returns a fixed answer and
 * records each request. The request proposes the project's Reports folder and a name ending in
 * .md, or in .pdf when the last argument is true. A cancelled dialog writes nothing. Failures go
 * to the workspace's error field, and a successful export leaves an earlier message there alone.
 */
#include "WorkflowFixture.h"

#include "report/ReportExport.h"

#include <QDir>
#include <QFile>

using namespace larkspire;
using namespace larkspire::test;

namespace {

// A save dialog with a preset answer that remembers what it was asked.
class PresetSaveDialog : public ReportSaveDialog
{
public:
    // An empty answer stands for the user cancelling the dialog.
    std::optional<QString> answer;
    QList<ReportSaveRequest> asked;

    std::optional<QString> chooseFile(const ReportSaveRequest& request) override
    {
        asked.append(request);
        return answer;
    }
};

// Returns an empty array when the file cannot be opened, so a missing file fails the content
// checks instead of aborting.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Export : public WorkflowTest
{
protected:
    Export()
        : WorkflowTest("127.0.0.73")
    { }

    void SetUp() override
    {
        WorkflowTest::SetUp();
        projectID = createProject(QStringLiteral("Acme"), site->url("/"));
        workspace.setSaveDialog(dialog);
        // The reports folder sits inside the project's own folder, named after the project.
        reports = QDir(folder.path()).filePath(QStringLiteral("Acme/Reports"));
    }

    QUuid projectID;
    WorkspaceModel workspace;
    std::shared_ptr<PresetSaveDialog> dialog = std::make_shared<PresetSaveDialog>();
    QString reports;
};

} // namespace

TEST_F(Export, MarkdownExportReplacesTheFileAndLeavesEarlierErrors)
{
    workspace.setError(QStringLiteral("an earlier message"));
    const QString target = QDir(reports).filePath(QStringLiteral("Website-Review.md"));
    dialog->answer = target;

    workspace.exportUnified(project(projectID), firstPage(projectID), *store, false);
    const QByteArray first = readAll(target);
    ASSERT_TRUE(first.contains("Acme"));

    // Giving the page an audit changes the report, so the second export must differ from the
    // first.
    store->updatePage(projectID, firstPage(projectID).id, [](PageRecord& page) {
        page.audit = AuditResult{QStringLiteral("https://example.com/"), Date::now(), {}};
    });
    workspace.exportUnified(project(projectID), firstPage(projectID), *store, false);
    const QByteArray second = readAll(target);

    EXPECT_NE(second, first);
    // The first line of the markdown is built directly from the report type. The replaced file
    // must begin with exactly that line.
    const QString firstLine
        = UnifiedClientReport{QStringLiteral("Acme"), firstPage(projectID)}.markdown().section('\n', 0, 0);
    EXPECT_TRUE(QString::fromUtf8(second).startsWith(firstLine + QLatin1Char('\n')));
    // Hidden files are listed too, so any leftover temporary file would show up next to the
    // report.
    EXPECT_EQ(QDir(reports).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Website-Review.md")});
    EXPECT_EQ(workspace.error(), QStringLiteral("an earlier message"));

    ASSERT_EQ(dialog->asked.size(), 2);
    EXPECT_EQ(QDir(dialog->asked[0].directory).canonicalPath(), QDir(reports).canonicalPath());
    EXPECT_EQ(dialog->asked[0].proposedName, QStringLiteral("Website-Review.md"));
}

TEST_F(Export, CancelWritesNothingButTheReportsFolderIsMade)
{
    // The folder is removed first, so the later checks show that export makes it again even when
    // the dialog is cancelled.
    QDir(reports).removeRecursively();
    dialog->answer.reset();

    workspace.exportUnified(project(projectID), firstPage(projectID), *store, true);

    ASSERT_EQ(dialog->asked.size(), 1);
    EXPECT_EQ(dialog->asked[0].proposedName, QStringLiteral("Website-Review.pdf"));
    EXPECT_TRUE(QDir(reports).exists());
    EXPECT_TRUE(QDir(reports).isEmpty());
    EXPECT_FALSE(workspace.error().has_value());
}

TEST_F(Export, FailuresGoToTheErrorField)
{
    // The chosen path's parent folders do not exist, so writing the report fails.
    dialog->answer = QDir(folder.path()).filePath(QStringLiteral("missing/folder/Website-Review.md"));
    workspace.exportUnified(project(projectID), firstPage(projectID), *store, false);
    ASSERT_TRUE(workspace.error().has_value());
    EXPECT_TRUE(workspace.error()->startsWith(QStringLiteral("Report export failed: ")))
        << workspace.error()->toStdString();

    // No projects folder open: no dialog at all.
    ProjectStore closed(isolatedEnvironment());
    dialog->asked.clear();
    workspace.exportUnified(project(projectID), firstPage(projectID), closed, false);
    ASSERT_TRUE(workspace.error().has_value());
    EXPECT_TRUE(workspace.error()->startsWith(QStringLiteral("Cannot open project reports folder: ")))
        << workspace.error()->toStdString();
    EXPECT_TRUE(dialog->asked.isEmpty());
}
