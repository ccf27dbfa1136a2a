#include "ui/MainWindow.h"

#include "projects/FindByID.h"
#include "projects/ProjectStore.h"
#include "ui/AddPageSheet.h"
#include "ui/Appearance.h"
#include "ui/EmptyStateView.h"
#include "ui/FileDialogFolderChooser.h"
#include "ui/Icons.h"
#include "ui/NewProjectSheet.h"
#include "ui/PageListModel.h"
#include "ui/PageRowDelegate.h"
#include "ui/PageView.h"
#include "ui/PagesColumn.h"
#include "ui/ClampedLabel.h"
#include "ui/ProjectListModel.h"
#include "ui/ProjectReviewView.h"
#include "ui/ProjectsColumn.h"
#include "ui/RemoveProjectSheet.h"
#include "ui/RestoreProjectsSheet.h"
#include "ui/RenameSheet.h"
#include "workflow/WorkspaceModel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace larkspire {

namespace {

std::optional<QUuid> firstPageOf(const WebsiteProject* project)
{
    if (!project || project->pages.isEmpty())
        return std::nullopt;
    return project->pages.first().id;
}

} // namespace

MainWindow::MainWindow(Options options, QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Larkspire"));
    setWindowIcon(applicationIcon());
    resize(1050, 720);

    if (!options.store.folderChooser)
        options.store.folderChooser = std::make_shared<FileDialogFolderChooser>(this);
    // A folder of hundreds of projects takes seconds to read: the window shows first, then reads it.
    const bool reopen = options.store.reopenRememberedFolder;
    options.store.reopenRememberedFolder = false;
    projectStore = new ProjectStore(std::move(options.store), this);
    // Empty: OLLAMA_HOST or the default address.
    workspace = new WorkspaceModel(options.ollamaAddress, this);

    projectModel = new ProjectListModel(*projectStore, {}, this);
    pageModel = new PageListModel(*projectStore, this);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("columns"));
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);

    projectsPane = new ProjectsColumn(splitter);
    projectsPane->list()->setModel(projectModel);
    pagesPane = new PagesColumn(splitter);
    pagesPane->list()->setModel(pageModel);
    pagesPane->list()->setItemDelegate(new PageRowDelegate(pagesPane->list()));

    detail = new QStackedWidget(splitter);
    detail->setObjectName(QStringLiteral("detailArea"));
    detail->setMinimumWidth(420);
    emptyState = new EmptyStateView(detail);
    pageDetail = new PageView(*projectStore, *workspace, windowState, detail);
    reviewDetail = new ProjectReviewView(*projectStore, *workspace, windowState, detail);
    detail->addWidget(emptyState);
    detail->addWidget(pageDetail);
    detail->addWidget(reviewDetail);

    splitter->addWidget(projectsPane);
    splitter->addWidget(pagesPane);
    splitter->addWidget(detail);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 0);
    splitter->setStretchFactor(2, 1);
    // The list columns can be dragged shut to give a small window's width to the detail.
    splitter->setCollapsible(0, true);
    splitter->setCollapsible(1, true);
    splitter->setSizes({210, 250, 590});
    // The 1-point lines between the columns, filled from the palette: a style sheet on the
    // splitter would put every widget of the detail views, hundreds on a page of many tasks,
    // through the style-sheet engine.
    for (int i = 1; i < splitter->count(); ++i) {
        QSplitterHandle* line = splitter->handle(i);
        line->setBackgroundRole(QPalette::Mid);
        line->setAutoFillBackground(true);
    }
    setCentralWidget(splitter);

    buildActions();
    buildMenus();
    applyIcons();

    connect(projectsPane->chooseFolderButton(), &QPushButton::clicked, this, &MainWindow::chooseFolder);
    connect(projectsPane->list()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::projectRowChosen);
    connect(pagesPane->list()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::pageRowChosen);

    // The models were connected to the store first, so they have their new rows by the time
    // these run.
    connect(projectStore, &ProjectStore::projectsChanged, this, &MainWindow::projectsChanged);
    connect(projectStore, &ProjectStore::folderURLChanged, this, &MainWindow::refreshFolderStrip);
    connect(projectStore, &ProjectStore::folderURLChanged, this, &MainWindow::refreshProjectChrome);
    connect(projectStore, &ProjectStore::storageErrorChanged, this, &MainWindow::refreshFolderStrip);

    connect(&windowState, &WindowState::selectedProjectChanged, this, &MainWindow::selectedProjectChanged);
    connect(&windowState, &WindowState::selectedPageChanged, this, [this] {
        syncPageRow();
        refreshDetail();
    });
    connect(&windowState, &WindowState::showCombinedChanged, this, &MainWindow::refreshDetail);

    setTabOrder(projectsPane->list(), projectsPane->newButton());
    setTabOrder(projectsPane->newButton(), projectsPane->renameButton());
    setTabOrder(projectsPane->renameButton(), projectsPane->removeButton());
    setTabOrder(projectsPane->removeButton(), projectsPane->chooseFolderButton());
    setTabOrder(projectsPane->chooseFolderButton(), pagesPane->list());
    setTabOrder(pagesPane->list(), pagesPane->reviewButton());
    setTabOrder(pagesPane->reviewButton(), pagesPane->addButton());

    refreshFolderStrip();
    refreshProjectChrome();
    refreshDetail();

    if (reopen) {
        projectsPane->openingIndicator()->show();
        projectsPane->installEventFilter(this);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == projectsPane && event->type() == QEvent::Paint) {
        projectsPane->removeEventFilter(this);
        // Queued, so that this paint reaches the screen before the folder is read.
        QTimer::singleShot(0, this, &MainWindow::openRememberedFolder);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::openRememberedFolder()
{
    projectStore->reopenRememberedFolder();
    projectsPane->openingIndicator()->hide();
    if (!windowState.selectedProject() && !projectStore->projects().isEmpty())
        windowState.setSelectedProject(projectStore->projects().first().id);
}

MainWindow::~MainWindow()
{
    // The views read the store and the workspace: let them go first.
    delete takeCentralWidget();
    delete pageModel;
    delete projectModel;
    delete workspace;
    delete projectStore;
}

void MainWindow::buildActions()
{
    newProjectAction = new QAction(QStringLiteral("New website project"), this);
    newProjectAction->setShortcut(QKeySequence::New);
    connect(newProjectAction, &QAction::triggered, this, &MainWindow::showNewProjectSheet);

    addPageAction = new QAction(QStringLiteral("Add page"), this);
    addPageAction->setShortcut(QKeySequence::AddTab);
    connect(addPageAction, &QAction::triggered, this, &MainWindow::showAddPageSheet);

    renameAction = new QAction(QStringLiteral("Rename project"), this);
    renameAction->setShortcut(QKeySequence(Qt::Key_F2));
    connect(renameAction, &QAction::triggered, this, &MainWindow::showRenameSheet);

    removeAction = new QAction(QStringLiteral("Remove project"), this);
    connect(removeAction, &QAction::triggered, this, &MainWindow::showRemoveConfirmation);
    // Delete removes the project only from the projects list itself, never from a text field.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, projectsPane->list(), nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] {
        if (project())
            showRemoveConfirmation();
    });

    reviewAction = new QAction(QStringLiteral("Project-wide AI review"), this);
    connect(reviewAction, &QAction::triggered, this, &MainWindow::openProjectReview);

    chooseFolderAction = new QAction(QStringLiteral("Choose projects folder…"), this);
    connect(chooseFolderAction, &QAction::triggered, this, &MainWindow::chooseFolder);

    for (QAction* action : {newProjectAction, addPageAction, renameAction, removeAction, reviewAction})
        action->setToolTip(action->text());

    projectsPane->newButton()->setDefaultAction(newProjectAction);
    projectsPane->renameButton()->setDefaultAction(renameAction);
    projectsPane->removeButton()->setDefaultAction(removeAction);
    pagesPane->reviewButton()->setDefaultAction(reviewAction);
    pagesPane->addButton()->setDefaultAction(addPageAction);
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(newProjectAction);
    file->addAction(addPageAction);
    file->addSeparator();
    file->addAction(chooseFolderAction);
    QAction* restoreRemoved = file->addAction(QStringLiteral("Restore Removed Projects…"));
    restoreRemoved->setObjectName(QStringLiteral("restoreRemovedProjectsAction"));
    connect(restoreRemoved, &QAction::triggered, this, &MainWindow::showRestoreSheet);
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    QMenu* projectMenu = menuBar()->addMenu(QStringLiteral("&Project"));
    projectMenu->addAction(renameAction);
    projectMenu->addAction(removeAction);
    projectMenu->addSeparator();
    projectMenu->addAction(reviewAction);
}

