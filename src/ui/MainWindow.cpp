/*
 * Builds the main window: a splitter with a projects column, a pages column and a stack of detail
 * views, all reading one ProjectStore and one WorkspaceModel. The selection lives in m_state. A
 * click on a list row writes the id to m_state, and m_state's signals then sync both lists and
 * pick the detail view. syncRow sets m_updatingViews so its own selection changes are not written
 * back. Store signals refresh the folder strip, the actions and the detail, and a debounced folder
 * watcher takes in changes made on disk. Only one sheet is open at a time. A remembered folder is
 * read only after the first paint of the projects column.
 */
#include "ui/MainWindow.h"

#include "projects/FindByID.h"
#include "projects/ProjectStore.h"
#include "projects/RememberedFolder.h"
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
#include "ui/WelcomeView.h"
#include "audit/SitemapReader.h"
#include "ui/ImportPagesSheet.h"
#include "ui/QueueRow.h"
#include "workflow/AnalysisQueue.h"
#include "workflow/WorkspaceModel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileSystemWatcher>
#include <QSet>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace larkspire {

namespace {

std::optional<QUuid> firstPageOf(const WebsiteProject* project)
{
    // No project, or a project without pages, gives no page. A newly selected project therefore
    // opens with nothing in the detail, or with its first page.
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
    // Without a screen an empty rectangle is passed, and firstSize then returns its preferred size
    // unchanged.
    resize(firstSize(screen() ? screen()->availableGeometry() : QRect()));

    // When the options bring no folder chooser, a file-dialog chooser parented to this window is
    // used.
    if (!options.store.folderChooser)
        options.store.folderChooser = std::make_shared<FileDialogFolderChooser>(this);
    // A folder of hundreds of projects takes seconds to read: the window shows first, then reads it.
    const bool reopen = options.store.reopenRememberedFolder;
    // Only a folder that is really remembered is worth waiting for; a first start shows the welcome at once.
    try {
        // If resolve throws, the folder counts as not remembered. m_reopening is what keeps
        // refreshDetail from showing the welcome while the remembered folder is still waiting to
        // be read.
        m_reopening = reopen && RememberedFolder(options.store.settingsFile).resolve().has_value();
    } catch (const Error&) {
        m_reopening = false;
    }
    // The store is built with reopening turned off, so building it reads nothing.
    // openRememberedFolder does the read later, once the window has been painted.
    options.store.reopenRememberedFolder = false;
    m_store = new ProjectStore(std::move(options.store), this);
    // Empty: OLLAMA_HOST or the default address.
    m_worker = new WorkspaceModel(options.ollamaAddress, this);
    m_queue = new AnalysisQueue(*m_worker, this);

    m_projectModel = new ProjectListModel(*m_store, {}, this);
    m_pageModel = new PageListModel(*m_store, this);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("columns"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);

    m_projectsColumn = new ProjectsColumn(m_splitter);
    m_projectsColumn->list()->setModel(m_projectModel);
    m_pagesColumn = new PagesColumn(m_splitter);
    m_pagesColumn->list()->setModel(m_pageModel);
    m_pagesColumn->list()->setItemDelegate(new PageRowDelegate(m_pagesColumn->list()));
    m_queueRow = new QueueRow(*m_queue, m_pagesColumn);
    m_pagesColumn->addTopRow(m_queueRow);
    connect(m_queueRow, &QueueRow::continueRequested, this, &MainWindow::continueInterruptedQueue);
    // After each queue change the failure list is copied into the page model, so the page rows can
    // show which pages failed.
    connect(m_queue, &AnalysisQueue::changed, this, [this] { m_pageModel->setFailures(m_queue->failures()); });
    connect(m_queueRow, &QueueRow::discardRequested, this, [this] {
        // Discarding forgets the resume file of the current folder and clears the offer. Without a
        // folder, an empty path is passed to resumeFileIn.
        AnalysisQueue::forget(AnalysisQueue::resumeFileIn(m_store->folderPath().value_or(QString())));
        m_queueRow->setResumeOffer(QString());
    });

    m_detailArea = new QStackedWidget(m_splitter);
    m_detailArea->setObjectName(QStringLiteral("detailArea"));
    m_detailArea->setMinimumWidth(420);
    m_emptyStateView = new EmptyStateView(m_detailArea);
    m_welcomeView = new WelcomeView(
        *m_worker, options.proposedFolder.isEmpty() ? WelcomeView::defaultProposedFolder() : options.proposedFolder,
        m_detailArea);
    m_pageView = new PageView(*m_store, *m_worker, m_state, m_detailArea);
    m_projectReviewView = new ProjectReviewView(*m_store, *m_worker, m_state, m_detailArea);
    m_detailArea->addWidget(m_emptyStateView);
    m_detailArea->addWidget(m_welcomeView);
    m_detailArea->addWidget(m_pageView);
    m_detailArea->addWidget(m_projectReviewView);

    m_splitter->addWidget(m_projectsColumn);
    m_splitter->addWidget(m_pagesColumn);
    m_splitter->addWidget(m_detailArea);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 0);
    // Only the detail column takes extra width, so the two list columns keep their widths when the
    // window is resized.
    m_splitter->setStretchFactor(2, 1);
    // The list columns can be dragged shut to give a small window's width to the detail.
    m_splitter->setCollapsible(0, true);
    m_splitter->setCollapsible(1, true);
    // 210 + 250 + 590 = 1050, the preferred width in firstSize, so at the first size the columns
    // start at exactly these widths.
    m_splitter->setSizes({210, 250, 590});
    // The 1-point lines between the columns, filled from the palette: a style sheet on the
    // splitter would put every widget of the detail views, hundreds on a page of many tasks,
    // through the style-sheet engine.
    for (int i = 1; i < m_splitter->count(); ++i) {
        QSplitterHandle* line = m_splitter->handle(i);
        line->setBackgroundRole(QPalette::Mid);
        line->setAutoFillBackground(true);
    }
    setCentralWidget(m_splitter);

