#pragma once

#include <QLabel>

#include <array>

namespace larkspire {

// A QLabel that remembers the heights it wrapped its text to. Qt asks a wrapping label for its
// height at the same few widths again and again while a column is laid out (the box layouts,
// the scroll area with and without its scroll bar), and a selectable label lays its whole text
// out anew for every question; a column of 200 task cards spent most of a second there.
class WrappedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit WrappedLabel(QWidget* parent = nullptr);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Selectable text lays itself out through a text document, several times dearer than plain
    // text; a column of cards pays that for every label. On demand, the text becomes selectable
    // by mouse only while the pointer is over it, or it keeps focus or a selection.
    void setSelectableOnDemand(bool onDemand);

    // Every widget around a label asks for its height at a width of its own (its preferred width
    // less its margins), so one label in a column of cards was laid out eight times, each time
    // shaping its whole text. Measured lazily, a wrapped plain-text label answers every width but
    // the one it has with an estimate from its length, lays its text out once at the width it is
    // given, and asks its layout to settle again only when the estimate was wrong. Its minimum
    // width is then the explicit one (a long word is cut rather than widening the column).
    void setMeasuredLazily(bool lazily);

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the remembered heights were measured for; any change forgets them.
    struct Key
    {
        QString text;
        QFont font;
        bool wordWrap = false;
        int margin = 0;
        int indent = 0;
        QMargins contents;
        bool operator==(const Key&) const = default;
    };
    Key currentKey() const;
    void forgetIfChanged() const;
    bool lazy() const;
    const std::pair<int, int>* remembered(int width) const;
    int measuredHeight(int width) const;
    void measureParagraphs() const;
    int estimatedHeight(int width) const;
    void makeSelectable(bool selectable);

    bool m_selectableOnDemand = false;
    bool m_measuredLazily = false;

    mutable Key m_measuredFor;
    mutable std::array<std::pair<int, int>, 6> m_heights{};
    mutable int m_remembered = 0;
    mutable int m_nextSlot = 0;
    // The width whose wrong estimate was already corrected, so that one settling pass suffices.
    mutable int m_correctedWidth = -1;
    // The length of each line of the text, for estimates.
    mutable QList<qsizetype> m_paragraphs;
    mutable bool m_paragraphsMeasured = false;
};

} // namespace larkspire
