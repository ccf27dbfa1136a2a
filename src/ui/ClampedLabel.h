#pragma once

#include <QWidget>

namespace larkspire {

// Plain text wrapped at spaces, or anywhere when a word is too long (paths rarely have spaces), and cut to at most
// `maxLines` lines, the last one cut with "…"; the text is in the tooltip.
class ClampedLabel : public QWidget
{
    Q_OBJECT
public:
    // `elide` says where the last line is cut: at its end for prose, in the middle for paths.
    ClampedLabel(int maxLines, QWidget* parent = nullptr, Qt::TextElideMode elide = Qt::ElideRight);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setTextColour(const QColor& colour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList linesFor(int width) const;

    int m_maxLines;
    Qt::TextElideMode m_elide;
    QString m_text;
};

} // namespace larkspire
