/*
 * Finds the matches of seven fixed case-insensitive patterns, whose regular-expression text
 * `source` returns, by walking sorted lists of positions instead of running a regex engine, so
 * each search is linear in the text plus a logarithmic step per candidate. `Positions` fills each
 * list (every '<' and '>', the starts and closing tags of each element, the attribute phrases the
 * patterns need) the first time a search asks for it and keeps it for later calls on the same
 * scanner. `allMatches` sends each pattern to one of three shapes: an element with its content, a
 * single tag holding a phrase, or the meta tag with a noindex content value. It then cuts the
 * whole match or group 1 out of the text.
 */
#include "markup/TagScanner.h"

#include "core/Text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace larkspire {

namespace {

// A match in UTF-16 units, end exclusive; groupStart and groupEnd bound group 1 when the pattern
// has one.
struct Span
{
    int start = 0;
    int end = 0;
    int groupStart = -1; // -1: the pattern has no group 1
    int groupEnd = -1;
};

// Where a found item starts and where it ends.
struct Range
{
    int start = 0;
    int end = 0; // just past the matched part
};

// First element of a sorted list that is >= from, or -1.
int nextAt(const std::vector<int>& sorted, int from)
{
    // For {3, 8, 12}: from 9 gives 12, from 13 gives -1.
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), from);
    return it == sorted.end() ? -1 : *it;
}

// Index of the first range of a list sorted by start whose start is >= from (the list's size when none).
size_t firstFrom(const std::vector<Range>& sorted, int from)
{
    return size_t(
        std::lower_bound(sorted.begin(), sorted.end(), from, [](const Range& r, int value) { return r.start < value; })
        - sorted.begin());
}

// Indexes tagNames and the starts and closes arrays; tagCount is their size.
enum TagName { headTag, titleTag, metaTag, linkTag, scriptTag, tagCount };
constexpr std::array<std::string_view, tagCount> tagNames{"head", "title", "meta", "link", "script"};

} // namespace

struct TagScanner::Positions
{
    const char16_t* d = nullptr;
    int n = 0;

    // Positions of every '>' and '<' in ascending order; an empty optional means not listed yet.
    std::optional<std::vector<int>> gts;
    std::optional<std::vector<int>> lts;
    std::array<std::optional<std::vector<Range>>, tagCount> starts; // "<name" followed by \b; end = after the name
    std::array<std::optional<std::vector<Range>>, tagCount> closes; // "</name>"

    // Where the attribute phrases of the patterns begin.
    bool phrasesListed = false;
    // All phrase lists are ascending, as listPhrases walks forward, and nextAt's binary search
    // relies on that.
    std::vector<int> robotsNames; // name\s*=\s*['"](?:robots|googlebot|bingbot)['"]
    std::vector<int> descriptionNames; // name\s*=\s*['"]description['"]
    std::vector<int> canonicalRels; // \brel\s*=\s*['"]canonical['"]
    std::vector<int> jsonLdTypes; // type\s*=\s*['"]application/ld\+json['"]
    std::vector<Range> contentOpens; // content\s*=\s*['"], end = the opening quote
    // Every caseless "noindex" in the text, inside an attribute value or not.
    std::vector<int> noindexes; // noindex

    // The "content" phrases that complete the noindex pattern: start, and the '>' that ends the tag after them.
    std::optional<std::vector<Range>> noindexContents;

    QStringView view() const { return QStringView(d, n); }

    // Also gives the code point's length in UTF-16 units, two for a surrogate pair.
    char32_t at(int i, int* length) const { return text::codePointAt(view(), i, length); }

    bool boundary(int i) const { return text::isWordBoundary(view(), i); }

    // End of `literal` matched caselessly at i (letters caselessly, anything else exactly), or -1.
    int literal(int i, std::string_view literal) const
    {
        // Example: literal(1, "head") on "<HEAD>" returns 5. Characters that are not letters are
        // compared as one UTF-16 unit each.
        for (const char c : literal) {
            if (i >= n)
                return -1;
            if (c >= 'a' && c <= 'z') {
                int length = 0;
                if (text::caselessAsciiLetter(at(i, &length)) != c)
                    return -1;
                i += length;
            } else {
                if (d[i] != char16_t(c))
                    return -1;
                ++i;
            }
        }
        return i;
    }

