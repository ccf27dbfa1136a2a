#pragma once

#include <QPlainTextEdit>

namespace larkspire {

// A multi-line plain-text field that grows with its text from `minLines` to `maxLines` lines
// and scrolls beyond. Text is always plain: pasted markup arrives as its characters.
class NotesField : public QPlainTextEdit
{
    Q_OBJECT
public:
    NotesField(int minLines, int maxLines, bool framed, QWidget* parent = nullptr);

    // Shows `text` unless it is already shown, keeping the caret and emitting nothing.
    void syncText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void fitHeight();
    int heightForLines(int lines) const;

    int m_minLines;
    int m_maxLines;
};

} // namespace larkspire
