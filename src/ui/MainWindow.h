#pragma once

#include "projects/ProjectStore.h"
#include "ui/AddPageSheet.h"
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
    };

    explicit MainWindow(Options options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    ProjectStore& store() const { return *projectStore; }
    WorkspaceModel& worker() const { return *workspace; }
    WindowState& state() { return windowState; }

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

    // The sheet on screen of each kind, or null.
    NewProjectSheet* newProjectSheet() const { return newProjectSheetPointer; }
    AddPageSheet* addPageSheet() const { return addPageSheetPointer; }
    RenameSheet* renameSheet() const { return renameSheetPointer; }
    RemoveProjectSheet* removeConfirmation() const { return removeSheetPointer; }
    RestoreProjectsSheet* restoreSheet() const { return restoreSheetPointer; }

    ProjectsColumn* projectsColumn() const { return projectsPane; }
    PagesColumn* pagesColumn() const { return pagesPane; }
    QStackedWidget* detailArea() const { return detail; }
    EmptyStateView* emptyStateView() const { return emptyState; }
    PageView* pageView() const { return pageDetail; }
    ProjectReviewView* projectReviewView() const { return reviewDetail; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void openRememberedFolder();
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

    ProjectStore* projectStore = nullptr;
    WorkspaceModel* workspace = nullptr;
    WindowState windowState;
    bool shownOnce = false;
    bool updatingViews = false;

    ProjectListModel* projectModel = nullptr;
    PageListModel* pageModel = nullptr;
    QSplitter* splitter = nullptr;
    ProjectsColumn* projectsPane = nullptr;
    PagesColumn* pagesPane = nullptr;
    QStackedWidget* detail = nullptr;
    EmptyStateView* emptyState = nullptr;
    PageView* pageDetail = nullptr;
    ProjectReviewView* reviewDetail = nullptr;
    std::optional<std::pair<QUuid, QUuid>> shownPage;
    std::optional<QUuid> shownReview;

    QAction* newProjectAction = nullptr;
    QAction* addPageAction = nullptr;
    QAction* renameAction = nullptr;
    QAction* removeAction = nullptr;
    QAction* reviewAction = nullptr;
    QAction* chooseFolderAction = nullptr;

    QPointer<NewProjectSheet> newProjectSheetPointer;
    QPointer<AddPageSheet> addPageSheetPointer;
    QPointer<RenameSheet> renameSheetPointer;
    QPointer<RemoveProjectSheet> removeSheetPointer;
    QPointer<RestoreProjectsSheet> restoreSheetPointer;
};

} // namespace larkspire
