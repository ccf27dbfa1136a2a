#include "core/Text.h"

#include "core/Memory.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <atomic>
#include <memory>
#include <cstdint>
#include <vector>

namespace larkspire::text {

namespace {

constexpr char32_t codePointLimit = 0x110000;

using detail::foldMask;
using detail::spaceBit;
using detail::wordBit;

// The classes are asked of the engine a block of 256 code points at a time, when a character of the block is
// first looked up: a page in one script costs a few blocks, where the whole range takes the engine about 50 ms.
constexpr char32_t blockSize = 256;
constexpr std::size_t blockCount = codePointLimit / blockSize;
using Block = std::array<std::uint8_t, blockSize>;

template <typename Mark>
void forEachMatched(const QString& text, const std::vector<char32_t>& codePointAt, const QString& pattern, Mark mark)
{
    auto it = icuRegex(pattern).globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        for (qsizetype p = match.capturedStart(); p < match.capturedEnd(); ++p) {
            if (const char32_t cp = codePointAt[std::size_t(p)]; cp != char32_t(-1))
                mark(cp);
        }
    }
}

// The engine lists runs of \w, \s and caseless ASCII letters over one string of the block's code points; only the
// few characters that are caseless letters are then asked which letter they are.
std::unique_ptr<Block> deriveBlock(char32_t first)
{
    auto classes = std::make_unique<Block>();
    classes->fill(0);
    QString text;
    std::vector<char32_t> codePointAt; // per code unit; the low surrogate of a pair is marked -1
    for (char32_t cp = first; cp < first + blockSize; ++cp) {
        // ASCII is answered by the inline table: leaving it out spares the first block the engine's question
        // of which letter each of the 52 ASCII letters is.
        if (cp < 0x80 || (cp >= 0xD800 && cp < 0xE000))
            continue;
        if (cp < 0x10000) {
            text.append(QChar(char16_t(cp)));
            codePointAt.push_back(cp);
        } else {
            text.append(QChar(QChar::highSurrogate(cp)));
            text.append(QChar(QChar::lowSurrogate(cp)));
            codePointAt.push_back(cp);
            codePointAt.push_back(char32_t(-1));
        }
    }
    if (text.isEmpty())
        return classes;
    forEachMatched(text, codePointAt, QStringLiteral("\\w+"), [&](char32_t cp) { (*classes)[cp - first] |= wordBit; });
    forEachMatched(text, codePointAt, QStringLiteral("\\s+"), [&](char32_t cp) { (*classes)[cp - first] |= spaceBit; });

    std::array<QRegularExpression, 26> single;
    forEachMatched(text, codePointAt, QStringLiteral("(?i)[a-z]+"), [&](char32_t cp) {
        const QString one = QString::fromUcs4(&cp, 1);
        for (int l = 0; l < 26; ++l) {
            if (single[l].pattern().isEmpty())
                single[l] = icuRegex(QStringLiteral("(?i)^") + QChar(u'a' + l) + QStringLiteral("$"));
            if (single[l].match(one).hasMatch()) {
                (*classes)[cp - first] |= std::uint8_t(l + 1);
                return;
            }
        }
    });
    return classes;
}

} // namespace

std::uint8_t detail::classesBeyondAscii(char32_t c)
{
    static std::array<std::atomic<const Block*>, blockCount> blocks{};
    if (c >= codePointLimit)
        return 0;
    std::atomic<const Block*>& slot = blocks[c / blockSize];
    const Block* block = slot.load(std::memory_order_acquire);
    if (!block) {
        // Threads that race here derive the same block; one keeps it. Blocks live as long as the program.
        std::unique_ptr<Block> derived = deriveBlock(c - c % blockSize);
        const Block* expected = nullptr;
        if (slot.compare_exchange_strong(expected, derived.get(), std::memory_order_acq_rel))
            block = derived.release();
        else
            block = expected;
    }
    return (*block)[c % blockSize];
}

