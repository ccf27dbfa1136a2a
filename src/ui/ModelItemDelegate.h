#pragma once

#include <QStyledItemDelegate>

namespace larkspire {

// A model picker's entry: the model's name, then its size and quantisation in the dimmed colour.
class ModelItemDelegate : public QStyledItemDelegate
{
public:
    static constexpr int detailRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace larkspire