    buildActions();
    buildMenus();
    applyIcons();

    connect(m_projectsColumn->chooseFolderButton(), &QPushButton::clicked, this, &MainWindow::chooseFolder);
    connect(m_welcomeView, &WelcomeView::useFolderRequested, m_store, &ProjectStore::useFolder);
    connect(m_welcomeView, &WelcomeView::chooseAnotherRequested, this, &MainWindow::chooseFolder);
    connect(m_welcomeView, &WelcomeView::addWebsiteRequested, this, &MainWindow::showNewProjectSheet);
    connect(m_projectsColumn->list()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::projectRowChosen);
    connect(m_pagesColumn->list()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::pageRowChosen);

    // The models were connected to the store first, so they have their new rows by the time
    // these run.
    connect(m_store, &ProjectStore::projectsChanged, this, &MainWindow::projectsChanged);
    connect(m_store, &ProjectStore::folderURLChanged, this, &MainWindow::refreshFolderStrip);
    connect(m_store, &ProjectStore::folderURLChanged, this, &MainWindow::refreshProjectChrome);
    connect(m_store, &ProjectStore::folderURLChanged, this, &MainWindow::refreshDetail);
    connect(m_store, &ProjectStore::storageErrorChanged, this, &MainWindow::refreshFolderStrip);
    // Each new folder has its own resume file, so a change of folder also looks for an interrupted
    // queue to offer.
    connect(m_store, &ProjectStore::folderURLChanged, this, &MainWindow::offerInterruptedQueue);
    connect(m_store, &ProjectStore::projectsChanged, this, &MainWindow::refreshQueueActions);
    connect(m_worker, &WorkspaceModel::queueRunningChanged, this, &MainWindow::refreshQueueActions);
    connect(m_worker, &WorkspaceModel::fullAnalysisRunningChanged, this, &MainWindow::refreshQueueActions);
    connect(m_worker, &WorkspaceModel::aiRunningChanged, this, &MainWindow::refreshQueueActions);
    connect(m_worker, &WorkspaceModel::selectedModelChanged, this, &MainWindow::refreshQueueActions);

    m_folderWatcher = new QFileSystemWatcher(this);
    m_outsideChanges = new QTimer(this);
    m_outsideChanges->setSingleShot(true);
    m_outsideChanges->setInterval(150);
    connect(m_folderWatcher, &QFileSystemWatcher::directoryChanged, m_outsideChanges, [this] {
        // The timer is started only when it is not already running, so a burst of changes does not
        // keep pushing it back. For example, changes at 0, 50 and 120 ms give a single reload at
        // 150 ms, counted from the first change.
        if (!m_outsideChanges->isActive())
            m_outsideChanges->start();
    });
    connect(m_outsideChanges, &QTimer::timeout, this, [this] {
        // The selection is kept by id, and notes being typed were saved with each keystroke.
        m_store->takeInOutsideChanges();
        // The watch list is rebuilt afterwards, because project subfolders may have been added or
        // removed on disk.
        watchProjectsFolder();
    });
    connect(m_store, &ProjectStore::folderURLChanged, this, &MainWindow::watchProjectsFolder);

