/*
 * Shows one page of one project from the store next to the workspace's analysis state, and sends
 * user actions back to the store and the workspace. The constructor builds the column once, and
 * showPage switches the page, clears the per-page state and redraws. Two refresh paths exist.
 * refresh redraws page content on store or severity changes, and refreshWorkspace updates only the
 * running state, model and error widgets on workspace signals. refresh compares each new record
 * with the last one shown, so task edits update in place while any other change lays the column
 * out once.
 */
#include "ui/PageView.h"

#include "projects/ProjectStore.h"
#include "report/Dates.h"
#include "ui/Disclosure.h"
#include "ui/ExtendedChecksSection.h"
#include "ui/FileDialogReportSaveDialog.h"
#include "ui/FlowLayout.h"
#include "ui/ViewKit.h"
#include "ui/WindowState.h"
#include "workflow/WorkspaceModel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;

// True only when the task lists match by count and by ID in the same order, and every other field
// is equal. Adding, removing or reordering a task, or changing any other field, gives false. For
// example, changing the status of one of three tasks gives true.
bool PageView::sameExceptTaskEdits(const PageRecord& shown, const PageRecord& now)
{
    if (shown.items.size() != now.items.size())
        return false;
    for (qsizetype i = 0; i < shown.items.size(); ++i)
        if (shown.items[i].id != now.items[i].id)
            return false;
    // Copies with their task lists emptied, so the record comparison skips task contents already
    // matched by ID above.
    PageRecord a = shown;
    PageRecord b = now;
    a.items.clear();
    b.items.clear();
    return a == b;
}

PageView::PageView(ProjectStore& store, WorkspaceModel& worker, WindowState& state, QWidget* parent)
    : DetailView(store, worker, state, parent)
{
    setObjectName(QStringLiteral("pageView"));
    build();
    // Shared ownership, since the workspace is handed the same dialog for exports.
    m_saveDialog = std::make_shared<FileDialogReportSaveDialog>(this, store.settingsFile());
    worker.setSaveDialog(m_saveDialog);

    // Store and severity changes redraw the whole page; the workspace signals below refresh only
    // the workspace-driven widgets.
    connect(&store, &ProjectStore::projectsChanged, this, &PageView::refresh);
    connect(&state, &WindowState::selectedSeverityChanged, this, &PageView::refresh);
    for (auto signal :
         {&WorkspaceModel::aiRunningChanged, &WorkspaceModel::aiModelsChanged, &WorkspaceModel::selectedModelChanged,
          &WorkspaceModel::errorChanged, &WorkspaceModel::aiErrorChanged, &WorkspaceModel::fullAnalysisRunningChanged,
          &WorkspaceModel::analysisStageChanged, &WorkspaceModel::analysisErrorsChanged,
          &WorkspaceModel::analysisNoticeChanged, &WorkspaceModel::runTargetsChanged,
          &WorkspaceModel::analysisProgressChanged, &WorkspaceModel::readinessChanged})
        connect(&worker, signal, this, &PageView::refreshWorkspace);
    // Draws the initial state; refresh returns after updating the workspace widgets if the store
    // has no page for the current IDs.
    refresh();
}

