/*
 * Scans HTML text by hand to reproduce a few regular-expression behaviours: locating script
 * elements, visiting tags, testing for itemscope, reading one attribute value and reducing a page
 * to its visible text. Shared helpers apply the matcher's rules to UTF-16 text. Word characters
 * and \b are judged on code points that may span surrogate pairs, \s uses isSpace, and caseless
 * comparison uses sameLetter. Positions are qsizetype indices into the input views, and npos means
 * no match.
 */
#include "schema/MarkupScanner.h"

#include <array>

namespace larkspire {

namespace {

constexpr qsizetype npos = -1;

// A valid high and low surrogate pair is combined into one code point. A lone surrogate is
// returned as its own unit value.
char32_t codePointAt(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i + 1]);
    return c.unicode();
}

// The mirror of codePointAt for the character ending just before i. Callers only call it with i
// greater than 0.
char32_t codePointBefore(QStringView text, qsizetype i)
{
    const QChar c = text[i - 1];
    if (c.isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[i - 2], c);
    return c.unicode();
}

// \b: a word character on exactly one side of position i.
bool boundaryAt(QStringView text, qsizetype i)
{
    const bool before = i > 0 && MarkupScanner::isWordCharacter(codePointBefore(text, i));
    const bool after = i < text.size() && MarkupScanner::isWordCharacter(codePointAt(text, i));
    return before != after;
}

// Caseless equality of one text unit with one pattern unit, as the matcher folds case:
// besides the ASCII pairs, LONG S matches s and KELVIN SIGN matches k.
bool sameLetter(QChar textChar, QChar patternChar)
{
    const char16_t t = textChar.unicode();
    const char16_t p = patternChar.unicode();
    if (t == p)
        return true;
    // An ASCII pattern unit matches caselessly only when it is a letter, so pattern '-' never
    // matches text '_'. Non-ASCII text can match an ASCII letter only through the two exceptions.
    if (p < 0x80) {
        const char16_t lp = (p >= 'A' && p <= 'Z') ? char16_t(p + 32) : p;
        if (lp < 'a' || lp > 'z')
            return false;
        if (t < 0x80)
            return ((t >= 'A' && t <= 'Z') ? char16_t(t + 32) : t) == lp;
        return (lp == 's' && t == 0x017F) || (lp == 'k' && t == 0x212A);
    }
    // A non-ASCII pattern unit falls back to QChar's case folding of single units.
    return textChar.toCaseFolded() == patternChar.toCaseFolded();
}

bool caselessAt(QStringView text, qsizetype i, QStringView literal)
{
    if (i < 0 || text.size() - i < literal.size())
        return false;
    for (qsizetype k = 0; k < literal.size(); ++k) {
        if (!sameLetter(text[i + k], literal[k]))
            return false;
    }
    return true;
}

// First position at or after `from` where the literal matches caselessly.
qsizetype findCaseless(QStringView text, QStringView literal, qsizetype from)
{
    // An empty literal matches at `from` itself, including the end of the text.
    if (literal.isEmpty())
        return from <= text.size() ? from : npos;
    const QChar first = literal[0];
    const qsizetype last = text.size() - literal.size();
    // When the literal is longer than the text, `last` is negative and the loop never runs.
    for (qsizetype i = from; i <= last; ++i) {
        if (sameLetter(text[i], first) && caselessAt(text, i, literal))
            return i;
    }
    return npos;
}

qsizetype skipSpaces(QStringView text, qsizetype i)
{
    while (i < text.size() && MarkupScanner::isSpace(text[i].unicode()))
        ++i;
    return i;
}

// The end of "</script\s*>" starting at i, or npos.
qsizetype scriptCloseEnd(QStringView text, qsizetype i)
{
    if (!caselessAt(text, i, u"</script"))
        return npos;
    // 8 is the length of "</script". Spaces are allowed before ">", so "</SCRIPT  >" ends just
    // after its '>'.
    const qsizetype k = skipSpaces(text, i + 8);
    return k < text.size() && text[k] == u'>' ? k + 1 : npos;
}

} // namespace

bool MarkupScanner::isSpace(char32_t c)
{
    // The matcher's \s is QChar's white space plus MONGOLIAN VOWEL SEPARATOR.
    return QChar::isSpace(c) || c == 0x180E;
}

