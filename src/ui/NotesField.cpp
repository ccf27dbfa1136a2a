#include "ui/NotesField.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace larkspire {

namespace {

// The margin a text document keeps around its text, the same for every document.
qreal documentMargin()
{
    static const qreal margin = QTextDocument().documentMargin();
    return margin;
}

void setFramed(QFrame* field, bool framed)
{
    if (!framed)
        field->setFrameShape(QFrame::NoFrame);
}

} // namespace

NotesField::NotesField(int minLines, int maxLines, bool framed, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_minLines(minLines)
    , m_maxLines(maxLines)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFramed(this, framed);
    if (!framed)
        viewport()->setAutoFillBackground(false);
    connect(this, &QPlainTextEdit::textChanged, this, &NotesField::fitHeight);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &NotesField::fitHeight);
    setFixedHeight(heightForLines(this, minLines));
}

void NotesField::syncText(const QString& text)
{
    if (toPlainText() == text)
        return;
    const QSignalBlocker blocker(this);
    setPlainText(text);
    fitHeight();
}

int NotesField::heightForLines(const QWidget* field, int lines)
{
    const QMargins margins = field->contentsMargins();
    return lines * field->fontMetrics().lineSpacing() + int(2 * documentMargin()) + margins.top() + margins.bottom()
        + 2;
}

void NotesField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text anew; text set before the field had its width is wrapped only now.
    fitHeight();
}

void NotesField::fitHeight()
{
    // Wrapped lines count: the plain-text layout gives the visual line count per block once it has
    // laid the block out, which it does only when asked for the block's place. Lines past the last
    // one shown need no layout.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && lines < m_maxLines; block = block.next()) {
        layout->blockBoundingRect(block);
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    const int wanted = heightForLines(this, std::clamp(lines, m_minLines, m_maxLines));
    if (height() != wanted)
        setFixedHeight(wanted);
}

QSize NotesField::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), height()};
}

QSize NotesField::minimumSizeHint() const
{
    return {80, heightForLines(this, m_minLines)};
}

NotesPreview::NotesPreview(int minLines, int maxLines, bool framed, QWidget* parent)
    : QFrame(parent)
    , m_minLines(minLines)
    , m_maxLines(maxLines)
{
    // The frame a plain-text editor has by default.
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFramed(this, framed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_framed = framed;
    setFixedHeight(NotesField::heightForLines(this, minLines));
}

void NotesPreview::setText(const QString& text)
{
    replaceText(m_text, text);
}

void NotesPreview::setPlaceholderText(const QString& text)
{
    replaceText(m_placeholder, text);
}

void NotesPreview::replaceText(QString& shown, const QString& text)
{
    if (shown == text)
        return;
    shown = text;
    m_laidOutWidth = -1;
    relayout();
    update();
}

void NotesPreview::relayout()
{
    const int textWidth = contentsRect().width() - int(2 * documentMargin());
    if (textWidth == m_laidOutWidth)
        return;
    m_laidOutWidth = textWidth;
    m_paragraphs.clear();
    int lines = 0;
    // Empty notes show their placeholder on one line: nothing to lay out for the height.
    if (!m_text.isEmpty()) {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        qreal y = 0;
        for (const QString& paragraph : m_text.split(u'\n')) {
            auto layout = std::make_unique<QTextLayout>(paragraph, font());
            layout->setTextOption(option);
            layout->beginLayout();
            int count = 0;
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLeadingIncluded(true);
                line.setLineWidth(std::max(1, textWidth));
                line.setPosition(QPointF(0, y));
                y += line.height();
                ++count;
                if (lines + count > m_maxLines)
                    break; // hidden below the field's last line, as in the editor until it scrolls
            }
            layout->endLayout();
            lines += std::max(1, count);
            m_paragraphs.push_back(std::move(layout));
            if (lines >= m_maxLines)
                break;
        }
    }
    const int wanted = NotesField::heightForLines(this, std::clamp(lines, m_minLines, m_maxLines));
    if (height() != wanted)
        setFixedHeight(wanted);
}

QSize NotesPreview::sizeHint() const
{
    // A plain-text editor's preferred width, and the height its lines take.
    return {256, height()};
}

QSize NotesPreview::minimumSizeHint() const
{
    return {80, NotesField::heightForLines(this, m_minLines)};
}

void NotesPreview::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    relayout();
}

void NotesPreview::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_laidOutWidth = -1;
        relayout();
    }
}

void NotesPreview::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        const QRect inside = contentsRect();
        if (m_framed)
            painter.fillRect(inside, palette().brush(QPalette::Base));
        painter.setClipRect(inside);
        const QPointF origin = QPointF(inside.topLeft()) + QPointF(documentMargin(), documentMargin());
        if (m_text.isEmpty()) {
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.setFont(font());
            painter.drawText(QRectF(inside).adjusted(documentMargin(), documentMargin(), -documentMargin(), 0),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_placeholder);
        } else {
            painter.setPen(palette().color(QPalette::Text));
            for (const auto& layout : m_paragraphs)
                layout->draw(&painter, origin);
        }
    }
    QFrame::paintEvent(event);
}

void NotesPreview::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    // A click gives focus first and then presses: the press says where.
    if (event->reason() != Qt::MouseFocusReason)
        emit entered(std::nullopt, event->reason());
}

void NotesPreview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    event->accept();
    emit entered(event->position().toPoint(), Qt::MouseFocusReason);
}

} // namespace larkspire
