/*
 * Shows and drives the project-wide AI review of one project. build lays out the fixed widgets
 * once, and showProject picks the project. refresh runs on every store, selection and workspace
 * change: refreshWorkspace sets the analyse button, progress row and error, refreshPages rebuilds
 * the page check boxes only when the pages' ids, addresses or text availability change and then
 * re-ticks them from the window state's combined selection, and refreshReview rebuilds the saved
 * review when reviewChanged asks for it. Ticking a box writes the selection back to the window
 * state, and the selection is never kept in this view.
 */
#include "ui/ProjectReviewView.h"

#include "report/Dates.h"
#include "ui/ReadinessPanel.h"
#include "ui/RunProgressRow.h"

#include "projects/ProjectStore.h"
#include "ui/Appearance.h"
#include "ui/FlowLayout.h"
#include "ui/Layouts.h"
#include "ui/TaskCard.h"
#include "ui/ViewKit.h"
#include "ui/WindowState.h"
#include "workflow/WorkspaceModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;

ProjectReviewView::ProjectReviewView(ProjectStore& store, WorkspaceModel& worker, WindowState& state, QWidget* parent)
    : DetailView(store, worker, state, parent)
{
    setObjectName(QStringLiteral("projectReviewView"));
    build();
    connect(&store, &ProjectStore::projectsChanged, this, &ProjectReviewView::refresh);
    connect(&state, &WindowState::combinedSelectionChanged, this, &ProjectReviewView::refresh);
    // Any workspace change that can alter the button, the progress row or the error re-runs the
    // whole refresh. refreshPages only rebuilds its boxes when the page choices differ, so
    // frequent signals do not recreate widgets.
    for (auto signal : {&WorkspaceModel::aiRunningChanged, &WorkspaceModel::aiModelsChanged,
                        &WorkspaceModel::selectedModelChanged, &WorkspaceModel::aiErrorChanged,
                        &WorkspaceModel::fullAnalysisRunningChanged, &WorkspaceModel::runTargetsChanged,
                        &WorkspaceModel::reviewProgressChanged, &WorkspaceModel::readinessChanged})
        connect(&worker, signal, this, &ProjectReviewView::refresh);
    // Runs once so the controls start in step with the workspace before any project is shown.
    refresh();
}

void ProjectReviewView::build()
{
    QVBoxLayout* blocks = buildColumn(QStringLiteral("reviewScroll"), QString(), 14);

    blocks->addWidget(viewkit::label(QStringLiteral("Project AI Review"), TextStyle::largeTitle, m_column));
    blocks->addWidget(viewkit::secondaryLabel(
        QStringLiteral("Select manually added pages. Only saved page text from a previous individual AI analysis is "
                       "used; nothing is crawled or fetched automatically."),
        TextStyle::body, m_column));

    m_pageBox = new QWidget(m_column);
    m_pageList = new QVBoxLayout(m_pageBox);
    m_pageList->setContentsMargins(0, 0, 0, 0);
    m_pageList->setSpacing(10);
    blocks->addWidget(m_pageBox);

    FlowLayout* runRow = buildModelRow(QStringLiteral("Local model"), QStringLiteral("reviewModelPicker"),
                                       QStringLiteral("Find models"), &m_findModelsButton);
    m_analyseButton = new QPushButton(QStringLiteral("Analyse selected pages"), m_column);
    m_analyseButton->setObjectName(QStringLiteral("analyseSelected"));
    runRow->addWidget(m_analyseButton);
    blocks->addLayout(runRow);
    blocks->addWidget(new ReadinessPanel(
        m_worker, false, QStringLiteral("The project-wide review needs a model; the pages' own checks do not."),
        m_column));
    connect(m_analyseButton, &QPushButton::clicked, this, &ProjectReviewView::analyseSelected);

    m_reviewProgressRow = new RunProgressRow(QStringLiteral("Reviewing selected pages locally…"), m_column);
    m_reviewProgressRow->setObjectName(QStringLiteral("reviewProgress"));
    // The base class's progress handle and the RunProgressRow pointer name the same widget.
    // refreshWorkspace shows or hides it through the first and sets its detail through the second.
    m_progressIndicator = m_reviewProgressRow;
    blocks->addWidget(m_progressIndicator);
    // Cancel on the row goes straight to the worker rather than through this view.
    connect(m_reviewProgressRow, &RunProgressRow::cancelRequested, &m_worker, &WorkspaceModel::cancelProjectReview);

    m_aiErrorLabel = viewkit::errorLabel(QStringLiteral("reviewAIError"), m_column);
    blocks->addWidget(m_aiErrorLabel);

    m_emptyLabel
        = viewkit::secondaryLabel(QStringLiteral("No combined project review saved yet."), TextStyle::body, m_column);
    blocks->addWidget(m_emptyLabel);

    m_savedReview = new QWidget(m_column);
    m_savedReview->setObjectName(QStringLiteral("savedReview"));
    QVBoxLayout* savedColumn = buildSavedReview(m_savedReview, 14, QStringLiteral("Project recommendations"));
    addTaskList(savedColumn);
    blocks->addWidget(m_savedReview);

    blocks->addWidget(viewkit::secondaryLabel(
        QStringLiteral(
            "Combined analysis is advisory and based on saved page snapshots, not measured AI search visibility."),
        TextStyle::caption, m_column));
    m_returnButton = new QPushButton(QStringLiteral("Return to selected page"), m_column);
    blocks->addWidget(m_returnButton, 0, Qt::AlignLeft);
    // Leaving the combined review is a change to the window state, and this view does not hide
    // itself here.
    connect(m_returnButton, &QPushButton::clicked, this, [this] { this->m_state.setShowCombined(false); });
    blocks->addStretch(1);
}

