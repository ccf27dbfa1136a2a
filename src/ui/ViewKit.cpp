#include "ui/ViewKit.h"

#include "ui/WrappedLabel.h"

#include "ui/Appearance.h"

#include "core/Text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace larkspire::viewkit {

QString shownText(const QString& text)
{
    if (text.size() <= shownTextLimit)
        return text;
    // The boundary finder reads its whole text first: hand it only what can be shown.
    return text::firstCharacters(text.left(4 * shownTextLimit), shownTextLimit) + QStringLiteral("…");
}

QLabel* label(const QString& text, TextStyle style, QWidget* parent, bool selectable)
{
    auto* result = new WrappedLabel(parent);
    appearance::makePlain(result);
    setShownText(result, text);
    result->setWordWrap(true);
    // A word longer than the column (an address, a model's run-on text) is cut at the edge
    // rather than widening the column past the window.
    result->setMinimumWidth(1);
    result->setFont(appearance::font(style, parent ? parent->font() : QFont()));
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (selectable) {
        result->setTextInteractionFlags(Qt::TextSelectableByMouse);
        result->setCursor(Qt::IBeamCursor);
    }
    return result;
}

QLabel* secondaryLabel(const QString& text, TextStyle style, QWidget* parent, bool selectable)
{
    QLabel* result = label(text, style, parent, selectable);
    appearance::setTextColour(result, appearance::secondaryColour(result->palette()));
    return result;
}

QLabel* colouredLabel(const QString& text, TextStyle style, const QColor& colour, QWidget* parent, bool selectable)
{
    QLabel* result = label(text, style, parent, selectable);
    appearance::setTextColour(result, colour);
    return result;
}

void setBold(QLabel* label)
{
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
}

void setShownText(QLabel* label, const QString& text)
{
    const QString shown = shownText(text);
    label->setText(shown);
    label->setToolTip(
        shown.size() == text.size()
            ? QString()
            : appearance::plainToolTip(text::firstCharacters(text.left(16 * shownTextLimit), 4 * shownTextLimit)
                                       + QStringLiteral("…")));
}

void syncText(QLabel* label, const QString& text)
{
    if (label->text() != text && label->text() != shownText(text))
        setShownText(label, text);
}

void syncText(QAbstractButton* button, const QString& text)
{
    if (button->text() != text)
        button->setText(text);
}

void syncVisible(QWidget* widget, bool visible)
{
    if (widget->isHidden() == visible)
        widget->setVisible(visible);
}

void syncEnabled(QWidget* widget, bool enabled)
{
    if (widget->isEnabled() != enabled)
        widget->setEnabled(enabled);
}

void syncMessage(QLabel* label, const std::optional<QString>& message)
{
    syncText(label, message.value_or(QString()));
    syncVisible(label, message.has_value());
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* child = item->layout()) {
            clearLayout(child);
        }
        delete item;
    }
}

QuietRebuild::QuietRebuild(QWidget* block)
    : block(block)
    , wasHidden(block->isHidden())
{
    if (wasHidden)
        return;
    QWidget* focused = QApplication::focusWidget();
    if (focused && block->isAncestorOf(focused)) {
        focus = focused;
        // Cleared rather than handed on: Qt would give it to the next widget and scroll there.
        focused->clearFocus();
    }
    block->hide();
}

QuietRebuild::~QuietRebuild()
{
    if (wasHidden)
        return;
    block->show();
    if (focus && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
}

QFrame* divider(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QWidget* progressRow(const QString& text, QWidget* parent, QLabel** words)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* bar = new QProgressBar(row);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    bar->setMaximumHeight(10);
    layout->addWidget(bar, 0, Qt::AlignVCenter);
    QLabel* line = secondaryLabel(text, TextStyle::body, row);
    layout->addWidget(line, 1);
    if (words)
        *words = line;
    return row;
}

QGroupBox* groupBox(const QString& title, int spacing, QWidget* parent, QVBoxLayout** content)
{
    // The box's font is left alone: its content inherits it.
    // A lone "&" in a box title would mark a shortcut instead of showing.
    auto* box = new QGroupBox(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(spacing);
    *content = column;
    return box;
}

QWidget* symbolLine(Symbol symbol, const QString& text, TextStyle style, const QColor& colour, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel* words = colouredLabel(text, style, colour, line);
    auto* icon = new QLabel(line);
    appearance::makePlain(icon);
    const int side = QFontMetrics(words->font()).ascent();
    icon->setPixmap(ownSymbolIcon(symbol, colour).pixmap(QSize(side, side), line->devicePixelRatioF()));
    icon->setFixedSize(side, QFontMetrics(words->font()).height());
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(words, 1);
    return line;
}

Disclosure::Disclosure(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    toggle = new QToolButton(this);
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setText(title);
    toggle->setCursor(Qt::PointingHandCursor);
    column->addWidget(toggle, 0, Qt::AlignLeft);
    body = new QWidget(this);
    bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(18, 0, 0, 0);
    bodyLayout->setSpacing(0);
    body->hide();
    column->addWidget(body);
    connect(toggle, &QToolButton::toggled, this, [this](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        body->setVisible(open);
    });
}

void Disclosure::setTitle(const QString& title)
{
    if (toggle->text() != title)
        toggle->setText(title);
}

QString Disclosure::title() const
{
    return toggle->text();
}
bool Disclosure::isOpen() const
{
    return toggle->isChecked();
}
void Disclosure::setOpen(bool open)
{
    toggle->setChecked(open);
}

QWidget* fullTextDisclosure(const QString& text, QWidget* parent)
{
    auto* group = new Disclosure(QStringLiteral("Show full text"), parent);
    group->setObjectName(QStringLiteral("fullTextGroup"));
    QObject::connect(group->toggleButton(), &QToolButton::toggled, group, [group, text](bool open) {
        if (!open || group->content()->findChild<QPlainTextEdit*>())
            return;
        auto* field = new QPlainTextEdit(group->content());
        field->setReadOnly(true);
        field->setPlainText(text);
        field->setMinimumHeight(200);
        group->contentLayout()->addWidget(field);
    });
    return group;
}

void syncComboValue(QComboBox* box, const QString& value)
{
    const int index = box->findData(value);
    if (box->currentIndex() != index) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(index);
    }
}

void syncComboEntries(QComboBox* box, const QList<std::pair<QString, QString>>& entries)
{
    bool same = box->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = box->itemText(i) == entries[i].first && box->itemData(i).toString() == entries[i].second;
    if (same)
        return;
    const QSignalBlocker blocker(box);
    box->clear();
    for (const auto& [text, value] : entries)
        box->addItem(text, value);
    box->setCurrentIndex(-1);
}

} // namespace larkspire::viewkit
