#include "ui/DetailView.h"

#include "ui/Disclosure.h"
#include "ui/FlowLayout.h"
#include "ui/Layouts.h"
#include "ui/ModelItemDelegate.h"

#include "ui/ViewKit.h"
#include "ui/WheelGuard.h"
#include "workflow/WorkspaceModel.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;

namespace {

constexpr int contentWidth = 950;
constexpr int inset = 22;

// A list section: the title as a headline, then one selectable bullet line per text, shown even
// when the list is empty.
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

QWidget* questionEntry(const LocalAIReport::QuestionAnswer& entry, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* question = viewkit::label(entry.question, TextStyle::body, block, true);
    appearance::setBold(question);
    column->addWidget(question);
    column->addWidget(viewkit::label(entry.answer, TextStyle::body, block, true));
    column->addWidget(
        viewkit::secondaryLabel(QStringLiteral("Evidence: ") + entry.evidence, TextStyle::caption, block, true));
    return block;
}

} // namespace

DetailView::DetailView(ProjectStore& store, WorkspaceModel& worker, WindowState& state, QWidget* parent)
    : QWidget(parent)
    , store(store)
    , worker(worker)
    , state(state)
{ }

QVBoxLayout* DetailView::buildColumn(const QString& scrollName, const QString& canvasName, int spacing)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(this);
    scroll->setObjectName(scrollName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Rows wrap and long words are cut, so that a narrow window never scrolls sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that comes and goes gives the column two widths, and every wrapped label
    // in it is laid out at both whenever the content grows past the window.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);

    auto* canvas = new QWidget(scroll);
    if (!canvasName.isEmpty())
        canvas->setObjectName(canvasName);
    auto* canvasRow = new QHBoxLayout(canvas);
    canvasRow->setContentsMargins(0, 0, 0, 0);
    column = new QWidget(canvas);
    column->setMaximumWidth(contentWidth + 2 * inset);
    canvasRow->addWidget(column, 1);
    canvasRow->addStretch(0);
    scroll->setWidget(canvas);

    auto* blocks = new QVBoxLayout(column);
    blocks->setContentsMargins(inset, inset, inset, inset);
    blocks->setSpacing(spacing);
    return blocks;
}

FlowLayout* DetailView::buildModelRow(const QString& labelText, const QString& pickerName, const QString& findText,
                                      QPushButton** find)
{
    auto* row = new FlowLayout(8);
    // The label stays with its picker when the row wraps.
    auto* labelled = new QWidget(column);
    auto* pair = new QHBoxLayout(labelled);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(8);
    auto* modelLabel = viewkit::label(labelText, TextStyle::body, labelled);
    modelLabel->setWordWrap(false);
    modelLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    models = new QComboBox(labelled);
    models->setObjectName(pickerName);
    models->setItemDelegate(new ModelItemDelegate(models));
    models->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    models->setMinimumContentsLength(12);
    WheelGuard::guard(models);
    modelLabel->setBuddy(models);
    // Label and picker together take no more than 300 points.
    models->setMaximumWidth(300 - modelLabel->sizeHint().width() - pair->spacing());
    pair->addWidget(modelLabel);
    pair->addWidget(models);
    *find = new QPushButton(findText, column);
    row->addWidget(labelled);
    row->addWidget(*find);
    connect(models, &QComboBox::activated, this,
            [this](int index) { worker.setSelectedModel(models->itemData(index).toString()); });
    connect(*find, &QPushButton::clicked, this, [this] { worker.models(); });
    return row;
}

QVBoxLayout* DetailView::buildSavedReview(QWidget* saved, int spacing, const QString& tasksTitle)
{
    auto* layout = new QVBoxLayout(saved);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    reviewContent = new QVBoxLayout;
    reviewContent->setSpacing(spacing);
    layout->addLayout(reviewContent);
    layout->addWidget(viewkit::label(tasksTitle, TextStyle::title3, saved));
    return layout;
}