    connect(&m_state, &WindowState::selectedProjectChanged, this, &MainWindow::selectedProjectChanged);
    connect(&m_state, &WindowState::selectedPageChanged, this, [this] {
        // The page row is synced before the detail changes, so the list and the detail show the
        // same page.
        syncPageRow();
        refreshDetail();
    });
    connect(&m_state, &WindowState::showCombinedChanged, this, &MainWindow::refreshDetail);

    // The tab order runs down the projects column, through its buttons, then into the pages list
    // and its buttons.
    setTabOrder(m_projectsColumn->list(), m_projectsColumn->newButton());
    setTabOrder(m_projectsColumn->newButton(), m_projectsColumn->renameButton());
    setTabOrder(m_projectsColumn->renameButton(), m_projectsColumn->removeButton());
    setTabOrder(m_projectsColumn->removeButton(), m_projectsColumn->chooseFolderButton());
    setTabOrder(m_projectsColumn->chooseFolderButton(), m_pagesColumn->list());
    setTabOrder(m_pagesColumn->list(), m_pagesColumn->reviewButton());
    setTabOrder(m_pagesColumn->reviewButton(), m_pagesColumn->addButton());

    // One refresh pass brings the strip, the actions and the detail in line with the store as it
    // is at this point.
    refreshFolderStrip();
    refreshProjectChrome();
    refreshDetail();

