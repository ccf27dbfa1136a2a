#include "ai/PageText.h"

#include "core/Text.h"

namespace larkspire {

namespace {

constexpr qsizetype npos = -1;

struct ElementName {
    QStringView lower;
};
constexpr ElementName elementNames[] = {{u"script"}, {u"style"}, {u"noscript"}};

// Case-insensitive as the regex engine compares: ASCII letters in either case, and the
// long s (U+017F), whose case folding is "s".
bool sameLetter(char16_t c, char16_t lower)
{
    return c == lower || c == lower - 32 || (lower == u's' && c == 0x017F);
}

bool namedAt(QStringView s, qsizetype at, QStringView name)
{
    if (at + name.size() > s.size())
        return false;
    for (qsizetype k = 0; k < name.size(); ++k) {
        if (!sameLetter(s[at + k].unicode(), name[k].unicode()))
            return false;
    }
    return true;
}

// Whether a character after the element name keeps "\b" from matching there: a word
// character (letters, marks, decimal digits, connector punctuation, letter numbers, the
// other-alphabetic symbols), or a format character, which the word boundary skips.
bool continuesWord(QStringView s, qsizetype at)
{
    char32_t c = s[at].unicode();
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    if (QChar::isHighSurrogate(c) && at + 1 < s.size() && s[at + 1].isLowSurrogate())
        c = QChar::surrogateToUcs4(char16_t(c), s[at + 1].unicode());
    if ((c >= 0x24B6 && c <= 0x24E9) || (c >= 0x1F130 && c <= 0x1F149) || (c >= 0x1F150 && c <= 0x1F169)
        || (c >= 0x1F170 && c <= 0x1F189))
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_Letter:
    case QChar::Number_DecimalDigit:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Punctuation_Connector:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

// "\s": the Unicode White_Space characters.
bool isWhiteSpace(char16_t c)
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85)
        return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
        || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Answers "where is the first match at or after x" for queries whose x never decreases,
// so that a whole pass costs one scan of the text however often it asks.
template<typename Find>
class ForwardSearch {
public:
    explicit ForwardSearch(Find find) : find(std::move(find)) {}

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
QString removeElements(QStringView s)
{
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

    QString out;
    out.reserve(s.size());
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
            if (namedAt(s, i + 1, name) && (nameEnd == s.size() || !continuesWord(s, nameEnd))) {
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
        out += s.mid(copied, i - copied);
        out += u' ';
        i = copied = closing + 2 + elementNames[kind].lower.size() + 1;
    }
    out += s.mid(copied);
    return out;
}

// Second replacement: every remaining tag, from "<" and at least one character to the next ">".
QString removeTags(QStringView s)
{
    QString out;
    out.reserve(s.size());
    qsizetype copied = 0;
    qsizetype i = 0;
    while (true) {
        i = s.indexOf(u'<', i);
        if (i < 0 || i + 1 >= s.size())
            break;
        if (s[i + 1] == u'>') {
            ++i;
            continue;
        }
        const qsizetype gt = s.indexOf(u'>', i + 2);
        if (gt < 0)
            break; // no later "<" has a ">" after it either
        out += s.mid(copied, i - copied);
        out += u' ';
        i = copied = gt + 1;
    }
    out += s.mid(copied);
    return out;
}

// Third replacement: every run of white space becomes one space.
QString collapseWhiteSpace(QStringView s)
{
    QString out(s.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    qsizetype o = 0;
    bool inRun = false;
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        if (isWhiteSpace(c)) {
            if (!inRun)
                d[o++] = u' ';
            inRun = true;
        } else {
            d[o++] = c;
            inRun = false;
        }
    }
    out.truncate(o);
    return out;
}

} // namespace

QString stripMarkup(const QString& html)
{
    const QString withoutElements = removeElements(html);
    const QString withoutTags = removeTags(withoutElements);
    return collapseWhiteSpace(withoutTags);
}

QString pageText(const QString& html)
{
    return text::firstCharacters(stripMarkup(html), maxPageTextCharacters);
}

qsizetype jsonLdMarkerCount(QByteArrayView html)
{
    return text::countOccurrences(html, "application/ld+json");
}

} // namespace larkspire
