#pragma once

#include <QStyledItemDelegate>

namespace larkspire {

// Draws a page row: the page title, the full address in caption size and secondary colour,
// and the green "AI analysed" mark when the page has a saved content review. Every line is
// drawn as plain text on one line, elided at the right.
class PageRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace larkspire
