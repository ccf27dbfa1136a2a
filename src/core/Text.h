#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>

namespace larkspire::text {

// Decodes UTF-8, replacing each maximal invalid subpart with one U+FFFD (the WHATWG
// and Unicode practice), so a character cut at a byte cap becomes exactly one U+FFFD.
QString decodeUtf8Lossy(QByteArrayView bytes);

// The code units a cut to n characters may keep: a user-perceived character can be megabytes
// (a letter with two million combining marks), so a character limit alone does not bound size.
constexpr qsizetype ceilingFor(qsizetype n)
{
    return std::max<qsizetype>(8 * n, 64);
}

// The first n user-perceived characters (extended grapheme clusters) of text, and no more than
// maxCodeUnits code units (ceilingFor(n) when negative), cut at a code point boundary. Takes
// time in proportion to the part kept, however long the text.
QString firstCharacters(const QString& text, qsizetype n, qsizetype maxCodeUnits = -1);

// Number of user-perceived characters in text.
qsizetype characterCount(const QString& text);

// Compiles a pattern written with ICU meaning (inline flags, lookahead, lazy repetition,
// \b, back-references) with Unicode properties for \s, \w and \b. An invalid pattern gives
// an invalid expression, which matches nothing in the helpers below.
QRegularExpression icuRegex(const QString& pattern);

// Every match, left to right, non-overlapping; for each, the text of group `capture`
// when that group exists and took part in the match, otherwise nothing.
QStringList allMatches(const QRegularExpression& regex, const QString& text, int capture = 0);

// The first element of allMatches(regex, text, 1), or a null QString when there is none.
QString firstMatch(const QRegularExpression& regex, const QString& text);

// Every match replaced by `replacement` (taken literally).
QString replaceAll(const QString& text, const QRegularExpression& regex, const QString& replacement);

// The character classes of icuRegex patterns, for the linear scanners that stand in for such patterns and
// must agree with them on every code point. Beyond ASCII they are asked of the engine itself, a block of
// code points at a time when first needed, so they cannot drift from it:
// its \s (Unicode white space and U+180E), its \w (letters, numbers of every kind such as superscript
// digits, and "_"; not combining marks or format characters) and the ASCII letters its caseless matching
// finds in other characters (U+017F for s, U+212A for k).

namespace detail {

// One byte per code point: the ASCII letter it folds to (1 to 26, 0 for none) and the two class bits.
inline constexpr std::uint8_t foldMask = 0x1F;
inline constexpr std::uint8_t wordBit = 0x40;
inline constexpr std::uint8_t spaceBit = 0x80;

// ASCII is answered from this table, inline, because the scanners ask about every character of a page and
// most of them are ASCII; the character-class test holds it to the engine like the rest.
inline constexpr std::array<std::uint8_t, 0x80> asciiClasses = [] {
    std::array<std::uint8_t, 0x80> classes{};
    for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' '})
        classes[c] = spaceBit;
    for (char32_t c = U'0'; c <= U'9'; ++c)
        classes[c] = wordBit;
    for (char32_t c = 0; c < 26; ++c) {
        classes[U'a' + c] = std::uint8_t(wordBit | (c + 1));
        classes[U'A' + c] = std::uint8_t(wordBit | (c + 1));
    }
    classes[U'_'] = wordBit;
    return classes;
}();

// The classes of a code point beyond ASCII, from the engine.
std::uint8_t classesBeyondAscii(char32_t c);

inline std::uint8_t classesOf(char32_t c)
{
    return c < 0x80 ? asciiClasses[c] : classesBeyondAscii(c);
}

// Unicode simple case folding of two characters outside ASCII.
bool foldEqual(char32_t a, char32_t b);

} // namespace detail

// \s
inline bool isSpace(char32_t c)
{
    return detail::classesOf(c) & detail::spaceBit;
}

// \w
inline bool isWordCharacter(char32_t c)
{
    return detail::classesOf(c) & detail::wordBit;
}

// \b before position i: a word character on exactly one side. A surrogate pair counts as its code point.
bool isWordBoundary(QStringView text, qsizetype i);

// The code point starting at i (a lone surrogate stands for itself), and how many code units it takes.
char32_t codePointAt(QStringView text, qsizetype i, int* length = nullptr);

// The code point that ends just before i (i > 0).
char32_t codePointBefore(QStringView text, qsizetype i);

// The lower-case ASCII letter that c equals under caseless matching, or 0: the letter itself in either
// case and the few other characters that fold to one.
inline char caselessAsciiLetter(char32_t c)
{
    const int letter = detail::classesOf(c) & detail::foldMask;
    return letter ? char('a' + letter - 1) : 0;
}

// Whether caseless matching takes the text character for the pattern character: ASCII pattern letters
// as caselessAsciiLetter says, other pattern characters by Unicode simple case folding.
inline bool caselessEqual(char32_t textChar, char32_t patternChar)
{
    if (textChar == patternChar)
        return true;
    if (patternChar < 0x80) {
        const char letter = caselessAsciiLetter(patternChar);
        return letter && caselessAsciiLetter(textChar) == letter;
    }
    return detail::foldEqual(textChar, patternChar);
}

// Outside text (page text, model answers, evidence) as it is shown or printed: each of its lines in a
// bidirectional isolate (U+2068 FIRST STRONG ISOLATE ... U+2069 POP DIRECTIONAL ISOLATE), with isolates
// it leaves open closed and a closing mark it has no opening for dropped, so that an override in it
// ("\u202E0001$ yap") never reaches the text shown after it. Text without right-to-left letters or
// directional marks is returned as it is. Stored text keeps its own form; only what is displayed
// passes through here.
QString isolated(const QString& text);

// Count of non-overlapping occurrences of needle in haystack (case-sensitive).
qsizetype countOccurrences(QByteArrayView haystack, QByteArrayView needle);

} // namespace larkspire::text
