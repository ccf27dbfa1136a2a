/*
 * Drives the main window as a user would, clicking its columns' buttons, filling its sheets and
 * pressing keys, then checks the project store, the window state and the widget shown in the
 * detail area. Most tests build the window through openWindow as a first launch on temporary
 * folders. The AI client points at a loopback port where nothing listens, and TearDown waits for
 * the resulting model-list error before the window is destroyed. PresetFolderChooser stands in for
 * the folder dialog, so a folder is chosen by queueing an answer and then clicking the
 * choose-folder button. The helpers createProject and addPage go through the real sheets and
 * return the ids the window selects afterwards.
 */
#include "projects/ProjectStore.h"
#include "ui/ClampedLabel.h"
#include "ui/EmptyStateView.h"
#include "ui/MainWindow.h"
#include "ui/NotesField.h"
#include "ui/PageView.h"
#include "ui/PagesColumn.h"
#include "ui/ProjectReviewView.h"
#include "ui/ProjectsColumn.h"
#include "ui/TaskCard.h"
#include "ui/WelcomeView.h"
#include "workflow/WorkspaceModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace larkspire {
namespace {

// Answers the folder dialog with the next preset answer; none means the user cancelled.
class PresetFolderChooser : public FolderChooser
{
public:
    // Answers in the order the dialog will be opened; each call takes the first.
    QList<std::optional<QString>> answers;

    // An empty list gives the same result as a cancelled dialog.
    std::optional<QString> chooseFolder(const QString&, const QString&) override
    {
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(projectsFolder.isValid() && home.isValid()); }

