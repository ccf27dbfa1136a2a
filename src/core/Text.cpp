#include "core/Text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace larkspire::text {

QString decodeUtf8Lossy(QByteArrayView bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    QString out;
    out.resize(n); // UTF-16 never needs more code units than UTF-8 has bytes
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    qsizetype o = 0;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            d[o++] = b;
            ++i;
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
    // that an emoji modifier or a regional indicator continues look complete.
    qsizetype window = std::min(text.size(), maxCodeUnits + 2);
    if (window < text.size() && text.at(window - 1).isHighSurrogate())
        --window;
    const bool whole = window == text.size();
    const QString head = whole ? text : text.left(window);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    qsizetype count = 0;
    qsizetype end = 0;
    while (count < n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0 || (next == window && !whole))
            break;
        end = next;
        ++count;
    }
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