void DetailView::addTaskList(QVBoxLayout* layout)
{
    taskBox = new QWidget(layout->parentWidget());
    taskBox->setObjectName(QStringLiteral("taskList"));
    taskList = new QVBoxLayout(taskBox);
    taskList->setContentsMargins(0, 0, 0, 0);
    taskList->setSpacing(12);
    layout->addWidget(taskBox);
}

void DetailView::scrollToTop()
{
    scroll->verticalScrollBar()->setValue(0);
}

void DetailView::syncModels(const std::optional<QString>& placeholder)
{
    QList<std::pair<QString, QString>> entries;
    if (placeholder)
        entries.append({*placeholder, QString()});
    for (const QString& name : worker.aiModels())
        entries.append({name, name});
    viewkit::syncComboEntries(models, entries);
    // The model's size and quantisation, drawn as secondary text after its name.
    for (int i = 0; i < models->count(); ++i) {
        const QString detail = worker.modelDetail(models->itemData(i).toString());
        if (models->itemData(i, ModelItemDelegate::detailRole).toString() != detail)
            models->setItemData(i, detail, ModelItemDelegate::detailRole);
    }
    viewkit::syncComboValue(models, worker.selectedModel());
}

void DetailView::syncTaskCards(TaskCard::Kind kind, const QList<WorkItem>& items, QWidget* parent)
{
    QHash<QUuid, TaskCard*> existing;
    for (TaskCard* card : cards)
        existing.insert(card->itemID(), card);
    bool sameCards = items.size() == cards.size();
    for (qsizetype i = 0; sameCards && i < items.size(); ++i)
        sameCards = cards[i]->itemID() == items[i].id;
    // Typing in a note only updates cards in place; new, gone or moved cards are laid out once.
    std::optional<viewkit::QuietRebuild> quiet;
    if (!sameCards)
        quiet.emplace(taskBox);
    QList<TaskCard*> ordered;
    for (const WorkItem& item : items) {
        TaskCard* card = existing.take(item.id);
        if (card) {
            card->showItem(item);
        } else {
            card = new TaskCard(kind, item, parent);
            const QUuid itemID = item.id;
            connect(card, &TaskCard::statusChosen, this,
                    [this, itemID](WorkItem::Status status) { setItemStatus(itemID, status); });
            connect(card, &TaskCard::notesEdited, this,
                    [this, itemID](const QString& notes) { setItemNotes(itemID, notes); });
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

std::unique_ptr<viewkit::QuietRebuild> DetailView::reviewChanged(const std::optional<ShownReview>& review)
{
    if (shownReview && *shownReview == review)
        return nullptr;
    shownReview = review;
    auto quiet = std::make_unique<viewkit::QuietRebuild>(reviewContent->parentWidget());
    viewkit::clearLayout(reviewContent);
    return quiet;
}

void DetailView::resetReview()
{
    shownReview.reset();
    const viewkit::QuietRebuild quiet(taskBox);
    for (TaskCard* card : cards) {
        taskList->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    cards.clear();
}

void DetailView::keepFocusNear(QPushButton* button)
{
    // A button disabled while it has focus hands focus to the next widget, and the scroll area
    // scrolls to it, maybe a screen further down: give it to the model picker beside it instead.
    if (button->hasFocus())
        models->setFocus(Qt::OtherFocusReason);
}

void DetailView::addReport(QVBoxLayout* content, const LocalAIReport& report, const ReportTitles& titles,
                           QWidget* parent)
{
    auto* business = new QVBoxLayout;
    business->setSpacing(6);
    business->addWidget(viewkit::label(titles.business, TextStyle::headline, parent));
    business->addWidget(viewkit::label(report.businessUnderstanding, TextStyle::body, parent, true));
    if (viewkit::shownText(report.businessUnderstanding).size() != report.businessUnderstanding.size())
        business->addWidget(viewkit::fullTextDisclosure(report.businessUnderstanding, parent));
    content->addLayout(business);
    content->addWidget(section(titles.gaps, report.contentGaps, parent));
    content->addWidget(section(titles.entities, report.entityObservations, parent));
    content->addWidget(viewkit::label(titles.questions, TextStyle::headline, parent));
    for (const auto& entry : report.questions)
        content->addWidget(questionEntry(entry, parent));
}

} // namespace larkspire
