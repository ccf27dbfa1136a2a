#include "markup/MarkupScanner.h"

#include "core/Text.h"

#include <array>
#include <cstring>

namespace larkspire {

namespace {

constexpr qsizetype npos = -1;

bool caselessAt(QStringView text, qsizetype i, QStringView literal)
{
    if (i < 0 || text.size() - i < literal.size())
        return false;
    for (qsizetype k = 0; k < literal.size(); ++k) {
        if (!text::caselessEqual(text[i + k].unicode(), literal[k].unicode()))
            return false;
    }
    return true;
}

// First position at or after `from` where the literal matches caselessly.
qsizetype findCaseless(QStringView text, QStringView literal, qsizetype from)
{
    if (literal.isEmpty())
        return from <= text.size() ? from : npos;
    const QChar first = literal[0];
    const qsizetype last = text.size() - literal.size();
    if (!first.isLetter()) {
        // A first character without case: let the vectorised search find the candidates.
        for (qsizetype i = text.indexOf(first, from); i >= 0 && i <= last; i = text.indexOf(first, i + 1)) {
            if (caselessAt(text, i, literal))
                return i;
        }
        return npos;
    }
    if (first.unicode() < 0x80) {
        // An ASCII letter: a code unit in ASCII is it in either case; outside ASCII a few characters fold to
        // one (U+017F to s, U+212A to k), so only those units are asked of the character classes.
        const char letter = text::caselessAsciiLetter(first.unicode());
        const char16_t* s = text.utf16();
        for (qsizetype i = from; i <= last; ++i) {
            const char16_t c = s[i];
            const bool mayBe = (c | 0x20) == letter || (c >= 0x80 && text::caselessAsciiLetter(c) == letter);
            if (mayBe && caselessAt(text, i, literal))
                return i;
        }
        return npos;
    }
    for (qsizetype i = from; i <= last; ++i) {
        if (text::caselessEqual(text[i].unicode(), first.unicode()) && caselessAt(text, i, literal))
            return i;
    }
    return npos;
}

qsizetype skipSpaces(QStringView text, qsizetype i)
{
    while (i < text.size() && text::isSpace(text[i].unicode()))
        ++i;
    return i;
}

// The end of "</script\s*>" starting at i, or npos.
qsizetype scriptCloseEnd(QStringView text, qsizetype i)
{
    if (!caselessAt(text, i, u"</script"))
        return npos;
    const qsizetype k = skipSpaces(text, i + 8);
    return k < text.size() && text[k] == u'>' ? k + 1 : npos;
}

} // namespace

QList<MarkupScanner::Script> MarkupScanner::scripts(QStringView html)
{
    QList<Script> found;
    qsizetype pos = 0;
    while (true) {
        qsizetype start = findCaseless(html, u"<script", pos);
        while (start != npos && !text::isWordBoundary(html, start + 7))
            start = findCaseless(html, u"<script", start + 1);
        if (start == npos)
            break;
        // Without a ">" or a closing tag after this start, no later start can match either.
        const qsizetype gt = html.indexOf(u'>', start + 7);
        if (gt < 0)
            break;
        qsizetype close = findCaseless(html, u"</script", gt + 1);
        qsizetype end = npos;
        while (close != npos && (end = scriptCloseEnd(html, close)) == npos)
            close = findCaseless(html, u"</script", close + 1);
        if (close == npos)
            break;
        found.append({html.sliced(start + 7, gt - start - 7), html.sliced(gt + 1, close - gt - 1)});
        pos = end;
    }
    return found;
}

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
    for (qsizetype i = findCaseless(tag, u"itemscope", 0); i != npos; i = findCaseless(tag, u"itemscope", i + 1)) {
        if (!text::isWordBoundary(tag, i))
            continue;
        const qsizetype k = i + 9;
        if (k >= tag.size())
            continue;
        const QChar next = tag[k];
        if (text::isSpace(next.unicode()) || next == u'=' || next == u'>' || next == u'/')
            return true;
    }
    return false;
}

std::optional<QString> MarkupScanner::attribute(QStringView name, QStringView tag)
{
    for (qsizetype i = findCaseless(tag, name, 0); i != npos; i = findCaseless(tag, name, i + 1)) {
        if (!text::isWordBoundary(tag, i))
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
        } else if (text::isSpace(c.unicode()) || c == u'>') {
            continue;
        }
        qsizetype end = k;
        while (end < tag.size() && tag[end] != u'>' && !text::isSpace(tag[end].unicode()))
            ++end;
        return tag.sliced(k, end - k).toString();
    }
    return std::nullopt;
}

