#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace larkspire {

// A robots.txt read as RFC 9309 and Google's parser read it: CR, LF or CRLF line ends, a byte order mark,
// white space around the colon (or in place of it), groups chosen by product token without regard to case,
// the longest matching allow or disallow pattern wins (allow on a tie), `*` and a final `$` in patterns,
// and the `*` group only for a crawler that no group names.
class RobotsTxt
{
public:
    // Crawlers must read at least this much; what lies beyond it is ignored.
    static constexpr qsizetype maxBytes = 500 * 1024;

    struct Decision
    {
        bool allowed = true;
        int line = 0; // the line whose rule decided, 0 when no rule did
        QString rule; // that line as written, trimmed
        bool namedGroup = false; // a group names this crawler (otherwise the `*` group or nothing applied)
    };

    // A line that a validator would flag, in the manner of Lighthouse's robots.txt check.
    struct Issue
    {
        int line = 0;
        QString message;
        QString text;
    };

    explicit RobotsTxt(QByteArrayView body);

    // May the crawler with this product token fetch `pathAndQuery` (percent-encoded, starting with '/')?
    Decision decide(QByteArrayView productToken, QByteArrayView pathAndQuery) const;

    QList<Issue> issues() const;
    QStringList sitemaps() const;
    int lineCount() const { return lines; }

    // Path, parameters and query of a URL text as Google's matcher takes them; "/" when there is none.
    static QByteArray pathOf(QByteArrayView url);
    // Does `path` start with something `pattern` matches (all of it when the pattern ends in '$')?
    static bool matches(QByteArrayView path, QByteArrayView pattern);

private:
    enum class Kind { userAgent, allow, disallow, sitemap, other, malformed };
    // Texts of a line refer into `source` wherever they equal what is written, so that reading a large file
    // makes a handful of allocations rather than several per line.
    struct Line
    {
        Kind kind;
        int number;
        QByteArray key; // as written
        QByteArray value; // patterns with non-ASCII bytes percent-encoded
        QByteArray raw; // the whole line without its comment, trimmed
        QByteArray agent; // user-agent lines: the product token in lower case, or "*"
        QByteArray wholeAgent; // the token with its digits ("ai2bot") when they cut it short, else empty
    };
    QByteArray source; // the bytes read, which the lines refer into
    QList<Line> parsed;
    int lines = 0;
    // Groups as indexes of their rule lines in `parsed`, found once so that each decision reads only its groups.
    QList<QList<qsizetype>> groups;
    QHash<QByteArray, QList<qsizetype>> groupsByAgent; // lower-case product token → groups naming it
    QList<qsizetype> globalGroups; // groups naming `*`
};

} // namespace larkspire
