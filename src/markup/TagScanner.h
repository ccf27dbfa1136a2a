#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace larkspire {

// Finds the audit's seven tag patterns in one text, with the same matches as the regular expressions that
// define them (source()). A backtracking engine spends time that grows with the square of the text on lazy
// or lookahead patterns whose closing part is missing (80,000 unclosed "<link rel='canonical' " take minutes),
// and hostile pages do exactly that. Each pattern here is a tag start, a run of characters other than '>'
// that may hold one attribute phrase, a '>' and perhaps a lazy body up to a closing tag, so the scanner lists
// where each of those parts occurs once and settles every match with a few binary searches.
//
// Caseless letters, \s and \b are the engine's own (core/Text), so the scanner agrees with it on every
// character, not only on ASCII.
class TagScanner
{
public:
    enum class Pattern { head, robotsMeta, noindexContent, canonical, jsonLd, title, description };

    // The scanner keeps a view of `text`, which must outlive it.
    explicit TagScanner(QStringView text);
    ~TagScanner();
    TagScanner(const TagScanner&) = delete;
    TagScanner& operator=(const TagScanner&) = delete;

    // The ICU pattern text that defines the matches of `pattern`.
    static QString source(Pattern pattern);

    // What text::allMatches(text::icuRegex(source(pattern)), text, capture) gives, left to right, stopping
    // after `limit` entries when limit >= 0.
    QStringList allMatches(Pattern pattern, int capture = 0, qsizetype limit = -1);

    // The first element of allMatches(pattern, 1), or a null string.
    QString firstMatch(Pattern pattern);

private:
    struct Positions;
    QStringView text;
    std::unique_ptr<Positions> positions;
};

} // namespace larkspire
