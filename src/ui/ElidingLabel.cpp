/*
 * Paints a label's text elided on the right to fit its contents width, and lets layouts squeeze it
 * to zero width.
 */
#include "ui/ElidingLabel.h"

#include <QPainter>
#include <QStyle>

namespace larkspire {

QSize ElidingLabel::minimumSizeHint() const
{
    // Zero width lets layouts shrink it past its text; the height stays QLabel's.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

} // namespace larkspire
