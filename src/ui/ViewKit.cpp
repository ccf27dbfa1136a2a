#include "ui/ViewKit.h"

#include "ui/Appearance.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace larkspire::viewkit {

namespace {

QFont scaled(const QFont& base, double factor, bool bold, QFont::Weight weight = QFont::Bold)
{
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(std::max(7.0, base.pointSizeF() * factor));
    else
        font.setPixelSize(std::max(9, int(base.pixelSize() * factor)));
    if (bold)
        font.setWeight(weight);
    return font;
}

} // namespace

QFont font(TextStyle style, const QFont& base)
{
    switch (style) {
    case TextStyle::largeTitle: return scaled(base, 2.0, true);
    case TextStyle::title2: return scaled(base, 1.45, true);
    case TextStyle::title3: return scaled(base, 1.25, true);
    case TextStyle::headline: return scaled(base, 1.1, true, QFont::DemiBold);
    case TextStyle::subheadline: return scaled(base, 0.95, false);
    case TextStyle::body: return base;
    case TextStyle::caption: return appearance::captionFont(base);
    case TextStyle::smallCaption: return appearance::smallCaptionFont(base);
    }
    return base;
}

QLabel* label(const QString& text, TextStyle style, QWidget* parent, bool selectable)
{
    auto* result = new QLabel(parent);
    appearance::makePlain(result);
    result->setText(text);
    result->setWordWrap(true);
    result->setFont(font(style, parent ? parent->font() : QFont()));
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (selectable) {
        result->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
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

void syncText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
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

QPixmap symbolPixmap(Symbol symbol, const QColor& colour, int side, qreal pixelRatio)
{
    QPixmap pixmap(QSize(side, side) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    const qreal stroke = std::max<qreal>(1.4, s / 9.0);
    QPen pen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (symbol) {
    case Symbol::checkmark: {
        painter.setPen(pen);
        QPainterPath path;
        path.moveTo(s * 0.18, s * 0.55);
        path.lineTo(s * 0.42, s * 0.78);
        path.lineTo(s * 0.84, s * 0.24);
        painter.drawPath(path);
        break;
    }
    case Symbol::checkmarkCircleFill: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
        pen.setColor(Qt::white);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(s * 0.3, s * 0.52);
        path.lineTo(s * 0.45, s * 0.67);
        path.lineTo(s * 0.71, s * 0.35);
        painter.drawPath(path);
        break;
    }
    case Symbol::triangle:
    case Symbol::triangleFill: {
        const bool filled = symbol == Symbol::triangleFill;
        QPainterPath triangle;
        triangle.moveTo(s * 0.5, s * 0.1);
        triangle.lineTo(s * 0.94, s * 0.88);
        triangle.lineTo(s * 0.06, s * 0.88);
        triangle.closeSubpath();
        QPen outline = pen;
        outline.setWidthF(stroke * 0.8);
        painter.setPen(outline);
        painter.setBrush(filled ? QBrush(colour) : Qt::NoBrush);
        painter.drawPath(triangle);
        const QColor mark = filled ? QColor(Qt::white) : colour;
        painter.setPen(QPen(mark, stroke * 0.9, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(s * 0.5, s * 0.38), QPointF(s * 0.5, s * 0.6));
        painter.drawPoint(QPointF(s * 0.5, s * 0.74));
        break;
    }
    }
    return pixmap;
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
    icon->setPixmap(symbolPixmap(symbol, colour, side, line->devicePixelRatioF()));
    icon->setFixedSize(side, QFontMetrics(words->font()).height());
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(words, 1);
    return line;
}

namespace {

QDateTime local(Date date) { return date.toDateTime().toLocalTime(); }

QString abbreviatedFormat()
{
    // The locale's long date with the month's short name and without the weekday.
    QString format = QLocale::system().dateFormat(QLocale::LongFormat);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    format.remove(QRegularExpression(QStringLiteral("dddd,?\\s*")));
    return format.trimmed();
}

} // namespace

QString abbreviatedDate(Date date) { return QLocale::system().toString(local(date).date(), abbreviatedFormat()); }

QString abbreviatedDateTime(Date date)
{
    const QDateTime moment = local(date);
    return QLocale::system().toString(moment.date(), abbreviatedFormat()) + QStringLiteral(", ")
        + QLocale::system().toString(moment.time(), QLocale::ShortFormat);
}

QString defaultDateTime(Date date) { return QLocale::system().toString(local(date), QLocale::ShortFormat); }

Disclosure::Disclosure(const QString& title, QWidget* parent) : QWidget(parent)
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

QString Disclosure::title() const { return toggle->text(); }
bool Disclosure::isOpen() const { return toggle->isChecked(); }
void Disclosure::setOpen(bool open) { toggle->setChecked(open); }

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