    // The workspace's model-list job resumes into the workspace when its answer comes: the
    // window may go only after it (nothing listens on port 9, so the answer comes quickly).
    void TearDown() override
    {
        // Port 9 refuses at once, so an AI error marks that the model-list answer has come back.
        if (window) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return window->worker().aiError().has_value(); }, 10000));
        }
    }

    // Settings and the older store are looked for in the temporary home folder, where neither
    // exists yet, so no remembered folder is reopened. The window is kept in the fixture so
    // TearDown can wait on it.
    MainWindow& openWindow()
    {
        // Each test starts as a first launch: no remembered folder, no older store. The
        // workspace looks for Ollama where nothing listens, so the model list fails at once.
        ProjectStore::Environment environment;
        environment.folderChooser = chooser;
        environment.settingsFile = home.filePath(QStringLiteral("settings.conf"));
        environment.legacyStoreFile = home.filePath(QStringLiteral("projects-v03.json"));
        window = std::make_unique<MainWindow>(
            MainWindow::Options{environment, QUrl(QStringLiteral("http://127.0.0.1:9"))});
        window->show();
        activate();
        return *window;
    }

    // Shortcuts and focus need the window active, also after a sheet has gone.
    void activate()
    {
        // Pending events go first, so a sheet that has just closed is out of the way before the
        // window is activated.
        QCoreApplication::processEvents();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void chooseFolder(const QString& path)
    {
        // The answer is queued before the click, because the click opens the dialog, which takes
        // it at once.
        chooser->answers.append(path);
        window->projectsColumn()->chooseFolderButton()->click();
    }

    // Creates a project through its sheet; returns its id.
    QUuid createProject(const QString& name, const QString& url)
    {
        // An empty name types nothing, leaving the name field empty. Returns the project selected
        // once the sheet has closed, or a null id when none is selected.
        window->projectsColumn()->newButton()->click();
        NewProjectSheet* sheet = window->newProjectSheet();
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            return {};
        QTest::keyClicks(sheet->nameField(), name);
        QTest::keyClicks(sheet->urlField(), url);
        sheet->actionButton()->click();
        // Lets the sheet close before the check that it is gone.
        QCoreApplication::processEvents();
        EXPECT_EQ(window->newProjectSheet(), nullptr);
        return window->state().selectedProject().value_or(QUuid());
    }

    QUuid addPage(const QString& url)
    {
        window->pagesColumn()->addButton()->click();
        AddPageSheet* sheet = window->addPageSheet();
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            return {};
        QTest::keyClicks(sheet->urlField(), url);
        sheet->actionButton()->click();
        QCoreApplication::processEvents();
        // The page selected after adding: the new page, or the existing one when the address is
        // already in the project.
        return window->state().selectedPage().value_or(QUuid());
    }

    void clickRow(QListView* list, int row)
    {
        // Clicks the centre of the row's rectangle, so the row must be on screen;
        // StoreChangesKeepSelectionScrollAndFocus scrolls first.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Display texts of every row, in order.
    QStringList rows(QListView* list)
    {
        QStringList texts;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            texts.append(list->model()->index(row, 0).data().toString());
        return texts;
    }

    // The page the stacked detail area shows now.
    QWidget* detail() { return window->detailArea()->currentWidget(); }

    QTemporaryDir projectsFolder;
    QTemporaryDir home;
    // Shared with the environment handed to the store, so tests can queue answers after the window
    // is built.
    std::shared_ptr<PresetFolderChooser> chooser = std::make_shared<PresetFolderChooser>();
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, FirstStartWithoutAFolderAsksForOne)
{
    MainWindow& w = openWindow();
    ProjectsColumn* projects = w.projectsColumn();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Larkspire"));
    EXPECT_EQ(projects->list()->model()->rowCount(), 0);
    EXPECT_FALSE(projects->newButton()->isEnabled());
    // With no folder, New is disabled and a hint says why. The path, Rename and Remove are hidden,
    // and the detail shows the welcome view.
    EXPECT_TRUE(projects->hintLabel()->isVisible());
    EXPECT_EQ(projects->hintLabel()->text(), QStringLiteral("Choose a folder before creating projects"));
    EXPECT_FALSE(projects->pathLabel()->isVisible());
    EXPECT_FALSE(projects->renameButton()->isVisible());
    EXPECT_FALSE(projects->removeButton()->isVisible());
    EXPECT_TRUE(w.pagesColumn()->promptLabel()->isVisible());
    EXPECT_EQ(detail(), w.welcomeView());

    // The keyboard shortcut is as inert as the button.
    QTest::keySequence(&w, QKeySequence::New);
    EXPECT_EQ(w.newProjectSheet(), nullptr);

    // A cancelled folder dialog changes nothing; a chosen folder enables new projects.
    chooser->answers.append(std::nullopt);
    // A dialog answer of nothing counts as cancelled: the hint stays and no error is shown.
    projects->chooseFolderButton()->click();
    EXPECT_TRUE(projects->hintLabel()->isVisible());
    EXPECT_FALSE(projects->storageErrorLabel()->isVisible());

    // A folder that cannot be made (its parent is a file) is reported in red, selectable.
    QFile blocker(projectsFolder.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    chooseFolder(projectsFolder.filePath(QStringLiteral("plain-file/projects")));
    EXPECT_TRUE(projects->hintLabel()->isVisible());
    EXPECT_TRUE(projects->storageErrorLabel()->isVisible());
    EXPECT_TRUE(projects->storageErrorLabel()->text().startsWith(QStringLiteral("Unable to use folder: ")));
    EXPECT_TRUE(projects->storageErrorLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // A usable folder hides the hint, shows its path with the platform's separators, and enables
    // New.
    chooseFolder(projectsFolder.path());
    EXPECT_FALSE(projects->hintLabel()->isVisible());
    EXPECT_TRUE(projects->pathLabel()->isVisible());
    EXPECT_EQ(projects->pathLabel()->text(), QDir::toNativeSeparators(projectsFolder.path()));
    EXPECT_TRUE(projects->newButton()->isEnabled());
    EXPECT_FALSE(projects->storageErrorLabel()->isVisible()); // a successful choice clears the message
}

TEST_F(MainWindowTest, CreatingWithAnEmptyNameNamesTheProjectAfterItsHostAndSelectsItsPage)
{
    MainWindow& w = openWindow();
    chooseFolder(projectsFolder.path());

    QTest::keySequence(&w, QKeySequence::New);
    NewProjectSheet* sheet = w.newProjectSheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet is modal and 420 pixels wide, and Create stays disabled until an address is typed.
    EXPECT_TRUE(sheet->isModal());
    EXPECT_EQ(sheet->width(), 420);
    EXPECT_FALSE(sheet->actionButton()->isEnabled());
    QTest::keyClicks(sheet->urlField(), QStringLiteral("www.acme-example.com/service/"));
    EXPECT_TRUE(sheet->actionButton()->isEnabled());
    QTest::keyClick(sheet->urlField(), Qt::Key_Return);
    QCoreApplication::processEvents();

    // The sheet closes, and the new project and its page become the window's project and page.
    EXPECT_EQ(w.newProjectSheet(), nullptr);
    ASSERT_NE(w.project(), nullptr);
    EXPECT_EQ(w.project()->name, QStringLiteral("www.acme-example.com"));
    ASSERT_NE(w.page(), nullptr);
    EXPECT_EQ(w.page()->url, QStringLiteral("https://www.acme-example.com/service/"));
    EXPECT_EQ(rows(w.projectsColumn()->list()), QStringList{QStringLiteral("www.acme-example.com")});
    // The page list shows the page by its path only.
    EXPECT_EQ(rows(w.pagesColumn()->list()), QStringList{QStringLiteral("/service/")});
    EXPECT_EQ(w.pagesColumn()->list()->currentIndex().row(), 0);
    EXPECT_EQ(w.pagesColumn()->titleLabel()->text(), QStringLiteral("www.acme-example.com"));
    EXPECT_EQ(detail(), w.pageView());
    // The project is saved in a folder named after it inside the chosen folder.
    EXPECT_TRUE(QFile::exists(projectsFolder.filePath(QStringLiteral("www.acme-example.com/project.json"))));

    // Escape dismisses a sheet and nothing is created.
    activate();
    QTest::keySequence(&w, QKeySequence::New);
    ASSERT_NE(w.newProjectSheet(), nullptr);
    QTest::keyClicks(w.newProjectSheet()->urlField(), QStringLiteral("second-example.com"));
    QTest::keyClick(w.newProjectSheet(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.newProjectSheet(), nullptr);
    // Escape leaves the first project as the only one.
    EXPECT_EQ(w.store().projects().size(), 1);
}

TEST_F(MainWindowTest, CreateAndAddAreEnabledOnlyForAcceptableAddresses)
{
    // Each address typed, and whether Create and Add accept it. Surrounding spaces and a path,
    // query and fragment are accepted. Hosts without a dot, user information, a scheme other than
    // http or https, and a scheme in capitals are refused.
    const struct
    {
        const char* typed;
        bool enabled;
    } cases[] = {
        {"", false},
        {"example.com", true},
        {"  https://example.com/a?b=c#d  ", true},
        {"http://example.com", true},
        {"localhost", false},
        {"intranet:8080", false},
        {"https://user@example.com/", false},
        {"https://:secret@example.com/", false},
        {"ftp://example.com/", false},
        {"HTTPS://example.com/", false},
    };
    MainWindow& w = openWindow();
    chooseFolder(projectsFolder.path());
    // A project is needed for Add to be offered; it brings the one page counted at the end.
    createProject({}, QStringLiteral("example.org"));

    for (const auto& c : cases) {
        w.projectsColumn()->newButton()->click();
        NewProjectSheet* create = w.newProjectSheet();
        ASSERT_NE(create, nullptr);
        create->urlField()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(create->actionButton()->isEnabled(), c.enabled) << "Create: " << c.typed;
        // An address with credentials says why it is refused; the message never repeats it.
        const bool credentials = QByteArray(c.typed).contains('@');
        EXPECT_EQ(create->addressMessage()->isHidden(), !credentials) << "Create: " << c.typed;
        EXPECT_FALSE(create->addressMessage()->text().contains(u"secret"));
        // Each sheet is rejected and its closing handled before the next sheet opens.
        create->reject();
        QCoreApplication::processEvents();

        w.pagesColumn()->addButton()->click();
        AddPageSheet* add = w.addPageSheet();
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->width(), 470);
        add->urlField()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(add->actionButton()->isEnabled(), c.enabled) << "Add: " << c.typed;
        EXPECT_EQ(add->addressMessage()->isHidden(), !credentials) << "Add: " << c.typed;
        add->reject();
        QCoreApplication::processEvents();
    }
    // No case created anything: still one project, with its first page only.
    EXPECT_EQ(w.store().projects().size(), 1);
    EXPECT_EQ(w.store().projects().first().pages.size(), 1);
}

TEST_F(MainWindowTest, AddingAnExistingAddressSelectsThatPage)
{
    MainWindow& w = openWindow();
    chooseFolder(projectsFolder.path());
    createProject(QStringLiteral("Acme"), QStringLiteral("https://acme-example.com/"));
    // The first page, which createProject leaves selected.
    const QUuid first = w.state().selectedPage().value();

    const QUuid second = addPage(QStringLiteral("acme-example.com/contact"));
    // A new address adds a second page, selects it as row 1, and closes the sheet.
    EXPECT_NE(second, first);
    EXPECT_EQ(w.pagesColumn()->list()->currentIndex().row(), 1);
    EXPECT_EQ(w.addPageSheet(), nullptr);

    // The home address again, with spaces around it, adds no page: the existing first page is
    // selected and the sheet closes.
    EXPECT_EQ(addPage(QStringLiteral("  https://acme-example.com/ ")), first);
    EXPECT_EQ(w.addPageSheet(), nullptr);
    EXPECT_EQ(w.pagesColumn()->list()->currentIndex().row(), 0);
    EXPECT_EQ(rows(w.pagesColumn()->list()), (QStringList{QStringLiteral("/"), QStringLiteral("/contact")}));
}

TEST_F(MainWindowTest, RenameSavesOnlyANameWithText)
{
    MainWindow& w = openWindow();
    chooseFolder(projectsFolder.path());
    createProject(QStringLiteral("Acme"), QStringLiteral("acme-example.com"));

    activate();
    // F2 on the projects list opens the rename sheet, filled with the current name.
    QTest::keyClick(w.projectsColumn()->list(), Qt::Key_F2);
    RenameSheet* sheet = w.renameSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Acme"));
    EXPECT_TRUE(sheet->actionButton()->isEnabled());
    // A name of only white space disables Save.
    sheet->nameField()->setText(QStringLiteral("   \t "));
    EXPECT_FALSE(sheet->actionButton()->isEnabled());
    QTest::keyClick(sheet->nameField(), Qt::Key_Return); // Enter does nothing while Save is disabled
    EXPECT_EQ(w.renameSheet(), sheet);

    // Spaces around the name are trimmed, and project.json is then found in a folder with the new
    // name.
    sheet->nameField()->setText(QStringLiteral("  Acme Ltd  "));
    sheet->actionButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.renameSheet(), nullptr);
    EXPECT_EQ(w.project()->name, QStringLiteral("Acme Ltd"));
    EXPECT_EQ(w.pagesColumn()->titleLabel()->text(), QStringLiteral("Acme Ltd"));
    EXPECT_EQ(rows(w.projectsColumn()->list()), QStringList{QStringLiteral("Acme Ltd")});
    EXPECT_TRUE(QFile::exists(projectsFolder.filePath(QStringLiteral("Acme Ltd/project.json"))));
}

TEST_F(MainWindowTest, RemovingTheOnlyProjectLeavesNoSelectionAndKeepsItsFiles)
{
    MainWindow& w = openWindow();
    chooseFolder(projectsFolder.path());
    createProject(QStringLiteral("Acme"), QStringLiteral("acme-example.com"));

    w.projectsColumn()->removeButton()->click();
    RemoveProjectSheet* sheet = w.removeConfirmation();
    ASSERT_NE(sheet, nullptr);
    // The sentence names the project. The toggle for deleting the folder starts off, and toggling
    // it twice restores the first explanation.
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("removeSentence"))->text(),
              QStringLiteral("Remove Acme from Larkspire?"));
    EXPECT_FALSE(sheet->deleteFolderToggle()->isChecked());
    const QString keep = sheet->explanationLabel()->text();
    EXPECT_EQ(
        keep,
        QStringLiteral("All project files and reports will remain on disk. Only the workspace listing will change."));
    sheet->deleteFolderToggle()->click();
    EXPECT_NE(sheet->explanationLabel()->text(), keep);
    sheet->deleteFolderToggle()->click();
    EXPECT_EQ(sheet->explanationLabel()->text(), keep);

    // Removing the only project clears both selections and hides Remove; the folder and its
    // project.json stay on disk.
    sheet->actionButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.removeConfirmation(), nullptr);
    EXPECT_TRUE(w.store().projects().isEmpty());
    EXPECT_FALSE(w.state().selectedProject().has_value());
    EXPECT_FALSE(w.state().selectedPage().has_value());
    EXPECT_TRUE(w.pagesColumn()->promptLabel()->isVisible());
    EXPECT_FALSE(w.projectsColumn()->removeButton()->isVisible());
    EXPECT_EQ(detail(), w.welcomeView()); // an empty folder: the welcome offers the first website
    EXPECT_TRUE(QFile::exists(projectsFolder.filePath(QStringLiteral("Acme/project.json"))));

    // The toggle starts off every time the confirmation opens.
    createProject(QStringLiteral("Beta"), QStringLiteral("beta-example.com"));
    // Opened, toggled on and cancelled, then opened again: the new sheet starts with the toggle
    // off.
    w.projectsColumn()->removeButton()->click();
    ASSERT_NE(w.removeConfirmation(), nullptr);
    w.removeConfirmation()->deleteFolderToggle()->click();
    w.removeConfirmation()->reject();
    QCoreApplication::processEvents();
    w.projectsColumn()->removeButton()->click();
    ASSERT_NE(w.removeConfirmation(), nullptr);
    EXPECT_FALSE(w.removeConfirmation()->deleteFolderToggle()->isChecked());
}

