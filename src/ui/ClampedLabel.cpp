#include "ui/ClampedLabel.h"

#include "ui/Appearance.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace larkspire {

ClampedLabel::ClampedLabel(int maxLines, QWidget* parent, Qt::TextElideMode elide)
    : QWidget(parent)
    , m_maxLines(std::max(1, maxLines))
    , m_elide(elide)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    // The tooltip reads markup by guessing and lays out all it gets: a long text gives its start.
    setToolTip(appearance::plainToolTip(text.size() > 12000 ? text.left(12000) + QStringLiteral("…") : text));
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ClampedLabel::setTextColour(const QColor& colour)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colour);
    setPalette(palette);
}

QStringList ClampedLabel::linesFor(int width) const
{
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    // Only what can show is laid out: a line holds at most width / (narrowest glyph) characters,
    // so a megabyte of text costs no more than its first lines.
    const qsizetype most
        = qsizetype(m_maxLines) * (width / std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('i'))) + 2) + 1;
    const QString shown = m_elide == Qt::ElideRight ? m_text.left(most) : m_text;
    QTextLayout layout(shown, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == m_maxLines - 1) {
            // The last line holds the rest of the text, cut where `elide` says.
            QString rest = shown.mid(line.textStart());
            if (m_elide == Qt::ElideRight && line.textStart() + line.textLength() < m_text.size()) {
                // More follows than fits: the line ends in "…" even when the rest is a line break away.
                rest = rest.simplified();
                if (fontMetrics().horizontalAdvance(rest) <= width)
                    rest += QStringLiteral("…");
            }
            lines.append(fontMetrics().elidedText(rest, m_elide, width));
            break;
        }
        lines.append(shown.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

int ClampedLabel::heightForWidth(int width) const
{
    return int(std::max<qsizetype>(1, linesFor(width).size())) * fontMetrics().lineSpacing();
}

QSize ClampedLabel::sizeHint() const
{
    const int width = std::min(fontMetrics().horizontalAdvance(m_text.left(400)), 400);
    return {width, heightForWidth(std::max(width, 1))};
}

QSize ClampedLabel::minimumSizeHint() const
{
    return {20, fontMetrics().lineSpacing()};
}

void ClampedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    int y = 0;
    for (const QString& line : linesFor(width())) {
        painter.drawText(QRect(0, y, width(), fontMetrics().lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += fontMetrics().lineSpacing();
    }
}

void ClampedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace larkspire