    // Skips white space code points; returns n when the text ends in white space.
    int spaces(int i) const
    {
        while (i < n) {
            int length = 0;
            if (!text::isSpace(at(i, &length)))
                break;
            i += length;
        }
        return i;
    }

    bool quoteAt(int i) const { return i >= 0 && i < n && (d[i] == u'\'' || d[i] == u'"'); }

    // name\s*=\s*['"] at i: the position of the quote, or -1. \s* cannot give back a character to '=' or to
    // the quote, which are not white space, so this single reading is the only one.
    int assignment(int i, std::string_view name) const
    {
        // Example: at the 'n' of `name = "x"` it returns the position of the '"'.
        int j = literal(i, name);
        if (j < 0)
            return -1;
        j = spaces(j);
        if (j >= n || d[j] != u'=')
            return -1;
        j = spaces(j + 1);
        return quoteAt(j) ? j : -1;
    }

    // A quoted value at `quote`: the position after its closing quote, or -1.
    int quotedValue(int quote, std::string_view value) const
    {
        if (quote < 0)
            return -1;
        // The value must begin right after the opening quote, and either quote may close it, as
        // ['"]...['"] allows in the patterns.
        const int j = literal(quote + 1, value);
        return quoteAt(j) ? j + 1 : -1;
    }

    // One indexOf scan the first time, so the list comes out ascending.
    const std::vector<int>& charPositions(std::optional<std::vector<int>>& list, char16_t c)
    {
        if (!list) {
            list.emplace();
            for (qsizetype i = view().indexOf(QChar(c)); i >= 0; i = view().indexOf(QChar(c), i + 1))
                list->push_back(int(i));
        }
        return *list;
    }

    const std::vector<int>& gtList() { return charPositions(gts, u'>'); }

    int nextGt(int from) { return nextAt(gtList(), from); }

    // "<headline" is not a head start: the name must be followed by a word boundary.
    const std::vector<Range>& tagStarts(TagName tag)
    {
        auto& list = starts[tag];
        if (!list) {
            list.emplace();
            for (const int i : charPositions(lts, u'<')) {
                const int j = literal(i + 1, tagNames[tag]);
                if (j >= 0 && boundary(j))
                    list->push_back({i, j});
            }
        }
        return *list;
    }

    // Only the exact form "</" name ">", letters caseless, with no white space inside.
    const std::vector<Range>& closeTags(TagName tag)
    {
        auto& list = closes[tag];
        if (!list) {
            list.emplace();
            for (const int i : charPositions(lts, u'<')) {
                int j = literal(i + 1, "/");
                if (j >= 0)
                    j = literal(j, tagNames[tag]);
                if (j >= 0)
                    j = literal(j, ">");
                if (j >= 0)
                    list->push_back({i, j});
            }
        }
        return *list;
    }

    // One pass over every position, switching on the caseless letter there; a position starting
    // with 'n' is tested both as a name assignment and as "noindex".
    void listPhrases()
    {
        if (phrasesListed)
            return;
        phrasesListed = true;
        for (int i = 0; i < n; ++i) {
            const char letter = text::caselessAsciiLetter(text::codePointAt(view(), i));
            switch (letter) {
            case 'n': {
                const int quote = assignment(i, "name");
                if (quote >= 0) {
                    for (const std::string_view bot : {"robots", "googlebot", "bingbot"}) {
                        if (quotedValue(quote, bot) >= 0) {
                            robotsNames.push_back(i);
                            break;
                        }
                    }
                    if (quotedValue(quote, "description") >= 0)
                        descriptionNames.push_back(i);
                }
                if (literal(i, "noindex") >= 0)
                    noindexes.push_back(i);
                break;
            }
            case 'r':
                // Only rel needs a word boundary before it, matching \brel in the canonical
                // pattern; name, type and content may follow other letters, as in their patterns.
                if (boundary(i) && quotedValue(assignment(i, "rel"), "canonical") >= 0)
                    canonicalRels.push_back(i);
                break;
            case 't':
                if (quotedValue(assignment(i, "type"), "application/ld+json") >= 0)
                    jsonLdTypes.push_back(i);
                break;
            case 'c': {
                const int quote = assignment(i, "content");
                if (quote >= 0)
                    contentOpens.push_back({i, quote});
                break;
            }
            default:
                break;
            }
        }
    }