QString MarkupScanner::visibleText(QString page)
{
    static constexpr std::array<QStringView, 5> hidden{u"script", u"style", u"noscript", u"svg", u"template"};

    // Every step writes its result over the text it has already read (no step makes the text
    // longer), so a 3 MB page needs no further buffers.
    char16_t* const buffer = reinterpret_cast<char16_t*>(page.data());
    const QStringView html(buffer, page.size());
    char16_t* d = buffer;
    auto keep = [&](qsizetype from, qsizetype to) {
        if (d != buffer + from)
            std::memmove(d, buffer + from, size_t(to - from) * sizeof(char16_t));
        d += to - from;
    };

    // 1. Hidden elements: "(?is)<(script|style|noscript|svg|template)\b[^>]*>.*?</\1>".
    // Each name's next closing tag is remembered: start positions only grow, so every part
    // of the text is searched once per name.
    {
        std::array<qsizetype, hidden.size()> nextClose;
        std::array<bool, hidden.size()> searched;
        nextClose.fill(npos);
        searched.fill(false);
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
            // Most tags are ruled out by their first letter.
            const char letter = open + 1 < html.size() ? text::caselessAsciiLetter(html[open + 1].unicode()) : 0;
            if (!letter)
                continue;
            size_t which = hidden.size();
            for (size_t n = 0; n < hidden.size(); ++n) {
                if (hidden[n][0] == QLatin1Char(letter) && caselessAt(html, open + 1, hidden[n])
                    && text::isWordBoundary(html, open + 1 + hidden[n].size())) {
                    which = n;
                    break;
                }
            }
            if (which == hidden.size())
                continue;
            const qsizetype afterName = open + 1 + hidden[which].size();
            if (nextGt < afterName) {
                nextGt = html.indexOf(u'>', afterName);
                if (nextGt < 0)
                    break; // no element can open anywhere further on
            }
            const qsizetype contentStart = nextGt + 1;
            if (!searched[which] || (nextClose[which] != npos && nextClose[which] < contentStart)) {
                nextClose[which] = findCaseless(html, closers[which], contentStart);
                searched[which] = true;
            }
            if (nextClose[which] == npos)
                continue; // this element never closes; the others may
            keep(copied, open);
            *d++ = u' ';
            copied = pos = nextClose[which] + closers[which].size();
        }
        keep(copied, html.size());
    }

    // 2 to 5 in one pass: every tag ("(?s)<[^>]+>") by a blank, "&nbsp;" by a blank, then
    // "&amp;" by "&", then white-space runs ("\s+") by one blank. No match of a later step can
    // span the blank an earlier one left, and "&nbsp;" and "&amp;" cannot overlap, so one
    // left-to-right pass gives what the four replacements give one after another; "&amp;nbsp;"
    // thus stays visible as "&nbsp;".
    const QStringView text(buffer, d - buffer);
    const qsizetype n = text.size();
    const char16_t* s = buffer;
    d = buffer;
    bool inSpace = false;
    auto blank = [&]() {
        if (!inSpace)
            *d++ = u' ';
        inSpace = true;
    };
    qsizetype nextGt = npos;
    bool tagsLeft = true;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = s[i];
        if (c == u'<' && tagsLeft && i + 1 < n && s[i + 1] != u'>') {
            if (nextGt < i + 2)
                nextGt = text.indexOf(u'>', i + 2);
            if (nextGt < 0) {
                tagsLeft = false; // no tag can close anywhere further on
            } else {
                blank();
                i = nextGt + 1;
                continue;
            }
        }
        if (c == u'&' && i + 1 < n && s[i + 1] == u'n' && text.sliced(i).startsWith(u"&nbsp;")) {
            blank();
            i += 6;
        } else if (c == u'&' && i + 1 < n && s[i + 1] == u'a' && text.sliced(i).startsWith(u"&amp;")) {
            *d++ = u'&';
            inSpace = false;
            i += 5;
        } else if (text::isSpace(c)) {
            blank();
            ++i;
        } else {
            *d++ = c;
            inSpace = false;
            ++i;
        }
    }
    page.truncate(d - buffer);
    return page;
}

} // namespace larkspire