void MainWindow::applyIcons()
{
    const QColor ink = palette().color(QPalette::Active, QPalette::ButtonText);
    newProjectAction->setIcon(symbolIcon(Symbol::plus, ink));
    addPageAction->setIcon(symbolIcon(Symbol::plus, ink));
    renameAction->setIcon(symbolIcon(Symbol::pencil, ink));
    removeAction->setIcon(symbolIcon(Symbol::trash, ink));
    reviewAction->setIcon(ownSymbolIcon(Symbol::stack, ink));
    projectModel->setRowIcon(symbolIcon(Symbol::folder, palette().color(QPalette::Active, QPalette::Highlight)));
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange && newProjectAction)
        applyIcons();
    QMainWindow::changeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shownOnce)
        return;
    shownOnce = true;
    workspace->models();
    if (!windowState.selectedProject() && !projectStore->projects().isEmpty())
        windowState.setSelectedProject(projectStore->projects().first().id);
}

// Derived values

const WebsiteProject* MainWindow::project() const
{
    return findByID(projectStore->projects(), windowState.selectedProject());
}

const PageRecord* MainWindow::page() const
{
    const WebsiteProject* current = project();
    return current ? findByID(current->pages, windowState.selectedPage()) : nullptr;
}

bool MainWindow::busy() const
{
    return workspace->busy();
}

