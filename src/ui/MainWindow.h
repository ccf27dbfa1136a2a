#pragma once

#include "projects/ProjectStore.h"
#include "ui/AddPageSheet.h"
#include "ui/ImportPagesSheet.h"
#include "ui/NewProjectSheet.h"
#include "ui/RemoveProjectSheet.h"
#include "ui/RenameSheet.h"
#include "ui/RestoreProjectsSheet.h"
#include "ui/WindowState.h"

#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

class QAction;
class QFileSystemWatcher;
class QTimer;
class QListView;
class QSplitter;
class QStackedWidget;

namespace larkspire {

class EmptyStateView;
class IdListModel;
class PageListModel;
class PageView;
class PagesColumn;
class ProjectListModel;
class ProjectReviewView;
class ProjectsColumn;
class WelcomeView;
class AnalysisQueue;
class QueueRow;
class WorkspaceModel;
struct PageRecord;
struct WebsiteProject;

// The application's window: projects, pages and the detail area side by side, and the sheets
// that create, rename and remove projects and add pages. It owns one store and one workspace
// for its whole life, does no work of its own, and redraws from their change signals.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    struct Options
    {
        // Where the store keeps its folder setting, and who asks for the projects folder
        // (the desktop's directory dialog when no chooser is given).
        ProjectStore::Environment store;
        // Where the workspace finds Ollama; empty for the standard local address.
        QUrl ollamaAddress;
        // The projects folder the welcome proposes; empty for WelcomeView::defaultProposedFolder().
        QString proposedFolder;
    };

    explicit MainWindow(Options options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window's first size: 1050 × 720, or less where the screen's free area is smaller.
    static QSize firstSize(const QRect& available);

    ProjectStore& store() const { return *m_store; }
    WorkspaceModel& worker() const { return *m_worker; }
    WindowState& state() { return m_state; }
    AnalysisQueue& queue() const { return *m_queue; }
    QueueRow* queueRow() const { return m_queueRow; }

    // The selected project and page as the store holds them now; null when there is none.
    const WebsiteProject* project() const;
    const PageRecord* page() const;
    // A full analysis or a project-wide review is running: run controls are disabled.
    bool busy() const;

    // The user's actions, as the toolbar buttons and shortcuts trigger them.
    void chooseFolder();
    void showNewProjectSheet();
    void showAddPageSheet();
    void showRenameSheet();
    void showRemoveConfirmation();
    void showRestoreSheet();
    void openProjectReview();
    void showImportSheet();
    // The full analysis of the selected project's pages (or of those without an AI review), one after another.
    void analyseAllPages(bool onlyUnanalysed);

    // The sheet on screen of each kind, or null.
    NewProjectSheet* newProjectSheet() const { return m_newProjectSheet; }
    AddPageSheet* addPageSheet() const { return m_addPageSheet; }
    RenameSheet* renameSheet() const { return m_renameSheet; }
    RemoveProjectSheet* removeConfirmation() const { return m_removeConfirmation; }
    RestoreProjectsSheet* restoreSheet() const { return m_restoreSheet; }
    ImportPagesSheet* importSheet() const { return m_importSheet; }

    ProjectsColumn* projectsColumn() const { return m_projectsColumn; }
    PagesColumn* pagesColumn() const { return m_pagesColumn; }
    QStackedWidget* detailArea() const { return m_detailArea; }
    EmptyStateView* emptyStateView() const { return m_emptyStateView; }
    WelcomeView* welcomeView() const { return m_welcomeView; }
    PageView* pageView() const { return m_pageView; }
    ProjectReviewView* projectReviewView() const { return m_projectReviewView; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void openRememberedFolder();
    // Watches the projects folder and every folder in it, so that what another program saves
    // there (a script analysing pages, a second window) is taken in.
    void watchProjectsFolder();
    void buildActions();
    void buildMenus();
    void applyIcons();
    bool sheetOpen() const;
    template <typename SheetType>
    void presentSheet(SheetType* sheet, QPointer<SheetType>& slot);

    void create(const QString& name, const QString& url);
    void addPage(const QString& url);
    void rename(const QString& name);
    void removeSelectedProject(bool deleteFolder);
    void importPages(const QStringList& addresses);
    // After a folder opened: the queue keeps its resume file there, and an interrupted one is offered.
    void offerInterruptedQueue();
    void continueInterruptedQueue();
    void refreshQueueActions();

    void selectedProjectChanged();
    void projectsChanged();
    void syncProjectRow();
    void syncPageRow();
    // Selects the row of `id` in `list` (none without one), unless it is already so.
    void syncRow(QListView* list, const IdListModel& model, const std::optional<QUuid>& id);
    void refreshProjectChrome();
    void refreshFolderStrip();
    void refreshDetail();
    void projectRowChosen();
    void pageRowChosen();
    // True while the window or the model moves the selection itself: not the user's choice.
    bool selectionEcho(const IdListModel& model) const;
    static std::optional<QUuid> chosenID(QListView* list, const IdListModel& model);

    ProjectStore* m_store = nullptr;
    WorkspaceModel* m_worker = nullptr;
    WindowState m_state;
    bool m_shownOnce = false;
    bool m_updatingViews = false;

    ProjectListModel* m_projectModel = nullptr;
    PageListModel* m_pageModel = nullptr;
    QSplitter* m_splitter = nullptr;
    ProjectsColumn* m_projectsColumn = nullptr;
    PagesColumn* m_pagesColumn = nullptr;
    QStackedWidget* m_detailArea = nullptr;
    EmptyStateView* m_emptyStateView = nullptr;
    WelcomeView* m_welcomeView = nullptr;
    // The remembered folder is still to be read: neither the welcome nor a folder is shown yet.
    bool m_reopening = false;
    PageView* m_pageView = nullptr;
    ProjectReviewView* m_projectReviewView = nullptr;
    std::optional<std::pair<QUuid, QUuid>> m_shownPage;
    std::optional<QUuid> m_shownReview;

    QAction* m_newProjectAction = nullptr;
    QAction* m_addPageAction = nullptr;
    QAction* m_renameAction = nullptr;
    QAction* m_removeAction = nullptr;
    QAction* m_reviewAction = nullptr;
    QAction* m_chooseFolderAction = nullptr;
    QAction* m_importAction = nullptr;
    QAction* m_analyseAllAction = nullptr;
    QAction* m_analyseUnanalysedAction = nullptr;
    AnalysisQueue* m_queue = nullptr;
    QueueRow* m_queueRow = nullptr;

    QPointer<NewProjectSheet> m_newProjectSheet;
    QPointer<AddPageSheet> m_addPageSheet;
    QPointer<RenameSheet> m_renameSheet;
    QPointer<RemoveProjectSheet> m_removeConfirmation;
    QPointer<RestoreProjectsSheet> m_restoreSheet;

    QFileSystemWatcher* m_folderWatcher = nullptr;
    // Gathers the burst of changes one save makes into one look at the folder.
    QTimer* m_outsideChanges = nullptr;
    QPointer<ImportPagesSheet> m_importSheet;
};

} // namespace larkspire