void ProjectReviewView::showProject(const QUuid& project)
{
    // Set before refresh so every store lookup below is for the new project.
    m_projectID = project;
    {
        // Another project replaces most blocks: the column is laid out once, at the end.
        const viewkit::QuietRebuild quiet(m_column);
        // Emptying m_shownPages forces refreshPages to rebuild, because an empty optional differs
        // from any list, even one that compares equal to the old project's pages.
        m_shownPages.reset();
        resetReview();
        refresh();
    }
    // Scrolls only after the quiet block ends, so the position applies to the finished layout.
    scrollToTop();
}

void ProjectReviewView::refresh()
{
    refreshWorkspace();
    // For an id the store does not know, such as a removed project, the pages and review are left
    // as they were and only the workspace part updates.
    const std::optional<WebsiteProject> project = m_store.project(m_projectID);
    if (!project)
        return;
    refreshPages(*project);
    refreshReview(*project);
}

void ProjectReviewView::refreshWorkspace()
{
    syncModels(std::nullopt);
    // A review and its error show in the view of the project it is for.
    const bool ownRun = m_worker.aiRunning() && m_worker.projectReviewTarget() == m_projectID;
    viewkit::syncText(m_analyseButton,
                      ownRun ? QStringLiteral("Analysing…") : QStringLiteral("Analyse selected pages"));
    const bool busy = m_worker.busy();
    viewkit::syncEnabled(m_analyseButton,
                         !busy && !m_worker.selectedModel().isEmpty() && m_state.combinedSelection().size() >= 2);
    viewkit::syncVisible(m_progressIndicator, ownRun);
    m_reviewProgressRow->setDetail(m_worker.reviewProgress());
    // An error tied to no project shows in every project's view. An error tied to a project shows
    // only in that project's view, so an error for project A stays hidden while B is shown.
    const bool ownError = !m_worker.aiErrorProject() || *m_worker.aiErrorProject() == m_projectID;
    viewkit::syncMessage(m_aiErrorLabel, ownError ? m_worker.aiError() : std::optional<QString>());
}

void ProjectReviewView::refreshPages(const WebsiteProject& project)
{
    QList<PageChoice> choices;
    for (const PageRecord& page : project.pages)
        choices.append({page.id, page.url, page.sourceText.has_value()});
    if (m_shownPages != choices) {
        m_shownPages = std::move(choices);
        const viewkit::QuietRebuild quiet(m_pageBox);
        // The three lookups are cleared with the layout so they hold only the rows built below.
        viewkit::clearLayout(m_pageList);
        m_addressBoxes.clear();
        m_pageBoxes.clear();
        m_boxIDs.clear();
        for (const PageRecord& page : project.pages) {
            auto* row = new QWidget(m_column);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(6);
            auto* box = new QCheckBox(row);
            box->setObjectName(QStringLiteral("pageChoice"));
            box->setAccessibleName(page.url);
            // Pages without saved text cannot be chosen. Their box is disabled, and the
            // click-to-tick filter checks isEnabled as well.
            box->setEnabled(page.sourceText.has_value());
            layout->addWidget(box, 0, Qt::AlignTop);
            auto* label = new QVBoxLayout;
            label->setSpacing(2);
            QLabel* address = viewkit::label(page.url, TextStyle::body, row, viewkit::Selectable::yes);
            if (!page.sourceText)
                address->setEnabled(false);
            // The address is the box's label: a click on it ticks the box, a drag selects it.
            address->installEventFilter(this);
            m_addressBoxes.insert(address, box);
            label->addWidget(address);
            label->addWidget(viewkit::secondaryLabel(page.sourceText
                                                         ? QStringLiteral("Saved page text available")
                                                         : QStringLiteral("Run individual AI analysis first"),
                                                     TextStyle::caption, row));
            layout->addLayout(label, 1);
            m_pageList->addWidget(row);
            const QUuid id = page.id;
            // Each toggle edits a copy of the window state's combined selection and writes the
            // whole set back. The captured id ties the box to its page, not to its row position.
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
                QSet<QUuid> chosen = this->m_state.combinedSelection();
                if (on)
                    chosen.insert(id);
                else
                    chosen.remove(id);
                this->m_state.setCombinedSelection(chosen);
            });
            m_pageBoxes.append(box);
            m_boxIDs.append(id);
        }
    }
    // Runs whether or not the boxes were just rebuilt, so ticks follow selection changes made
    // elsewhere. The blocker stops setChecked from firing toggled, which would write the selection
    // back while it is being read.
    for (int i = 0; i < m_pageBoxes.size(); ++i) {
        const bool on = m_state.combinedSelection().contains(m_boxIDs[i]);
        if (m_pageBoxes[i]->isChecked() != on) {
            const QSignalBlocker blocker(m_pageBoxes[i]);
            m_pageBoxes[i]->setChecked(on);
        }
    }
}

