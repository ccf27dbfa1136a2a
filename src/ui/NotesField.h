#pragma once

#include <QFrame>
#include <QPlainTextEdit>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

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

    // The field's height for a number of wrapped lines, in a widget of the field's frame and font.
    static int heightForLines(const QWidget* field, int lines);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    int m_minLines;
    int m_maxLines;
};

// What a notes field looks like until the user enters it: the same frame, height and wrapped text
// (or placeholder), drawn without a text document, scroll bars and editing machinery, so that a
// column of 200 task cards does not build 200 editors nobody types in. Entering it by Tab or a
// click asks for the real field, which takes its place.
class NotesPreview : public QFrame
{
    Q_OBJECT
public:
    NotesPreview(int minLines, int maxLines, bool framed, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QString placeholderText() const { return m_placeholder; }
    void setPlaceholderText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user entered the field; `click` is where, in this widget, or nothing for the keyboard.
    void entered(std::optional<QPoint> click, Qt::FocusReason reason);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void replaceText(QString& shown, const QString& text);
    void relayout();

    int m_minLines;
    int m_maxLines;
    QString m_text;
    QString m_placeholder;
    // The shown text's paragraphs laid out at the current width, as the editor would wrap them.
    std::vector<std::unique_ptr<QTextLayout>> m_paragraphs;
    int m_laidOutWidth = -1;
    bool m_framed = true;
};

} // namespace larkspire