TEST_F(MainWindowTest, AFailedRemovalReportsItsErrorAndKeepsTheSheetOpen)
{
    MainWindow& w = openWindow();
    chooseFolder(projectsFolder.path());
    createProject(QStringLiteral("Acme"), QStringLiteral("acme-example.com"));

    // The detached list cannot be written: a folder stands in its place.
    ASSERT_TRUE(QDir(projectsFolder.path()).mkdir(QStringLiteral(".detached-projects.json")));

    w.projectsColumn()->removeButton()->click();
    RemoveProjectSheet* sheet = w.removeConfirmation();
    ASSERT_NE(sheet, nullptr);
    sheet->actionButton()->click();
    QCoreApplication::processEvents();

    // After the failed removal the sheet stays open and the project stays in the store and on
    // disk. The same message appears in the sheet and in the worker's error.
    EXPECT_EQ(w.removeConfirmation(), sheet);
    ASSERT_TRUE(w.worker().error().has_value());
    // Told in the sheet as well, where the user is looking.
    EXPECT_TRUE(sheet->errorLabel()->isVisible());
    EXPECT_EQ(sheet->errorLabel()->text(), *w.worker().error());
    EXPECT_TRUE(w.worker().error()->startsWith(QStringLiteral("Could not remove project: ")))
        << w.worker().error()->toStdString();
    // The message carries a reason after its fixed prefix.
    EXPECT_GT(w.worker().error()->size(), QStringLiteral("Could not remove project: ").size());
    EXPECT_EQ(w.store().projects().size(), 1);
    EXPECT_TRUE(w.project() != nullptr);
    EXPECT_TRUE(QFile::exists(projectsFolder.filePath(QStringLiteral("Acme/project.json"))));

    sheet->cancelButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.removeConfirmation(), nullptr);
}