    // content\s*=\s*['"][^'"]*noindex[^'"]*['"] followed by [^>]*>: the value runs to the first quote after
    // the opening one and must hold "noindex"; the tag then ends at the first '>' after the value.
    const std::vector<Range>& noindexContentList()
    {
        // contentOpens comes from listPhrases, so that pass must run first.
        if (!noindexContents) {
            listPhrases();
            noindexContents.emplace();
            std::vector<int> quotes;
            for (int i = 0; i < n; ++i) {
                if (d[i] == u'\'' || d[i] == u'"')
                    quotes.push_back(i);
            }
            for (const Range& open : contentOpens) {
                // The first quote after the opening one ends [^'"]*, whatever kind it is.
                const int close = nextAt(quotes, open.end + 1);
                if (close < 0)
                    continue;
                // "noindex" holds no quote, so a word starting before the closing quote lies
                // wholly inside the value.
                const int word = nextAt(noindexes, open.end + 1);
                if (word < 0 || word >= close)
                    continue;
                // The value may hold a '>', so the tag's end is searched from after the closing
                // quote. The range's end is that '>' itself.
                const int gt = nextGt(close + 1);
                if (gt >= 0)
                    noindexContents->push_back({open.start, gt});
            }
        }
        return *noindexContents;
    }

    const std::vector<int>& phraseList(const std::vector<int>& list)
    {
        listPhrases();
        return list;
    }

    // <tag\b(?=[^>]*PHRASE)[^>]*> and <tag\b[^>]*PHRASE[^>]*> (PHRASE holds no '>'): the tag runs to the
    // first '>' after the name, and a match needs a phrase starting inside it.
    std::vector<Span> tagWithPhrase(TagName tag, const std::vector<int>& phrases, qsizetype limit)
    {
        std::vector<Span> spans;
        const auto& tagList = tagStarts(tag);
        // A negative limit means no limit.
        for (size_t k = 0; k < tagList.size() && (limit < 0 || qsizetype(spans.size()) < limit);) {
            const Range& start = tagList[k];
            // [^>]* cannot pass a '>', so the tag ends at the first one after the name.
            const int gt = nextGt(start.end);
            // Later starts have no '>' after them either.
            if (gt < 0)
                break;
            // Example: `<meta name="robots">` has start {0, 5}, '>' at 19 and a phrase at 6,
            // giving the span {0, 20}. A phrase holds no '>', so one starting before the '>' ends
            // before it.
            const int phrase = nextAt(phrases, start.end);
            if (phrase >= 0 && phrase < gt) {
                spans.push_back({start.start, gt + 1});
                // Like a regex scan, the search goes on after the match, skipping tag starts
                // inside it.
                k = firstFrom(tagList, gt + 1);
            } else {
                ++k;
            }
        }
        return spans;
    }

    // <tag\b[^>]*>(.*?)</tag>, with an optional phrase needed inside the opening tag.
    std::vector<Span> element(TagName tag, const std::vector<int>* phrases, qsizetype limit)
    {
        std::vector<Span> spans;
        const auto& tagList = tagStarts(tag);
        const auto& closeList = closeTags(tag);
        for (size_t k = 0; k < tagList.size() && (limit < 0 || qsizetype(spans.size()) < limit);) {
            const Range& start = tagList[k];
            const int gt = nextGt(start.end);
            if (gt < 0)
                break;
            if (phrases) {
                const int phrase = nextAt(*phrases, start.end);
                if (phrase < 0 || phrase >= gt) {
                    ++k;
                    continue;
                }
            }
            // The lazy .*? stops at the first closing tag after the opening tag's '>'.
            const size_t close = firstFrom(closeList, gt + 1);
            if (close == closeList.size())
                break; // later starts have their '>' no earlier, so no closing tag follows them either
            // Group 1 runs from just after the opening tag's '>' to the '<' of the closing tag.
            spans.push_back({start.start, closeList[close].end, gt + 1, closeList[close].start});
            // Matches do not overlap: the search resumes after the closing tag.
            k = firstFrom(tagList, closeList[close].end);
        }
        return spans;
    }

