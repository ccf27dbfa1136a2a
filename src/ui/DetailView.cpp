#include "ui/DetailView.h"

#include "ui/Disclosure.h"
#include "ui/FlowLayout.h"
#include "ui/Layouts.h"
#include "ui/ModelItemDelegate.h"

#include "ui/ViewKit.h"
#include "ui/WheelGuard.h"
#include "workflow/WorkspaceModel.h"

#include <QAbstractItemView>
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

// After the detail of the listed model that suits this computer's memory.
QString bestFitMark()
{
    return QStringLiteral("\u2014 best fit for this computer");
}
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
        column->addWidget(
            viewkit::label(QStringLiteral("• ") + line, TextStyle::body, block, viewkit::Selectable::yes));
    return block;
}

QWidget* questionEntry(const LocalAIReport::QuestionAnswer& entry, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* question = viewkit::label(entry.question, TextStyle::body, block, viewkit::Selectable::yes);
    appearance::setBold(question);
    column->addWidget(question);
    column->addWidget(viewkit::label(entry.answer, TextStyle::body, block, viewkit::Selectable::yes));
    if (!entry.evidence.isEmpty())
        column->addWidget(viewkit::secondaryLabel(QStringLiteral("Evidence: ") + entry.evidence, TextStyle::caption,
                                                  block, viewkit::Selectable::yes));
    return block;
}

} // namespace

DetailView::DetailView(ProjectStore& store, WorkspaceModel& worker, WindowState& state, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_worker(worker)
    , m_state(state)
{ }

QVBoxLayout* DetailView::buildColumn(const QString& scrollName, const QString& canvasName, int spacing)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(scrollName);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // Rows wrap and long words are cut, so that a narrow window never scrolls sideways.
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that comes and goes gives the column two widths, and every wrapped label
    // in it is laid out at both whenever the content grows past the window.
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(m_scrollArea);

    auto* canvas = new QWidget(m_scrollArea);
    if (!canvasName.isEmpty())
        canvas->setObjectName(canvasName);
    auto* canvasRow = new QHBoxLayout(canvas);
    canvasRow->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget(canvas);
    m_column->setMaximumWidth(contentWidth + 2 * inset);
    canvasRow->addWidget(m_column, 1);
    canvasRow->addStretch(0);
    m_scrollArea->setWidget(canvas);

    auto* blocks = new QVBoxLayout(m_column);
    blocks->setContentsMargins(inset, inset, inset, inset);
    blocks->setSpacing(spacing);
    return blocks;
}

FlowLayout* DetailView::buildModelRow(const QString& labelText, const QString& pickerName, const QString& findText,
                                      QPushButton** find)
{
    auto* row = new FlowLayout(8);
    // The label stays with its picker when the row wraps.
    auto* labelled = new QWidget(m_column);
    auto* pair = new QHBoxLayout(labelled);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(8);
    auto* modelLabel = viewkit::label(labelText, TextStyle::body, labelled);
    modelLabel->setWordWrap(false);
    modelLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_modelPicker = new QComboBox(labelled);
    m_modelPicker->setObjectName(pickerName);
    m_modelPicker->setItemDelegate(new ModelItemDelegate(m_modelPicker));
    m_modelPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_modelPicker->setMinimumContentsLength(12);
    WheelGuard::guard(m_modelPicker);
    modelLabel->setBuddy(m_modelPicker);
    // Label and picker together take no more than 300 points.
    m_modelPicker->setMaximumWidth(300 - modelLabel->sizeHint().width() - pair->spacing());
    pair->addWidget(modelLabel);
    pair->addWidget(m_modelPicker);
    *find = new QPushButton(findText, m_column);
    row->addWidget(labelled);
    row->addWidget(*find);
    connect(m_modelPicker, &QComboBox::activated, this,
            [this](int index) { m_worker.setSelectedModel(m_modelPicker->itemData(index).toString()); });
    connect(*find, &QPushButton::clicked, this, [this] { m_worker.models(); });
    return row;
}

QVBoxLayout* DetailView::buildSavedReview(QWidget* saved, int spacing, const QString& tasksTitle)
{
    auto* layout = new QVBoxLayout(saved);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    m_reviewContent = new QVBoxLayout;
    m_reviewContent->setSpacing(spacing);
    layout->addLayout(m_reviewContent);
    layout->addWidget(viewkit::label(tasksTitle, TextStyle::title3, saved));
    return layout;
}

void DetailView::addTaskList(QVBoxLayout* layout)
{
    m_taskBox = new QWidget(layout->parentWidget());
    m_taskBox->setObjectName(QStringLiteral("taskList"));
    m_taskList = new QVBoxLayout(m_taskBox);
    m_taskList->setContentsMargins(0, 0, 0, 0);
    m_taskList->setSpacing(12);
    layout->addWidget(m_taskBox);
}

