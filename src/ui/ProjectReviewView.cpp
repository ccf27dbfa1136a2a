#include "ui/ProjectReviewView.h"

#include "report/Dates.h"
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
    for (auto signal :
         {&WorkspaceModel::aiRunningChanged, &WorkspaceModel::aiModelsChanged, &WorkspaceModel::selectedModelChanged,
          &WorkspaceModel::aiErrorChanged, &WorkspaceModel::fullAnalysisRunningChanged,
          &WorkspaceModel::runTargetsChanged, &WorkspaceModel::reviewProgressChanged})
        connect(&worker, signal, this, &ProjectReviewView::refresh);
    refresh();
}

void ProjectReviewView::build()
{
    QVBoxLayout* blocks = buildColumn(QStringLiteral("reviewScroll"), QString(), 14);

    blocks->addWidget(viewkit::label(QStringLiteral("Project AI Review"), TextStyle::largeTitle, column));
    blocks->addWidget(viewkit::secondaryLabel(
        QStringLiteral("Select manually added pages. Only saved page text from a previous individual AI analysis is "
                       "used; nothing is crawled or fetched automatically."),
        TextStyle::body, column));

    pageBox = new QWidget(column);
    pageList = new QVBoxLayout(pageBox);
    pageList->setContentsMargins(0, 0, 0, 0);
    pageList->setSpacing(10);
    blocks->addWidget(pageBox);

    FlowLayout* runRow = buildModelRow(QStringLiteral("Local model"), QStringLiteral("reviewModelPicker"),
                                       QStringLiteral("Find models"), &findModels);
    analyse = new QPushButton(QStringLiteral("Analyse selected pages"), column);
    analyse->setObjectName(QStringLiteral("analyseSelected"));
    runRow->addWidget(analyse);
    blocks->addLayout(runRow);
    connect(analyse, &QPushButton::clicked, this, &ProjectReviewView::analyseSelected);

    reviewRow = new RunProgressRow(QStringLiteral("Reviewing selected pages locally…"), column);
    reviewRow->setObjectName(QStringLiteral("reviewProgress"));
    progress = reviewRow;
    blocks->addWidget(progress);
    connect(reviewRow, &RunProgressRow::cancelRequested, &worker, &WorkspaceModel::cancelProjectReview);

    aiError = viewkit::colouredLabel(QString(), TextStyle::body, appearance::red(), column, true);
    aiError->setObjectName(QStringLiteral("reviewAIError"));
    blocks->addWidget(aiError);

    empty = viewkit::secondaryLabel(QStringLiteral("No combined project review saved yet."), TextStyle::body, column);
    blocks->addWidget(empty);

    saved = new QWidget(column);
    saved->setObjectName(QStringLiteral("savedReview"));
    QVBoxLayout* savedColumn = buildSavedReview(saved, 14, QStringLiteral("Project recommendations"));
    addTaskList(savedColumn);
    blocks->addWidget(saved);

    blocks->addWidget(viewkit::secondaryLabel(
        QStringLiteral(
            "Combined analysis is advisory and based on saved page snapshots, not measured AI search visibility."),
        TextStyle::caption, column));
    back = new QPushButton(QStringLiteral("Return to selected page"), column);
    blocks->addWidget(back, 0, Qt::AlignLeft);
    connect(back, &QPushButton::clicked, this, [this] { this->state.setShowCombined(false); });
    blocks->addStretch(1);
}

void ProjectReviewView::showProject(const QUuid& project)
{
    projectID = project;
    {
        // Another project replaces most blocks: the column is laid out once, at the end.
        const viewkit::QuietRebuild quiet(column);
        shownPages.reset();
        resetReview();
        refresh();
    }
    scrollToTop();
}

void ProjectReviewView::refresh()
{
    refreshWorkspace();
    const std::optional<WebsiteProject> project = store.project(projectID);
    if (!project)
        return;
    refreshPages(*project);
    refreshReview(*project);
}

void ProjectReviewView::refreshWorkspace()
{
    syncModels(std::nullopt);
    // A review and its error show in the view of the project it is for.
    const bool ownRun = worker.aiRunning() && worker.projectReviewTarget() == projectID;
    viewkit::syncText(analyse, ownRun ? QStringLiteral("Analysing…") : QStringLiteral("Analyse selected pages"));
    const bool busy = worker.busy();
    viewkit::syncEnabled(analyse, !busy && !worker.selectedModel().isEmpty() && state.combinedSelection().size() >= 2);
    viewkit::syncVisible(progress, ownRun);
    reviewRow->setDetail(worker.reviewProgress());
    const bool ownError = !worker.aiErrorProject() || *worker.aiErrorProject() == projectID;
    viewkit::syncMessage(aiError, ownError ? worker.aiError() : std::optional<QString>());
}