void PageView::build()
{
    QVBoxLayout* blocks = buildColumn(QStringLiteral("pageScroll"), QStringLiteral("pageCanvas"), 16);

    blocks->addWidget(viewkit::label(QStringLiteral("AI Search Workspace"), TextStyle::largeTitle, m_column));
    m_addressLabel = viewkit::secondaryLabel(QString(), TextStyle::body, m_column, viewkit::Selectable::yes);
    m_addressLabel->setObjectName(QStringLiteral("pageAddress"));
    blocks->addWidget(m_addressLabel);

    blocks->addWidget(m_clientReport = new ClientReportBlock(m_column));
    connect(m_clientReport, &ClientReportBlock::exportRequested, this, &PageView::exportReport);

    FlowLayout* modelRow = buildModelRow(QStringLiteral("Local AI model"), QStringLiteral("modelPicker"),
                                         QStringLiteral("Refresh models"), &m_refreshModelsButton);
    blocks->addWidget(m_analysis = new FullAnalysisBlock(m_worker, modelRow, m_column));
    m_progressIndicator = m_analysis->progressRow();
    connect(m_analysis, &FullAnalysisBlock::runRequested, this, &PageView::runAnalysis);

    blocks->addWidget(m_summary = new SummaryBlock(m_column));
    blocks->addWidget(m_schema = new SchemaBlock(m_column));

    // The review's report and its task cards are laid out by DetailView, inside the block.
    m_review = new PageReviewBlock(m_column);
    m_aiErrorLabel = m_review->errorLabel();
    // The order matters: the task heading, then the task list, then the page text, all in the
    // saved review's column.
    QVBoxLayout* saved = buildSavedReview(m_review->savedReview(), 12, QStringLiteral("Recommendation tasks"));
    m_review->addTaskHeading(saved);
    addTaskList(saved);
    m_review->addPageText(saved);
    blocks->addWidget(m_review);

    // The workspace's general error.
    m_errorLabel = viewkit::errorLabel(QStringLiteral("pageError"), m_column);
    blocks->addWidget(m_errorLabel);

    blocks->addWidget(m_findings = new FindingsSection(m_column));
    // A chosen severity goes through the window state, whose change signal then calls refresh.
    connect(m_findings, &FindingsSection::severityChosen, &m_state, &WindowState::setSelectedSeverity);
    blocks->addWidget(m_extendedChecks = new ExtendedChecksSection(m_column));

    blocks->addWidget(
        viewkit::secondaryLabel(QStringLiteral("v0.9 • Unified page analysis • Saved projects and page-level local AI. "
                                               "No spidering, JavaScript rendering or automatic task verification."),
                                TextStyle::caption, m_column));
    blocks->addStretch(1);
}

void PageView::showPage(const QUuid& project, const QUuid& page)
{
    m_projectID = project;
    m_pageID = page;
    {
        // Another page replaces most blocks: the column is laid out once, at the end.
        const viewkit::QuietRebuild quiet(m_column);
        resetShown();
        refresh();
    }
    // Scrolls only after the quiet rebuild's scope ends.
    scrollToTop();
}

void PageView::resetShown()
{
    // Another page: its blocks are built afresh and its groups start closed.
    m_shownRecord.reset();
    m_summary->resetShown();
    m_schema->resetShown();
    m_findings->resetShown();
    resetReview();
    // An export error from the previous page is not carried over.
    m_exportFailure.reset();
    m_review->pageTextGroup()->setOpen(false);
    m_findings->setOpen(false);
}

std::optional<PageRecord> PageView::currentPage() const
{
    return m_store.page(m_projectID, m_pageID);
}

void PageView::refresh()
{
    refreshWorkspace();
    const std::optional<PageRecord> page = currentPage();
    // When the store has no such page, the blocks keep what they last showed.
    if (!page)
        return;
    // A finished run changes several blocks at once: lay the column out once for all of them.
    // Edits of tasks in place (status, notes being typed) touch no block and keep the column.
    std::optional<viewkit::QuietRebuild> quiet;
    // Example: a changed task status with the same task IDs keeps the column as it is. A new
    // analysis date or a new task opens one layout that runs when this method ends.
    if (m_shownRecord && !sameExceptTaskEdits(*m_shownRecord, *page))
        quiet.emplace(m_column);
    m_shownRecord = page;
    viewkit::syncText(m_addressLabel, page->url);
    m_clientReport->showChecks(*page);
    m_summary->showPage(*page);
    m_schema->showReview(page->schemaReview);
    refreshReview(*page);
    // Findings are filtered by the window's severity, which is why a severity change calls
    // refresh.
    m_findings->showFindings(page->audit, m_state.selectedSeverity());
    m_extendedChecks->showChecks(page->extendedChecks);
}

