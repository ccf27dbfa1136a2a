#include "core/Text.h"

#include <QTextBoundaryFinder>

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

QString firstCharacters(const QString& text, qsizetype n)
{
    if (n <= 0)
        return QString();
    if (text.size() <= n)
        return text; // a grapheme cluster is at least one code unit
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype pos = 0;
    while (count < n) {
        pos = finder.toNextBoundary();
        if (pos < 0)
            return text;
        ++count;
    }
    return text.left(pos);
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
