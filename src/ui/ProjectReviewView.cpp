#include "ui/ProjectReviewView.h"

#include "projects/ProjectStore.h"
#include "ui/Appearance.h"
#include "ui/TaskCard.h"
#include "ui/ViewKit.h"
#include "ui/WindowState.h"
#include "workflow/WorkspaceModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace larkspire {

using viewkit::TextStyle;

namespace {

constexpr int contentWidth = 950;
constexpr int inset = 22;

QWidget* section(const QString& title, const QStringList& lines, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(viewkit::label(title, TextStyle::headline, block));
    for (const QString& line : lines)
        column->addWidget(viewkit::label(QStringLiteral("• ") + line, TextStyle::body, block, true));
    return block;
}

} // namespace

ProjectReviewView::ProjectReviewView(ProjectStore& store, WorkspaceModel& worker, WindowState& state, QWidget* parent)
    : QWidget(parent), store(store), worker(worker), state(state)
{
    setObjectName(QStringLiteral("projectReviewView"));
    build();
    connect(&store, &ProjectStore::projectsChanged, this, &ProjectReviewView::refresh);
    connect(&state, &WindowState::combinedSelectionChanged, this, &ProjectReviewView::refresh);
    for (auto signal : {&WorkspaceModel::aiRunningChanged, &WorkspaceModel::aiModelsChanged,
                        &WorkspaceModel::selectedModelChanged, &WorkspaceModel::aiErrorChanged,
                        &WorkspaceModel::fullAnalysisRunningChanged})
        connect(&worker, signal, this, &ProjectReviewView::refresh);
    refresh();
}