void ProjectReviewView::refreshReview(const WebsiteProject& project)
{
    const auto& combined = project.combinedReview;
    viewkit::syncVisible(m_emptyLabel, !combined);
    viewkit::syncVisible(m_savedReview, combined.has_value());
    // Gathers the fields the saved review displays, so reviewChanged can tell whether what is
    // shown is out of date. With no combined review it is passed empty.
    std::optional<ShownReview> source;
    if (combined)
        source = ShownReview{combined->report, combined->analysedAt, combined->model, combined->pageURLs,
                             combined->modelRead};
    // Content is added only when reviewChanged asks for a rebuild and a review exists. With none,
    // the saved review widget was already hidden above.
    if (const auto rebuilding = reviewChanged(source); rebuilding && combined) {
        QWidget* box = m_savedReview;
        m_reviewContent->addWidget(viewkit::divider(Qt::Horizontal, box));
        m_reviewContent->addWidget(viewkit::label(QStringLiteral("Saved project review"), TextStyle::title2, box));
        m_reviewContent->addWidget(viewkit::secondaryLabel(QStringLiteral("Analysed ")
                                                               + dates::defaultDateTime(combined->analysedAt)
                                                               + QStringLiteral(" with ") + combined->model,
                                                           TextStyle::caption, box));
        if (combined->modelRead) {
            QLabel* read
                = viewkit::secondaryLabel(*combined->modelRead, TextStyle::caption, box, viewkit::Selectable::yes);
            read->setObjectName(QStringLiteral("projectReviewReadNote"));
            m_reviewContent->addWidget(read);
        }
        auto* pages = new QVBoxLayout;
        pages->setSpacing(4);
        QLabel* included = viewkit::label(QStringLiteral("Pages included:"), TextStyle::body, box);
        appearance::setBold(included);
        pages->addWidget(included);
        for (const QString& url : combined->pageURLs)
            pages->addWidget(viewkit::label(url, TextStyle::caption, box, viewkit::Selectable::yes));
        m_reviewContent->addLayout(pages);
        // addReport is given the project review's four section headings in this order.
        addReport(m_reviewContent, combined->report,
                  {QStringLiteral("Overall business understanding"), QStringLiteral("Cross-page content gaps"),
                   QStringLiteral("Entities and consistency"), QStringLiteral("Cross-page question simulation")},
                  box);
    }
    // Runs outside the rebuild branch, so the task cards follow the saved items on every refresh,
    // not only when the review text changes.
    refreshTasks(project);
}

void ProjectReviewView::refreshTasks(const WebsiteProject& project)
{
    // With no saved review, an empty item list is passed.
    const QList<WorkItem> items = project.combinedReview ? project.combinedReview->items : QList<WorkItem>();
    syncTaskCards(TaskCard::Kind::project, items, m_savedReview);
}

bool ProjectReviewView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* address = qobject_cast<QLabel*>(watched);
        QCheckBox* box = m_addressBoxes.value(watched);
        // A left-button release on an address ticks its box only when the box is enabled and none
        // of the label's text is selected, so finishing a drag-select does not tick it.
        if (address && box && box->isEnabled() && !address->hasSelectedText()
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            box->toggle();
    }
    // The event is still passed on, so the label keeps its own text-selection handling.
    return DetailView::eventFilter(watched, event);
}

void ProjectReviewView::analyseSelected()
{
    const std::optional<WebsiteProject> project = m_store.project(m_projectID);
    // Repeats the enabling rules through isEnabled, so a click that arrives after the state has
    // changed does nothing.
    if (!project || !m_analyseButton->isEnabled())
        return;
    keepFocusNear(m_analyseButton);
    // The worker gets the store, a copy of the project and the ticked page ids. The button,
    // progress row and error then follow the worker's signals through refresh.
    m_worker.analyseCombined(m_store, *project, m_state.combinedSelection());
}

void ProjectReviewView::setItemStatus(const QUuid& itemID, WorkItem::Status status)
{
    // Task edits from the cards go to the items of the shown project's combined review.
    m_store.setCombinedItemStatus(m_projectID, itemID, status);
}

void ProjectReviewView::setItemNotes(const QUuid& itemID, const QString& notes)
{
    m_store.setCombinedItemNotes(m_projectID, itemID, notes);
}

} // namespace larkspire
