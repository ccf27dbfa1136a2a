// A wrapping label remembers its heights per width: anything that changes the wrapped lines
// must give fresh heights, equal to what QLabel itself computes.
#include "ui/WrappedLabel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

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

// Measured lazily, a label is placed by an estimate first; once the layout settles, every label has
// exactly the height QLabel gives its text at the width it got, whatever the estimate was (wide bold
// text, many short lines, one long word), and again after its text or the column's width changes.
TEST(WrappedLabel, LazilyMeasuredLabelsSettleAtTheirExactHeights)
{
    const QStringList texts = {
        QStringLiteral("Short"),
        QStringLiteral("WWWW MMMM WWWW MMMM WWWW MMMM WWWW MMMM WWWW MMMM WWWW MMMM WWWW MMMM WWWW MMMM"),
        QStringLiteral("iiii llll iiii llll iiii llll iiii llll iiii llll iiii llll iiii llll iiii llll"),
        QStringLiteral("add a clear answer to the question customers ask most about pricing ").repeated(4),
        QStringLiteral("one\ntwo\n\nfour\nfive with a few more words to wrap somewhere along the way"),
        QStringLiteral("https://example.com/a/very/long/address/without/any/space/in/it/at/all/to/wrap"),
    };
    // As in the window's detail column: a column of labels in a scroll area that sizes it.
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    QList<WrappedLabel*> labels;
    for (const QString& text : texts) {
        for (bool bold : {false, true}) {
            auto* label = new WrappedLabel(column);
            label->setWordWrap(true);
            label->setTextFormat(Qt::PlainText);
            label->setMinimumWidth(1);
            label->setMeasuredLazily(true);
            QFont font = label->font();
            font.setBold(bold);
            label->setFont(font);
            label->setText(text);
            layout->addWidget(label);
            labels << label;
        }
    }
    layout->addStretch(1);
    area.setWidget(column);
    area.show();

    auto settledExactly = [&](const char* step) {
        // One turn of the event loop settles every label, however deep it sits.
        QCoreApplication::processEvents();
        QLabel reference;
        reference.setWordWrap(true);
        reference.setTextFormat(Qt::PlainText);
        reference.setMinimumWidth(1);
        for (WrappedLabel* label : labels) {
            reference.setFont(label->font());
            reference.setText(label->text());
            EXPECT_EQ(label->height(), reference.heightForWidth(label->width()))
                << step << ": " << label->text().left(20).toStdString() << " at " << label->width();
        }
    };
    for (int width : {600, 230, 95, 1200}) {
        area.resize(width, 300);
        settledExactly("width");
    }
    labels[0]->setText(texts[3]);
    labels[7]->setText(QStringLiteral("Short again"));
    settledExactly("new text");
}
