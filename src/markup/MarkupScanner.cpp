#include "markup/MarkupScanner.h"

#include "core/Text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr std::uint64_t lanes = 0x0001'0001'0001'0001;

// The bit that flags lane k (the code unit at offset k) of a word read from memory.
constexpr std::uint64_t laneFlag(int k)
{
    return std::uint64_t(0x8000) << (16 * (std::endian::native == std::endian::little ? k : 3 - k));
}

// Which of four code units may be caselessly an ASCII pattern character: those equal to it (with bit 5 set,
// for a letter) and those outside ASCII, where a few characters fold to ASCII letters (U+017F to s, U+212A
// to k). Flags a lane of every one that may, and sometimes one above it.
class LaneTest
{
public:
    explicit LaneTest(char16_t patternChar)
        : caseBit(text::caselessAsciiLetter(patternChar) ? lanes * 0x20 : 0)
        , pattern(lanes * (patternChar | (caseBit ? 0x20 : 0)))
    { }

    std::uint64_t flags(const char16_t* units) const
    {
        std::uint64_t word;
        std::memcpy(&word, units, sizeof word);
        // A lane of x is zero where the pattern character is; the usual zero-lane test flags it (and may
        // flag a lane above it, never miss one).
        const std::uint64_t x = (word | caseBit) ^ pattern;
        const std::uint64_t equal = (x - lanes) & ~x & (lanes * 0x8000);
        const std::uint64_t beyondAscii = (((word & (lanes * 0x7F80)) + lanes * 0x7F80) | word) & (lanes * 0x8000);
        return equal | beyondAscii;
    }

private:
    std::uint64_t caseBit;
    std::uint64_t pattern;
};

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
        // An ASCII letter. Four code units are tested at a time, in the lanes of a 64-bit word, against the first
        // two characters of the literal (the second from the word one unit further on): only lanes that may
        // hold both go to the exact check.
        const char16_t* s = text.utf16();
        const LaneTest firstTest(first.unicode());
        const bool twoTests = literal.size() >= 2 && literal[1].unicode() < 0x80;
        const LaneTest secondTest(twoTests ? literal[1].unicode() : 0);
        qsizetype i = from;
#if defined(__SSE2__)
        // Eight lanes at a time where SSE2 is there (every x86-64), the words below elsewhere and for the rest.
        if (twoTests) {
            const __m128i ones = _mm_set1_epi16(-1);
            const __m128i beyondAsciiBits = _mm_set1_epi16(short(0xFF80));
            const __m128i firstCase = _mm_set1_epi16(0x20);
            const __m128i firstChar = _mm_set1_epi16(short(first.unicode() | 0x20));
            const char16_t second = literal[1].unicode();
            const bool secondIsLetter = text::caselessAsciiLetter(second) != 0;
            const __m128i secondCase = _mm_set1_epi16(secondIsLetter ? 0x20 : 0);
            const __m128i secondChar = _mm_set1_epi16(short(second | (secondIsLetter ? 0x20 : 0)));
            auto mayBe = [&](__m128i units, __m128i caseBit, __m128i wanted) {
                const __m128i equal = _mm_cmpeq_epi16(_mm_or_si128(units, caseBit), wanted);
                const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, beyondAsciiBits), _mm_setzero_si128());
                return _mm_or_si128(equal, _mm_xor_si128(ascii, ones));
            };
            // The second characters are read one unit further on: within the text, as the literal is two
            // units or more.
            for (; last - i >= 7; i += 8) {
                const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
                const int lanes8 = _mm_movemask_epi8(
                    _mm_and_si128(mayBe(here, firstCase, firstChar), mayBe(next, secondCase, secondChar)));
                if (!lanes8)
                    continue;
                for (int k = 0; k < 8; ++k) {
                    if ((lanes8 & (1 << (2 * k))) && caselessAt(text, i + k, literal))
                        return i + k;
                }
            }
        }
#endif
        for (; last - i >= 3; i += 4) {
            std::uint64_t candidates = firstTest.flags(s + i);
            if (candidates && twoTests)
                candidates &= secondTest.flags(s + i + 1); // within the text: the literal is two units or more
            if (!candidates)
                continue;
            for (int k = 0; k < 4; ++k) {
                if ((candidates & laneFlag(k)) && caselessAt(text, i + k, literal))
                    return i + k;
            }
        }
        for (; i <= last; ++i) {
            if (caselessAt(text, i, literal))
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