bool detail::foldEqual(char32_t a, char32_t b)
{
    return QChar::toCaseFolded(a) == QChar::toCaseFolded(b);
}

QString decodeUtf8Lossy(QByteArrayView bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    QString out;
    memory::reserveInHugePages(out, n);
    out.resize(n); // UTF-16 never needs more code units than UTF-8 has bytes
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    qsizetype o = 0;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            // Pages are mostly ASCII: runs are copied eight bytes at a time. All eight are widened even when
            // the word ends the run, which may write past the run but never past the buffer (o <= i), and the
            // bytes after the run are written again.
            while (n - i >= 8) {
                unsigned char run[8];
                std::memcpy(run, s + i, 8);
                for (int k = 0; k < 8; ++k)
                    d[o + k] = run[k];
                std::uint64_t word;
                std::memcpy(&word, run, 8);
                const std::uint64_t high = word & 0x8080808080808080u;
                if (high) {
                    const int ascii
                        = (std::endian::native == std::endian::little ? std::countr_zero(high) : std::countl_zero(high))
                        / 8;
                    i += ascii;
                    o += ascii;
                    break;
                }
                i += 8;
                o += 8;
            }
            while (i < n && s[i] < 0x80)
                d[o++] = s[i++];
            continue;
        }
        int need = 0;
        char32_t cp = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            d[o++] = 0xFFFD;
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        int got = 0;
        while (got < need && j < n) {
            const unsigned char c = s[j];
            if (c < lo || c > hi)
                break;
            cp = (cp << 6) | (c & 0x3F);
            lo = 0x80;
            hi = 0xBF;
            ++j;
            ++got;
        }
        if (got < need) {
            // A maximal invalid subpart: the lead byte and the valid continuation bytes after it.
            d[o++] = 0xFFFD;
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            d[o++] = char16_t(0xD800 + (cp >> 10));
            d[o++] = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            d[o++] = char16_t(cp);
        }
        i = j;
    }
    out.truncate(o);
    return out;
}

QString firstCharacters(const QString& text, qsizetype n, qsizetype maxCodeUnits)
{
    if (n <= 0)
        return QString();
    if (maxCodeUnits < 0)
        maxCodeUnits = ceilingFor(n);
    if (text.size() <= std::min(n, maxCodeUnits))
        return text; // a character is at least one code unit
    // Only the text up to just past the ceiling matters. A boundary found before the end of that
    // window is one of the whole text, since it depends only on the characters up to it and the
    // one after it; the window never ends inside a surrogate pair, which would make a character
    // that an emoji modifier or a regional indicator continues look complete. The boundary finder
    // costs in proportion to its window, so a window of two code units a character is tried first:
    // it holds the n characters of nearly every text, and the ceiling's window the rest.
    struct Scan
    {
        qsizetype count = 0;
        qsizetype end = 0;
        bool whole = false;
    };
    auto scan = [&](qsizetype limit) {
        qsizetype window = std::min(text.size(), limit);
        if (window < text.size() && text.at(window - 1).isHighSurrogate())
            --window;
        Scan result;
        result.whole = window == text.size();
        const QString head = result.whole ? text : text.left(window);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
        while (result.count < n) {
            const qsizetype next = finder.toNextBoundary();
            if (next < 0 || (next == window && !result.whole))
                break;
            result.end = next;
            ++result.count;
        }
        return result;
    };
    const qsizetype ceilingWindow = maxCodeUnits + 2;
    Scan first = scan(std::min(ceilingWindow, 2 * n + 2));
    if (first.count < n && !first.whole && ceilingWindow > 2 * n + 2)
        first = scan(ceilingWindow);
    const auto [count, end, whole] = first;
    const bool found = count == n || whole;
    if (found && end <= maxCodeUnits)
        return text.left(end);
    // One character longer than the ceiling (a letter with a million combining marks) is cut at
    // the code point boundary at or before it.
    qsizetype cut = std::min(maxCodeUnits, text.size());
    if (cut > 0 && cut < text.size() && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut);
}

qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QRegularExpression icuRegex(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

QStringList allMatches(const QRegularExpression& regex, const QString& text, int capture)
{
    QStringList result;
    if (!regex.isValid())
        return result;
    auto it = regex.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        if (match.capturedStart(capture) >= 0)
            result.append(match.captured(capture));
    }
    return result;
}

QString firstMatch(const QRegularExpression& regex, const QString& text)
{
    if (!regex.isValid())
        return QString();
    auto it = regex.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        if (match.capturedStart(1) >= 0)
            return match.captured(1);
    }
    return QString();
}

QString replaceAll(const QString& text, const QRegularExpression& regex, const QString& replacement)
{
    if (!regex.isValid())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = regex.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out.append(QStringView(text).mid(last, match.capturedStart() - last));
        out.append(replacement);
        last = match.capturedEnd();
    }
    out.append(QStringView(text).mid(last));
    return out;
}

char32_t codePointAt(QStringView text, qsizetype i, int* length)
{
    const char16_t u = text[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        if (length)
            *length = 2;
        return QChar::surrogateToUcs4(u, text[i + 1].unicode());
    }
    if (length)
        *length = 1;
    return u;
}

char32_t codePointBefore(QStringView text, qsizetype i)
{
    const char16_t u = text[i - 1].unicode();
    if (QChar::isLowSurrogate(u) && i >= 2 && text[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[i - 2].unicode(), u);
    return u;
}

bool isWordBoundary(QStringView text, qsizetype i)
{
    const bool before = i > 0 && isWordCharacter(codePointBefore(text, i));
    const bool after = i < text.size() && isWordCharacter(codePointAt(text, i));
    return before != after;
}

namespace {

constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popDirectionalIsolate = 0x2069;

bool isIsolateInitiator(char32_t c)
{
    return c == 0x2066 || c == 0x2067 || c == firstStrongIsolate;
}

// Ends a paragraph for the bidirectional algorithm, and so every embedding, override and isolate.
bool isParagraphSeparator(char32_t c)
{
    return c == u'\n' || c == u'\r' || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2029;
}

// Whether a character can reorder text around it: right-to-left letters and digits, and the
// explicit directional marks, embeddings, overrides and isolates.
bool movesText(char32_t c)
{
    if (c < 0x0590)
        return false;
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        // U+200E and U+200F are marks of their own class (L and R above); U+061C is AL.
        return false;
    }
}

} // namespace

QString isolated(const QString& text)
{
    const QStringView view(text);
    bool needed = false;
    for (qsizetype i = 0; i < view.size() && !needed;) {
        int length = 1;
        needed = movesText(codePointAt(view, i, &length));
        i += length;
    }
    if (!needed)
        return text;

    QString out;
    out.reserve(text.size() + 8);
    qsizetype i = 0;
    while (true) {
        // One paragraph: from i to the next separator.
        qsizetype end = i;
        while (end < view.size() && !isParagraphSeparator(view[end].unicode()))
            ++end;
        if (end > i) {
            out += QChar(firstStrongIsolate);
            int open = 0;
            for (qsizetype k = i; k < end; ++k) {
                const char16_t c = view[k].unicode();
                if (isIsolateInitiator(c)) {
                    ++open;
                } else if (c == popDirectionalIsolate) {
                    if (open == 0)
                        continue; // it would close the isolate put around the text
                    --open;
                }
                out += QChar(c);
            }
            out += QString(open + 1, QChar(popDirectionalIsolate));
        }
        if (end == view.size())
            return out;
        out += view[end];
        i = end + 1;
    }
}

qsizetype countOccurrences(QByteArrayView haystack, QByteArrayView needle)
{
    if (needle.isEmpty())
        return 0;
    qsizetype count = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = haystack.indexOf(needle, from);
        if (at < 0)
            return count;
        ++count;
        from = at + needle.size();
    }
}

} // namespace larkspire::text