void DetailView::scrollToTop()
{
    m_scrollArea->verticalScrollBar()->setValue(0);
}

void DetailView::syncModels(const std::optional<QString>& placeholder)
{
    QList<std::pair<QString, QString>> entries;
    if (placeholder)
        entries.append({*placeholder, QString()});
    for (const QString& name : m_worker.aiModels())
        entries.append({name, name});
    viewkit::syncComboEntries(m_modelPicker, entries);
    // The model's size and quantisation, drawn as secondary text after its name.
    for (int i = 0; i < m_modelPicker->count(); ++i) {
        const QString name = m_modelPicker->itemData(i).toString();
        QString detail = m_worker.modelDetail(name);
        if (!name.isEmpty() && name == m_worker.bestFitModel())
            detail += (detail.isEmpty() ? QString() : QStringLiteral(" ")) + bestFitMark();
        if (m_modelPicker->itemData(i, ModelItemDelegate::detailRole).toString() != detail)
            m_modelPicker->setItemData(i, detail, ModelItemDelegate::detailRole);
    }
    // The list opens as wide as its widest entry, details included, though the closed picker stays narrow.
    QAbstractItemView* list = m_modelPicker->view();
    const int listWidth = list->sizeHintForColumn(0) + 2 * list->frameWidth() + 8;
    if (list->minimumWidth() != listWidth)
        list->setMinimumWidth(listWidth);
    viewkit::syncComboValue(m_modelPicker, m_worker.selectedModel());
}

void DetailView::syncTaskCards(TaskCard::Kind kind, const QList<WorkItem>& items, QWidget* parent)
{
    QHash<QUuid, TaskCard*> existing;
    for (TaskCard* card : m_taskCards)
        existing.insert(card->itemID(), card);
    bool sameCards = items.size() == m_taskCards.size();
    for (qsizetype i = 0; sameCards && i < items.size(); ++i)
        sameCards = m_taskCards[i]->itemID() == items[i].id;
    // Typing in a note only updates cards in place; new, gone or moved cards are laid out once.
    std::optional<viewkit::QuietRebuild> quiet;
    if (!sameCards)
        quiet.emplace(m_taskBox);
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
        m_taskList->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    if (ordered != m_taskCards) {
        for (int i = 0; i < ordered.size(); ++i) {
            if (m_taskList->indexOf(ordered[i]) != i) {
                m_taskList->removeWidget(ordered[i]);
                m_taskList->insertWidget(i, ordered[i]);
            }
        }
        m_taskCards = ordered;
    }
    if (!sameCards)
        orderTaskFocus();
}

void DetailView::orderTaskFocus()
{
    // A card made after the view joins the end of the window's focus chain, below everything else; Tab
    // reaches the cards where they are shown instead, right after what precedes the task list.
    QWidget* previous = m_taskBox->previousInFocusChain();
    while (previous != m_taskBox && (!(previous->focusPolicy() & Qt::TabFocus) || m_taskBox->isAncestorOf(previous)))
        previous = previous->previousInFocusChain();
    if (previous == m_taskBox)
        return;
    for (TaskCard* card : std::as_const(m_taskCards)) {
        for (QWidget* child : card->findChildren<QWidget*>()) {
            if (!(child->focusPolicy() & Qt::TabFocus))
                continue;
            QWidget::setTabOrder(previous, child);
            previous = child;
        }
    }
}

std::unique_ptr<viewkit::QuietRebuild> DetailView::reviewChanged(const std::optional<ShownReview>& review)
{
    if (m_shownReview && *m_shownReview == review)
        return nullptr;
    m_shownReview = review;
    auto quiet = std::make_unique<viewkit::QuietRebuild>(m_reviewContent->parentWidget());
    viewkit::clearLayout(m_reviewContent);
    return quiet;
}

void DetailView::resetReview()
{
    m_shownReview.reset();
    const viewkit::QuietRebuild quiet(m_taskBox);
    for (TaskCard* card : m_taskCards) {
        m_taskList->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    m_taskCards.clear();
}

void DetailView::keepFocusNear(QPushButton* button)
{
    // A button disabled while it has focus hands focus to the next widget, and the scroll area
    // scrolls to it, maybe a screen further down: give it to the model picker beside it instead.
    if (button->hasFocus())
        m_modelPicker->setFocus(Qt::OtherFocusReason);
}

void DetailView::addReport(QVBoxLayout* content, const LocalAIReport& report, const ReportTitles& titles,
                           QWidget* parent)
{
    auto* business = new QVBoxLayout;
    business->setSpacing(6);
    business->addWidget(viewkit::label(titles.business, TextStyle::headline, parent));
    business->addWidget(
        viewkit::label(report.businessUnderstanding, TextStyle::body, parent, viewkit::Selectable::yes));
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
