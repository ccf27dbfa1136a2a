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
    if (!(key == measuredFor)) {
        measuredFor = std::move(key);
        remembered = 0;
        nextSlot = 0;
    }
    for (int i = 0; i < remembered; ++i)
        if (heights[i].first == width)
            return heights[i].second;
    const int height = QLabel::heightForWidth(width);
    heights[nextSlot] = {width, height};
    nextSlot = (nextSlot + 1) % int(heights.size());
    remembered = std::min(remembered + 1, int(heights.size()));
    return height;
}

void WrappedLabel::changeEvent(QEvent* event)
{
    // A style can change the wrapped lines without changing the text or the font.
    if (event->type() == QEvent::StyleChange)
        remembered = 0;
    QLabel::changeEvent(event);
}

} // namespace larkspire
