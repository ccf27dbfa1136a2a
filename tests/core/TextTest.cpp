#include "core/Text.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <vector>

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

namespace {

// Lossy UTF-8 the slow and obvious way: at each byte the longest prefix of a well-formed sequence (the
// Unicode table of well-formed byte sequences) is either a whole character or one U+FFFD.
QString referenceLossyUtf8(QByteArrayView bytes)
{
    QString out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        int length = 0;
        unsigned char secondLow = 0x80, secondHigh = 0xBF;
        if (b < 0x80)
            length = 1;
        else if (b >= 0xC2 && b <= 0xDF)
            length = 2;
        else if (b >= 0xE0 && b <= 0xEF)
            length = 3;
        else if (b >= 0xF0 && b <= 0xF4)
            length = 4;
        if (b == 0xE0)
            secondLow = 0xA0;
        else if (b == 0xED)
            secondHigh = 0x9F;
        else if (b == 0xF0)
            secondLow = 0x90;
        else if (b == 0xF4)
            secondHigh = 0x8F;
        int valid = length ? 1 : 0;
        while (valid < length && i + valid < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[i + valid]);
            const bool inRange = valid == 1 ? c >= secondLow && c <= secondHigh : c >= 0x80 && c <= 0xBF;
            if (!inRange)
                break;
            ++valid;
        }
        if (length && valid == length)
            out += QString::fromUtf8(bytes.sliced(i, length));
        else
            out += QChar(0xFFFD);
        i += std::max(valid, 1);
    }
    return out;
}

} // namespace

// ASCII is copied a word at a time: runs of every length up to past two words, at every alignment, ending
// in each kind of sequence the word-wise copy must hand back to the byte-wise decoder, then more ASCII.
TEST(LossyUtf8, AsciiRunsOfEveryLengthAndAlignmentEndWhereTheyShould)
{
    const QByteArray endings[] = {
        "",     "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x82",          "\xF0\x9F\x98",
        "\x80", "\xFF",     "\xC3",         "\xED\xA0\x80",     QByteArray("\0", 1), "\x7F\xC2\xA0\x7F",
    };
    const QByteArray tails[] = {"", "z", "0123456789abcdefghi"};
    for (int alignment = 0; alignment < 8; ++alignment) {
        for (int run = 0; run <= 33; ++run) {
            for (const QByteArray& ending : endings) {
                for (const QByteArray& tail : tails) {
                    QByteArray buffer(alignment, 'P');
                    for (int k = 0; k < run; ++k)
                        buffer += char('A' + k % 26);
                    buffer += ending + tail;
                    const QByteArrayView bytes = QByteArrayView(buffer).sliced(alignment);
                    ASSERT_EQ(decodeUtf8Lossy(bytes), referenceLossyUtf8(bytes))
                        << "alignment " << alignment << ", " << bytes.toByteArray().toHex().constData();
                }
            }
        }
    }

    // Pages of a megabyte and more are decoded into a string laid out for huge pages.
    QByteArray page;
    while (page.size() < 1'100'000)
        page += "<p>Caf\xC3\xA9 \xE2\x82 ok</p>\n";
    EXPECT_EQ(decodeUtf8Lossy(page), referenceLossyUtf8(page));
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

// Every code point once, in order, without the surrogates; and the code point that starts at each index.
struct AllCodePoints
{
    QString text;
    std::vector<char32_t> startingAt; // 0xFFFFFFFF inside a surrogate pair
};

AllCodePoints allCodePoints()
{
    AllCodePoints all;
    for (char32_t cp = 0; cp < 0x110000; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        all.startingAt.push_back(cp);
        if (cp < 0x10000) {
            all.text.append(QChar(char16_t(cp)));
        } else {
            all.text.append(QChar::highSurrogate(cp));
            all.text.append(QChar::lowSurrogate(cp));
            all.startingAt.push_back(0xFFFFFFFF);
        }
    }
    return all;
}

} // namespace