    // <meta\b[^>]*content...: the greedy run before "content" makes the last workable phrase in the tag win.
    std::vector<Span> noindexContent(qsizetype limit)
    {
        std::vector<Span> spans;
        const auto& tagList = tagStarts(metaTag);
        const auto& phrases = noindexContentList();
        for (size_t k = 0; k < tagList.size() && (limit < 0 || qsizetype(spans.size()) < limit);) {
            const Range& start = tagList[k];
            const int gt = nextGt(start.end);
            if (gt < 0)
                break;
            // The last phrase starting before the tag's first '>'.
            const size_t after = firstFrom(phrases, gt);
            if (after > 0 && phrases[after - 1].start >= start.end) {
                // The phrase's own '>' may lie past the tag's first '>' when the value holds one.
                // Example: `<meta content="noindex">` gives a phrase {6, 23} and the span {0, 24}.
                const int end = phrases[after - 1].end + 1;
                spans.push_back({start.start, end});
                k = firstFrom(tagList, end);
            } else {
                ++k;
            }
        }
        return spans;
    }
};

// Clipped so that every position, and one past the last, fits in an int. d and n are set here
// because every Positions method reads them.
TagScanner::TagScanner(QStringView text)
    : text(text.left(INT_MAX - 1))
    , positions(std::make_unique<Positions>())
{
    positions->d = this->text.utf16();
    positions->n = int(this->text.size());
}

TagScanner::~TagScanner() = default;

// The patterns whose matches allMatches gives; no search here uses them.
QString TagScanner::source(Pattern pattern)
{
    switch (pattern) {
    case Pattern::head:
        return QStringLiteral("(?is)<head\\b[^>]*>(.*?)</head>");
    case Pattern::robotsMeta:
        return QStringLiteral("(?is)<meta\\b[^>]*name\\s*=\\s*['\"](?:robots|googlebot|bingbot)['\"][^>]*>");
    case Pattern::noindexContent:
        return QStringLiteral("(?is)<meta\\b[^>]*content\\s*=\\s*['\"][^'\"]*noindex[^'\"]*['\"][^>]*>");
    case Pattern::canonical:
        return QStringLiteral("(?is)<link\\b(?=[^>]*\\brel\\s*=\\s*['\"]canonical['\"])[^>]*>");
    case Pattern::jsonLd:
        return QStringLiteral(
            "(?is)<script\\b(?=[^>]*type\\s*=\\s*['\"]application/ld\\+json['\"])[^>]*>(.*?)</script>");
    case Pattern::title:
        return QStringLiteral("(?is)<title\\b[^>]*>(.*?)</title>");
    case Pattern::description:
        return QStringLiteral("(?is)<meta\\b(?=[^>]*name\\s*=\\s*['\"]description['\"])[^>]*>");
    }
    return QString();
}

// capture 0 gives whole matches and 1 gives group 1; any other value gives nothing. With capture
// 1, patterns without a group also give nothing.
QStringList TagScanner::allMatches(Pattern pattern, int capture, qsizetype limit)
{
    Positions& p = *positions;
    std::vector<Span> spans;
    switch (pattern) {
    case Pattern::head:
        spans = p.element(headTag, nullptr, limit);
        break;
    case Pattern::title:
        spans = p.element(titleTag, nullptr, limit);
        break;
    case Pattern::jsonLd:
        // phraseList runs listPhrases before element is called, so the list it passes is already
        // filled.
        spans = p.element(scriptTag, &p.phraseList(p.jsonLdTypes), limit);
        break;
    case Pattern::robotsMeta:
        spans = p.tagWithPhrase(metaTag, p.phraseList(p.robotsNames), limit);
        break;
    case Pattern::description:
        spans = p.tagWithPhrase(metaTag, p.phraseList(p.descriptionNames), limit);
        break;
    case Pattern::canonical:
        spans = p.tagWithPhrase(linkTag, p.phraseList(p.canonicalRels), limit);
        break;
    case Pattern::noindexContent:
        spans = p.noindexContent(limit);
        break;
    }
    QStringList result;
    for (const Span& span : spans) {
        if (capture == 0)
            result.append(text.mid(span.start, span.end - span.start).toString());
        else if (capture == 1 && span.groupStart >= 0)
            result.append(text.mid(span.groupStart, span.groupEnd - span.groupStart).toString());
    }
    return result;
}

QString TagScanner::firstMatch(Pattern pattern)
{
    // Group 1 of the first match; an empty QString when nothing matches or the pattern has no
    // group.
    const QStringList first = allMatches(pattern, 1, 1);
    return first.isEmpty() ? QString() : first.front();
}

} // namespace larkspire
