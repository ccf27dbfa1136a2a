#include "markup/PageText.h"

#include "core/Text.h"

#include <cstring>

namespace larkspire {

namespace {

constexpr qsizetype npos = -1;

struct ElementName
{
    QStringView lower;
};
constexpr ElementName elementNames[] = {{u"script"}, {u"style"}, {u"noscript"}};

bool namedAt(QStringView s, qsizetype at, QStringView name)
{
    if (at + name.size() > s.size())
        return false;
    for (qsizetype k = 0; k < name.size(); ++k) {
        if (!text::caselessEqual(s[at + k].unicode(), name[k].unicode()))
            return false;
    }
    return true;
}

// Answers "where is the first match at or after x" for queries whose x never decreases,
// so that a whole pass costs one scan of the text however often it asks.
template <typename Find>
class ForwardSearch
{
public:
    explicit ForwardSearch(Find find)
        : find(std::move(find))
    { }

    qsizetype from(qsizetype x)
    {
        if (searchedFrom < 0 || x < searchedFrom || (found != npos && x > found)) {
            searchedFrom = x;
            found = find(x);
        }
        return found;
    }

private:
    Find find;
    qsizetype searchedFrom = -1;
    qsizetype found = npos;
};

// First replacement: script, style and noscript elements with their content. An opening tag
// ends at the first ">" after the name, and the element at the first closing tag of the same
// name after it ("</" name ">", nothing else inside); an element without one is not removed.
// Works in place: the text is written back at or before the point being read, and every search
// reads ahead of it. Returns the new length.
qsizetype removeElements(char16_t* d, qsizetype n)
{
    const QStringView s(d, n);
    auto nextGt = ForwardSearch([s](qsizetype x) { return s.indexOf(u'>', x); });
    auto closingFinder = [s](QStringView name) {
        return [s, name](qsizetype x) -> qsizetype {
            while (true) {
                const qsizetype at = s.indexOf(u"</", x);
                if (at < 0)
                    return npos;
                const qsizetype end = at + 2 + name.size();
                if (namedAt(s, at + 2, name) && end < s.size() && s[end] == u'>')
                    return at;
                x = at + 1;
            }
        };
    };
    ForwardSearch<decltype(closingFinder(QStringView()))> nextClosing[] = {
        ForwardSearch(closingFinder(elementNames[0].lower)),
        ForwardSearch(closingFinder(elementNames[1].lower)),
        ForwardSearch(closingFinder(elementNames[2].lower)),
    };

    qsizetype written = 0;
    qsizetype copied = 0;
    qsizetype i = 0;
    while (true) {
        i = s.indexOf(u'<', i);
        if (i < 0)
            break;
        int kind = -1;
        for (int k = 0; k < 3; ++k) {
            const QStringView name = elementNames[k].lower;
            const qsizetype nameEnd = i + 1 + name.size();
            if (namedAt(s, i + 1, name) && text::isWordBoundary(s, nameEnd)) {
                kind = k;
                break;
            }
        }
        if (kind < 0) {
            ++i;
            continue;
        }
        const qsizetype nameEnd = i + 1 + elementNames[kind].lower.size();
        const qsizetype gt = nextGt.from(nameEnd);
        if (gt == npos)
            break; // no tag after this point can end
        const qsizetype closing = nextClosing[kind].from(gt + 1);
        if (closing == npos) {
            ++i;
            continue;
        }
        std::memmove(d + written, d + copied, size_t(i - copied) * sizeof(char16_t));
        written += i - copied;
        d[written++] = u' ';
        i = copied = closing + 2 + elementNames[kind].lower.size() + 1;
    }
    std::memmove(d + written, d + copied, size_t(n - copied) * sizeof(char16_t));
    return written + (n - copied);
}

// Second and third replacements in one pass, in place: every remaining tag (from "<" and at
// least one character to the next ">") becomes a space, and every run of white space in what
// that gives becomes one space. Returns the new length.
qsizetype removeTagsAndCollapse(char16_t* d, qsizetype n)
{
    const QStringView s(d, n);
    qsizetype written = 0;
    bool inRun = false;
    bool tagsCanEnd = true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i];
        if (c == u'<' && tagsCanEnd && i + 1 < n && d[i + 1] != u'>') {
            const qsizetype gt = s.indexOf(u'>', i + 2);
            if (gt >= 0) {
                if (!inRun)
                    d[written++] = u' ';
                inRun = true;
                i = gt;
                continue;
            }
            tagsCanEnd = false; // no later "<" has a ">" after it either
        }
        if (text::isSpace(c)) {
            if (!inRun)
                d[written++] = u' ';
            inRun = true;
        } else {
            d[written++] = c;
            inRun = false;
        }
    }
    return written;
}

} // namespace

QString stripMarkup(QString html)
{
    char16_t* d = reinterpret_cast<char16_t*>(html.data());
    qsizetype n = removeElements(d, html.size());
    n = removeTagsAndCollapse(d, n);
    html.truncate(n);
    return html;
}

QString pageText(QString html)
{
    const QString text = stripMarkup(std::move(html));
    return text::firstCharacters(text, maxPageTextCharacters);
}

qsizetype jsonLdMarkerCount(QByteArrayView html)
{
    return text::countOccurrences(html, "application/ld+json");
}

} // namespace larkspire
