// A wrapping label remembers its heights per width: anything that changes the wrapped lines
// must give fresh heights, equal to what QLabel itself computes.
#include "ui/WrappedLabel.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

using namespace larkspire;

TEST(WrappedLabel, RemembersHeightsOnlyForTheTextAndFontTheyWereMeasuredFor)
{
    const QString words = QStringLiteral("add a clear answer to the question customers ask most about pricing ");
    WrappedLabel label;
    label.setWordWrap(true);
    label.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QLabel plain;
    plain.setWordWrap(true);
    plain.setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto sameAsQLabel = [&](const char* step) {
        plain.setText(label.text());
        plain.setFont(label.font());
        plain.setContentsMargins(label.contentsMargins());
        for (int width : {60, 200, 60, 900, 200})
            EXPECT_EQ(label.heightForWidth(width), plain.heightForWidth(width)) << step << " at " << width;
    };

    label.setText(words);
    sameAsQLabel("short text");
    const int short200 = label.heightForWidth(200);
    label.setText(words.repeated(6));
    sameAsQLabel("longer text");
    EXPECT_GT(label.heightForWidth(200), short200);
    QFont larger = label.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    label.setFont(larger);
    sameAsQLabel("larger font");
    label.setContentsMargins(0, 20, 0, 20);
    sameAsQLabel("margins");
    // More widths than it remembers: the oldest are measured again, never mixed up.
    for (int width = 50; width < 400; width += 37)
        EXPECT_EQ(label.heightForWidth(width), plain.heightForWidth(width)) << width;
    sameAsQLabel("after many widths");
}

// Text becomes selectable only while the pointer is over it: the switch must not move anything,
// so a label measures the same height at every width whether selectable or not.
TEST(WrappedLabel, SelectableOnDemandKeepsItsHeightsAcrossTheSwitch)
{
    const QStringList texts = {
        QStringLiteral("Add a meta description"),
        QStringLiteral("add a clear answer to the question customers ask most about pricing ").repeated(5),
        QStringLiteral("https://example.com/a/very/long/address/without/any/space/in/it/at/all/to/wrap"),
        QStringLiteral("first line\nsecond line with more words in it\n\nafter an empty line"),
    };
    QFont large;
    large.setPointSizeF(large.pointSizeF() * 1.6);
    for (const QFont& font : {QFont(), large}) {
        for (const QString& text : texts) {
            WrappedLabel plain;
            plain.setWordWrap(true);
            plain.setFont(font);
            plain.setText(text);
            WrappedLabel selectable;
            selectable.setWordWrap(true);
            selectable.setFont(font);
            selectable.setText(text);
            selectable.setTextInteractionFlags(Qt::TextSelectableByMouse);
            for (int width : {1, 69, 180, 333, 640, 2000})
                EXPECT_EQ(plain.heightForWidth(width), selectable.heightForWidth(width))
                    << text.left(20).toStdString() << " at " << width;
        }
    }

    WrappedLabel label;
    label.setWordWrap(true);
    label.setText(texts[1]);
    label.setSelectableOnDemand(true);
    EXPECT_EQ(label.textInteractionFlags(), Qt::NoTextInteraction);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&label, &enter);
    EXPECT_EQ(label.textInteractionFlags(), Qt::TextSelectableByMouse);
    label.setSelection(0, 5);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.textInteractionFlags(), Qt::TextSelectableByMouse) << "a selection stays selectable";
    label.setSelection(0, 0);
    QCoreApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.textInteractionFlags(), Qt::NoTextInteraction);
}
