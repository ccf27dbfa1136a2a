/*
 * Paints each page row from the model's roles. It draws the title in the view's font and the
 * address in caption size at reduced opacity, then an optional small line marking a saved AI
 * review and another marking a failed analysis. sizeHint and paint must stack the same lines with
 * the same gaps. A change to one needs the same change in the other, or lines are clipped or leave
 * empty space. Only the text and icons are custom; the background, selection and focus come from
 * the current style.
 */
#include "ui/PageRowDelegate.h"

#include "ui/Appearance.h"
#include "ui/Icons.h"
#include "ui/PageListModel.h"

#include <QApplication>
#include <QPainter>

namespace larkspire {

namespace {

// Padding above the first line and below the last; sizeHint adds it twice.
constexpr int verticalInset = 6;
// Left and right padding; the text width is the row width minus twice this.
constexpr int horizontalInset = 8;
// Space added before every line after the first.
constexpr int lineGap = 3;

} // namespace

QSize PageRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics title(option.font);
    const QFontMetrics caption(appearance::font(appearance::TextStyle::caption, option.font));
    // Example: with a title height of 16 and a caption height of 13, height is 6 + 16 + 3 + 13 + 6
    // = 44. Each mark line adds 3 plus the small caption height.
    int height = verticalInset + title.height() + lineGap + caption.height() + verticalInset;
    const int smallLine
        = lineGap + QFontMetrics(appearance::font(appearance::TextStyle::smallCaption, option.font)).height();
    if (index.data(PageListModel::aiAnalysedRole).toBool())
        height += smallLine;
    if (!index.data(PageListModel::failureRole).toString().isEmpty())
        height += smallLine;
    return {1, height}; // as wide as the column: long addresses are elided, never scrolled
}

void PageRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A copy with text and icon cleared, so the style draws only background, selection and focus,
    // and the text is drawn below by hand.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = {};
    const QWidget* widget = option.widget;
    // Falls back to the application style when the option carries no widget.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const bool active = option.state & QStyle::State_Active;
    // Rows in an inactive window take the inactive colour group, so their selected text follows
    // the unfocused look.
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    const QColor primary = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    QColor secondary = primary;
    // Secondary text is the primary colour at 65% opacity, so on a selected row it follows the
    // highlighted text colour too.
    secondary.setAlphaF(0.65);

    // Font and pen changes below are undone by the matching restore, so they do not reach the
    // view's later painting.
    painter->save();
    // The line starts at the top inset; each line then sets its own height.
    QRect line = option.rect.adjusted(horizontalInset, verticalInset, -horizontalInset, 0);

    const QFontMetrics titleMetrics(option.font);
    painter->setFont(option.font);
    painter->setPen(primary);
    line.setHeight(titleMetrics.height());
    // The title is elided at the right, while the address below is elided in the middle so both
    // its host and the end of its path stay visible.
    painter->drawText(
        line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        titleMetrics.elidedText(index.data(PageListModel::titleRole).toString(), Qt::ElideRight, line.width()));

    const QFont captionFont = appearance::font(appearance::TextStyle::caption, option.font);
    const QFontMetrics captionMetrics(captionFont);
    // Moves down by the previous line's height plus the gap, matching the sum in sizeHint.
    line.translate(0, line.height() + lineGap);
    line.setHeight(captionMetrics.height());
    painter->setFont(captionFont);
    painter->setPen(secondary);
    painter->drawText(
        line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        captionMetrics.elidedText(index.data(PageListModel::urlRole).toString(), Qt::ElideMiddle, line.width()));

    if (index.data(PageListModel::aiAnalysedRole).toBool()) {
        const QFont smallFont = appearance::font(appearance::TextStyle::smallCaption, option.font);
        const QFontMetrics smallMetrics(smallFont);
        line.translate(0, line.height() + lineGap);
        line.setHeight(smallMetrics.height());
        // On a selected row the mark takes the highlighted text colour instead of green.
        const QColor mark = selected ? primary : appearance::green();
        // The icon is 2 pixels shorter than the line and centred vertically in it; the label
        // starts 4 pixels after the icon.
        const int iconSize = smallMetrics.height() - 2;
        const QRect iconRect(line.left(), line.top() + (line.height() - iconSize) / 2, iconSize, iconSize);
        ownSymbolIcon(Symbol::checkmarkCircle, mark).paint(painter, iconRect);
        painter->setFont(smallFont);
        painter->setPen(mark);
        painter->drawText(line.adjusted(iconSize + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QStringLiteral("AI analysed"));
    }
    // A page the analysis queue could not analyse; the error itself is in the row's tooltip.
    if (!index.data(PageListModel::failureRole).toString().isEmpty()) {
        const QFont smallFont = appearance::font(appearance::TextStyle::smallCaption, option.font);
        const QFontMetrics smallMetrics(smallFont);
        // Moves down from whichever line was drawn last: it sits under the AI mark when both
        // apply, and under the address otherwise.
        line.translate(0, line.height() + lineGap);
        line.setHeight(smallMetrics.height());
        const QColor mark = selected ? primary : appearance::orange();
        const int iconSize = smallMetrics.height() - 2;
        const QRect iconRect(line.left(), line.top() + (line.height() - iconSize) / 2, iconSize, iconSize);
        ownSymbolIcon(Symbol::triangle, mark).paint(painter, iconRect);
        painter->setFont(smallFont);
        painter->setPen(mark);
        painter->drawText(line.adjusted(iconSize + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QStringLiteral("Analysis failed"));
    }
    painter->restore();
}

} // namespace larkspire