void ProjectReviewView::refreshPages(const WebsiteProject& project)
{
    QList<PageChoice> choices;
    for (const PageRecord& page : project.pages)
        choices.append({page.id, page.url, page.sourceText.has_value()});
    if (shownPages != choices) {
        shownPages = std::move(choices);
        const viewkit::QuietRebuild quiet(pageBox);
        viewkit::clearLayout(pageList);
        addressBoxes.clear();
        boxes.clear();
        boxIDs.clear();
        for (const PageRecord& page : project.pages) {
            auto* row = new QWidget(column);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(6);
            auto* box = new QCheckBox(row);
            box->setObjectName(QStringLiteral("pageChoice"));
            box->setAccessibleName(page.url);
            box->setEnabled(page.sourceText.has_value());
            layout->addWidget(box, 0, Qt::AlignTop);
            auto* label = new QVBoxLayout;
            label->setSpacing(2);
            QLabel* address = viewkit::label(page.url, TextStyle::body, row, true);
            if (!page.sourceText)
                address->setEnabled(false);
            // The address is the box's label: a click on it ticks the box, a drag selects it.
            address->installEventFilter(this);
            addressBoxes.insert(address, box);
            label->addWidget(address);
            label->addWidget(viewkit::secondaryLabel(page.sourceText
                                                         ? QStringLiteral("Saved page text available")
                                                         : QStringLiteral("Run individual AI analysis first"),
                                                     TextStyle::caption, row));
            layout->addLayout(label, 1);
            pageList->addWidget(row);
            const QUuid id = page.id;
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
                QSet<QUuid> chosen = this->state.combinedSelection();
                if (on)
                    chosen.insert(id);
                else
                    chosen.remove(id);
                this->state.setCombinedSelection(chosen);
            });
            boxes.append(box);
            boxIDs.append(id);
        }
    }
    for (int i = 0; i < boxes.size(); ++i) {
        const bool on = state.combinedSelection().contains(boxIDs[i]);
        if (boxes[i]->isChecked() != on) {
            const QSignalBlocker blocker(boxes[i]);
            boxes[i]->setChecked(on);
        }
    }
}

void ProjectReviewView::refreshReview(const WebsiteProject& project)
{
    const auto& combined = project.combinedReview;
    viewkit::syncVisible(empty, !combined);
    viewkit::syncVisible(saved, combined.has_value());
    std::optional<ShownReview> source;
    if (combined)
        source = ShownReview{combined->report, combined->analysedAt, combined->model, combined->pageURLs};
    if (const auto rebuilding = reviewChanged(source); rebuilding && combined) {
        QWidget* box = saved;
        reviewContent->addWidget(viewkit::divider(Qt::Horizontal, box));
        reviewContent->addWidget(viewkit::label(QStringLiteral("Saved project review"), TextStyle::title2, box));
        reviewContent->addWidget(viewkit::secondaryLabel(QStringLiteral("Analysed ")
                                                             + dates::defaultDateTime(combined->analysedAt)
                                                             + QStringLiteral(" with ") + combined->model,
                                                         TextStyle::caption, box));
        auto* pages = new QVBoxLayout;
        pages->setSpacing(4);
        QLabel* included = viewkit::label(QStringLiteral("Pages included:"), TextStyle::body, box);
        appearance::setBold(included);
        pages->addWidget(included);
        for (const QString& url : combined->pageURLs)
            pages->addWidget(viewkit::label(url, TextStyle::caption, box, true));
        reviewContent->addLayout(pages);
        addReport(reviewContent, combined->report,
                  {QStringLiteral("Overall business understanding"), QStringLiteral("Cross-page content gaps"),
                   QStringLiteral("Entities and consistency"), QStringLiteral("Cross-page question simulation")},
                  box);
    }
    refreshTasks(project);
}

void ProjectReviewView::refreshTasks(const WebsiteProject& project)
{
    const QList<WorkItem> items = project.combinedReview ? project.combinedReview->items : QList<WorkItem>();
    syncTaskCards(TaskCard::Kind::project, items, saved);
}

bool ProjectReviewView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* address = qobject_cast<QLabel*>(watched);
        QCheckBox* box = addressBoxes.value(watched);
        if (address && box && box->isEnabled() && !address->hasSelectedText()
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            box->toggle();
    }
    return DetailView::eventFilter(watched, event);
}

void ProjectReviewView::analyseSelected()
{
    const std::optional<WebsiteProject> project = store.project(projectID);
    if (!project || !analyse->isEnabled())
        return;
    keepFocusNear(analyse);
    worker.analyseCombined(store, *project, state.combinedSelection());
}

void ProjectReviewView::setItemStatus(const QUuid& itemID, WorkItem::Status status)
{
    store.setCombinedItemStatus(projectID, itemID, status);
}

void ProjectReviewView::setItemNotes(const QUuid& itemID, const QString& notes)
{
    store.setCombinedItemNotes(projectID, itemID, notes);
}

} // namespace larkspire
