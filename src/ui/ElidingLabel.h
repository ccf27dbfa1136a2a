#pragma once

#include <QLabel>

namespace larkspire {

// One line of plain text that ends in "…" where the column is too narrow for it; text() keeps
// the whole text.
class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace larkspire