TEST_F(MainWindowTest, ProjectWideReviewPreselectsPagesWithSavedText)
{
    MainWindow& w = openWindow();
    chooseFolder(projectsFolder.path());
    const QUuid project = createProject(QStringLiteral("Acme"), QStringLiteral("acme-example.com/"));
    const QUuid a = w.state().selectedPage().value();
    const QUuid b = addPage(QStringLiteral("acme-example.com/b"));
    const QUuid c = addPage(QStringLiteral("acme-example.com/c"));
    (void)b;

    // No page has saved text yet, so the review button turns on the combined view with nothing
    // selected.
    w.pagesColumn()->reviewButton()->click();
    EXPECT_TRUE(w.state().showCombined());
    EXPECT_TRUE(w.state().combinedSelection().isEmpty());
    EXPECT_EQ(detail(), w.projectReviewView());

    // Saved text goes on the first and third pages; opening the review again preselects exactly
    // those.
    for (const QUuid& id : {a, c})
        w.store().updatePage(project, id,
                             [](PageRecord& page) { page.sourceText = QStringLiteral("Saved page text"); });
    w.pagesColumn()->reviewButton()->click();
    EXPECT_EQ(w.state().combinedSelection(), (QSet<QUuid>{a, c}));

    // Choosing another page keeps the review on screen.
    clickRow(w.pagesColumn()->list(), 1);
    EXPECT_EQ(w.state().selectedPage(), b);
    EXPECT_EQ(detail(), w.projectReviewView());
}

