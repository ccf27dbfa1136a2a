#include "ui/NotesField.h"

#include <QAbstractTextDocumentLayout>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace larkspire {

NotesField::NotesField(int minLines, int maxLines, bool framed, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_minLines(minLines)
    , m_maxLines(maxLines)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (!framed) {
        setFrameShape(QFrame::NoFrame);
        viewport()->setAutoFillBackground(false);
    }
    connect(this, &QPlainTextEdit::textChanged, this, &NotesField::fitHeight);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &NotesField::fitHeight);
    setFixedHeight(heightForLines(minLines));
}

void NotesField::syncText(const QString& text)
{
    if (toPlainText() == text)
        return;
    const QSignalBlocker blocker(this);
    setPlainText(text);
    fitHeight();
}

int NotesField::heightForLines(int lines) const
{
    const QMargins margins = contentsMargins();
    return lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + margins.top()
        + margins.bottom() + 2;
}

void NotesField::fitHeight()
{
    // Wrapped lines count: the plain-text layout gives the visual line count per block.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const int wanted = heightForLines(std::clamp(lines, m_minLines, m_maxLines));
    if (height() != wanted)
        setFixedHeight(wanted);
}

QSize NotesField::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), height()};
}
QSize NotesField::minimumSizeHint() const
{
    return {80, heightForLines(m_minLines)};
}

} // namespace larkspire
