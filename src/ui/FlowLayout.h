#pragma once

#include <QLayout>
#include <QList>

namespace larkspire {

// A row of controls that wraps onto further lines when the width runs out, so that a narrow
// window keeps every button whole instead of pushing the column wider than the window.
// Items keep their size hint (shrunk to the width when one alone is wider); a spacer item
// (addStretch-like: `addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding))`) pushes the rest of
// its line to the right edge.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_gap;
};

} // namespace larkspire