// Actions

void MainWindow::chooseFolder()
{
    projectStore->chooseFolder();
}

bool MainWindow::sheetOpen() const
{
    return newProjectSheetPointer || addPageSheetPointer || renameSheetPointer || removeSheetPointer
        || restoreSheetPointer;
}

template <typename SheetType>
void MainWindow::presentSheet(SheetType* sheet, QPointer<SheetType>& slot)
{
    slot = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // However the sheet goes away (Cancel, Escape, success, the window manager), its flag drops.
    connect(sheet, &QDialog::finished, this, [&slot] { slot = nullptr; });
    sheet->open();
}

void MainWindow::showNewProjectSheet()
{
    if (sheetOpen() || !projectStore->folderPath())
        return;
    auto* sheet = new NewProjectSheet(this);
    connect(sheet, &NewProjectSheet::createRequested, this, &MainWindow::create);
    presentSheet(sheet, newProjectSheetPointer);
}

void MainWindow::showAddPageSheet()
{
    if (sheetOpen() || !project())
        return;
    auto* sheet = new AddPageSheet(this);
    connect(sheet, &AddPageSheet::addRequested, this, &MainWindow::addPage);
    presentSheet(sheet, addPageSheetPointer);
}

void MainWindow::showRenameSheet()
{
    const WebsiteProject* current = project();
    if (sheetOpen() || !current)
        return;
    auto* sheet = new RenameSheet(current->name, this);
    connect(sheet, &RenameSheet::renameRequested, this, &MainWindow::rename);
    presentSheet(sheet, renameSheetPointer);
}

void MainWindow::showRemoveConfirmation()
{
    const WebsiteProject* current = project();
    if (sheetOpen() || !current)
        return;
    auto* sheet = new RemoveProjectSheet(current->name, this);
    connect(sheet, &RemoveProjectSheet::removeRequested, this, &MainWindow::removeSelectedProject);
    presentSheet(sheet, removeSheetPointer);
}

void MainWindow::showRestoreSheet()
{
    if (sheetOpen() || !projectStore->folderPath())
        return;
    auto* sheet = new RestoreProjectsSheet(*projectStore, this);
    connect(sheet, &RestoreProjectsSheet::restored, this,
            [this](const QUuid& id) { windowState.setSelectedProject(id); });
    presentSheet(sheet, restoreSheetPointer);
}

void MainWindow::openProjectReview()
{
    const WebsiteProject* current = project();
    if (!current)
        return;
    QSet<QUuid> withText;
    for (const PageRecord& candidate : current->pages)
        if (candidate.sourceText)
            withText.insert(candidate.id);
    windowState.setCombinedSelection(withText);
    windowState.setShowCombined(true);
}

void MainWindow::create(const QString& name, const QString& url)
{
    const std::optional<QUuid> id = projectStore->create(name, url);
    if (!id)
        return; // the sheet stays open with what was typed
    windowState.setSelectedProject(*id);
    if (newProjectSheetPointer)
        newProjectSheetPointer->accept();
}

void MainWindow::addPage(const QString& url)
{
    const auto projectID = windowState.selectedProject();
    if (!projectID)
        return;
    const std::optional<QUuid> id = projectStore->addPage(*projectID, url);
    if (!id)
        return;
    windowState.setSelectedPage(*id);
    if (addPageSheetPointer)
        addPageSheetPointer->accept();
}

void MainWindow::rename(const QString& name)
{
    if (const auto projectID = windowState.selectedProject())
        projectStore->rename(*projectID, name);
}

void MainWindow::removeSelectedProject(bool deleteFolder)
{
    const auto projectID = windowState.selectedProject();
    if (!projectID)
        return;
    std::optional<QString> failure;
    try {
        projectStore->removeProject(*projectID, deleteFolder);
    } catch (const Error& error) {
        failure = QStringLiteral("Could not remove project: ") + error.description();
    } catch (const std::exception& error) {
        failure = QStringLiteral("Could not remove project: ") + QString::fromUtf8(error.what());
    }
    if (failure) {
        workspace->setError(*failure);
        if (removeSheetPointer)
            removeSheetPointer->showError(*failure);
        return;
    }
    // The first remaining project opens at its first page, as any newly selected project does.
    const auto& remaining = projectStore->projects();
    windowState.setSelectedProject(remaining.isEmpty() ? std::nullopt : std::optional<QUuid>(remaining.first().id));
    windowState.setShowCombined(false);
    if (removeSheetPointer)
        removeSheetPointer->accept();
}

