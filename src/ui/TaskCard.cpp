/*
 * Builds a task card: the task's text, a "not current" warning, a status picker with a completion
 * date, and notes that start as a light preview and become a real editor when first entered. The
 * constructor fills every widget through showItem, and later calls to showItem update the card in
 * place. The user's choices leave the card as statusChosen and notesEdited. notesField() swaps the
 * preview for the editor only once, keeping its spot, its Tab position and its focus, and from
 * then on showItem writes into the editor. paintEvent draws the rounded tinted background beneath
 * the child widgets.
 */
#include "ui/TaskCard.h"

#include "report/Dates.h"
#include "ui/Appearance.h"
#include "ui/FlowLayout.h"
#include "ui/NotesField.h"
#include "ui/ViewKit.h"
#include "ui/WheelGuard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;

namespace {

// Both the preview and the editor are built with these line bounds.
constexpr int notesMinLines = 2;
constexpr int notesMaxLines = 4;

// Every card has the same status choices: their size is measured once per font and style rather
// than once per card (a column of 200 cards spent a tenth of its time there).
class StatusPicker : public QComboBox
{
public:
    using QComboBox::QComboBox;

    QSize sizeHint() const override { return measured().hint; }
    QSize minimumSizeHint() const override { return measured().minimum; }

private:
    struct Sizes
    {
        QFont font;
        const QStyle* style = nullptr;
        QSize hint;
        QSize minimum;
    };

    const Sizes& measured() const
    {
        // One cache serves every picker. A card whose font or style differs from the last one
        // measured remeasures and replaces it. The invalid-hint test covers the first call, when
        // hint is still a default-constructed, invalid QSize.
        static Sizes sizes;
        if (sizes.style != style() || sizes.font != font() || !sizes.hint.isValid())
            sizes = {font(), style(), QComboBox::sizeHint(), QComboBox::minimumSizeHint()};
        return sizes;
    }
};

} // namespace

