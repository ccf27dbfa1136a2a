#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>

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
// must agree with them on every code point. They are asked of the engine itself the first time any of
// them is used (about 50 ms of CPU and 1.1 MB of table, once per process), so they cannot drift from it:
// its \s (Unicode white space and U+180E), its \w (letters, numbers of every kind such as superscript
// digits, and "_"; not combining marks or format characters) and the ASCII letters its caseless matching
// finds in other characters (U+017F for s, U+212A for k).

// \s
bool isSpace(char32_t c);

// \w
bool isWordCharacter(char32_t c);

// \b before position i: a word character on exactly one side. A surrogate pair counts as its code point.
bool isWordBoundary(QStringView text, qsizetype i);

// The code point starting at i (a lone surrogate stands for itself), and how many code units it takes.
char32_t codePointAt(QStringView text, qsizetype i, int* length = nullptr);

// The code point that ends just before i (i > 0).
char32_t codePointBefore(QStringView text, qsizetype i);

// The lower-case ASCII letter that c equals under caseless matching, or 0: the letter itself in either
// case and the few other characters that fold to one.
char caselessAsciiLetter(char32_t c);

// Whether caseless matching takes the text character for the pattern character: ASCII pattern letters
// as caselessAsciiLetter says, other pattern characters by Unicode simple case folding.
bool caselessEqual(char32_t textChar, char32_t patternChar);

// Count of non-overlapping occurrences of needle in haystack (case-sensitive).
qsizetype countOccurrences(QByteArrayView haystack, QByteArrayView needle);

} // namespace larkspire::text