bool MarkupScanner::isWordCharacter(char32_t c)
{
    return c == u'_' || QChar::isLetterOrNumber(c);
}

// Each "<script" must be followed by a word boundary, so "<scripts" is skipped. Its attribute text
// runs to the first '>' and its content to the first well-formed closing tag. Scanning resumes
// after that closing tag, so text inside a script is never reported as a further script.
QList<MarkupScanner::Script> MarkupScanner::scripts(QStringView html)
{
    QList<Script> found;
    qsizetype pos = 0;
    while (true) {
        qsizetype start = findCaseless(html, u"<script", pos);
        while (start != npos && !boundaryAt(html, start + 7))
            start = findCaseless(html, u"<script", start + 1);
        if (start == npos)
            break;
        // Without a ">" or a closing tag after this start, no later start can match either.
        const qsizetype gt = html.indexOf(u'>', start + 7);
        if (gt < 0)
            break;
        qsizetype close = findCaseless(html, u"</script", gt + 1);
        qsizetype end = npos;
        // A "</script" not followed by optional spaces and '>', such as "</scriptx", is passed
        // over and the search goes on.
        while (close != npos && (end = scriptCloseEnd(html, close)) == npos)
            close = findCaseless(html, u"</script", close + 1);
        if (close == npos)
            break;
        found.append({html.sliced(start + 7, gt - start - 7), html.sliced(gt + 1, close - gt - 1)});
        pos = end;
    }
    return found;
}

// A tag spans from '<' to the next '>' inclusive. A '<' at the end of the text or directly
// followed by '>' is skipped, because "<[^>]+>" needs one other character. Scanning stops at the
// first '<' with no later '>'.
void MarkupScanner::forEachTag(QStringView html, const std::function<void(QStringView tag)>& visit)
{
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = html.indexOf(u'<', pos);
        if (open < 0)
            return;
        if (open + 1 >= html.size() || html[open + 1] == u'>') {
            pos = open + 1;
            continue;
        }
        const qsizetype close = html.indexOf(u'>', open + 2);
        if (close < 0)
            return;
        visit(html.sliced(open, close - open + 1));
        pos = close + 1;
    }
}

bool MarkupScanner::hasItemscope(QStringView tag)
{
    // Only the start of the word is tested for a boundary, so "xitemscope" fails there.
    // "itemscoped" fails the next-character test, and "itemscope" at the very end of the tag view
    // is not counted.
    for (qsizetype i = findCaseless(tag, u"itemscope", 0); i != npos; i = findCaseless(tag, u"itemscope", i + 1)) {
        if (!boundaryAt(tag, i))
            continue;
        const qsizetype k = i + 9;
        if (k >= tag.size())
            continue;
        const QChar next = tag[k];
        if (isSpace(next.unicode()) || next == u'=' || next == u'>' || next == u'/')
            return true;
    }
    return false;
}

// The name must begin at a word boundary and be followed by optional spaces, '=', optional spaces
// and a value. A quoted value ends at the matching quote, and an unquoted one at a space or '>'.
// For example, both <a href = "x.html"> and <a href=x.html> give x.html for href. An occurrence
// that fails these tests is skipped and the next one is tried.
std::optional<QString> MarkupScanner::attribute(QStringView name, QStringView tag)
{
    for (qsizetype i = findCaseless(tag, name, 0); i != npos; i = findCaseless(tag, name, i + 1)) {
        if (!boundaryAt(tag, i))
            continue;
        qsizetype k = skipSpaces(tag, i + name.size());
        if (k >= tag.size() || tag[k] != u'=')
            continue;
        k = skipSpaces(tag, k + 1);
        if (k >= tag.size())
            continue;
        const QChar c = tag[k];
        if (c == u'"' || c == u'\'') {
            const qsizetype end = tag.indexOf(c, k + 1);
            if (end >= 0) {
                if (end == k + 1)
                    return std::nullopt; // an empty value is no value
                return tag.sliced(k + 1, end - k - 1).toString();
            }
            // An unclosed quote is taken as part of an unquoted value below.
        } else if (isSpace(c.unicode()) || c == u'>') {
            // An '=' followed only by a space or '>' gives this occurrence no value, and the
            // search continues.
            continue;
        }
        qsizetype end = k;
        while (end < tag.size() && tag[end] != u'>' && !isSpace(tag[end].unicode()))
            ++end;
        return tag.sliced(k, end - k).toString();
    }
    return std::nullopt;
}