TEST_F(MainWindowTest, ChoosingAnotherProjectLeavesTheReviewForItsFirstPage)
{
    MainWindow& w = openWindow();
    chooseFolder(projectsFolder.path());
    const QUuid first = createProject(QStringLiteral("Acme"), QStringLiteral("acme-example.com/"));
    addPage(QStringLiteral("acme-example.com/second"));
    const QUuid other = createProject(QStringLiteral("Beta"), QStringLiteral("beta-example.com/start"));
    const QUuid otherFirstPage = w.state().selectedPage().value();
    addPage(QStringLiteral("beta-example.com/more"));

    // The projects list has Acme first and Beta second. The second page of Acme is chosen before
    // the review opens.
    clickRow(w.projectsColumn()->list(), 0);
    EXPECT_EQ(w.state().selectedProject(), first);
    clickRow(w.pagesColumn()->list(), 1);
    w.pagesColumn()->reviewButton()->click();
    ASSERT_EQ(detail(), w.projectReviewView());

    // Choosing Beta closes the review and selects Beta's first page, shown in the page view with
    // its full address.
    clickRow(w.projectsColumn()->list(), 1);
    EXPECT_EQ(w.state().selectedProject(), other);
    EXPECT_FALSE(w.state().showCombined());
    EXPECT_EQ(w.state().selectedPage(), otherFirstPage);
    EXPECT_EQ(w.pagesColumn()->list()->currentIndex().row(), 0);
    EXPECT_EQ(detail(), w.pageView());
    EXPECT_EQ(w.pageView()->findChild<QLabel*>(QStringLiteral("pageAddress"))->text(),
              QStringLiteral("https://beta-example.com/start"));
}

TEST_F(MainWindowTest, StoreChangesKeepSelectionScrollAndFocus)
{
    MainWindow& w = openWindow();
    chooseFolder(projectsFolder.path());
    const QUuid project = createProject(QStringLiteral("Acme"), QStringLiteral("acme-example.com/"));
    // Thirty-nine more pages, forty in all, so the list scrolls and row 38 lies near the end.
    for (int i = 1; i < 40; ++i)
        w.store().addPage(project, QStringLiteral("acme-example.com/page-%1").arg(i));
    QListView* pages = w.pagesColumn()->list();
    // Scrolled to the bottom first, so row 38 is on screen for clickRow.
    pages->scrollToBottom();
    QCoreApplication::processEvents();
    clickRow(pages, 38);
    activate();
    pages->setFocus();
    const int scrolled = pages->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    const QUuid selected = w.state().selectedPage().value();

    // Another page gets a saved review (as the workflow stores one), and a page is added.
    const QUuid other = w.store().projects().first().pages.at(3).id;
    // Another page gets a report and a page is added; neither may move the selection, the scroll
    // position or the focus.
    w.store().updatePage(project, other, [](PageRecord& page) { page.aiReport = LocalAIReport{}; });
    w.store().addPage(project, QStringLiteral("acme-example.com/page-new"));
    QCoreApplication::processEvents();

    // Selection, current row, scroll value and focus all match what was set before the changes.
    EXPECT_EQ(w.state().selectedPage(), selected);
    EXPECT_EQ(pages->currentIndex().row(), 38);
    EXPECT_TRUE(pages->selectionModel()->isSelected(pages->currentIndex()));
    EXPECT_EQ(pages->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(pages->hasFocus());
    // The changed row's accessible text ends with "AI analysed" once it has a report.
    EXPECT_TRUE(
        pages->model()->index(3, 0).data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral("AI analysed")));
}

