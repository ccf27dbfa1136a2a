#include "ui/WrappedLabel.h"

#include <QEvent>

namespace larkspire {

WrappedLabel::WrappedLabel(QWidget* parent)
    : QLabel(parent)
{ }

WrappedLabel::Key WrappedLabel::currentKey() const
{
    return {text(), font(), wordWrap(), margin(), indent(), contentsMargins()};
}

int WrappedLabel::heightForWidth(int width) const
{
    Key key = currentKey();
    if (!(key == m_measuredFor)) {
        m_measuredFor = std::move(key);
        m_remembered = 0;
        m_nextSlot = 0;
    }
    for (int i = 0; i < m_remembered; ++i)
        if (m_heights[i].first == width)
            return m_heights[i].second;
    const int height = QLabel::heightForWidth(width);
    m_heights[m_nextSlot] = {width, height};
    m_nextSlot = (m_nextSlot + 1) % int(m_heights.size());
    m_remembered = std::min(m_remembered + 1, int(m_heights.size()));
    return height;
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
