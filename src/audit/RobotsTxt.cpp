/*
 * Parses a robots.txt into classified lines and answers crawl questions from them. The constructor
 * copies at most maxBytes into `source` and splits it into lines. It sorts each line by its key
 * into a Kind and keeps its texts as arrays that refer into `source`. It then makes one pass that
 * gathers rule lines into groups and indexes those groups by lower-case product token or under
 * `*`. decide reads only the groups for one crawler and lets the longest pattern that `matches`
 * win; issues and sitemaps walk the parsed lines again in file order, and pathOf turns a URL text
 * into the path form that decide expects.
 */
#include "audit/RobotsTxt.h"

#include "core/Text.h"

#include <algorithm>

namespace larkspire {

namespace {

// Google's parser cuts longer lines; it also bounds the cost of matching a hostile pattern.
constexpr qsizetype maxLineBytes = 2083 * 8;

bool isSpace(char c)
{
    // Only blanks within a line: CR and LF have already ended the line before this is applied.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpace(text[start]))
        ++start;
    while (end > start && isSpace(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

char lower(char c)
{
    // ASCII only; other bytes compare as they are.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool startsWithCaseless(QByteArrayView text, QByteArrayView prefix)
{
    // Only `text` is lowered, so `prefix` must be written in lower case. This is a prefix test, so
    // "Disallowed" or "user-agents" count as the directive they begin with.
    if (text.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != prefix[i])
            return false;
    }
    return true;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A byte array that refers to `text` without copying it; `text` must outlive it.
QByteArray referTo(QByteArrayView text)
{
    // Every Line text made this way points into `source`, which is why the object keeps that copy
    // for its whole life.
    return QByteArray::fromRawData(text.data(), text.size());
}

// `text` in lower case, referring to it when it has no upper-case letter.
QByteArray lowerCase(QByteArrayView text)
{
    for (const char c : text) {
        if (c >= 'A' && c <= 'Z')
            return text.toByteArray().toLower();
    }
    return referTo(text);
}

// Patterns are compared with percent-encoded paths: non-ASCII bytes are encoded, escapes get upper-case digits.
QByteArray escapePattern(QByteArrayView pattern)
{
    static const char digits[] = "0123456789ABCDEF";
    // Most patterns need no change and come back as a reference, without allocating.
    if (std::none_of(pattern.begin(), pattern.end(),
                     [](char c) { return c == '%' || static_cast<unsigned char>(c) >= 0x80; }))
        return referTo(pattern);
    QByteArray out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const auto c = static_cast<unsigned char>(pattern[i]);
        // An escape is kept with its hex digits upper-cased, so "%2f" becomes "%2F"; a '%' without
        // two hex digits after it stays a literal byte.
        if (c == '%' && i + 2 < pattern.size() && isHex(pattern[i + 1]) && isHex(pattern[i + 2])) {
            out += '%';
            out += QByteArray(1, pattern[i + 1]).toUpper();
            out += QByteArray(1, pattern[i + 2]).toUpper();
            i += 2;
        } else if (c >= 0x80) {
            // A non-ASCII byte is encoded, so 0xC3 becomes "%C3".
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

bool isTokenChar(char c, bool digits)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || (digits && c >= '0' && c <= '9');
}

// The product token of a user-agent value as RFC 9309 and Google's parser read it: its leading letters, '-' and
// '_'. With `digits`, the token as operators publish it ("AI2Bot"), which that rule would cut at the digit.
QByteArrayView productToken(QByteArrayView value, bool digits)
{
    qsizetype n = 0;
    // For example, "Googlebot/2.1" gives "Googlebot"; "AI2Bot" gives "AI" without digits and
    // "AI2Bot" with them.
    while (n < value.size() && isTokenChar(value[n], digits))
        ++n;
    return value.first(n);
}

bool isGlobalAgent(QByteArrayView value)
{
    // "*" alone or followed by a blank is the global agent. "*bot" is not, and it yields an empty
    // product token.
    return !value.isEmpty() && value[0] == '*' && (value.size() == 1 || isSpace(value[1]));
}

// Best match so far for one rule kind in one scope: the longest pattern wins.
struct Best
{
    // Starts below any real priority. offer compares strictly, so on equal lengths the earlier
    // line of the same kind stays.
    int priority = -1;
    int line = 0;
    QByteArray rule;
    void offer(int p, int lineNumber, const QByteArray& raw)
    {
        if (p > priority) {
            priority = p;
            line = lineNumber;
            rule = raw;
        }
    }
};

} // namespace

RobotsTxt::RobotsTxt(QByteArrayView input)
    : source(input.first(std::min(input.size(), maxBytes)).toByteArray())
{
    const QByteArrayView body(source);
    // This is only a reservation. A file that ends its lines with CR alone gets too small a guess,
    // and the list still grows.
    parsed.reserve(qsizetype(std::count(body.begin(), body.end(), '\n')) + 1);
    // Large files name the same few crawlers again and again: each lower-case token is made once.
    QHash<QByteArray, QByteArray> loweredAgents;
    auto lowerAgent = [&loweredAgents](QByteArrayView token) {
        // The cache key also refers into `source`, so the hash does not copy the token it is keyed
        // by.
        const QByteArray written = referTo(token);
        if (const auto known = loweredAgents.constFind(written); known != loweredAgents.cend())
            return *known;
        const QByteArray lowered = lowerCase(token);
        loweredAgents.insert(written, lowered);
        return lowered;
    };
    // A byte order mark, or the start of one, is skipped.
    static constexpr char bom[] = "\xEF\xBB\xBF";
    qsizetype pos = 0;
    // Compares byte by byte and stops at the first difference, so a body starting with only the
    // first two mark bytes skips those two.
    while (pos < 3 && pos < body.size() && body[pos] == bom[pos])
        ++pos;

    while (pos < body.size()) {
        qsizetype end = pos;
        while (end < body.size() && body[end] != '\n' && body[end] != '\r')
            ++end;
        QByteArrayView line = body.sliced(pos, end - pos);
        pos = end;
        // A CR, an LF or a CR then LF is consumed as one line end, so CRLF files are not read as
        // having blank lines between their lines.
        if (pos < body.size() && body[pos] == '\r')
            ++pos;
        if (pos < body.size() && body[pos] == '\n' && (pos == end || body[end] == '\r'))
            ++pos;
        // Blank and comment-only lines are counted too, so `number` is the line as an editor shows
        // it.
        ++lines;
        const int number = lines;

        line = line.first(std::min(line.size(), maxLineBytes));
        // Any '#' starts a comment, even one inside a pattern.
        if (const qsizetype hash = line.indexOf('#'); hash >= 0)
            line = line.first(hash);
        line = trimmed(line);
        if (line.isEmpty())
            continue;

        qsizetype separator = line.indexOf(':');
        qsizetype valueStart = separator + 1;
        if (separator < 0) {
            // Google accepts white space in place of a forgotten colon when the line has exactly two words.
            qsizetype space = 0;
            while (space < line.size() && !isSpace(line[space]))
                ++space;
            if (space == line.size()) {
                parsed.append({Kind::malformed, number, {}, {}, referTo(line)});
                continue;
            }
            valueStart = space;
            while (valueStart < line.size() && isSpace(line[valueStart]))
                ++valueStart;
            for (qsizetype i = valueStart; i < line.size(); ++i) {
                if (isSpace(line[i])) {
                    valueStart = -1;
                    break;
                }
            }
            if (valueStart < 0) {
                parsed.append({Kind::malformed, number, {}, {}, referTo(line)});
                continue;
            }
            separator = space;
        }
        const QByteArrayView key = trimmed(line.first(separator));
        const QByteArrayView value = trimmed(line.sliced(valueStart));

        Kind kind = Kind::other;
        // Misspellings of disallow are accepted as disallow. allow is tested first, and that
        // cannot catch any disallow spelling, since none starts with "allow".
        if (startsWithCaseless(key, "user-agent") || startsWithCaseless(key, "useragent")
            || startsWithCaseless(key, "user agent"))
            kind = Kind::userAgent;
        else if (startsWithCaseless(key, "allow"))
            kind = Kind::allow;
        else if (startsWithCaseless(key, "disallow") || startsWithCaseless(key, "dissallow")
                 || startsWithCaseless(key, "dissalow") || startsWithCaseless(key, "disalow")
                 || startsWithCaseless(key, "diasllow") || startsWithCaseless(key, "disallaw"))
            kind = Kind::disallow;
        else if (startsWithCaseless(key, "sitemap") || startsWithCaseless(key, "site-map"))
            kind = Kind::sitemap;

        // Only patterns are escaped; user-agent and sitemap values keep their bytes as written.
        QByteArray stored = kind == Kind::allow || kind == Kind::disallow ? escapePattern(value) : referTo(value);
        QByteArray agent;
        QByteArray wholeAgent;
        if (kind == Kind::userAgent) {
            // For example, "AI2Bot" gives agent "ai" and wholeAgent "ai2bot", while "Googlebot"
            // gives only "googlebot" because both tokens have the same length. An empty value
            // gives an empty agent, which the grouping below skips.
            agent = isGlobalAgent(value) ? QByteArrayLiteral("*") : lowerAgent(productToken(value, false));
            if (const QByteArrayView whole = productToken(value, true); whole.size() != agent.size() && agent != "*")
                wholeAgent = lowerAgent(whole);
        }
        parsed.append(
            {kind, number, referTo(key), std::move(stored), referTo(line), std::move(agent), std::move(wholeAgent)});
    }

    // A run of user-agent lines opens a group; its rules follow until the next user-agent line after a rule.
    bool separator = true;
    // Lines other than rules, such as sitemap or unknown records, neither open nor close a group,
    // so user-agent lines separated only by them share one group. Rules before the first
    // user-agent line belong to no group.
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        const Line& line = parsed[i];
        if (line.kind == Kind::userAgent) {
            if (separator) {
                groups.append(QList<qsizetype>());
                separator = false;
            }
            const qsizetype group = groups.size() - 1;
            // A group is listed under both tokens of a line, and under each token at most once,
            // since group indexes only grow. A crawler named by several groups gets the rules of
            // all of them.
            for (const QByteArray& agent : {line.agent, line.wholeAgent}) {
                if (agent.isEmpty())
                    continue;
                QList<qsizetype>& named = agent == "*" ? globalGroups : groupsByAgent[agent];
                if (named.isEmpty() || named.back() != group)
                    named.append(group);
            }
        } else if ((line.kind == Kind::allow || line.kind == Kind::disallow) && !groups.isEmpty()) {
            groups.back().append(i);
            separator = true;
        }
    }
}

RobotsTxt::Decision RobotsTxt::decide(QByteArrayView agentName, QByteArrayView path) const
{
    // Offers the length of each matching pattern in its escaped form, counting '*' and '$', so
    // "/a*" has priority 3.
    auto best = [this, path](const QList<qsizetype>& groupIndexes, Best& allow, Best& disallow) {
        for (qsizetype g : groupIndexes) {
            for (qsizetype index : groups[g]) {
                const Line& line = parsed[index];
                if (line.value.isEmpty())
                    continue; // an empty pattern has priority 0, which never decides
                const bool isAllow = line.kind == Kind::allow;
                if (matches(path, line.value)) {
                    (isAllow ? allow : disallow).offer(int(line.value.size()), line.number, line.raw);
                } else if (isAllow) {
                    // Google reads "/index.html" (or ".htm") as allowing the folder itself.
                    const qsizetype slash = line.value.lastIndexOf('/');
                    if (slash >= 0 && QByteArrayView(line.value).sliced(slash).startsWith("/index.htm")) {
                        // For example, "Allow: /docs/index.html" also allows exactly "/docs/",
                        // through the pattern "/docs/$" with priority 7.
                        const QByteArray folder = line.value.left(slash + 1) + '$';
                        if (matches(path, folder))
                            allow.offer(int(folder.size()), line.number, line.raw);
                    }
                }
            }
        }
    };
    Best allowSpecific, disallowSpecific, allowGlobal, disallowGlobal;
    // The name is looked up whole and in lower case, not cut to its product token, so "AI2Bot"
    // finds the groups indexed under "ai2bot".
    const auto named = groupsByAgent.constFind(agentName.toByteArray().toLower());
    // When any group names the crawler, the `*` groups are not consulted at all.
    const bool everSpecific = !agentName.isEmpty() && named != groupsByAgent.cend();
    if (everSpecific)
        best(*named, allowSpecific, disallowSpecific);
    else
        best(globalGroups, allowGlobal, disallowGlobal);

    auto decided = [](const Best& allow, const Best& disallow, bool named) {
        Decision d;
        d.namedGroup = named;
        // Disallow wins only when it is strictly longer, so a tie is allowed.
        const Best& winner = disallow.priority > allow.priority ? disallow : allow;
        d.allowed = !(disallow.priority > allow.priority);
        d.line = winner.line;
        d.rule = text::decodeUtf8Lossy(winner.rule);
        return d;
    };
    if (allowSpecific.priority > 0 || disallowSpecific.priority > 0)
        return decided(allowSpecific, disallowSpecific, true);
    // Here the crawler is named but no pattern matched, or its groups hold no rules. The result is
    // allowed, with no deciding line, and the `*` group is still ignored.
    if (everSpecific) {
        Decision d;
        d.namedGroup = true;
        return d;
    }
    if (allowGlobal.priority > 0 || disallowGlobal.priority > 0)
        return decided(allowGlobal, disallowGlobal, false);
    return Decision();
}

bool RobotsTxt::matches(QByteArrayView path, QByteArrayView pattern)
{
    // A '$' anywhere but at the end is compared as a literal byte. Bytes compare exactly, so
    // letter case and the case of escape digits in `path` matter.
    const bool anchored = pattern.endsWith('$');
    if (anchored)
        pattern.chop(1);
    // Wildcard matching that returns to the last '*' on a mismatch: no recursion, at worst path × pattern steps.
    qsizetype p = 0;
    qsizetype q = 0;
    qsizetype starP = -1;
    qsizetype starQ = 0;
    // For example, pattern "/a*c" against "/abxc": the '*' records its place, then 'c' fails
    // against 'b' and then 'x', each failure retrying one byte later, until 'c' meets 'c' and both
    // are used up.
    while (q < path.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starQ = q;
            continue;
        }
        // Without '$' the pattern only has to match a prefix of the path, so an empty pattern
        // without '$' matches every path.
        if (p == pattern.size() && !anchored)
            return true;
        if (p < pattern.size() && pattern[p] == path[q]) {
            ++p;
            ++q;
            continue;
        }
        if (starP < 0)
            return false;
        p = starP + 1;
        q = ++starQ;
    }
    // The path is used up, so only trailing stars may remain: "/a*" matches "/a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

QByteArray RobotsTxt::pathOf(QByteArrayView url)
{
    qsizetype searchStart = 0;
    // A scheme-relative "//host/..." starts its search after the two slashes.
    if (url.size() >= 2 && url[0] == '/' && url[1] == '/')
        searchStart = 2;
    auto findFirstOf = [&url](qsizetype from) -> qsizetype {
        for (qsizetype i = from; i < url.size(); ++i) {
            if (url[i] == '/' || url[i] == '?' || url[i] == ';')
                return i;
        }
        return -1;
    };
    const qsizetype earlyPath = findFirstOf(searchStart);
    qsizetype protocolEnd = url.indexOf("://", searchStart);
    // A "://" that comes after a '/', '?' or ';' lies in the path or query, so the URL has no
    // scheme.
    if (earlyPath >= 0 && (protocolEnd < 0 || earlyPath < protocolEnd))
        protocolEnd = -1;
    protocolEnd = protocolEnd < 0 ? searchStart : protocolEnd + 3;
    const qsizetype pathStart = findFirstOf(protocolEnd);
    if (pathStart < 0)
        return QByteArrayLiteral("/");
    // A '#' before the path start is a fragment in the host part, which leaves no path.
    const qsizetype hash = url.indexOf('#', searchStart);
    if (hash >= 0 && hash < pathStart)
        return QByteArrayLiteral("/");
    const qsizetype pathEnd = hash < 0 ? url.size() : hash;
    QByteArray path = url.sliced(pathStart, pathEnd - pathStart).toByteArray();
    if (path[0] != '/')
        path.prepend('/');
    return path;
}

QStringList RobotsTxt::sitemaps() const
{
    QStringList list;
    for (const Line& line : parsed) {
        // Listed in file order with duplicates kept; the bytes are decoded lossily.
        if (line.kind == Kind::sitemap && !line.value.isEmpty())
            list.append(text::decodeUtf8Lossy(line.value));
    }
    return list;
}

QList<RobotsTxt::Issue> RobotsTxt::issues() const
{
    QList<Issue> found;
    // Once any user-agent line has been seen, every later rule counts as inside a group.
    bool inGroup = false;
    for (const Line& line : parsed) {
        auto flag = [&](const QString& message) {
            found.append({line.number, message, text::decodeUtf8Lossy(line.raw)});
        };
        if (line.kind == Kind::malformed) {
            flag(QStringLiteral("Syntax not understood"));
            continue;
        }
        // Records other than the protocol's own are valid (Content-Signal, Crawl-delay, Host…); only a key that
        // is no product-token-like word is not understood.
        if (line.key.isEmpty()
            || !std::all_of(line.key.begin(), line.key.end(), [](char c) { return isTokenChar(c, true); })) {
            if (line.kind == Kind::other) {
                flag(QStringLiteral("Unknown directive"));
                continue;
            }
        }
        if (line.kind == Kind::userAgent) {
            inGroup = true;
            if (line.value.isEmpty())
                flag(QStringLiteral("No user-agent specified"));
        } else if (line.kind == Kind::allow || line.kind == Kind::disallow) {
            if (!inGroup)
                flag(QStringLiteral("Rule outside a user-agent group"));
            else if (!line.value.isEmpty() && !line.value.startsWith('/') && !line.value.startsWith('*'))
                flag(QStringLiteral("Pattern should either be empty, start with \"/\" or \"*\""));
            else if (const qsizetype dollar = line.value.indexOf('$'); dollar >= 0 && dollar != line.value.size() - 1)
                flag(QStringLiteral("\"$\" should only be used at the end of the pattern"));
        } else if (line.kind == Kind::sitemap) {
            const QByteArray lowerValue = line.value.toLower();
            if (!lowerValue.startsWith("http://") && !lowerValue.startsWith("https://")
                && !lowerValue.startsWith("ftp://"))
                flag(QStringLiteral("Sitemap URL is not absolute"));
        }
    }
    return found;
}

} // namespace larkspire
