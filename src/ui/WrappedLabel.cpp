#include "ui/WrappedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace larkspire {

WrappedLabel::WrappedLabel(QWidget* parent)
    : QLabel(parent)
{ }

WrappedLabel::Key WrappedLabel::currentKey() const
{
    return {text(), font(), wordWrap(), margin(), indent(), contentsMargins()};
}

void WrappedLabel::forgetIfChanged() const
{
    Key key = currentKey();
    if (key == m_measuredFor)
        return;
    m_measuredFor = std::move(key);
    m_remembered = 0;
    m_nextSlot = 0;
    m_correctedWidth = -1;
    m_paragraphsMeasured = false;
}

bool WrappedLabel::lazy() const
{
    return m_measuredLazily && wordWrap() && textFormat() == Qt::PlainText;
}

const std::pair<int, int>* WrappedLabel::remembered(int width) const
{
    for (int i = 0; i < m_remembered; ++i)
        if (m_heights[i].first == width)
            return &m_heights[i];
    return nullptr;
}

int WrappedLabel::measuredHeight(int width) const
{
    if (const auto* known = remembered(width))
        return known->second;
    const int height = QLabel::heightForWidth(width);
    m_heights[m_nextSlot] = {width, height};
    m_nextSlot = (m_nextSlot + 1) % int(m_heights.size());
    m_remembered = std::min(m_remembered + 1, int(m_heights.size()));
    return height;
}

void WrappedLabel::measureParagraphs() const
{
    if (m_paragraphsMeasured)
        return;
    m_paragraphsMeasured = true;
    m_paragraphs.clear();
    qsizetype run = 0;
    const QString shown = text();
    for (const QChar c : shown) {
        if (c == u'\n') {
            m_paragraphs.append(run);
            run = 0;
        } else {
            ++run;
        }
    }
    m_paragraphs.append(run);
}

int WrappedLabel::estimatedHeight(int width) const
{
    measureParagraphs();
    const QFontMetrics metrics = fontMetrics();
    const QMargins contents = contentsMargins();
    const int extra = 2 * margin() + std::max(indent(), 0);
    const int lineWidth = std::max(1, width - contents.left() - contents.right() - extra);
    const double charWidth = std::max(1, metrics.averageCharWidth());
    qsizetype lines = 0;
    for (const qsizetype paragraph : std::as_const(m_paragraphs))
        lines += std::max<qsizetype>(1, qsizetype(std::ceil(double(paragraph) * charWidth / lineWidth)));
    const qsizetype textHeight = lines * metrics.lineSpacing() - metrics.leading();
    return int(std::min<qsizetype>(textHeight, QWIDGETSIZE_MAX / 2)) + contents.top() + contents.bottom() + extra;
}

int WrappedLabel::heightForWidth(int width) const
{
    forgetIfChanged();
    if (!lazy() || width == this->width() || remembered(width))
        return measuredHeight(width);
    return estimatedHeight(width);
}

QSize WrappedLabel::sizeHint() const
{
    if (!lazy())
        return QLabel::sizeHint();
    forgetIfChanged();
    // The width QLabel tries first, about 80 characters, and no more than the text needs.
    const QFontMetrics metrics = fontMetrics();
    const QMargins contents = contentsMargins();
    const int extra = contents.left() + contents.right() + 2 * margin() + std::max(indent(), 0);
    measureParagraphs();
    const qsizetype longest = *std::max_element(m_paragraphs.cbegin(), m_paragraphs.cend());
    const int natural = int(std::min<qsizetype>(longest * metrics.averageCharWidth(), QWIDGETSIZE_MAX / 2));
    const int width = std::min({80 * metrics.averageCharWidth(), natural, maximumWidth() - extra}) + extra;
    return {width, heightForWidth(width)};
}

QSize WrappedLabel::minimumSizeHint() const
{
    if (!lazy())
        return QLabel::minimumSizeHint();
    const QFontMetrics metrics = fontMetrics();
    const QMargins contents = contentsMargins();
    return {std::max(minimumWidth(), 1),
            metrics.height() + contents.top() + contents.bottom() + 2 * margin() + std::max(indent(), 0)};
}

void WrappedLabel::setMeasuredLazily(bool lazily)
{
    if (m_measuredLazily == lazily)
        return;
    m_measuredLazily = lazily;
    updateGeometry();
}

void WrappedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // A widget being shown gets its pending resize before it counts as visible: only a label hidden
    // on purpose is left alone.
    if (!lazy() || isHidden())
        return;
    forgetIfChanged();
    const int width = this->width();
    if (width == m_correctedWidth)
        return;
    // The layout placed this label by an estimate: once the text is laid out at its real width,
    // a different height makes the layout settle again with the measured one.
    if (measuredHeight(width) != estimatedHeight(width)) {
        m_correctedWidth = width;
        // Every widget above was sized by the estimate, and remembers its own size for its width:
        // all of them forget it now, so that the next turn of the event loop lays the column out
        // with the measured height in one pass from the top, not one level of nesting per turn.
        for (QWidget* widget = this; widget && !widget->isWindow(); widget = widget->parentWidget())
            widget->updateGeometry();
    }
}

void WrappedLabel::setSelectableOnDemand(bool onDemand)
{
    m_selectableOnDemand = onDemand;
    makeSelectable(onDemand && (underMouse() || hasFocus()));
}

void WrappedLabel::makeSelectable(bool selectable)
{
    const Qt::TextInteractionFlags wanted = selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction;
    if (textInteractionFlags() == wanted)
        return;
    // QLabel gives click focus with the flags, so a selection outlives the pointer leaving.
    setTextInteractionFlags(wanted);
}

bool WrappedLabel::event(QEvent* event)
{
    if (m_selectableOnDemand) {
        switch (event->type()) {
        case QEvent::Enter:
            makeSelectable(true);
            break;
        case QEvent::Leave:
            if (!hasFocus() && !hasSelectedText())
                makeSelectable(false);
            break;
        case QEvent::FocusOut: {
            const bool handled = QLabel::event(event);
            if (!underMouse() && !hasSelectedText())
                makeSelectable(false);
            return handled;
        }
        default:
            break;
        }
    }
    return QLabel::event(event);
}

void WrappedLabel::changeEvent(QEvent* event)
{
    // A style can change the wrapped lines without changing the text or the font.
    if (event->type() == QEvent::StyleChange)
        m_remembered = 0;
    QLabel::changeEvent(event);
}

} // namespace larkspire