TEST_F(MainWindowTest, NamesAreShownAsPlainText)
{
    MainWindow& w = openWindow();
    chooseFolder(projectsFolder.path());
    // Markup and an entity in the name must show as typed, both in the pages column's title and in
    // the removal sentence.
    const QString name = QStringLiteral("<b>Acme</b> &amp; <a href=\"https://x.example\">link</a>");
    createProject(name, QStringLiteral("acme-example.com"));
    QLabel* title = w.pagesColumn()->titleLabel();
    EXPECT_EQ(title->text(), name);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    w.projectsColumn()->removeButton()->click();
    ASSERT_NE(w.removeConfirmation(), nullptr);
    QLabel* sentence = w.removeConfirmation()->findChild<QLabel*>(QStringLiteral("removeSentence"));
    EXPECT_EQ(sentence->textFormat(), Qt::PlainText);
    EXPECT_TRUE(sentence->text().contains(name));
}

TEST_F(MainWindowTest, ReturnInTheRemoveSheetRemovesNothing)
{
    MainWindow& w = openWindow();
    chooseFolder(projectsFolder.path());
    createProject(QStringLiteral("Acme"), QStringLiteral("acme-example.com"));

    w.projectsColumn()->removeButton()->click();
    RemoveProjectSheet* sheet = w.removeConfirmation();
    ASSERT_NE(sheet, nullptr);
    // Return on the sheet and on the toggle, and Enter on the action button, confirm nothing: the
    // sheet stays and the project remains.
    QTest::keyClick(sheet, Qt::Key_Return);
    QTest::keyClick(sheet->deleteFolderToggle(), Qt::Key_Return);
    QTest::keyClick(sheet->actionButton(), Qt::Key_Enter);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.removeConfirmation(), sheet);
    EXPECT_EQ(w.store().projects().size(), 1);

    // Escape closes the sheet and still removes nothing.
    QTest::keyClick(sheet, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.removeConfirmation(), nullptr);
    EXPECT_EQ(w.store().projects().size(), 1);
}

// From the page list, Tab reaches the page's analysis controls and its first task in a few presses:
// selectable texts on the way are no stops.
TEST_F(MainWindowTest, TabFromThePageListReachesTheAnalysisAndTheTasksInAFewPresses)
{
    MainWindow& w = openWindow();
    chooseFolder(projectsFolder.path());
    const QUuid project = createProject(QStringLiteral("Acme"), QStringLiteral("https://www.acme-example.com/"));
    const QUuid page = w.state().selectedPage().value();
    // A saved report with two recommendations gives the page view task cards to reach.
    LocalAIReport report;
    report.businessUnderstanding = QStringLiteral("A plumber in Leeds.");
    report.contentGaps = {QStringLiteral("No prices")};
    report.recommendations = {QStringLiteral("Add prices"), QStringLiteral("Add opening hours")};
    w.store().applyReport(report, QStringLiteral("Page text"), QStringLiteral("qwen3:8b"), project, page);
    QCoreApplication::processEvents();
    PageView* pageView = w.pageView();
    TaskCard* firstTask = pageView->taskCards().value(0);
    ASSERT_NE(firstTask, nullptr);

    activate();
    w.pagesColumn()->list()->setFocus();
    int toModel = -1;
    int toTask = -1;
    QStringList stops;
    // Presses Tab up to 40 times, stopping at the first task's status picker. Each stop's object
    // name, or its class name when it has none, is kept for the failure message.
    for (int press = 1; press <= 40 && toTask < 0; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        stops << (focused->objectName().isEmpty() ? QString::fromLatin1(focused->metaObject()->className())
                                                  : focused->objectName());
        // Only the first arrival at the model picker counts.
        if (focused == pageView->modelPicker() && toModel < 0)
            toModel = press;
        if (focused == firstTask->statusPicker())
            toTask = press;
    }
    EXPECT_GT(toModel, 0) << stops.join(QStringLiteral(", ")).toStdString();
    // The model picker must be reached within 6 presses and the first task within 12.
    EXPECT_LE(toModel, 6) << stops.join(QStringLiteral(", ")).toStdString();
    EXPECT_GT(toTask, 0) << stops.join(QStringLiteral(", ")).toStdString();
    EXPECT_LE(toTask, 12) << stops.join(QStringLiteral(", ")).toStdString();
}