    if (reopen) {
        m_projectsColumn->openingIndicator()->show();
        // The filter waits for the first paint of the projects column, with the opening indicator
        // shown meanwhile.
        m_projectsColumn->installEventFilter(this);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_projectsColumn && event->type() == QEvent::Paint) {
        // The filter is removed on the first paint it sees, so the folder is read only once.
        m_projectsColumn->removeEventFilter(this);
        // Queued, so that this paint reaches the screen before the folder is read.
        QTimer::singleShot(0, this, &MainWindow::openRememberedFolder);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::openRememberedFolder()
{
    m_store->reopenRememberedFolder();
    m_projectsColumn->openingIndicator()->hide();
    // m_reopening is cleared before refreshDetail runs, so a remembered folder that turns out to
    // be empty can now show the welcome.
    m_reopening = false;
    refreshDetail();
    // If the first show has already passed with no projects, nothing is selected yet. The first
    // project read is then selected here.
    if (!m_state.selectedProject() && !m_store->projects().isEmpty())
        m_state.setSelectedProject(m_store->projects().first().id);
}

void MainWindow::watchProjectsFolder()
{
    // The folder is watched, plus each of its direct subfolders. With no folder the wanted list
    // stays empty, so every watched path is removed below.
    QStringList wanted;
    if (const auto& folder = m_store->folderPath()) {
        wanted.append(*folder);
        // A project's file is replaced by a rename inside its own folder, which only that folder sees.
        const QDir root(*folder);
        for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            wanted.append(root.filePath(name));
    }
    // Two sets are compared: paths watched but no longer wanted are removed, and wanted paths not
    // yet watched are added. Paths in both are left as they are.
    const QStringList current = m_folderWatcher->directories();
    const QSet<QString> watched(current.begin(), current.end());
    const QSet<QString> keep(wanted.begin(), wanted.end());
    QStringList gone;
    for (const QString& path : current) {
        if (!keep.contains(path))
            gone.append(path);
    }
    if (!gone.isEmpty())
        m_folderWatcher->removePaths(gone);
    QStringList added;
    for (const QString& path : wanted) {
        if (!watched.contains(path))
            added.append(path);
    }
    if (!added.isEmpty())
        m_folderWatcher->addPaths(added);
}

QSize MainWindow::firstSize(const QRect& available)
{
    const QSize preferred(1050, 720);
    // An empty rectangle, when there is no screen, gives the preferred size.
    if (available.isEmpty())
        return preferred;
    // The frame and title bar the window manager adds lie outside the size given here.
    return preferred.boundedTo(available.size() - QSize(16, 48));
}

MainWindow::~MainWindow()
{
    // The views read the store and the workspace: let them go first. The queue leaves its resume file.
    delete takeCentralWidget();
    // The queue is deleted before the worker it runs on, and the models before the store they
    // read. The store goes last.
    delete m_queue;
    delete m_pageModel;
    delete m_projectModel;
    delete m_worker;
    delete m_store;
}

void MainWindow::buildActions()
{
    m_newProjectAction = new QAction(QStringLiteral("New website project"), this);
    m_newProjectAction->setShortcut(QKeySequence::New);
    connect(m_newProjectAction, &QAction::triggered, this, &MainWindow::showNewProjectSheet);

    m_addPageAction = new QAction(QStringLiteral("Add page"), this);
    m_addPageAction->setShortcut(QKeySequence::AddTab);
    connect(m_addPageAction, &QAction::triggered, this, &MainWindow::showAddPageSheet);

    m_renameAction = new QAction(QStringLiteral("Rename project"), this);
    m_renameAction->setShortcut(QKeySequence(Qt::Key_F2));
    connect(m_renameAction, &QAction::triggered, this, &MainWindow::showRenameSheet);

    m_removeAction = new QAction(QStringLiteral("Remove project"), this);
    connect(m_removeAction, &QAction::triggered, this, &MainWindow::showRemoveConfirmation);
    // Delete removes the project only from the projects list itself, never from a text field.
    auto* deleteKey
        = new QShortcut(QKeySequence::Delete, m_projectsColumn->list(), nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] {
        // The shortcut is not tied to the remove action's enabled state, so the lambda checks for
        // a selected project itself.
        if (project())
            showRemoveConfirmation();
    });

    m_reviewAction = new QAction(QStringLiteral("Project-wide AI review"), this);
    connect(m_reviewAction, &QAction::triggered, this, &MainWindow::openProjectReview);

    m_importAction = new QAction(QStringLiteral("Import Pages…"), this);
    m_importAction->setObjectName(QStringLiteral("importPagesAction"));
    connect(m_importAction, &QAction::triggered, this, &MainWindow::showImportSheet);
    m_analyseAllAction = new QAction(QStringLiteral("Analyse All Pages"), this);
    m_analyseAllAction->setObjectName(QStringLiteral("analyseAllAction"));
    connect(m_analyseAllAction, &QAction::triggered, this, [this] { analyseAllPages(false); });
    m_analyseUnanalysedAction = new QAction(QStringLiteral("Analyse Pages Not Yet Analysed"), this);
    m_analyseUnanalysedAction->setObjectName(QStringLiteral("analyseUnanalysedAction"));
    connect(m_analyseUnanalysedAction, &QAction::triggered, this, [this] { analyseAllPages(true); });
    auto* pagesMenu = new QMenu(this);
    pagesMenu->addAction(m_importAction);
    pagesMenu->addSeparator();
    pagesMenu->addAction(m_analyseAllAction);
    pagesMenu->addAction(m_analyseUnanalysedAction);
    // These actions also appear in the Project menu, so both places share the same enabled state.
    m_pagesColumn->moreButton()->setMenu(pagesMenu);

    m_chooseFolderAction = new QAction(QStringLiteral("Choose projects folder…"), this);
    connect(m_chooseFolderAction, &QAction::triggered, this, &MainWindow::chooseFolder);

    // Tool buttons that show only an icon get the action's name as their tool tip.
    for (QAction* action : {m_newProjectAction, m_addPageAction, m_renameAction, m_removeAction, m_reviewAction})
        action->setToolTip(action->text());

    // With setDefaultAction the buttons take their icon, tool tip and enabled state from the
    // action.
    m_projectsColumn->newButton()->setDefaultAction(m_newProjectAction);
    m_projectsColumn->renameButton()->setDefaultAction(m_renameAction);
    m_projectsColumn->removeButton()->setDefaultAction(m_removeAction);
    m_pagesColumn->reviewButton()->setDefaultAction(m_reviewAction);
    m_pagesColumn->addButton()->setDefaultAction(m_addPageAction);
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(m_newProjectAction);
    file->addAction(m_addPageAction);
    file->addSeparator();
    file->addAction(m_chooseFolderAction);
    QAction* restoreRemoved = file->addAction(QStringLiteral("Restore Removed Projects…"));
    restoreRemoved->setObjectName(QStringLiteral("restoreRemovedProjectsAction"));
    connect(restoreRemoved, &QAction::triggered, this, &MainWindow::showRestoreSheet);
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    // Quit closes every window in turn, rather than ending the event loop directly.
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    QMenu* projectMenu = menuBar()->addMenu(QStringLiteral("&Project"));
    projectMenu->addAction(m_renameAction);
    projectMenu->addAction(m_removeAction);
    projectMenu->addSeparator();
    projectMenu->addAction(m_importAction);
    projectMenu->addAction(m_analyseAllAction);
    projectMenu->addAction(m_analyseUnanalysedAction);
    projectMenu->addSeparator();
    projectMenu->addAction(m_reviewAction);
}

void MainWindow::applyIcons()
{
    // Icons are drawn in the palette's button-text colour, and changeEvent draws them again when
    // the palette changes.
    const QColor ink = palette().color(QPalette::Active, QPalette::ButtonText);
    m_newProjectAction->setIcon(symbolIcon(Symbol::plus, ink));
    m_addPageAction->setIcon(symbolIcon(Symbol::plus, ink));
    m_renameAction->setIcon(symbolIcon(Symbol::pencil, ink));
    m_removeAction->setIcon(symbolIcon(Symbol::trash, ink));
    m_reviewAction->setIcon(ownSymbolIcon(Symbol::stack, ink));
    m_projectModel->setRowIcon(symbolIcon(Symbol::folder, palette().color(QPalette::Active, QPalette::Highlight)));
}

void MainWindow::changeEvent(QEvent* event)
{
    // A palette change that arrives before buildActions has created the actions is skipped,
    // because there is nothing to recolour yet.
    if (event->type() == QEvent::PaletteChange && m_newProjectAction)
        applyIcons();
    QMainWindow::changeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The rest runs only on the first show. Later show events, such as after minimising, keep the
    // current selection.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    m_worker->models();
    if (!m_state.selectedProject() && !m_store->projects().isEmpty())
        m_state.setSelectedProject(m_store->projects().first().id);
}

// Derived values

const WebsiteProject* MainWindow::project() const
{
    return findByID(m_store->projects(), m_state.selectedProject());
}

const PageRecord* MainWindow::page() const
{
    const WebsiteProject* current = project();
    // A page is looked up only inside the selected project, so a page id that belongs to another
    // project gives null.
    return current ? findByID(current->pages, m_state.selectedPage()) : nullptr;
}

bool MainWindow::busy() const
{
    return m_worker->busy();
}

// Actions

void MainWindow::chooseFolder()
{
    m_store->chooseFolder();
}

bool MainWindow::sheetOpen() const
{
    // Each show… method returns early while any sheet is open, so at most one sheet is on screen
    // at a time.
    return m_newProjectSheet || m_addPageSheet || m_renameSheet || m_removeConfirmation || m_restoreSheet
        || m_importSheet;
}

template <typename SheetType>
void MainWindow::presentSheet(SheetType* sheet, QPointer<SheetType>& slot)
{
    // slot is a member of this window, so the lambda's reference to it stays valid as long as the
    // window does.
    slot = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // However the sheet goes away (Cancel, Escape, success, the window manager), its flag drops.
    connect(sheet, &QDialog::finished, this, [&slot] { slot = nullptr; });
    // open() shows the sheet modal to this window and returns at once. The results come back
    // through the sheet's signals.
    sheet->open();
}

void MainWindow::showNewProjectSheet()
{
    // A project is created inside the projects folder, so there must be one.
    if (sheetOpen() || !m_store->folderPath())
        return;
    auto* sheet = new NewProjectSheet(this);
    connect(sheet, &NewProjectSheet::createRequested, this, &MainWindow::create);
    presentSheet(sheet, m_newProjectSheet);
}

void MainWindow::showImportSheet()
{
    const WebsiteProject* current = project();
    if (sheetOpen() || !current)
        return;
    QSet<QString> present;
    for (const PageRecord& page : current->pages)
        present.insert(page.url);
    // The set of present addresses lets the sheet mark pages already in the project. The proposed
    // sitemap comes from the first page's address, or is left empty when the project has no pages.
    const QUrl sitemap = current->pages.isEmpty() ? QUrl() : SitemapReader::defaultSitemap(current->pages.first().url);
    auto* sheet = new ImportPagesSheet(present, sitemap, this);
    connect(sheet, &ImportPagesSheet::importRequested, this, &MainWindow::importPages);
    presentSheet(sheet, m_importSheet);
}

void MainWindow::importPages(const QStringList& addresses)
{
    const std::optional<QUuid> projectID = m_state.selectedProject();
    // If addPages fails, the sheet stays open with its choices as they are.
    if (!projectID || !m_store->addPages(*projectID, addresses))
        return;
    if (m_importSheet)
        m_importSheet->accept();
}

void MainWindow::analyseAllPages(bool onlyUnanalysed)
{
    const WebsiteProject* current = project();
    // Nothing starts without a project, while the worker is busy, or with no model selected.
    if (!current || m_worker->busy() || m_worker->selectedModel().isEmpty())
        return;
    m_queue->start(*m_store, current->id, AnalysisQueue::pagesToAnalyse(*current, onlyUnanalysed));
}

void MainWindow::refreshQueueActions()
{
    const WebsiteProject* current = project();
    const bool canRun
        = current && !current->pages.isEmpty() && !m_worker->busy() && !m_worker->selectedModel().isEmpty();
    m_importAction->setEnabled(current != nullptr);
    m_analyseAllAction->setEnabled(canRun);
    // && is evaluated left to right, so pagesToAnalyse dereferences current only when canRun is
    // true, which means current is not null.
    m_analyseUnanalysedAction->setEnabled(canRun && !AnalysisQueue::pagesToAnalyse(*current, true).isEmpty());
}

void MainWindow::offerInterruptedQueue()
{
    const QString file = AnalysisQueue::resumeFileIn(m_store->folderPath().value_or(QString()));
    // Without a folder the queue is given no resume file, and nothing is offered.
    m_queue->setResumeFile(m_store->folderPath() ? file : QString());
    QString offer;
    if (const auto pending = m_store->folderPath() ? AnalysisQueue::pending(file) : std::nullopt) {
        if (const auto interrupted = m_store->project(pending->projectID)) {
            qsizetype left = 0;
            for (const QUuid& id : pending->pageIDs)
                left += interrupted->page(id) ? 1 : 0;
            if (left > 0)
                offer = QStringLiteral("The analysis of the pages of “%1” was interrupted with %2 pages left.")
                            .arg(interrupted->name)
                            .arg(left);
        }
    }
    // An empty string is passed when there is nothing to offer.
    m_queueRow->setResumeOffer(offer);
}

void MainWindow::continueInterruptedQueue()
{
    const QString file = AnalysisQueue::resumeFileIn(m_store->folderPath().value_or(QString()));
    const auto pending = AnalysisQueue::pending(file);
    if (!pending || m_worker->busy())
        return;
    const auto interrupted = m_store->project(pending->projectID);
    QList<QUuid> pages;
    for (const QUuid& id : pending->pageIDs) {
        // Pages deleted since the interruption are dropped from the list before the queue starts
        // again.
        if (interrupted && interrupted->page(id))
            pages.append(id);
    }
    // The offer is cleared before the queue starts.
    m_queueRow->setResumeOffer(QString());
    m_queue->start(*m_store, pending->projectID, pages);
}

void MainWindow::showAddPageSheet()
{
    if (sheetOpen() || !project())
        return;
    auto* sheet = new AddPageSheet(this);
    connect(sheet, &AddPageSheet::addRequested, this, &MainWindow::addPage);
    presentSheet(sheet, m_addPageSheet);
}

void MainWindow::showRenameSheet()
{
    const WebsiteProject* current = project();
    if (sheetOpen() || !current)
        return;
    auto* sheet = new RenameSheet(current->name, this);
    connect(sheet, &RenameSheet::renameRequested, this, &MainWindow::rename);
    presentSheet(sheet, m_renameSheet);
}

void MainWindow::showRemoveConfirmation()
{
    const WebsiteProject* current = project();
    if (sheetOpen() || !current)
        return;
    auto* sheet = new RemoveProjectSheet(current->name, this);
    connect(sheet, &RemoveProjectSheet::removeRequested, this, &MainWindow::removeSelectedProject);
    presentSheet(sheet, m_removeConfirmation);
}

void MainWindow::showRestoreSheet()
{
    if (sheetOpen() || !m_store->folderPath())
        return;
    auto* sheet = new RestoreProjectsSheet(*m_store, this);
    // A restored project becomes the selected one.
    connect(sheet, &RestoreProjectsSheet::restored, this, [this](const QUuid& id) { m_state.setSelectedProject(id); });
    presentSheet(sheet, m_restoreSheet);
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
    // The selection is set before showCombined, because setShowCombined triggers refreshDetail,
    // and the review view then shows this set of pages with text.
    m_state.setCombinedSelection(withText);
    m_state.setShowCombined(true);
}

void MainWindow::create(const QString& name, const QString& url)
{
    const std::optional<QUuid> id = m_store->create(name, url);
    if (!id)
        return; // the sheet stays open with what was typed
    m_state.setSelectedProject(*id);
    // The sheet is closed only after the new project is selected. It may already be gone, hence
    // the null check.
    if (m_newProjectSheet)
        m_newProjectSheet->accept();
}

void MainWindow::addPage(const QString& url)
{
    const auto projectID = m_state.selectedProject();
    if (!projectID)
        return;
    const std::optional<QUuid> id = m_store->addPage(*projectID, url);
    if (!id)
        return;
    // The new page is selected, and the sheet is closed only when the page was added.
    m_state.setSelectedPage(*id);
    if (m_addPageSheet)
        m_addPageSheet->accept();
}

void MainWindow::rename(const QString& name)
{
    if (const auto projectID = m_state.selectedProject())
        m_store->rename(*projectID, name);
}

void MainWindow::removeSelectedProject(bool deleteFolder)
{
    const auto projectID = m_state.selectedProject();
    if (!projectID)
        return;
    std::optional<QString> failure;
    // Both the app's Error type and standard exceptions are caught. The message goes to the
    // worker's error and to the sheet, which stays open.
    try {
        m_store->removeProject(*projectID, deleteFolder);
    } catch (const Error& error) {
        failure = QStringLiteral("Could not remove project: ") + error.description();
    } catch (const std::exception& error) {
        failure = QStringLiteral("Could not remove project: ") + QString::fromUtf8(error.what());
    }
    if (failure) {
        m_worker->setError(*failure);
        if (m_removeConfirmation)
            m_removeConfirmation->showError(*failure);
        return;
    }
    // The first remaining project opens at its first page, as any newly selected project does.
    const auto& remaining = m_store->projects();
    // If no project remains, the selection is cleared. That leaves the welcome or the empty state
    // in the detail.
    m_state.setSelectedProject(remaining.isEmpty() ? std::nullopt : std::optional<QUuid>(remaining.first().id));
    m_state.setShowCombined(false);
    if (m_removeConfirmation)
        m_removeConfirmation->accept();
}

// Selection

void MainWindow::selectedProjectChanged()
{
    // The page model switches to the new project first. The first-page selection and the page-row
    // sync then find their rows in it.
    m_pageModel->setProject(m_state.selectedProject());
    m_state.setShowCombined(false);
    m_state.setSelectedPage(firstPageOf(project()));
    syncProjectRow();
    syncPageRow();
    refreshProjectChrome();
    refreshDetail();
}

void MainWindow::projectsChanged()
{
    // After a store change the rows may have moved or disappeared, so both selections are synced
    // to their ids again before anything is redrawn.
    syncProjectRow();
    syncPageRow();
    refreshProjectChrome();
    refreshDetail();
}

void MainWindow::syncProjectRow()
{
    syncRow(m_projectsColumn->list(), *m_projectModel, m_state.selectedProject());
}

void MainWindow::syncPageRow()
{
    syncRow(m_pagesColumn->list(), *m_pageModel, m_state.selectedPage());
}

void MainWindow::syncRow(QListView* list, const IdListModel& model, const std::optional<QUuid>& id)
{
    // The row is -1 when no id is given or the id is not in the model. In that case the list's
    // selection is cleared.
    const int row = id ? model.rowOf(*id) : -1;
    QItemSelectionModel* selection = list->selectionModel();
    const QModelIndex wanted = row >= 0 ? model.index(row) : QModelIndex();
    // If the list already shows exactly this state, the function returns without touching the
    // selection, so no selection signal is sent.
    if (selection->currentIndex() == wanted && (row < 0 || selection->isSelected(wanted))
        && (row >= 0 || !selection->hasSelection()))
        return;
    // While this flag is set, projectRowChosen and pageRowChosen ignore the selectionChanged
    // caused here, so they do not write the same id back into m_state.
    m_updatingViews = true;
    if (row >= 0)
        selection->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect);
    else {
        selection->clearSelection();
        // NoUpdate moves the current index to none without selecting anything.
        selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    m_updatingViews = false;
}

void MainWindow::projectRowChosen()
{
    if (!selectionEcho(*m_projectModel))
        m_state.setSelectedProject(chosenID(m_projectsColumn->list(), *m_projectModel));
}

void MainWindow::pageRowChosen()
{
    if (!selectionEcho(*m_pageModel))
        m_state.setSelectedPage(chosenID(m_pagesColumn->list(), *m_pageModel));
}

bool MainWindow::selectionEcho(const IdListModel& model) const
{
    // A change counts as an echo while this window is setting the selection, or while the model
    // reports that it is syncing.
    return m_updatingViews || model.isSyncing();
}

std::optional<QUuid> MainWindow::chosenID(QListView* list, const IdListModel& model)
{
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    // The id of the first selected row is used. With no selected row the result is nullopt, which
    // clears the selection in m_state.
    return rows.isEmpty() ? std::nullopt : model.idAt(rows.first().row());
}

// Redrawing

void MainWindow::refreshProjectChrome()
{
    const WebsiteProject* current = project();
    const bool hasFolder = m_store->folderPath().has_value();
    m_newProjectAction->setEnabled(hasFolder);
    m_renameAction->setEnabled(current != nullptr);
    m_removeAction->setEnabled(current != nullptr);
    m_addPageAction->setEnabled(current != nullptr);
    m_reviewAction->setEnabled(current != nullptr);
    refreshQueueActions();
    m_projectsColumn->renameButton()->setVisible(current != nullptr);
    m_projectsColumn->removeButton()->setVisible(current != nullptr);

    m_pagesColumn->setHasProject(current != nullptr);
    if (current) {
        QLabel* title = m_pagesColumn->titleLabel();
        // The title and tool tip are set only when the name has changed.
        if (title->text() != current->name) {
            title->setText(current->name);
            title->setToolTip(appearance::plainToolTip(current->name));
        }
    }
}

void MainWindow::refreshFolderStrip()
{
    const auto& folder = m_store->folderPath();
    m_projectsColumn->hintLabel()->setVisible(!folder);
    m_projectsColumn->pathLabel()->setVisible(folder.has_value());
    m_projectsColumn->pathLabel()->setText(folder ? QDir::toNativeSeparators(*folder) : QString());
    const auto& error = m_store->storageError();
    QLabel* errorLabel = m_projectsColumn->storageErrorLabel();
    // The error text is set only when it differs, and the label is shown only while there is an
    // error.
    if (errorLabel->text() != error.value_or(QString()))
        errorLabel->setText(error.value_or(QString()));
    errorLabel->setVisible(error.has_value());
}

void MainWindow::refreshDetail()
{
    const WebsiteProject* current = project();
    const PageRecord* currentPage = page();
    // The detail is chosen by precedence: the combined review, then a page, then the welcome, then
    // the empty state.
    if (current && m_state.showCombined()) {
        // A view is reloaded only when the id it shows changes. For the page view the key is a
        // project and page pair.
        if (m_shownReview != current->id) {
            m_shownReview = current->id;
            m_projectReviewView->showProject(current->id);
        }
        m_detailArea->setCurrentWidget(m_projectReviewView);
        return;
    }
    // The cached id is reset, so a return to the review reloads it.
    m_shownReview.reset();
    if (current && currentPage) {
        const std::pair<QUuid, QUuid> key(current->id, currentPage->id);
        if (m_shownPage != key) {
            m_shownPage = key;
            m_pageView->showPage(key.first, key.second);
        }
        m_detailArea->setCurrentWidget(m_pageView);
        return;
    }
    m_shownPage.reset();
    // A first start, or a folder without projects yet: the welcome says what to do next.
    const bool hasFolder = m_store->folderPath().has_value();
    // While the remembered folder is still to be read, the empty state is shown instead of the
    // welcome.
    if (!m_reopening && (!hasFolder || m_store->projects().isEmpty())) {
        m_welcomeView->setHasFolder(hasFolder);
        m_detailArea->setCurrentWidget(m_welcomeView);
        return;
    }
    m_detailArea->setCurrentWidget(m_emptyStateView);
}

} // namespace larkspire