TaskCard::TaskCard(Kind kind, const WorkItem& item, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_itemID(item.id)
{
    setObjectName(QStringLiteral("taskCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(7);

    m_textLabel = viewkit::label(item.text, TextStyle::body, this, viewkit::Selectable::yes);
    m_textLabel->setObjectName(QStringLiteral("taskText"));
    appearance::setBold(m_textLabel);
    m_notCurrentLabel = viewkit::colouredLabel(QStringLiteral("Not in latest analysis"),
                                               kind == Kind::page ? TextStyle::smallCaption : TextStyle::caption,
                                               appearance::orange(), this);
    m_notCurrentLabel->setObjectName(QStringLiteral("taskNotCurrent"));
    m_notCurrentLabel->setWordWrap(false);
    // Page cards put the warning to the right of the text, top-aligned, and give the text the
    // stretch. Project cards stack the two.
    if (kind == Kind::page) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(m_textLabel, 1);
        row->addWidget(m_notCurrentLabel, 0, Qt::AlignTop);
        column->addLayout(row);
    } else {
        column->addWidget(m_textLabel);
        column->addWidget(m_notCurrentLabel);
    }

    auto* pickerRow = new FlowLayout(8);
    // The label stays with its picker when the row wraps.
    auto* labelled = new QWidget(this);
    auto* pair = new QHBoxLayout(labelled);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(8);
    auto* pickerLabel = viewkit::label(QStringLiteral("Status"), TextStyle::body, labelled);
    pickerLabel->setWordWrap(false);
    pickerLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_statusPicker = new StatusPicker(labelled);
    m_statusPicker->setObjectName(QStringLiteral("taskStatus"));
    WheelGuard::guard(m_statusPicker);
    // Each entry's data is its status as an int. showItem looks it up with findData, and the
    // activated handler converts it back.
    for (WorkItem::Status each : WorkItem::allStatuses())
        m_statusPicker->addItem(WorkItem::rawValue(each), int(each));
    pickerLabel->setBuddy(m_statusPicker);
    // The label and the picker together stay within the picker's width.
    const int pickerWidth = kind == Kind::page ? 240 : 260;
    // Caps the picker so that label plus spacing plus picker fit pickerWidth. With a 45 px label
    // and 8 px spacing, a page card's picker is at most 240 - 45 - 8 = 187 px wide.
    m_statusPicker->setMaximumWidth(pickerWidth - pickerLabel->sizeHint().width() - pair->spacing());
    pair->addWidget(pickerLabel);
    pair->addWidget(m_statusPicker, 1);
    pickerRow->addWidget(labelled);
    m_completedLabel = viewkit::secondaryLabel(QString(), TextStyle::caption, this);
    m_completedLabel->setObjectName(QStringLiteral("taskCompleted"));
    m_completedLabel->setWordWrap(false);
    pickerRow->addWidget(m_completedLabel);
    column->addLayout(pickerRow);

    m_notesPlaceholder
        = kind == Kind::page ? QStringLiteral("Notes about work completed…") : QStringLiteral("Private notes…");
    m_notesPreview = new NotesPreview(notesMinLines, notesMaxLines, kind == Kind::page, this);
    m_notesPreview->setObjectName(QStringLiteral("taskNotesPreview"));
    m_notesPreview->setPlaceholderText(m_notesPlaceholder);
    column->addWidget(m_notesPreview);
    connect(m_notesPreview, &NotesPreview::entered, this,
            [this, preview = m_notesPreview](std::optional<QPoint> click, Qt::FocusReason reason) {
                // The click is mapped into card coordinates before notesField() runs. The editor
                // is then laid over the preview's geometry, and the point is mapped from the card
                // into the editor's viewport, so the caret lands where the preview was clicked.
                const QPoint at = click ? preview->mapTo(this, *click) : QPoint();
                NotesField* field = notesField();
                field->setFocus(reason);
                if (click)
                    field->setTextCursor(field->cursorForPosition(field->viewport()->mapFrom(this, at)));
            });

    showItem(item);

    // activated fires only for the user's own choice, so setCurrentIndex in showItem never reaches
    // statusChosen.
    connect(m_statusPicker, &QComboBox::activated, this,
            [this](int index) { emit statusChosen(WorkItem::Status(m_statusPicker->itemData(index).toInt())); });
}

void TaskCard::showItem(const WorkItem& item)
{
    m_itemID = item.id;
    viewkit::syncText(m_textLabel, item.text);
    viewkit::syncVisible(m_notCurrentLabel, !item.isCurrent);
    const int index = m_statusPicker->findData(int(item.status));
    // Skipped when the index is already right, and blocked otherwise so no currentIndexChanged
    // goes out. findData gives -1 for a status not in the list, which leaves no entry chosen.
    if (m_statusPicker->currentIndex() != index) {
        const QSignalBlocker blocker(m_statusPicker);
        m_statusPicker->setCurrentIndex(index);
    }
    // Only page cards that have a completion date show it. Otherwise the label is emptied and
    // hidden.
    const bool showDate = m_kind == Kind::page && item.completedAt.has_value();
    viewkit::syncText(m_completedLabel,
                      showDate ? QStringLiteral("Completed ") + dates::abbreviatedDate(*item.completedAt) : QString());
    viewkit::syncVisible(m_completedLabel, showDate);
    // Once the editor exists, text goes through its syncText, so the caret and focus survive the
    // store echoing each keystroke back. Before that, the preview simply takes the text.
    if (m_notesField)
        m_notesField->syncText(item.notes);
    else
        m_notesPreview->setText(item.notes);
}

NotesField* TaskCard::notesField()
{
    // Built once; every later call returns the same editor.
    if (m_notesField)
        return m_notesField;
    m_notesField = new NotesField(notesMinLines, notesMaxLines, m_kind == Kind::page, this);
    m_notesField->setObjectName(QStringLiteral("taskNotes"));
    m_notesField->setPlaceholderText(m_notesPlaceholder);
    // Filled before textChanged is connected below, so this initial copy emits no notesEdited.
    m_notesField->syncText(m_notesPreview->text());
    // In the preview's place: the same spot in the card and in the Tab order.
    delete layout()->replaceWidget(m_notesPreview, m_notesField, Qt::FindDirectChildrenOnly);
    // Placed at once at the preview's geometry, so the editor appears in place before the layout
    // next runs.
    m_notesField->setGeometry(m_notesPreview->geometry());
    // Puts the editor right after the preview in the Tab chain, so it inherits the preview's
    // position once the preview is gone.
    QWidget::setTabOrder(m_notesPreview, m_notesField);
    m_notesField->show();
    // Focus moves on before the preview goes, so that Qt never hands it to the next widget.
    if (m_notesPreview->hasFocus())
        m_notesField->setFocus(Qt::OtherFocusReason);
    // Cut off so that the preview's entered signal can no longer reach the lambda while the
    // preview waits for deleteLater.
    m_notesPreview->disconnect(this);
    m_notesPreview->hide();
    m_notesPreview->deleteLater();
    m_notesPreview = nullptr;
    connect(m_notesField, &QPlainTextEdit::textChanged, this,
            [this] { emit notesEdited(m_notesField->toPlainText()); });
    return m_notesField;
}

void TaskCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The quaternary fill (the text colour at a tenth) at 35 % opacity.
    QColor fill = palette().color(QPalette::WindowText);
    // 0.10 × 0.35 × 2.0 gives an alpha of 0.07 over the window text colour, so the tint follows
    // the palette.
    fill.setAlphaF(0.10 * 0.35 * 2.0);
    QPainterPath card;
    // An 8 px corner radius over the widget's whole rect.
    card.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(card, fill);
}

} // namespace larkspire