// Selection

void MainWindow::selectedProjectChanged()
{
    pageModel->setProject(windowState.selectedProject());
    windowState.setShowCombined(false);
    windowState.setSelectedPage(firstPageOf(project()));
    syncProjectRow();
    syncPageRow();
    refreshProjectChrome();
    refreshDetail();
}

void MainWindow::projectsChanged()
{
    syncProjectRow();
    syncPageRow();
    refreshProjectChrome();
    refreshDetail();
}

void MainWindow::syncProjectRow()
{
    syncRow(projectsPane->list(), *projectModel, windowState.selectedProject());
}

void MainWindow::syncPageRow()
{
    syncRow(pagesPane->list(), *pageModel, windowState.selectedPage());
}

void MainWindow::syncRow(QListView* list, const IdListModel& model, const std::optional<QUuid>& id)
{
    const int row = id ? model.rowOf(*id) : -1;
    QItemSelectionModel* selection = list->selectionModel();
    const QModelIndex wanted = row >= 0 ? model.index(row) : QModelIndex();
    if (selection->currentIndex() == wanted && (row < 0 || selection->isSelected(wanted))
        && (row >= 0 || !selection->hasSelection()))
        return;
    updatingViews = true;
    if (row >= 0)
        selection->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect);
    else {
        selection->clearSelection();
        selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    updatingViews = false;
}

void MainWindow::projectRowChosen()
{
    if (!selectionEcho(*projectModel))
        windowState.setSelectedProject(chosenID(projectsPane->list(), *projectModel));
}

void MainWindow::pageRowChosen()
{
    if (!selectionEcho(*pageModel))
        windowState.setSelectedPage(chosenID(pagesPane->list(), *pageModel));
}

bool MainWindow::selectionEcho(const IdListModel& model) const
{
    return updatingViews || model.isSyncing();
}

std::optional<QUuid> MainWindow::chosenID(QListView* list, const IdListModel& model)
{
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    return rows.isEmpty() ? std::nullopt : model.idAt(rows.first().row());
}

// Redrawing

void MainWindow::refreshProjectChrome()
{
    const WebsiteProject* current = project();
    const bool hasFolder = projectStore->folderPath().has_value();
    newProjectAction->setEnabled(hasFolder);
    renameAction->setEnabled(current != nullptr);
    removeAction->setEnabled(current != nullptr);
    addPageAction->setEnabled(current != nullptr);
    reviewAction->setEnabled(current != nullptr);
    projectsPane->renameButton()->setVisible(current != nullptr);
    projectsPane->removeButton()->setVisible(current != nullptr);

    pagesPane->setHasProject(current != nullptr);
    if (current) {
        QLabel* title = pagesPane->titleLabel();
        if (title->text() != current->name) {
            title->setText(current->name);
            title->setToolTip(appearance::plainToolTip(current->name));
        }
    }
}

void MainWindow::refreshFolderStrip()
{
    const auto& folder = projectStore->folderPath();
    projectsPane->hintLabel()->setVisible(!folder);
    projectsPane->pathLabel()->setVisible(folder.has_value());
    projectsPane->pathLabel()->setText(folder ? QDir::toNativeSeparators(*folder) : QString());
    const auto& error = projectStore->storageError();
    QLabel* errorLabel = projectsPane->storageErrorLabel();
    if (errorLabel->text() != error.value_or(QString()))
        errorLabel->setText(error.value_or(QString()));
    errorLabel->setVisible(error.has_value());
}

void MainWindow::refreshDetail()
{
    const WebsiteProject* current = project();
    const PageRecord* currentPage = page();
    if (current && windowState.showCombined()) {
        if (shownReview != current->id) {
            shownReview = current->id;
            reviewDetail->showProject(current->id);
        }
        detail->setCurrentWidget(reviewDetail);
        return;
    }
    shownReview.reset();
    if (current && currentPage) {
        const std::pair<QUuid, QUuid> key(current->id, currentPage->id);
        if (shownPage != key) {
            shownPage = key;
            pageDetail->showPage(key.first, key.second);
        }
        detail->setCurrentWidget(pageDetail);
        return;
    }
    shownPage.reset();
    detail->setCurrentWidget(emptyState);
}

} // namespace larkspire