// The scanners' character classes are the engine's: \s, \w, \b and the characters caseless matching takes
// for an ASCII letter, checked on every code point. Runs of each class, asked as one alternation, cover
// every character once, so a class the table got wrong shows as a character in the wrong kind of run.
TEST(CharacterClasses, AreTheRegexEnginesOnEveryCodePoint)
{
    const AllCodePoints all = allCodePoints();
    QStringList wrong;
    auto report = [&](const char* what, char32_t cp) {
        if (wrong.size() < 20)
            wrong << QStringLiteral("%1 U+%2").arg(QLatin1String(what)).arg(uint(cp), 4, 16, QChar(u'0'));
    };

    qsizetype covered = 0;
    auto runs = icuRegex(QStringLiteral("(?s)(\\s+)|(\\w+)|[^\\s\\w]+")).globalMatch(all.text);
    while (runs.hasNext()) {
        const auto run = runs.next();
        EXPECT_EQ(run.capturedStart(), covered);
        const bool space = run.capturedStart(1) >= 0;
        const bool word = run.capturedStart(2) >= 0;
        for (qsizetype i = run.capturedStart(); i < run.capturedEnd(); ++i) {
            const char32_t cp = all.startingAt[size_t(i)];
            if (cp == 0xFFFFFFFF)
                continue;
            if (isSpace(cp) != space)
                report("\\s", cp);
            if (isWordCharacter(cp) != word)
                report("\\w", cp);
        }
        covered = run.capturedEnd();
    }
    EXPECT_EQ(covered, all.text.size());

    std::vector<bool> engineBoundary(all.text.size() + 1, false);
    auto boundaries = icuRegex(QStringLiteral("\\b")).globalMatch(all.text);
    while (boundaries.hasNext())
        engineBoundary[size_t(boundaries.next().capturedStart())] = true;
    for (qsizetype i = 0; i <= all.text.size(); ++i) {
        if ((i == all.text.size() || all.startingAt[size_t(i)] != 0xFFFFFFFF)
            && isWordBoundary(all.text, i) != engineBoundary[size_t(i)])
            report("\\b before", i < all.text.size() ? all.startingAt[size_t(i)] : 0x110000);
    }

    QString letterGroups = QStringLiteral("(?i)");
    for (char letter = 'a'; letter <= 'z'; ++letter)
        letterGroups += QStringLiteral("%1(%2)").arg(letter == 'a' ? "" : "|").arg(QLatin1Char(letter));
    std::vector<char> engineLetter(all.text.size(), 0);
    auto letters = icuRegex(letterGroups).globalMatch(all.text);
    while (letters.hasNext()) {
        const auto match = letters.next();
        for (int group = 1; group <= 26; ++group) {
            if (match.capturedStart(group) >= 0)
                engineLetter[size_t(match.capturedStart())] = char('a' + group - 1);
        }
    }
    for (qsizetype i = 0; i < all.text.size(); ++i) {
        const char32_t cp = all.startingAt[size_t(i)];
        if (cp != 0xFFFFFFFF && caselessAsciiLetter(cp) != engineLetter[size_t(i)])
            report("caseless letter", cp);
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();

    // What the scanners lean on, spelled out: U+180E is white space, the superscript two a word character,
    // the zero width joiner is not, and the long s and the Kelvin sign are s and k.
    EXPECT_TRUE(isSpace(0x180E));
    EXPECT_TRUE(isWordCharacter(0x00B2));
    EXPECT_FALSE(isWordCharacter(0x200D));
    EXPECT_EQ(caselessAsciiLetter(0x017F), 's');
    EXPECT_EQ(caselessAsciiLetter(0x212A), 'k');
    EXPECT_TRUE(caselessEqual(u'S', u's'));
    EXPECT_FALSE(caselessEqual(u'-', u'_'));
    EXPECT_TRUE(caselessEqual(0x00C9, 0x00E9)); // É and é, outside ASCII by simple case folding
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
    // The filler is one or two code units a character, so that the n-th character also comes where the
    // first window tried, two code units a character, ends.
    const QString fillerCharacters[] = {QStringLiteral("a"), QStringLiteral("e\u0301")};
    for (qsizetype n : {9, 450}) {
        const qsizetype ceiling = ceilingFor(n);
        for (const QString& tail : continuations) {
            for (const QString& unit : fillerCharacters) {
                for (qsizetype filler : {n - 1, n - 2, 4 * n + 62, 4 * n + 63, ceiling - 2, ceiling - 1, ceiling}) {
                    for (int split = 0; split < 3; ++split) {
                        const QString start
                            = tail.startsWith(QStringLiteral("\U0001F1EA")) ? QStringLiteral("\U0001F1EB") : thumb;
                        const QString text
                            = unit.repeated(filler) + QString(split, u'b') + start + tail + QStringLiteral("zz");
                        const QString cut = firstCharacters(text, n);
                        const QString expected = referenceCut(text, n);
                        if (expected.size() <= ceiling)
                            EXPECT_EQ(cut, expected)
                                << "n " << n << ", filler " << filler << " × " << unit.size() << ", split " << split;
                        else
                            EXPECT_TRUE(cut.size() <= ceiling && text.startsWith(cut) && !cut.back().isHighSurrogate());
                    }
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

// Outside text is shown in isolates that nothing in it can close early or leave open; text that
// cannot move its neighbours is shown as it is.
TEST(Text, IsolatedKeepsOverridesInsideTheirOwnText)
{
    const QString fsi(QChar(0x2068));
    const QString pdi(QChar(0x2069));
    const QString rlo(QChar(0x202E));
    const QString rli(QChar(0x2067));
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const struct
    {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("Plain text, café, 1000 $ & <b>"), QStringLiteral("Plain text, café, 1000 $ & <b>")},
        {QString(), QString()},
        {rlo + QStringLiteral("0001$ yap"), fsi + rlo + QStringLiteral("0001$ yap") + pdi},
        {hebrew, fsi + hebrew + pdi},
        // a closing mark without its opening would end the isolate early: dropped
        {QStringLiteral("a") + pdi + rlo + QStringLiteral("b"),
         fsi + QStringLiteral("a") + rlo + QStringLiteral("b") + pdi},
        // an isolate left open is closed before the outer one
        {rli + QStringLiteral("x"), fsi + rli + QStringLiteral("x") + pdi + pdi},
        {rli + QStringLiteral("x") + pdi, fsi + rli + QStringLiteral("x") + pdi + pdi},
        // every line is a paragraph of its own, so each gets its own isolate; empty lines stay empty
        {rlo + QStringLiteral("a\n\nb"),
         fsi + rlo + QStringLiteral("a") + pdi + QStringLiteral("\n\n") + fsi + QStringLiteral("b") + pdi},
        {QStringLiteral("x\r\n") + rlo, fsi + QStringLiteral("x") + pdi + QStringLiteral("\r\n") + fsi + rlo + pdi},
        // a right-to-left letter beyond U+FFFF (Adlam) counts too
        {QString::fromUcs4(U"\U0001E900"), fsi + QString::fromUcs4(U"\U0001E900") + pdi},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isolated(c.text), c.shown) << qPrintable(c.text);
}