QString MarkupScanner::visibleText(QStringView html)
{
    static constexpr std::array<QStringView, 5> hidden{u"script", u"style", u"noscript", u"svg", u"template"};

    // 1. Hidden elements: "(?is)<(script|style|noscript|svg|template)\b[^>]*>.*?</\1>".
    // Each name's next closing tag is remembered: start positions only grow, so every part
    // of the text is searched once per name.
    QString withoutHidden;
    withoutHidden.reserve(html.size());
    {
        // For each hidden name, these hold the position of the next closing tag and where its
        // search began. A cached closing tag is reused until an opening's content starts beyond
        // it.
        std::array<qsizetype, hidden.size()> nextClose;
        std::array<qsizetype, hidden.size()> searchedFrom;
        nextClose.fill(npos);
        searchedFrom.fill(npos);
        std::array<QString, hidden.size()> closers;
        for (size_t n = 0; n < hidden.size(); ++n)
            closers[n] = QStringLiteral("</") + hidden[n].toString() + u'>';

        qsizetype copied = 0;
        qsizetype pos = 0;
        qsizetype nextGt = npos;
        while (true) {
            const qsizetype open = html.indexOf(u'<', pos);
            if (open < 0)
                break;
            pos = open + 1;
            size_t which = hidden.size();
            for (size_t n = 0; n < hidden.size(); ++n) {
                // The name must end at a word boundary, so "<scripts" or "<svgx" is not hidden.
                // Names are tried in array order.
                if (caselessAt(html, open + 1, hidden[n]) && boundaryAt(html, open + 1 + hidden[n].size())) {
                    which = n;
                    break;
                }
            }
            if (which == hidden.size())
                continue;
            const qsizetype afterName = open + 1 + hidden[which].size();
            // nextGt is reused while it still lies after the current name, which matches [^>]*
            // stopping at the first '>'.
            if (nextGt < afterName) {
                nextGt = html.indexOf(u'>', afterName);
                if (nextGt < 0)
                    break; // no element can open anywhere further on
            }
            const qsizetype contentStart = nextGt + 1;
            if (searchedFrom[which] == npos || (nextClose[which] != npos && nextClose[which] < contentStart)) {
                nextClose[which] = findCaseless(html, closers[which], contentStart);
                searchedFrom[which] = contentStart;
            }
            if (nextClose[which] == npos)
                continue; // this element never closes; the others may
            // The element, from '<' through its closing tag, becomes a single space. Scanning
            // resumes after the closing tag, so any openings inside the element are ignored.
            withoutHidden.append(html.sliced(copied, open - copied));
            withoutHidden.append(u' ');
            copied = pos = nextClose[which] + closers[which].size();
        }
        withoutHidden.append(html.sliced(copied));
    }

    // 2. Every tag: "(?s)<[^>]+>".
    QString withoutTags;
    withoutTags.reserve(withoutHidden.size());
    {
        qsizetype copied = 0;
        forEachTag(withoutHidden, [&](QStringView tag) {
            // The tag view points into withoutHidden, so the pointer difference gives the tag's
            // offset.
            const qsizetype at = tag.data() - withoutHidden.constData();
            withoutTags.append(QStringView(withoutHidden).sliced(copied, at - copied));
            withoutTags.append(u' ');
            copied = at + tag.size();
        });
        withoutTags.append(QStringView(withoutHidden).sliced(copied));
    }
    // Frees the intermediate copy before the later passes.
    withoutHidden = QString();

    // 3 and 4, in this order, so an escaped "&amp;nbsp;" stays visible as "&nbsp;".
    withoutTags.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    withoutTags.replace(QLatin1String("&amp;"), QLatin1String("&"));

    // 5. White-space runs: "\s+".
    QString out;
    out.reserve(withoutTags.size());
    bool inSpace = false;
    // Each whitespace run collapses to one space, and nothing is trimmed. For example, "  a\n\tb "
    // becomes " a b ".
    for (const QChar c : std::as_const(withoutTags)) {
        if (isSpace(c.unicode())) {
            if (!inSpace)
                out.append(u' ');
            inSpace = true;
        } else {
            out.append(c);
            inSpace = false;
        }
    }
    return out;
}

} // namespace larkspire
