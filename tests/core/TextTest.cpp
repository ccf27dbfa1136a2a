#include "core/Text.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

using namespace larkspire::text;

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubpartOnce)
{
    struct Case
    {
        QByteArray bytes;
        QString expected;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("plain")},
        {"caf\xC3\xA9", QStringLiteral("café")},
        {"\xE2\x82", QStringLiteral("\uFFFD")}, // cut euro sign: one replacement
        {"a\xE2\x82"
         "b",
         QStringLiteral("a\uFFFDb")},
        {"\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")}, // astral character
        {"\xF0\x9F\x98", QStringLiteral("\uFFFD")},
        {"\xC0\xAF", QStringLiteral("\uFFFD\uFFFD")}, // overlong: every byte invalid
        {"\xED\xA0\x80", QStringLiteral("\uFFFD\uFFFD\uFFFD")}, // surrogate
        {"\xFF\xFE", QStringLiteral("\uFFFD\uFFFD")},
        {"\x80\x80", QStringLiteral("\uFFFD\uFFFD")},
        {QByteArray("a\0b", 3), QString::fromUtf16(u"a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeUtf8Lossy(c.bytes), c.expected) << c.bytes.toHex().constData();
}

TEST(Graphemes, FirstCharactersCountsUserPerceivedCharacters)
{
    const QString family
        = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const QString text = QStringLiteral("e\u0301") + family + QStringLiteral("xyz");
    EXPECT_EQ(firstCharacters(text, 1), QStringLiteral("e\u0301"));
    EXPECT_EQ(firstCharacters(text, 2), QStringLiteral("e\u0301") + family);
    EXPECT_EQ(firstCharacters(text, 3), QStringLiteral("e\u0301") + family + QStringLiteral("x"));
    EXPECT_EQ(firstCharacters(text, 100), text);
    EXPECT_EQ(firstCharacters(text, 0), QString());
    EXPECT_EQ(characterCount(text), 5);
}

TEST(Regex, HelpersFollowGroupParticipationAndInlineFlags)
{
    const auto re = icuRegex(QStringLiteral("(?is)<title\\b[^>]*>(.*?)</title>"));
    EXPECT_EQ(allMatches(re, QStringLiteral("<TITLE>a\nb</title><title>c</title>"), 1),
              (QStringList{QStringLiteral("a\nb"), QStringLiteral("c")}));
    EXPECT_EQ(firstMatch(re, QStringLiteral("none")), QString());
    EXPECT_TRUE(firstMatch(re, QStringLiteral("none")).isNull());
    // A group that did not take part adds nothing; a group number past the last adds nothing.
    const auto alt = icuRegex(QStringLiteral("(a)|(b)"));
    EXPECT_EQ(allMatches(alt, QStringLiteral("ab"), 2), QStringList{QStringLiteral("b")});
    EXPECT_TRUE(allMatches(alt, QStringLiteral("ab"), 5).isEmpty());
    EXPECT_TRUE(allMatches(icuRegex(QStringLiteral("(")), QStringLiteral("(")).isEmpty());
    // Back-references keep their meaning.
    EXPECT_EQ(replaceAll(QStringLiteral("<b>x</b><i>y</b>"), icuRegex(QStringLiteral("(?is)<(b|i)>.*?</\\1>")),
                         QStringLiteral(" ")),
              QStringLiteral(" <i>y</b>"));
    // \s covers Unicode white space.
    EXPECT_EQ(replaceAll(QStringLiteral("a\u00A0\u2003b"), icuRegex(QStringLiteral("\\s+")), QStringLiteral(" ")),
              QStringLiteral("a b"));
    EXPECT_EQ(countOccurrences("aaaa", "aa"), 2);
}

namespace {

// The first n characters found over the whole text, the slow and obvious way.
QString referenceCut(const QString& text, qsizetype n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

} // namespace

// Whatever follows the n-th character decides where it ends: a skin-tone modifier, a second
// regional indicator or a joiner and emoji continue it. Each is put at every offset around the
// places where a cut that looks at only part of the text would stop.
TEST(Graphemes, FirstCharactersNeverCutsACharacterInTwo)
{
    const QString thumb = QStringLiteral("\U0001F44D");
    const QString continuations[] = {
        QStringLiteral("\U0001F3FD"), // skin-tone modifier
        QStringLiteral("\U0001F1EA\U0001F1F8"), // flag after a lone regional indicator
        QStringLiteral("\u200D\U0001F525"), // joiner and emoji
        QStringLiteral("\u0301"), // combining accent
    };
    for (qsizetype n : {9, 450}) {
        const qsizetype ceiling = ceilingFor(n);
        for (const QString& tail : continuations) {
            for (qsizetype filler : {n - 1, n - 2, 4 * n + 62, 4 * n + 63, ceiling - 2, ceiling - 1, ceiling}) {
                for (int split = 0; split < 3; ++split) {
                    const QString start
                        = tail.startsWith(QStringLiteral("\U0001F1EA")) ? QStringLiteral("\U0001F1EB") : thumb;
                    const QString text
                        = QString(filler, u'a') + QString(split, u'b') + start + tail + QStringLiteral("zz");
                    const QString cut = firstCharacters(text, n);
                    const QString expected = referenceCut(text, n);
                    if (expected.size() <= ceiling)
                        EXPECT_EQ(cut, expected) << "n " << n << ", filler " << filler << ", split " << split;
                    else
                        EXPECT_TRUE(cut.size() <= ceiling && text.startsWith(cut) && !cut.back().isHighSurrogate());
                }
            }
        }
    }
}

// One character can be megabytes; a cut keeps at most the ceiling, at a code point boundary.
TEST(Graphemes, FirstCharactersIsBoundedInCodeUnits)
{
    const QString marks = QStringLiteral("e") + QString(2'000'000, QChar(0x0301)) + QStringLiteral(" after");
    QString chain;
    for (int i = 0; i < 700'000; ++i)
        chain += QStringLiteral("\U0001F468\u200D");
    for (const QString& text : {marks, chain, QStringLiteral("x") + chain}) {
        const QString cut = firstCharacters(text, 180);
        EXPECT_LE(cut.size(), ceilingFor(180));
        EXPECT_GE(cut.size(), ceilingFor(180) - 1);
        EXPECT_TRUE(text.startsWith(cut));
        EXPECT_FALSE(cut.back().isHighSurrogate());
    }
    EXPECT_EQ(firstCharacters(QStringLiteral("short"), 180), QStringLiteral("short"));
    EXPECT_EQ(firstCharacters(QStringLiteral("ab\u0301c"), 2, 2), QStringLiteral("ab")) << "an explicit ceiling";
}
