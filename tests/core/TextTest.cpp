#include "core/Text.h"

#include <gtest/gtest.h>

using namespace larkspire::text;

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubpartOnce)
{
    struct Case {
        QByteArray bytes;
        QString expected;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("plain")},
        {"caf\xC3\xA9", QStringLiteral("café")},
        {"\xE2\x82", QStringLiteral("\uFFFD")},                  // cut euro sign: one replacement
        {"a\xE2\x82" "b", QStringLiteral("a\uFFFDb")},
        {"\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")}, // astral character
        {"\xF0\x9F\x98", QStringLiteral("\uFFFD")},
        {"\xC0\xAF", QStringLiteral("\uFFFD\uFFFD")},             // overlong: every byte invalid
        {"\xED\xA0\x80", QStringLiteral("\uFFFD\uFFFD\uFFFD")},   // surrogate
        {"\xFF\xFE", QStringLiteral("\uFFFD\uFFFD")},
        {"\x80\x80", QStringLiteral("\uFFFD\uFFFD")},
        {QByteArray("a\0b", 3), QString::fromUtf16(u"a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeUtf8Lossy(c.bytes), c.expected) << c.bytes.toHex().constData();
}

TEST(Graphemes, FirstCharactersCountsUserPerceivedCharacters)
{
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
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