// At 800 × 500 every control of the detail column is whole and reachable without scrolling
// sideways, even with an address and a model's text that have no place to break.
TEST_F(MainWindowTest, ASmallWindowKeepsTheDetailControlsWhole)
{
    MainWindow& w = openWindow();
    chooseFolder(projectsFolder.path());
    // An address of 300 'p's and report texts of 250000 and 2000 unbroken letters leave nowhere to
    // wrap.
    const QString longPath = QStringLiteral("acme-example.com/") + QString(300, QLatin1Char('p'));
    const QUuid project = createProject(QStringLiteral("Acme"), longPath);
    const QUuid page = w.state().selectedPage().value();
    LocalAIReport report;
    report.businessUnderstanding = QString(250000, QLatin1Char('w'));
    report.recommendations = {QString(2000, QLatin1Char('r'))};
    w.store().applyReport(report, QStringLiteral("Page text"), QStringLiteral("qwen3:8b"), project, page);
    // Resized to 800 × 500 after the report is applied, then laid out.
    w.resize(800, 500);
    QCoreApplication::processEvents();

    // True when the control is visible, its left and right edges fall inside the viewport's width,
    // and it is at least as wide as its minimum size hint.
    auto wholeInView = [](QScrollArea* scroll, QWidget* control) {
        const QRect shown = QRect(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
        return control->isVisible() && shown.left() >= 0 && shown.right() < scroll->viewport()->width()
            && control->width() >= control->minimumSizeHint().width();
    };
    PageView* pageView = w.pageView();
    ASSERT_EQ(detail(), pageView);
    QScrollArea* scroll = pageView->scrollArea();
    // No sideways scroll bar, and each listed control of the page view passes wholeInView.
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    for (QWidget* control :
         QList<QWidget*>{pageView->runButton(), pageView->refreshModelsButton(), pageView->modelPicker(),
                         pageView->exportPdfButton(), pageView->exportMarkdownButton(),
                         pageView->taskCards().value(0)->statusPicker(), pageView->taskCards().value(0)->notesField()})
        EXPECT_TRUE(wholeInView(scroll, control)) << control->objectName().toStdString();

    // The project review is checked the same way, for its own controls.
    w.openProjectReview();
    QCoreApplication::processEvents();
    ProjectReviewView* review = w.projectReviewView();
    ASSERT_EQ(detail(), review);
    EXPECT_FALSE(review->scrollArea()->horizontalScrollBar()->isVisible());
    for (QWidget* control : QList<QWidget*>{review->analyseButton(), review->findModelsButton(), review->modelPicker(),
                                            review->returnButton()})
        EXPECT_TRUE(wholeInView(review->scrollArea(), control)) << control->objectName().toStdString();
}

// A remembered folder is read after the window's first paint, with a busy line meanwhile; then
// the first project and its first page are selected as on any start.
TEST_F(MainWindowTest, TheRememberedFolderOpensAfterTheWindowShows)
{
    {
        // An earlier session in its own scope chooses the folder through the preset dialog, so the
        // settings file remembers it. It creates two projects and is gone before the window is
        // built.
        ProjectStore::Environment environment;
        environment.folderChooser = chooser;
        environment.settingsFile = home.filePath(QStringLiteral("settings.conf"));
        environment.legacyStoreFile = home.filePath(QStringLiteral("projects-v03.json"));
        ProjectStore earlier(environment);
        chooser->answers.append(projectsFolder.path());
        earlier.chooseFolder();
        ASSERT_TRUE(earlier.create(QStringLiteral("Acme"), QStringLiteral("acme-example.com/")).has_value());
        ASSERT_TRUE(earlier.create(QStringLiteral("Beta"), QStringLiteral("beta-example.com/")).has_value());
    }
    ProjectStore::Environment environment;
    environment.folderChooser = chooser;
    environment.settingsFile = home.filePath(QStringLiteral("settings.conf"));
    environment.legacyStoreFile = home.filePath(QStringLiteral("projects-v03.json"));
    window = std::make_unique<MainWindow>(MainWindow::Options{environment, QUrl(QStringLiteral("http://127.0.0.1:9"))});
    // Right after construction nothing is read yet, and the busy line is set visible. isVisibleTo
    // is used since the window itself is not shown yet.
    EXPECT_TRUE(window->store().projects().isEmpty());
    EXPECT_TRUE(window->projectsColumn()->openingIndicator()->isVisibleTo(window->projectsColumn()));
    window->show();
    // Once shown, the window reads the folder; both projects appear within 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->store().projects().size() == 2; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->projectsColumn()->openingIndicator()->isVisibleTo(window->projectsColumn()));
    EXPECT_EQ(window->state().selectedProject(), window->store().projects().first().id);
    EXPECT_EQ(window->state().selectedPage(), window->store().projects().first().pages.first().id);
    EXPECT_EQ(detail(), window->pageView());
}

} // namespace
// A held-down arrow key: repeats that arrive while the window is busy move the list once, to
// where they lead, and only that project's page is built; a single press moves at once.
TEST_F(MainWindowTest, RepeatedArrowKeysInTheProjectsListSelectOnceWhereTheyLead)
{
    MainWindow& w = openWindow();
    chooseFolder(projectsFolder.path());
    // Eight projects created straight through the store, each with the page of its address.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(w.store()
                        .create(QStringLiteral("Client %1").arg(i), QStringLiteral("https://client%1.example/").arg(i))
                        .has_value());
    QCoreApplication::processEvents();
    QListView* list = w.projectsColumn()->list();
    // The project a row of the list shows, found by its name.
    auto projectAt = [&](int row) {
        // Looks up the project shown in a row by its name; gives a default project when no name
        // matches.
        const QString name = list->model()->index(row, 0).data().toString();
        for (const WebsiteProject& project : w.store().projects())
            if (project.name == name)
                return project;
        return WebsiteProject();
    };
    // Starts on row 0 with focus in the list, where the posted keys go.
    list->setCurrentIndex(list->model()->index(0, 0));
    QCoreApplication::processEvents();
    list->setFocus();
    int selections = 0;
    // Counts every change of the selected project from here on.
    QObject::connect(&w.state(), &WindowState::selectedProjectChanged, &w, [&] { ++selections; });

    // Five Down presses and one Up are posted as auto-repeats (the last constructor argument), so
    // all are queued before any is handled. From row 0 they lead to row 4.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::postEvent(list,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true));
    QCoreApplication::postEvent(list, new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true));
    // Run twice so that events posted while the first pass runs are handled as well.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // One selection for six key presses: row 4's project, with its first page shown.
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(list->currentIndex().row(), 4);
    const WebsiteProject chosen = projectAt(4);
    ASSERT_FALSE(chosen.pages.isEmpty());
    EXPECT_EQ(w.state().selectedProject(), chosen.id);
    EXPECT_EQ(detail(), w.pageView());
    EXPECT_EQ(w.state().selectedPage(), chosen.pages.first().id);

    // Past the end the list stops at the last row; a plain press is handled at once.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::postEvent(list,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Twenty more repeats from row 4 stop at row 7, the last of eight.
    EXPECT_EQ(list->currentIndex().row(), 7);
    // A plain press, not a repeat, moves and selects at once, without any event processing.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), 6);
    // The selected project follows the row at once.
    EXPECT_EQ(w.state().selectedProject(), projectAt(6).id);
}

