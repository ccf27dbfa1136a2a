/*
 * Draws each entry as the standard item, then paints the string under detailRole to the right of
 * the display text in the text colour at 55% opacity, and widens the size hint to make room for
 * it.
 */
#include "ui/ModelItemDelegate.h"

#include <QPainter>
#include <QStyle>

namespace larkspire {

namespace {
constexpr int gap = 12;
}

void ModelItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QString detail = index.data(detailRole).toString();
    if (detail.isEmpty())
        return;
    const int nameWidth = option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
    // The detail starts after the name plus the 12-pixel gap and 8 more pixels, and stops 4 pixels
    // before the right edge: a 100-pixel name in a 300-wide row leaves 300-120-4 = 176 pixels.
    QRect area = option.rect.adjusted(nameWidth + gap + 8, 0, -4, 0);
    if (area.width() <= 0)
        return;
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    QColor colour = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    colour.setAlphaF(0.55f);
    painter->setPen(colour);
    painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                      option.fontMetrics.elidedText(detail, Qt::ElideRight, area.width()));
    painter->restore();
}

QSize ModelItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString detail = index.data(detailRole).toString();
    // Entries without a detail keep the standard size.
    if (!detail.isEmpty())
        size.rwidth() += gap + option.fontMetrics.horizontalAdvance(detail);
    return size;
}

} // namespace larkspire
