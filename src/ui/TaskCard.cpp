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

TaskCard::TaskCard(Kind kind, const WorkItem& item, QWidget* parent)
    : QWidget(parent)
    , kind(kind)
    , id(item.id)
{
    setObjectName(QStringLiteral("taskCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(7);

    text = viewkit::label(item.text, TextStyle::body, this, true);
    text->setObjectName(QStringLiteral("taskText"));
    appearance::setBold(text);
    notCurrent = viewkit::colouredLabel(QStringLiteral("Not in latest analysis"),
                                        kind == Kind::page ? TextStyle::smallCaption : TextStyle::caption,
                                        appearance::orange(), this);
    notCurrent->setObjectName(QStringLiteral("taskNotCurrent"));
    notCurrent->setWordWrap(false);
    if (kind == Kind::page) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(text, 1);
        row->addWidget(notCurrent, 0, Qt::AlignTop);
        column->addLayout(row);
    } else {
        column->addWidget(text);
        column->addWidget(notCurrent);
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
    status = new QComboBox(labelled);
    status->setObjectName(QStringLiteral("taskStatus"));
    WheelGuard::guard(status);
    for (WorkItem::Status each : WorkItem::allStatuses())
        status->addItem(WorkItem::rawValue(each), int(each));
    pickerLabel->setBuddy(status);
    // The label and the picker together stay within the picker's width.
    const int pickerWidth = kind == Kind::page ? 240 : 260;
    status->setMaximumWidth(pickerWidth - pickerLabel->sizeHint().width() - pair->spacing());
    pair->addWidget(pickerLabel);
    pair->addWidget(status, 1);
    pickerRow->addWidget(labelled);
    completed = viewkit::secondaryLabel(QString(), TextStyle::caption, this);
    completed->setObjectName(QStringLiteral("taskCompleted"));
    completed->setWordWrap(false);
    pickerRow->addWidget(completed);
    column->addLayout(pickerRow);

    notes = new NotesField(2, 4, kind == Kind::page, this);
    notes->setObjectName(QStringLiteral("taskNotes"));
    notes->setPlaceholderText(kind == Kind::page ? QStringLiteral("Notes about work completed…")
                                                 : QStringLiteral("Private notes…"));
    column->addWidget(notes);

    showItem(item);

    connect(status, &QComboBox::activated, this,
            [this](int index) { emit statusChosen(WorkItem::Status(status->itemData(index).toInt())); });
    connect(notes, &QPlainTextEdit::textChanged, this, [this] { emit notesEdited(notes->toPlainText()); });
}

void TaskCard::showItem(const WorkItem& item)
{
    id = item.id;
    viewkit::syncText(text, item.text);
    viewkit::syncVisible(notCurrent, !item.isCurrent);
    const int index = status->findData(int(item.status));
    if (status->currentIndex() != index) {
        const QSignalBlocker blocker(status);
        status->setCurrentIndex(index);
    }
    const bool showDate = kind == Kind::page && item.completedAt.has_value();
    viewkit::syncText(completed,
                      showDate ? QStringLiteral("Completed ") + dates::abbreviatedDate(*item.completedAt) : QString());
    viewkit::syncVisible(completed, showDate);
    notes->syncText(item.notes);
}

void TaskCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The quaternary fill (the text colour at a tenth) at 35 % opacity.
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.10 * 0.35 * 2.0);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(card, fill);
}

} // namespace larkspire
