#include "core/PageAddress.h"

#include <QUrl>

#include <utility>

namespace larkspire {

namespace {

bool isAsciiAlpha(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isHex(char16_t c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isUnreserved(char16_t c)
{
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

bool isSubDelim(char16_t c)
{
    return QStringView(u"!$&'()*+,;=").contains(QChar(c));
}

// Characters that may stand as they are in a path, query or fragment (RFC 3986 pchar plus
// "/" and "?"; "#" only as the fragment's start).
bool isPathQueryChar(char16_t c)
{
    return isUnreserved(c) || isSubDelim(c) || c == u':' || c == u'@' || c == u'/' || c == u'?';
}

// Percent-encodes, as UTF-8, every character that may not stand in a URL as typed; an existing
// "%XX" stays, a "%" without two hex digits becomes "%25". Running it twice changes nothing.
QString encodeRest(QStringView rest)
{
    QString out;
    out.reserve(rest.size());
    bool inFragment = false;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const char16_t c = rest[i].unicode();
        if (c == u'%') {
            if (i + 2 < rest.size() && isHex(rest[i + 1].unicode()) && isHex(rest[i + 2].unicode()))
                out += QLatin1Char('%');
            else
                out += QLatin1String("%25");
            continue;
        }
        if (c == u'#' && !inFragment) {
            inFragment = true;
            out += QLatin1Char('#');
            continue;
        }
        if (c < 0x80 && isPathQueryChar(c)) {
            out += QChar(c);
            continue;
        }
        // A lone surrogate has no UTF-8 form: toUtf8 would write a replacement character.
        qsizetype length = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < rest.size() && rest[i + 1].isLowSurrogate())
            length = 2;
        const QByteArray bytes = rest.mid(i, length).toUtf8();
        for (const char b : bytes)
            out += QLatin1Char('%') + QString::number(uchar(b), 16).toUpper().rightJustified(2, u'0');
        i += length - 1;
    }
    return out;
}

// A host of the RFC 3986 reg-name or IPv4 form; ASCII only, kept in its typed letter case.
bool isValidRegName(QStringView host)
{
    for (qsizetype i = 0; i < host.size(); ++i) {
        const char16_t c = host[i].unicode();
        if (c == u'%') {
            if (i + 2 >= host.size() || !isHex(host[i + 1].unicode()) || !isHex(host[i + 2].unicode()))
                return false;
            i += 2;
            continue;
        }
        if (!isUnreserved(c) && !isSubDelim(c))
            return false;
    }
    return true;
}

// Where the authority of a typed address starts and ends: after "scheme://" when the text begins
// with a scheme, else at the start (a bare host, to which validURL adds "https://"); it ends at the
// first "/", "?" or "#".
std::pair<qsizetype, qsizetype> authorityOf(QStringView text)
{
    qsizetype start = 0;
    if (const qsizetype separator = text.indexOf(u"://"); separator > 0) {
        const QStringView scheme = text.left(separator);
        bool isScheme = isAsciiAlpha(scheme[0].unicode());
        for (const QChar c : scheme) {
            const char16_t u = c.unicode();
            isScheme = isScheme && (isAsciiAlpha(u) || isAsciiDigit(u) || u == u'+' || u == u'-' || u == u'.');
        }
        if (isScheme)
            start = separator + 3;
    }
    qsizetype end = start;
    while (end < text.size() && !QStringView(u"/?#").contains(text[end]))
        ++end;
    return {start, end};
}

} // namespace

CredentialsError::CredentialsError()
    : MessageError(QStringLiteral("Page addresses with a user name or password are not accepted."))
{ }

bool hasCredentials(QStringView typed)
{
    const QStringView text = typed.trimmed();
    const auto [start, end] = authorityOf(text);
    return text.mid(start, end - start).contains(u'@');
}

void refuseCredentials(QStringView typed)
{
    if (hasCredentials(typed))
        throw CredentialsError();
}

QString withoutCredentials(QStringView typed)
{
    const QStringView text = typed.trimmed();
    const auto [start, end] = authorityOf(text);
    const qsizetype at = text.mid(start, end - start).lastIndexOf(u'@');
    if (at < 0)
        return text.toString();
    return text.left(start).toString() + text.mid(start + at + 1).toString();
}

std::optional<QString> validURL(const QString& typed)
{
    QString text = typed.trimmed();
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("https://"));

    // QUrl lower-cases schemes and hosts and reads "https://@host" as having no user, so the
    // authority is checked on the text as typed.
    qsizetype authorityStart = 0;
    if (text.startsWith(QLatin1String("https://")))
        authorityStart = 8;
    else if (text.startsWith(QLatin1String("http://")))
        authorityStart = 7;
    else
        return std::nullopt;

    qsizetype authorityEnd = authorityStart;
    while (authorityEnd < text.size() && !QStringView(u"/?#").contains(text[authorityEnd]))
        ++authorityEnd;
    const QStringView authority = QStringView(text).mid(authorityStart, authorityEnd - authorityStart);
    if (authority.contains(u'@'))
        return std::nullopt;

    QStringView host = authority;
    if (const qsizetype colon = authority.lastIndexOf(u':'); colon >= 0) {
        const QStringView port = authority.mid(colon + 1);
        for (const QChar c : port) {
            if (!isAsciiDigit(c.unicode()))
                return std::nullopt;
        }
        if (!port.isEmpty() && port.toInt() > 65535)
            return std::nullopt;
        host = authority.left(colon);
    }
    if (host.isEmpty() || !host.contains(u'.'))
        return std::nullopt;

    QString normalised = text.left(authorityStart);
    if (isValidRegName(host)) {
        normalised += authority;
    } else {
        // An internationalised host name takes its ASCII form; anything else is refused.
        for (const QChar c : host) {
            if (c.unicode() < 0x80 && !isUnreserved(c.unicode()) && !isSubDelim(c.unicode()))
                return std::nullopt;
        }
        const QByteArray ace = QUrl::toAce(host.toString(), QUrl::AceProcessingOption::IgnoreIDNWhitelist);
        if (ace.isEmpty() || !ace.contains('.'))
            return std::nullopt;
        normalised += QString::fromLatin1(ace);
        normalised += authority.mid(host.size());
    }
    normalised += encodeRest(QStringView(text).mid(authorityEnd));

    const QUrl url(normalised, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return normalised;
}

} // namespace larkspire
