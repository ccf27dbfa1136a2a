// A wrapping label remembers its heights per width: anything that changes the wrapped lines
// must give fresh heights, equal to what QLabel itself computes.
#include "ui/WrappedLabel.h"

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
