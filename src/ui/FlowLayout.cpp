/*
 * Lays items out left to right and starts a new line when the next one would cross the right edge.
 * place() does all the arithmetic: setGeometry calls it to move items, and heightForWidth calls it
 * with apply false only to measure, so both agree on the wrapped height. sizeHint assumes a single
 * line and minimumSize the widest single item.
 */
#include "ui/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace larkspire {

FlowLayout::FlowLayout(int spacing, QWidget* parent)
    : QLayout(parent)
    , m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items. takeAt returns null past the end, which ends this loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    // One line when there is room for it.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty() || item->spacerItem())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (shown++ ? m_gap : 0);
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width, height).grownBy(margins);
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as its widest item's minimum: everything else wraps.
    QSize size;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty() && !item->spacerItem())
            size = size.expandedTo(item->minimumSize());
    return size.grownBy(contentsMargins());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    // Items of one line share its height and are centred in it, as in a row of buttons.
    QList<std::pair<QLayoutItem*, QRect>> line;
    auto finishLine = [&] {
        // A spacer pushes what follows it on its line to the right edge.
        int shift = 0;
        for (auto& [item, place] : line) {
            // Once a spacer is met, each later item on the line moves right by the gap between the
            // line's last item and the area's right edge. With a right edge of 399 and a last item
            // ending at 299, the shift is 100. Items before the spacer keep a shift of 0.
            if (item->spacerItem() && !line.isEmpty())
                shift = area.right() + 1 - (line.last().second.right() + 1);
            if (apply && !item->spacerItem())
                item->setGeometry(QRect(place.x() + shift, place.y() + (lineHeight - place.height()) / 2, place.width(),
                                        place.height()));
        }
        line.clear();
    };
    for (QLayoutItem* item : m_items) {
        if (item->spacerItem()) {
            line.append({item, QRect(QPoint(x, y), QSize(0, 0))});
            continue;
        }
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint();
        // Never wider than the area unless the item's minimum demands it. A hint of 300 in an area
        // of 200 with a minimum of 120 gives 200; a minimum of 250 gives 250.
        size.setWidth(std::min(size.width(), std::max(area.width(), item->minimumSize().width())));
        if (item->hasHeightForWidth())
            size.setHeight(item->heightForWidth(size.width()));
        // An item that opens a line is never wrapped, however wide. Take an area of 0–199, a gap
        // of 8, and items 120 and 90 wide: after the first, x is 128, and 128 + 90 > 200, so the
        // second starts the next line.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            finishLine();
            x = area.x();
            y += lineHeight + m_gap;
            lineHeight = 0;
        }
        line.append({item, QRect(QPoint(x, y), size)});
        x += size.width() + m_gap;
        lineHeight = std::max(lineHeight, size.height());
    }
    finishLine();
    // The height used, measured from the rect's top with both margins. With no visible items it is
    // just the top plus the bottom margin.
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

} // namespace larkspire