// A script saving into the projects folder while the window is open: the window takes in what it
// saved, and the user's selection and the notes being typed stay as they are.
TEST_F(MainWindowTest, WhatAnotherProgramSavesIsTakenInKeepingSelectionAndNotes)
{
    MainWindow& w = openWindow();
    chooseFolder(projectsFolder.path());
    const QUuid project = createProject(QStringLiteral("Acme"), QStringLiteral("https://www.acme-example.com/"));
    const QUuid page = w.state().selectedPage().value();
    LocalAIReport report;
    report.recommendations = {QStringLiteral("Add prices")};
    w.store().applyReport(report, QStringLiteral("Page text"), QStringLiteral("qwen3:8b"), project, page);
    QCoreApplication::processEvents();
    activate();
    // The first task's notes field, focused and partly typed, as a user would be mid-sentence.
    NotesField* notes = w.pageView()->taskCards().value(0)->notesField();
    notes->setFocus();
    QTest::keyClicks(notes, QStringLiteral("Call the"));

    // A second store plays the other program, with its own settings file and no remembered folder.
    // It adds a page to Acme and creates Beta in the same folder.
    ProjectStore::Environment environment;
    environment.reopenRememberedFolder = false;
    environment.settingsFile = home.filePath(QStringLiteral("script.conf"));
    environment.legacyStoreFile = home.filePath(QStringLiteral("projects-v03.json"));
    ProjectStore script(environment);
    script.openFolder(projectsFolder.path());
    script.addPage(project, QStringLiteral("https://www.acme-example.com/prices"));
    script.create(QStringLiteral("Beta"), QStringLiteral("https://beta-example.com/"));

    // The window takes in the change within 10 seconds: two projects, and Acme with two pages.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.store().projects().size() == 2; }, 10000));
    EXPECT_EQ(w.project()->pages.size(), 2);
    EXPECT_EQ(w.state().selectedProject(), project);
    EXPECT_EQ(w.state().selectedPage(), page);
    // The notes field is the same widget, still focused, and typing continues its text.
    EXPECT_EQ(w.pageView()->taskCards().value(0)->notesField(), notes);
    EXPECT_TRUE(notes->hasFocus());
    QTest::keyClicks(notes, QStringLiteral(" client"));
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("Call the client"));
    // The script's own store still holds the page it added.
    EXPECT_EQ(script.project(project)->pages.size(), 2);
    // A third store reading the folder afresh finds the typed notes saved alongside the script's
    // page.
    ProjectStore again(environment);
    again.openFolder(projectsFolder.path());
    EXPECT_EQ(again.project(project)->pages.value(0).items.value(0).notes, QStringLiteral("Call the client"));
    EXPECT_EQ(again.project(project)->pages.size(), 2);
}

} // namespace larkspire
