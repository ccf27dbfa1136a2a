/*
 * Tests the File menu's restore action. A project with a page result, task status and notes is
 * removed while its folder stays on disk. It is brought back through the restore sheet and must
 * equal a snapshot taken before removal, become the selected project and leave the other project
 * untouched. A second opening of the sheet with nothing removed shows a message, an empty list and
 * a disabled button.
 */
#include "projects/ProjectStore.h"
#include "ui/MainWindow.h"
#include "ui/RestoreProjectsSheet.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace larkspire {
namespace {

// Looks the action up by object name among the menu bar's children, so it returns null when no
// action has that name; the test asserts it is found.
QAction* restoreAction(MainWindow& window)
{
    return window.menuBar()->findChild<QAction*>(QStringLiteral("restoreRemovedProjectsAction"));
}

} // namespace

// File ▸ "Restore Removed Projects…" lists the removed projects still on disk and brings the
// checked ones back with their pages, results, tasks and notes.
TEST(RestoreProjects, ARemovedProjectReturnsWithItsTasksAndNotes)
{
    QTemporaryDir projectsFolder;
    QTemporaryDir home;
    ProjectStore::Environment environment;
    environment.settingsFile = home.filePath(QStringLiteral("settings.conf"));
    environment.legacyStoreFile = home.filePath(QStringLiteral("projects-v03.json"));
    // The window starts without a folder from the settings; the test opens its own temporary
    // projects folder just below.
    environment.reopenRememberedFolder = false;
    MainWindow window(MainWindow::Options{environment, QUrl(QStringLiteral("http://127.0.0.1:9"))});
    ProjectStore& store = window.store();
    store.openFolder(projectsFolder.path());
    window.show();

    // A second project that must come through the removal and restore of the other one unchanged.
    const QUuid kept = *store.create(QStringLiteral("Kept"), QStringLiteral("kept.example"));
    const QUuid acme = *store.create(QStringLiteral("Acme"), QStringLiteral("acme.example"));
    const QUuid pageID = store.project(acme)->pages[0].id;
    LocalAIReport report;
    report.recommendations = {QStringLiteral("Add a FAQ section")};
    // Applying a report with one recommendation gives the page its first item, whose status and
    // notes are then set so the restore must carry them back.
    store.applyReport(report, QStringLiteral("page text"), QStringLiteral("qwen3:8b"), acme, pageID);
    const QUuid itemID = store.page(acme, pageID)->items[0].id;
    store.setPageItemStatus(acme, pageID, itemID, WorkItem::Status::progress);
    store.setPageItemNotes(acme, pageID, itemID, QStringLiteral("Waiting for the client"));
    // A full copy taken before removal; after the restore the project must compare equal to it.
    const WebsiteProject before = *store.project(acme);
    // The project leaves the store while its folder stays on disk, which is what the sheet later
    // lists by path.
    store.removeProject(acme, false);
    ASSERT_FALSE(store.project(acme));

    QAction* action = restoreAction(window);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Restore Removed Projects…"));
    action->trigger();
    RestoreProjectsSheet* sheet = window.restoreSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->projectList()->count(), 1);
    const QString row = sheet->projectList()->item(0)->text();
    EXPECT_TRUE(row.startsWith(QStringLiteral("Acme\n"))) << row.toStdString();
    // The row shows the project name on its first line and the project folder's path in native
    // separators.
    EXPECT_TRUE(row.contains(QDir::toNativeSeparators(projectsFolder.filePath(QStringLiteral("Acme")))))
        << row.toStdString();
    EXPECT_FALSE(sheet->actionButton()->isEnabled()) << "nothing is checked yet";

    sheet->projectList()->item(0)->setCheckState(Qt::Checked);
    ASSERT_TRUE(sheet->actionButton()->isEnabled());
    sheet->actionButton()->click();
    // Lets the sheet close after the click, so the window no longer holds it.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.restoreSheet(), nullptr);
    ASSERT_TRUE(store.project(acme));
    EXPECT_EQ(*store.project(acme), before);
    EXPECT_EQ(window.state().selectedProject(), acme);
    EXPECT_TRUE(store.project(kept));
    // After the restore no detached project IDs are left in the store.
    EXPECT_TRUE(store.detachedProjectIDs().isEmpty());

    // With nothing removed the sheet says so and offers nothing to restore.
    action->trigger();
    // Triggering again builds a fresh sheet over the now empty set of removed projects.
    ASSERT_NE(window.restoreSheet(), nullptr);
    EXPECT_EQ(window.restoreSheet()->projectList()->count(), 0);
    EXPECT_EQ(window.restoreSheet()->messageLabel()->text(),
              QStringLiteral("No removed projects are left in the projects folder."));
    EXPECT_FALSE(window.restoreSheet()->actionButton()->isEnabled());
}

} // namespace larkspire