void PageView::refreshWorkspace()
{
    syncModels(QStringLiteral("Select model"));
    viewkit::syncEnabled(m_refreshModelsButton, !m_worker.busy());
    m_analysis->showWorkspace(m_projectID, m_pageID);

    // Workspace signals emitted while exportReport's call runs arrive with m_exporting set, so the
    // error at that moment is recorded as the export's.
    if (m_exporting)
        m_exportFailure = m_worker.error();
    // The export error shows only while the workspace still holds that same error; once the error
    // changes or clears, nothing is shown.
    m_clientReport->showExportError(m_exportFailure && m_worker.error() == m_exportFailure ? m_exportFailure
                                                                                           : std::nullopt);

    // The progress row shows only while a review runs for this view's project.
    viewkit::syncVisible(m_review->progressRow(),
                         m_worker.aiRunning() && m_worker.projectReviewTarget() == m_projectID);
    // An AI error with no project attached shows here; one tied to another project is hidden.
    const bool ownAIError = !m_worker.aiErrorProject() || *m_worker.aiErrorProject() == m_projectID;
    viewkit::syncMessage(m_aiErrorLabel, ownAIError ? m_worker.aiError() : std::optional<QString>());
    viewkit::syncMessage(m_errorLabel, m_worker.error());
}

void PageView::refreshReview(const PageRecord& page)
{
    m_review->showSaved(page.aiReport.has_value());
    // reviewChanged decides from this source whether the report content must be rebuilt. Content
    // is added only when it does and a saved report exists.
    std::optional<ShownReview> source;
    if (page.aiReport)
        source
            = ShownReview{*page.aiReport, page.analysedAt, page.analysedWith.value_or(QString()), {}, page.modelRead};
    if (const auto rebuilding = reviewChanged(source); rebuilding && page.aiReport) {
        QWidget* box = m_review->savedReview();
        QStringList parts;
        // Example: with both a date and a model, the line reads "Saved: <date>    Model: <name>",
        // joined by four spaces. With neither, no line is added.
        if (page.analysedAt)
            parts << QStringLiteral("Saved: ") + dates::abbreviatedDateTime(*page.analysedAt);
        if (page.analysedWith)
            parts << QStringLiteral("Model: ") + *page.analysedWith;
        if (!parts.isEmpty()) {
            QLabel* saved = viewkit::secondaryLabel(parts.join(QStringLiteral("    ")), TextStyle::caption, box);
            saved->setObjectName(QStringLiteral("reviewSavedLine"));
            m_reviewContent->addWidget(saved);
        }
        if (page.modelRead) {
            QLabel* read = viewkit::secondaryLabel(*page.modelRead, TextStyle::caption, box, viewkit::Selectable::yes);
            read->setObjectName(QStringLiteral("reviewReadNote"));
            m_reviewContent->addWidget(read);
        }
        addReport(m_reviewContent, *page.aiReport,
                  {QStringLiteral("Business understanding"), QStringLiteral("Content gaps"),
                   QStringLiteral("Entity observations"), QStringLiteral("Question & answer simulation")},
                  box);
    }
    // Task counts, cards and page text update on every refresh, including the task edits that
    // leave the report unrebuilt.
    m_review->showTaskCounts(page.items);
    syncTaskCards(TaskCard::Kind::page, page.items, m_review->savedReview());
    m_review->showPageText(page.sourceText);
}

void PageView::exportReport(bool pdf)
{
    const std::optional<WebsiteProject> project = m_store.project(m_projectID);
    const std::optional<PageRecord> page = currentPage();
    // Nothing is exported unless both the project and the page are still in the store.
    if (!project || !page)
        return;
    m_exporting = true;
    m_worker.exportUnified(*project, *page, m_store, pdf);
    m_exporting = false;
}

void PageView::setItemStatus(const QUuid& itemID, WorkItem::Status status)
{
    m_store.setPageItemStatus(m_projectID, m_pageID, itemID, status);
}

void PageView::setItemNotes(const QUuid& itemID, const QString& notes)
{
    m_store.setPageItemNotes(m_projectID, m_pageID, itemID, notes);
}

void PageView::runAnalysis()
{
    const std::optional<PageRecord> page = currentPage();
    // Does nothing while the workspace is busy or the analysis block says it can't run.
    if (!page || m_worker.busy() || !m_analysis->canRun())
        return;
    keepFocusNear(m_analysis->runButton());
    m_worker.runFullAnalysis(m_store, m_projectID, *page);
}

} // namespace larkspire