void ProjectReviewView::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("reviewScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A narrow detail column scrolls sideways rather than hiding the right edge of its boxes.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);

    auto* canvas = new QWidget(scroll);
    auto* canvasRow = new QHBoxLayout(canvas);
    canvasRow->setContentsMargins(0, 0, 0, 0);
    column = new QWidget(canvas);
    column->setMaximumWidth(contentWidth + 2 * inset);
    canvasRow->addWidget(column, 1);
    canvasRow->addStretch(0);
    scroll->setWidget(canvas);

    auto* blocks = new QVBoxLayout(column);
    blocks->setContentsMargins(inset, inset, inset, inset);
    blocks->setSpacing(14);

    blocks->addWidget(viewkit::label(QStringLiteral("Project AI Review"), TextStyle::largeTitle, column));
    blocks->addWidget(viewkit::secondaryLabel(
        QStringLiteral("Select manually added pages. Only saved page text from a previous individual AI analysis is used; nothing is crawled or fetched automatically."),
        TextStyle::body, column));

    pageList = new QVBoxLayout;
    pageList->setSpacing(10);
    blocks->addLayout(pageList);

    auto* runRow = new QHBoxLayout;
    runRow->setSpacing(8);
    auto* modelLabel = viewkit::label(QStringLiteral("Local model"), TextStyle::body, column);
    modelLabel->setWordWrap(false);
    modelLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    models = new QComboBox(column);
    models->setObjectName(QStringLiteral("reviewModelPicker"));
    models->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    models->setMinimumContentsLength(12);
    modelLabel->setBuddy(models);
    models->setMaximumWidth(300 - modelLabel->sizeHint().width() - runRow->spacing());
    findModels = new QPushButton(QStringLiteral("Find models"), column);
    analyse = new QPushButton(QStringLiteral("Analyse selected pages"), column);
    analyse->setObjectName(QStringLiteral("analyseSelected"));
    runRow->addWidget(modelLabel);
    runRow->addWidget(models);
    runRow->addWidget(findModels);
    runRow->addWidget(analyse);
    runRow->addStretch(1);
    blocks->addLayout(runRow);
    connect(models, &QComboBox::activated, this, [this](int index) {
        worker.setSelectedModel(models->itemData(index).toString());
    });
    connect(findModels, &QPushButton::clicked, this, [this] { worker.models(); });
    connect(analyse, &QPushButton::clicked, this, &ProjectReviewView::analyseSelected);

    progress = new QWidget(column);
    auto* progressRow = new QHBoxLayout(progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(8);
    auto* bar = new QProgressBar(progress);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    bar->setMaximumHeight(10);
    progressRow->addWidget(bar, 0, Qt::AlignVCenter);
    progressRow->addWidget(viewkit::secondaryLabel(QStringLiteral("Reviewing selected pages locally…"), TextStyle::body, progress), 1);
    blocks->addWidget(progress);

    aiError = viewkit::colouredLabel(QString(), TextStyle::body, appearance::red(), column, true);
    aiError->setObjectName(QStringLiteral("reviewAIError"));
    blocks->addWidget(aiError);

    empty = viewkit::secondaryLabel(QStringLiteral("No combined project review saved yet."), TextStyle::body, column);
    blocks->addWidget(empty);

    saved = new QWidget(column);
    saved->setObjectName(QStringLiteral("savedReview"));
    auto* savedColumn = new QVBoxLayout(saved);
    savedColumn->setContentsMargins(0, 0, 0, 0);
    savedColumn->setSpacing(14);
    reviewContent = new QVBoxLayout;
    reviewContent->setSpacing(14);
    savedColumn->addLayout(reviewContent);
    savedColumn->addWidget(viewkit::label(QStringLiteral("Project recommendations"), TextStyle::title3, saved));
    taskList = new QVBoxLayout;
    taskList->setSpacing(12);
    savedColumn->addLayout(taskList);
    blocks->addWidget(saved);

    blocks->addWidget(viewkit::secondaryLabel(
        QStringLiteral("Combined analysis is advisory and based on saved page snapshots, not measured AI search visibility."),
        TextStyle::caption, column));
    back = new QPushButton(QStringLiteral("Return to selected page"), column);
    blocks->addWidget(back, 0, Qt::AlignLeft);
    connect(back, &QPushButton::clicked, this, [this] { this->state.setShowCombined(false); });
    blocks->addStretch(1);
}

void ProjectReviewView::showProject(const QUuid& project)
{
    projectID = project;
    shownPages.clear();
    shownReview.reset();
    for (TaskCard* card : cards)
        card->deleteLater();
    cards.clear();
    refresh();
    scroll->verticalScrollBar()->setValue(0);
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
    QList<std::pair<QString, QString>> entries;
    for (const QString& name : worker.aiModels())
        entries.append({name, name});
    viewkit::syncComboEntries(models, entries);
    viewkit::syncComboValue(models, worker.selectedModel());
    const QString title = worker.aiRunning() ? QStringLiteral("Analysing…") : QStringLiteral("Analyse selected pages");
    if (analyse->text() != title)
        analyse->setText(title);
    const bool busy = worker.aiRunning() || worker.fullAnalysisRunning();
    viewkit::syncEnabled(analyse, !busy && !worker.selectedModel().isEmpty() && state.combinedSelection().size() >= 2);
    viewkit::syncVisible(progress, worker.aiRunning());
    viewkit::syncText(aiError, worker.aiError().value_or(QString()));
    viewkit::syncVisible(aiError, worker.aiError().has_value());
}

void ProjectReviewView::refreshPages(const WebsiteProject& project)
{
    QStringList print;
    for (const PageRecord& page : project.pages)
        print << page.id.toString() << page.url << (page.sourceText ? QStringLiteral("1") : QStringLiteral("0"));
    if (print != shownPages) {
        shownPages = print;
        viewkit::clearLayout(pageList);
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
            label->addWidget(address);
            label->addWidget(viewkit::secondaryLabel(page.sourceText ? QStringLiteral("Saved page text available")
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
    QStringList print;
    if (combined) {
        const LocalAIReport& report = combined->report;
        print << QString::number(combined->analysedAt.secondsSinceReference, 'g', 17) << combined->model
              << QString::number(combined->pageURLs.size());
        print += combined->pageURLs;
        print << report.businessUnderstanding << QString::number(report.contentGaps.size());
        print += report.contentGaps;
        print += report.entityObservations;
        for (const auto& entry : report.questions)
            print << entry.question << entry.answer << entry.evidence;
    }
    if (shownReview != print) {
        shownReview = print;
        viewkit::clearLayout(reviewContent);
        if (combined) {
            const LocalAIReport& report = combined->report;
            QWidget* box = saved;
            auto* line = new QFrame(box);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            reviewContent->addWidget(line);
            reviewContent->addWidget(viewkit::label(QStringLiteral("Saved project review"), TextStyle::title2, box));
            reviewContent->addWidget(viewkit::secondaryLabel(QStringLiteral("Analysed ") + viewkit::defaultDateTime(combined->analysedAt)
                                                                 + QStringLiteral(" with ") + combined->model,
                                                             TextStyle::caption, box));
            auto* pages = new QVBoxLayout;
            pages->setSpacing(4);
            QLabel* included = viewkit::label(QStringLiteral("Pages included:"), TextStyle::body, box);
            viewkit::setBold(included);
            pages->addWidget(included);
            for (const QString& url : combined->pageURLs)
                pages->addWidget(viewkit::label(url, TextStyle::caption, box, true));
            reviewContent->addLayout(pages);
            auto* business = new QVBoxLayout;
            business->setSpacing(6);
            business->addWidget(viewkit::label(QStringLiteral("Overall business understanding"), TextStyle::headline, box));
            business->addWidget(viewkit::label(report.businessUnderstanding, TextStyle::body, box, true));
            reviewContent->addLayout(business);
            reviewContent->addWidget(section(QStringLiteral("Cross-page content gaps"), report.contentGaps, box));
            reviewContent->addWidget(section(QStringLiteral("Entities and consistency"), report.entityObservations, box));
            reviewContent->addWidget(viewkit::label(QStringLiteral("Cross-page question simulation"), TextStyle::headline, box));
            for (const auto& entry : report.questions) {
                auto* block = new QWidget(box);
                auto* lines = new QVBoxLayout(block);
                lines->setContentsMargins(0, 0, 0, 0);
                lines->setSpacing(4);
                QLabel* question = viewkit::label(entry.question, TextStyle::body, block, true);
                viewkit::setBold(question);
                lines->addWidget(question);
                lines->addWidget(viewkit::label(entry.answer, TextStyle::body, block, true));
                lines->addWidget(viewkit::secondaryLabel(QStringLiteral("Evidence: ") + entry.evidence, TextStyle::caption, block, true));
                reviewContent->addWidget(block);
            }
        }
    }
    refreshTasks(project);
}

void ProjectReviewView::refreshTasks(const WebsiteProject& project)
{
    const QList<WorkItem> items = project.combinedReview ? project.combinedReview->items : QList<WorkItem>();
    QHash<QUuid, TaskCard*> existing;
    for (TaskCard* card : cards)
        existing.insert(card->itemID(), card);
    QList<TaskCard*> ordered;
    for (const WorkItem& item : items) {
        TaskCard* card = existing.take(item.id);
        if (card) {
            card->showItem(item);
        } else {
            card = new TaskCard(TaskCard::Kind::project, item, saved);
            const QUuid itemID = item.id;
            connect(card, &TaskCard::statusChosen, this, [this, itemID](WorkItem::Status status) {
                store.setCombinedItemStatus(projectID, itemID, status);
            });
            connect(card, &TaskCard::notesEdited, this, [this, itemID](const QString& notes) {
                store.setCombinedItemNotes(projectID, itemID, notes);
            });
        }
        ordered.append(card);
    }
    for (TaskCard* gone : std::as_const(existing)) {
        taskList->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    if (ordered != cards) {
        for (int i = 0; i < ordered.size(); ++i) {
            if (taskList->indexOf(ordered[i]) != i) {
                taskList->removeWidget(ordered[i]);
                taskList->insertWidget(i, ordered[i]);
            }
        }
        cards = ordered;
    }
}

void ProjectReviewView::analyseSelected()
{
    const std::optional<WebsiteProject> project = store.project(projectID);
    if (!project || !analyse->isEnabled())
        return;
    worker.analyseCombined(store, *project, state.combinedSelection());
}

} // namespace larkspire
