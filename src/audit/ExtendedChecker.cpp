#include "audit/ExtendedChecker.h"

#include "audit/LlmsTxt.h"
#include "audit/RobotsTxt.h"
#include "markup/Decoding.h"
#include "markup/PageScanner.h"
#include "core/Json.h"
#include "core/JsonReader.h"
#include "core/Text.h"

#include "audit/AiAgentsData.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace larkspire {

namespace {

using Verdict = ExtendedCheck::Verdict;
using markup::Anchor;
using markup::Image;
using markup::LinkTag;
using markup::Meta;
using markup::PageScan;

// Evidence and details quote page text; hostile pages hold megabyte-long values.
QString clip(QStringView text, qsizetype n = 300)
{
    return markup::clip(text, n);
}

QString asciiLower(QStringView text)
{
    return markup::asciiLower(text);
}

QString decodeEntities(QStringView text)
{
    return markup::decodeCharacterReferences(text);
}

// ---- directives ------------------------------------------------------------------------------------------

struct Directives
{
    QString scope; // lower case agent, empty for every crawler
    QStringList tokens; // lower case, trimmed
    QString source; // where they were read, for evidence
};

bool isDirectiveName(QStringView name)
{
    static const QStringList names{QStringLiteral("all"),
                                   QStringLiteral("noindex"),
                                   QStringLiteral("nofollow"),
                                   QStringLiteral("none"),
                                   QStringLiteral("noarchive"),
                                   QStringLiteral("nosnippet"),
                                   QStringLiteral("notranslate"),
                                   QStringLiteral("noimageindex"),
                                   QStringLiteral("unavailable_after"),
                                   QStringLiteral("max-snippet"),
                                   QStringLiteral("max-image-preview"),
                                   QStringLiteral("max-video-preview"),
                                   QStringLiteral("indexifembedded"),
                                   QStringLiteral("index"),
                                   QStringLiteral("follow"),
                                   QStringLiteral("noai"),
                                   QStringLiteral("noimageai")};
    return names.contains(asciiLower(name.trimmed()));
}

QStringList directiveTokens(QStringView content)
{
    QStringList tokens;
    for (QStringView part : content.split(u',')) {
        const QString token = asciiLower(part.trimmed());
        if (!token.isEmpty())
            tokens.append(token);
    }
    return tokens;
}

// An X-Robots-Tag value may start with "agent:" to scope its directives to one crawler.
Directives headerDirectives(QStringView value)
{
    Directives d;
    d.source = QStringLiteral("X-Robots-Tag: ") + clip(value, 200);
    const qsizetype colon = value.indexOf(u':');
    if (colon > 0) {
        const QStringView before = value.first(colon);
        if (!before.contains(u',') && !isDirectiveName(before)) {
            d.scope = asciiLower(before.trimmed());
            value = value.sliced(colon + 1);
        }
    }
    d.tokens = directiveTokens(value);
    return d;
}

std::optional<QDateTime> parseUnavailableAfter(QString text)
{
    text = text.trimmed();
    for (Qt::DateFormat format : {Qt::RFC2822Date, Qt::ISODate, Qt::ISODateWithMs}) {
        const QDateTime parsed = QDateTime::fromString(text, format);
        if (parsed.isValid())
            return parsed;
    }
    const QLocale c = QLocale::c();
    QString withoutZone = text;
    static const QRegularExpression zone(QStringLiteral("\\s+[A-Za-z]{2,5}$"));
    withoutZone.remove(zone);
    for (const char* format :
         {"d MMM yyyy HH:mm:ss", "dddd, dd-MMM-yy HH:mm:ss", "dd-MMM-yyyy HH:mm:ss", "d MMM yyyy", "yyyy-MM-dd"}) {
        QDateTime parsed = c.toDateTime(withoutZone, QLatin1String(format));
        if (parsed.isValid()) {
            parsed.setTimeZone(QTimeZone::utc());
            return parsed;
        }
    }
    return std::nullopt;
}

// What a list of directives says about indexing: the blocking directive, or nothing.
std::optional<QString> blocksIndexing(const QStringList& tokens, const QDateTime& now)
{
    for (const QString& token : tokens) {
        if (token == u"noindex" || token == u"none")
            return token;
        if (token.startsWith(u"unavailable_after")) {
            const qsizetype colon = token.indexOf(u':');
            if (colon < 0)
                continue;
            if (const auto when = parseUnavailableAfter(token.sliced(colon + 1)); when && *when < now)
                return token;
        }
    }
    return std::nullopt;
}

// ---- helpers over URLs -----------------------------------------------------------------------------------

QString hostOf(QStringView href)
{
    qsizetype start = 0;
    if (href.startsWith(u"//"))
        start = 2;
    else if (const qsizetype scheme = href.indexOf(u"://"); scheme > 0 && scheme < 10)
        start = scheme + 3;
    else
        return QString();
    qsizetype end = start;
    while (end < href.size() && href[end] != u'/' && href[end] != u'?' && href[end] != u'#')
        ++end;
    QStringView authority = href.sliced(start, end - start);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.sliced(at + 1);
    if (!authority.startsWith(u'[')) {
        if (const qsizetype colon = authority.indexOf(u':'); colon >= 0)
            authority = authority.first(colon);
    }
    return asciiLower(authority);
}

QString withoutFragment(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

// ---- the check list --------------------------------------------------------------------------------------

class Report
{
public:
    QList<ExtendedCheck> checks;
    void add(const QString& group, Verdict verdict, const QString& title, const QString& detail,
             const QString& evidence)
    {
        checks.append({group, verdict, title, detail, clip(evidence, 700)});
    }
};

const QStringList& genericLinkTexts()
{
    // The common generic link texts, in the languages whose lists the usual SEO validators carry.
    static const QStringList texts{
        // English
        QStringLiteral("click here"), QStringLiteral("click this"), QStringLiteral("go"), QStringLiteral("here"),
        QStringLiteral("information"), QStringLiteral("learn more"), QStringLiteral("more"),
        QStringLiteral("more info"), QStringLiteral("more information"), QStringLiteral("right here"),
        QStringLiteral("read more"), QStringLiteral("see more"), QStringLiteral("start"), QStringLiteral("this"),
        QStringLiteral("link"), QStringLiteral("this link"), QStringLiteral("continue reading"),
        // Spanish
        QStringLiteral("click aquí"), QStringLiteral("click aqui"), QStringLiteral("haga clic aquí"),
        QStringLiteral("pincha aquí"), QStringLiteral("aquí"), QStringLiteral("aqui"), QStringLiteral("más"),
        QStringLiteral("mas"), QStringLiteral("más información"), QStringLiteral("leer más"), QStringLiteral("ver más"),
        QStringLiteral("este enlace"), QStringLiteral("enlace"), QStringLiteral("empezar"),
        // Portuguese
        QStringLiteral("clique aqui"), QStringLiteral("saiba mais"), QStringLiteral("leia mais"),
        QStringLiteral("mais"), QStringLiteral("mais informações"), QStringLiteral("ver mais"),
        QStringLiteral("este link"),
        // French
        QStringLiteral("cliquez ici"), QStringLiteral("ici"), QStringLiteral("en savoir plus"),
        QStringLiteral("lire la suite"), QStringLiteral("plus"), QStringLiteral("plus d'informations"),
        QStringLiteral("ce lien"),
        // German
        QStringLiteral("hier klicken"), QStringLiteral("klicken sie hier"), QStringLiteral("hier"),
        QStringLiteral("mehr"), QStringLiteral("mehr erfahren"), QStringLiteral("weiterlesen"),
        QStringLiteral("mehr lesen"), QStringLiteral("mehr informationen"), QStringLiteral("dieser link"),
        // Italian
        QStringLiteral("clicca qui"), QStringLiteral("qui"), QStringLiteral("leggi di più"), QStringLiteral("di più"),
        QStringLiteral("ulteriori informazioni"), QStringLiteral("scopri di più"), QStringLiteral("altro"),
        // Dutch
        QStringLiteral("klik hier"), QStringLiteral("meer"), QStringLiteral("lees meer"),
        QStringLiteral("meer informatie"),
        // Polish
        QStringLiteral("kliknij tutaj"), QStringLiteral("tutaj"), QStringLiteral("więcej"),
        QStringLiteral("czytaj więcej"),
        // Japanese
        QStringLiteral("ここをクリック"), QStringLiteral("こちらをクリック"), QStringLiteral("リンク"),
        QStringLiteral("続きを読む"), QStringLiteral("続く"), QStringLiteral("全文表示"), QStringLiteral("詳細"),
        // Lithuanian, Slovak, Tamil-free Latin forms seen in the same lists
        QStringLiteral("spauskite čia"), QStringLiteral("daugiau"), QStringLiteral("čia"),
        QStringLiteral("kliknite sem"), QStringLiteral("viac"), QStringLiteral("tu")};
    return texts;
}

bool validLanguageTag(QStringView tag)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:[A-Za-z]{2,3}(?:-[A-Za-z]{4})?(?:-(?:[A-Za-z]{2}|[0-9]{3}))?(?:-[A-Za-z0-9]{5,8})*|x-default)$"));
    return pattern.match(tag.toString()).hasMatch();
}

// An hreflang value as Google reads it: an ISO 639-1 language, optionally an ISO 15924 script, optionally an
// ISO 3166-1 alpha-2 region, or x-default. "en-UK" names no region (the United Kingdom is GB) and "eng" no language.
bool validHreflang(QStringView value)
{
    static const QSet<QString> languages = [] {
        QSet<QString> set;
        const QString all = QStringLiteral(
            "aa ab ae af ak am an ar as av ay az ba be bg bh bi bm bn bo br bs ca ce ch co cr cs cu cv cy da de dv dz "
            "ee el en eo es et eu fa ff fi fj fo fr fy ga gd gl gn gu gv ha he hi ho hr ht hu hy hz ia id ie ig ii ik "
            "io is it iu ja jv ka kg ki kj kk kl km kn ko kr ks ku kv kw ky la lb lg li ln lo lt lu lv mg mh mi mk ml "
            "mn mr ms mt my na nb nd ne ng nl nn no nr nv ny oc oj om or os pa pi pl ps pt qu rm rn ro ru rw sa sc sd "
            "se sg si sk sl sm sn so sq sr ss st su sv sw ta te tg th ti tk tl tn to tr ts tt tw ty ug uk ur uz ve vi "
            "vo wa wo xh yi yo za zh zu");
        for (QStringView code : QStringView(all).split(u' '))
            set.insert(code.toString());
        return set;
    }();
    static const QSet<QString> regions = [] {
        QSet<QString> set;
        const QString all = QStringLiteral(
            "ad ae af ag ai al am ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bl bm bn bo bq br bs bt bv bw "
            "by bz ca cc cd cf cg ch ci ck cl cm cn co cr cu cv cw cx cy cz de dj dk dm do dz ec ee eg eh er es et fi "
            "fj fk fm fo fr ga gb gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu gw gy hk hm hn hr ht hu id ie il im in "
            "io iq ir is it je jm jo jp ke kg kh ki km kn kp kr kw ky kz la lb lc li lk lr ls lt lu lv ly ma mc md me "
            "mf mg mh mk ml mm mn mo mp mq mr ms mt mu mv mw mx my mz na nc ne nf ng ni nl no np nr nu nz om pa pe pf "
            "pg ph pk pl pm pn pr ps pt pw py qa re ro rs ru rw sa sb sc sd se sg sh si sj sk sl sm sn so sr ss st sv "
            "sx sy sz tc td tf tg th tj tk tl tm tn to tr tt tv tw tz ua ug um us uy uz va vc ve vg vi vn vu wf ws ye "
            "yt za zm zw");
        for (QStringView code : QStringView(all).split(u' '))
            set.insert(code.toString());
        return set;
    }();
    const QString lower = asciiLower(value);
    if (lower == u"x-default")
        return true;
    const QList<QStringView> parts = QStringView(lower).split(u'-');
    if (parts.size() > 3 || !languages.contains(parts[0].toString()))
        return false;
    qsizetype next = 1;
    if (next < parts.size() && parts[next].size() == 4
        && std::all_of(parts[next].begin(), parts[next].end(), [](QChar c) { return c >= u'a' && c <= u'z'; }))
        ++next;
    if (next < parts.size() && regions.contains(parts[next].toString()))
        ++next;
    return next == parts.size();
}

// One link-value of an HTTP Link header (RFC 8288): the target and the parameters that matter here.
struct HeaderLink
{
    QString target;
    QStringList rel; // lower case
    QString hreflang;
};

// The link-values of one Link header; a malformed value is skipped up to the next comma.
QList<HeaderLink> parseLinkHeader(QStringView header)
{
    QList<HeaderLink> links;
    qsizetype pos = 0;
    const qsizetype n = header.size();
    auto skipSpace = [&] {
        while (pos < n && (header[pos] == u' ' || header[pos] == u'\t'))
            ++pos;
    };
    auto skipToNextValue = [&] {
        while (pos < n && header[pos] != u',')
            ++pos;
    };
    while (pos < n && links.size() < 1000) {
        skipSpace();
        if (pos < n && header[pos] == u',') {
            ++pos;
            continue;
        }
        if (pos >= n)
            break;
        if (header[pos] != u'<') {
            skipToNextValue();
            continue;
        }
        const qsizetype close = header.indexOf(u'>', pos + 1);
        if (close < 0)
            break;
        HeaderLink link;
        link.target = header.sliced(pos + 1, close - pos - 1).trimmed().toString();
        pos = close + 1;
        while (true) {
            skipSpace();
            if (pos >= n || header[pos] != u';')
                break;
            ++pos;
            skipSpace();
            const qsizetype nameStart = pos;
            while (pos < n && header[pos] != u'=' && header[pos] != u';' && header[pos] != u',')
                ++pos;
            const QString name = asciiLower(header.sliced(nameStart, pos - nameStart).trimmed());
            QString value;
            if (pos < n && header[pos] == u'=') {
                ++pos;
                skipSpace();
                if (pos < n && header[pos] == u'"') {
                    ++pos;
                    while (pos < n && header[pos] != u'"') {
                        if (header[pos] == u'\\' && pos + 1 < n)
                            ++pos;
                        value += header[pos++];
                    }
                    ++pos;
                } else {
                    const qsizetype valueStart = pos;
                    while (pos < n && header[pos] != u';' && header[pos] != u',')
                        ++pos;
                    value = header.sliced(valueStart, pos - valueStart).trimmed().toString();
                }
            }
            if (name == u"rel" && link.rel.isEmpty()) {
                for (QStringView word : QStringView(value).split(u' ', Qt::SkipEmptyParts))
                    link.rel.append(asciiLower(word));
            } else if (name == u"hreflang" && link.hreflang.isEmpty()) {
                link.hreflang = value.trimmed();
            }
        }
        skipToNextValue();
        links.append(std::move(link));
    }
    return links;
}

// Every link-value of the answer's Link headers.
QList<HeaderLink> headerLinks(const HttpResponse& page)
{
    QList<HeaderLink> links;
    for (const auto& [name, value] : page.headers) {
        if (name.compare("Link", Qt::CaseInsensitive) == 0)
            links += parseLinkHeader(text::decodeUtf8Lossy(value));
    }
    return links;
}

bool parsesAsJson(const QString& block)
{
    try {
        json::parse(block.toUtf8());
        return true;
    } catch (const Error&) {
        return false;
    }
}

// The block without a surrounding <![CDATA[ ... ]]> or <!-- ... -->, which script comments may hide ("//<![CDATA[").
std::optional<QString> unwrapped(const QString& block)
{
    QString inner = block.trimmed();
    for (const auto& [open, close] : {std::pair{QStringLiteral("<![CDATA["), QStringLiteral("]]>")},
                                      std::pair{QStringLiteral("<!--"), QStringLiteral("-->")}}) {
        const qsizetype start = inner.indexOf(open);
        if (start < 0 || start > 4)
            continue;
        const QStringView lead = QStringView(inner).first(start).trimmed();
        if (!lead.isEmpty() && lead != u"//" && lead != u"/*")
            continue;
        const qsizetype end = inner.lastIndexOf(close);
        if (end < start + open.size())
            continue;
        QString candidate = inner.mid(start + open.size(), end - start - open.size()).trimmed();
        if (candidate.startsWith(QLatin1String("*/")))
            candidate = candidate.mid(2);
        for (const QString& tail : {QStringLiteral("//"), QStringLiteral("/*")}) {
            if (candidate.endsWith(tail))
                candidate.chop(tail.size());
        }
        return candidate;
    }
    return std::nullopt;
}

} // namespace

const QList<AIAgent>& ExtendedChecker::agents()
{
    static const QList<AIAgent> table = [] {
        QList<AIAgent> list;
        const auto entries = nlohmann::json::parse(aiAgentsJson);
        for (const auto& entry : entries) {
            list.append({QString::fromStdString(entry.at("token").get<std::string>()),
                         QString::fromStdString(entry.at("operator").get<std::string>()),
                         QString::fromStdString(entry.at("purpose").get<std::string>())});
        }
        return list;
    }();
    return table;
}

ExtendedChecks ExtendedChecker::check(const ExtendedInputs& in)
{
    ExtendedChecks result;
    result.url = in.finalUrlText;
    result.date = Date::now();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString ai = ExtendedChecks::groupAIAccess();
    const QString crawl = ExtendedChecks::groupCrawlability();
    const QString further = ExtendedChecks::groupFurther();
    Report report;

    static const HttpResponse noPage;
    const HttpResponse& page = in.page ? *in.page : noPage;
    const QString html = markup::decodePage(page.body, markup::ByteOrderMark::dropped);
    const PageScan scan = markup::scanPage(html);
    const QByteArray path = RobotsTxt::pathOf(in.finalUrl.toString(QUrl::FullyEncoded).toUtf8());
    const QString pageHost = asciiLower(in.finalUrl.host());

    // ---- robots.txt ----
    enum class RobotsState { parsed, allowAll, disallowAll } robotsState = RobotsState::allowAll;
    std::optional<RobotsTxt> robots;
    QString robotsReason;
    bool robotsCut = false;
    if (!in.robots.response) {
        robotsState = RobotsState::disallowAll;
        robotsReason
            = QStringLiteral("robots.txt could not be fetched (%1); crawlers assume the whole site is disallowed")
                  .arg(in.robots.error);
    } else {
        const HttpResponse& r = *in.robots.response;
        const int status = r.isHttp ? r.status : 0;
        if (status >= 200 && status <= 299) {
            robotsState = RobotsState::parsed;
            robots.emplace(r.body);
            robotsCut = r.exceededCap || r.body.size() > RobotsTxt::maxBytes;
        } else if (status >= 500 || status == 0) {
            robotsState = RobotsState::disallowAll;
            robotsReason = QStringLiteral("robots.txt answered HTTP %1; crawlers assume the whole site is disallowed")
                               .arg(status);
        } else {
            robotsReason
                = QStringLiteral("robots.txt answered HTTP %1; every crawler may fetch every page").arg(status);
        }
    }
    auto decide = [&](QByteArrayView token) {
        AgentAccess access;
        if (robotsState == RobotsState::parsed) {
            const RobotsTxt::Decision d = robots->decide(token, path);
            access.allowed = d.allowed;
            access.line = d.line;
            if (d.line > 0)
                access.rule = clip(d.rule, 200);
            else if (d.namedGroup)
                access.rule = QStringLiteral("its own group has no rule for this path");
            else
                access.rule = QStringLiteral("no rule for this path");
        } else {
            access.allowed = robotsState == RobotsState::allowAll;
            access.rule = robotsReason;
        }
        return access;
    };

    // ---- AI agents ----
    QHash<QString, std::pair<int, int>> byPurpose; // allowed, total
    QStringList purposes;
    QStringList blocked;
    for (const AIAgent& agent : agents()) {
        AgentAccess access = decide(agent.token.toUtf8());
        access.token = agent.token;
        access.operatorName = agent.operatorName;
        access.purpose = agent.purpose;
        if (!purposes.contains(agent.purpose))
            purposes.append(agent.purpose);
        auto& [allowedCount, total] = byPurpose[agent.purpose];
        ++total;
        if (access.allowed)
            ++allowedCount;
        else
            blocked.append(agent.token);
        result.agents.append(std::move(access));
    }
    {
        QStringList parts;
        for (const QString& purpose : purposes)
            parts.append(QStringLiteral("%1 %2 of %3")
                             .arg(purpose)
                             .arg(byPurpose[purpose].first)
                             .arg(byPurpose[purpose].second));
        const qsizetype allowedCount = result.agents.size() - blocked.size();
        const QString detail = QStringLiteral("%1 of %2 AI agents may fetch this page (%3).")
                                   .arg(allowedCount)
                                   .arg(result.agents.size())
                                   .arg(parts.join(QLatin1String(", ")))
            + (robotsReason.isEmpty() ? QString() : QStringLiteral(" ") + robotsReason + u'.');
        report.add(ai, robotsState == RobotsState::disallowAll ? Verdict::warning : Verdict::information,
                   QStringLiteral("AI agents by purpose"), detail,
                   blocked.isEmpty() ? QStringLiteral("No AI agent is blocked")
                                     : QStringLiteral("Blocked: ") + blocked.join(QLatin1String(", ")));
    }

    // ---- directives from meta tags and headers ----
    QList<Directives> directives;
    QStringList agentMetas;
    QStringList noindexWordElsewhere;
    QSet<QString> agentTokens;
    for (const AIAgent& agent : agents())
        agentTokens.insert(asciiLower(agent.token));
    for (const Meta& meta : scan.metas) {
        if (!meta.inHead || meta.name.isEmpty())
            continue;
        const bool generic = meta.name == u"robots";
        const bool crawler = generic || meta.name == u"googlebot" || meta.name == u"googlebot-news"
            || meta.name == u"bingbot" || meta.name == u"msnbot" || agentTokens.contains(meta.name)
            || meta.name.endsWith(QLatin1String("bot"));
        if (crawler) {
            directives.append(
                {generic ? QString() : (meta.name == u"msnbot" ? QStringLiteral("bingbot") : meta.name),
                 directiveTokens(meta.content),
                 QStringLiteral("<meta name=\"%1\" content=\"%2\">").arg(meta.name, clip(meta.content, 200))});
            if (agentTokens.contains(meta.name))
                agentMetas.append(directives.back().source);
        } else if (meta.content.contains(QLatin1String("noindex"), Qt::CaseInsensitive)) {
            noindexWordElsewhere.append(meta.name);
        }
    }
    for (const auto& [name, value] : page.headers) {
        if (name.compare("X-Robots-Tag", Qt::CaseInsensitive) == 0)
            directives.append(headerDirectives(text::decodeUtf8Lossy(value)));
    }

    // noai / noimageai and agent-specific tags
    {
        QStringList found;
        for (const Directives& d : directives) {
            if (d.tokens.contains(u"noai") || d.tokens.contains(u"noimageai"))
                found.append(d.source);
        }
        found += agentMetas;
        found.removeDuplicates();
        report.add(
            ai, Verdict::information, QStringLiteral("Page-level AI directives"),
            found.isEmpty()
                ? QStringLiteral("No noai or noimageai directive and no robots meta tag for a named AI agent.")
                : QStringLiteral("%1 directive(s) address AI use of this page; only agents that honour them obey.")
                      .arg(found.size()),
            found.isEmpty() ? QStringLiteral("Robots meta tags and X-Robots-Tag checked")
                            : found.join(QLatin1String(" | ")));
    }
    // snippets
    {
        QStringList limits;
        bool restricted = false;
        for (const Directives& d : directives) {
            if (!d.scope.isEmpty() && d.scope != u"googlebot" && d.scope != u"bingbot")
                continue;
            for (const QString& token : d.tokens) {
                if (token == u"nosnippet" || token == u"max-snippet:0" || token == u"max-snippet: 0") {
                    restricted = true;
                    limits.append(d.source);
                } else if (token.startsWith(QLatin1String("max-snippet"))
                           || token.startsWith(QLatin1String("max-image-preview"))) {
                    limits.append(d.source);
                }
            }
        }
        limits.removeDuplicates();
        QString detail = restricted
            ? QStringLiteral("Search engines may show no text snippet of this page, in results or AI answers.")
            : QStringLiteral("Snippets are not forbidden.");
        if (scan.dataNosnippet > 0)
            detail += QStringLiteral(" %1 element(s) carry data-nosnippet and are kept out of snippets.")
                          .arg(scan.dataNosnippet);
        report.add(ai, restricted ? Verdict::warning : Verdict::information, QStringLiteral("Snippet controls"), detail,
                   limits.isEmpty() ? QStringLiteral("No nosnippet, max-snippet or max-image-preview")
                                    : limits.join(QLatin1String(" | ")));
    }
    // llms.txt
    {
        QUrl llmsUrl = in.finalUrl.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        llmsUrl.setPath(QStringLiteral("/llms.txt"));
        const QString where = llmsUrl.toString(QUrl::FullyEncoded);
        if (!in.llms.response) {
            report.add(ai, Verdict::information, QStringLiteral("llms.txt"),
                       QStringLiteral("llms.txt could not be fetched: ") + in.llms.error, where);
        } else if (const HttpResponse& r = *in.llms.response; !r.isHttp || r.status < 200 || r.status > 299) {
            report.add(ai, Verdict::information, QStringLiteral("llms.txt"),
                       QStringLiteral("The site has no llms.txt (HTTP %1).").arg(r.isHttp ? r.status : 0), where);
        } else {
            const LlmsTxt llms = LlmsTxt::read(r.body);
            if (llms.wellFormed)
                report.add(ai, Verdict::pass, QStringLiteral("llms.txt"),
                           QStringLiteral("llms.txt is well formed: \"%1\", %2 section(s), %3 link(s)%4.")
                               .arg(llms.title)
                               .arg(llms.sections)
                               .arg(llms.links)
                               .arg(llms.summary.isEmpty() ? QString() : QStringLiteral(", with a summary")),
                           where);
            else
                report.add(ai, Verdict::warning, QStringLiteral("llms.txt"),
                           QStringLiteral("llms.txt does not follow the format at line %1: %2")
                               .arg(llms.line)
                               .arg(llms.problem),
                           QStringLiteral("%1 line %2: %3").arg(where).arg(llms.line).arg(llms.lineText));
        }
    }

    // ---- head end ----
    {
        QStringList ignored;
        for (const markup::Title& title : scan.titles) {
            if (!title.inHead)
                ignored.append(QStringLiteral("title"));
        }
        for (const Meta& meta : scan.metas) {
            if (!meta.inHead && (meta.name == u"description" || meta.name == u"robots" || meta.name == u"googlebot"))
                ignored.append(QStringLiteral("meta %1 (line %2)").arg(meta.name).arg(meta.line));
        }
        for (const LinkTag& link : scan.links) {
            if (link.inHead)
                continue;
            if (link.rel.contains(u"canonical"))
                ignored.append(QStringLiteral("canonical (line %1)").arg(link.line));
            else if (!link.hreflang.isEmpty())
                ignored.append(QStringLiteral("hreflang %1 (line %2)").arg(clip(link.hreflang, 20)).arg(link.line));
        }
        ignored.removeDuplicates();
        const QString where = scan.headEnded
            ? QStringLiteral("The head ends at line %1 with %2.").arg(scan.headEndLine).arg(scan.headEndedBy)
            : QStringLiteral("The head runs to the end of the document.");
        if (!ignored.isEmpty())
            report.add(crawl, Verdict::problem, QStringLiteral("Head end"),
                       where + QStringLiteral(" Search engines ignore the metadata after it: ")
                           + ignored.join(QLatin1String(", ")) + u'.',
                       ignored.join(QLatin1String(", ")));
        else if (scan.headEndedEarly)
            report.add(crawl, Verdict::warning, QStringLiteral("Head end"),
                       where
                           + QStringLiteral(
                               " That element does not belong in a head and ends it early; no metadata follows it."),
                       scan.headEndedBy);
        else
            report.add(crawl, Verdict::pass, QStringLiteral("Head end"),
                       where + QStringLiteral(" All head metadata is read."),
                       scan.headEndedBy.isEmpty() ? QStringLiteral("No end of head") : scan.headEndedBy);
    }

    // ---- indexing ----
    {
        QStringList problems;
        QStringList notes;
        for (const Directives& d : directives) {
            const auto blocking = blocksIndexing(d.tokens, now);
            if (!blocking)
                continue;
            if (d.scope.isEmpty() || d.scope == u"googlebot" || d.scope == u"bingbot")
                problems.append(
                    QStringLiteral("%1 keeps %2 from indexing (%3)")
                        .arg(*blocking, d.scope.isEmpty() ? QStringLiteral("every search engine") : d.scope, d.source));
            else
                notes.append(QStringLiteral("%1 applies to %2 only (%3)").arg(*blocking, d.scope, d.source));
        }
        AgentAccess googlebot = decide("Googlebot");
        if (!googlebot.allowed)
            problems.append(QStringLiteral("robots.txt disallows this page for Googlebot (%1)")
                                .arg(googlebot.line > 0
                                         ? QStringLiteral("line %1: %2").arg(googlebot.line).arg(googlebot.rule)
                                         : googlebot.rule));
        if (!noindexWordElsewhere.isEmpty())
            notes.append(QStringLiteral("the word \"noindex\" appears in meta %1, which is not a robots directive")
                             .arg(noindexWordElsewhere.join(QLatin1String(", "))));
        QString detail = problems.isEmpty() ? QStringLiteral("Googlebot and Bingbot may crawl and index this page.")
                                            : problems.join(QLatin1String("; ")) + u'.';
        if (!notes.isEmpty())
            detail += QStringLiteral(" Note: ") + notes.join(QLatin1String("; ")) + u'.';
        QStringList sources;
        for (const Directives& d : directives)
            sources.append(d.source);
        report.add(crawl, problems.isEmpty() ? Verdict::pass : Verdict::problem, QStringLiteral("Indexing"), detail,
                   sources.isEmpty() ? QStringLiteral("No robots meta tag or X-Robots-Tag")
                                     : sources.join(QLatin1String(" | ")));
    }

    // ---- canonical ----
    {
        const QUrl base = scan.baseHref ? in.finalUrl.resolved(QUrl(*scan.baseHref)) : in.finalUrl;
        QStringList raw;
        for (const LinkTag& link : scan.links) {
            if (link.inHead && link.rel.contains(u"canonical"))
                raw.append(link.href);
        }
        // Google reads a canonical in an HTTP Link header as it reads one in the head.
        std::optional<QString> headerCanonical;
        for (const HeaderLink& link : headerLinks(page)) {
            if (link.rel.contains(u"canonical")) {
                headerCanonical = link.target;
                break;
            }
        }
        QStringList resolved;
        QStringList warnings;
        QStringList problems;
        QStringList notes; // worth knowing, not a fault
        bool onlyInHeader = false;
        for (const QString& href : raw) {
            const QUrl target = base.resolved(QUrl(href));
            if (href.isEmpty() || !target.isValid()) {
                problems.append(QStringLiteral("\"%1\" is not a valid URL").arg(clip(href, 100)));
                continue;
            }
            resolved.append(withoutFragment(target));
            if (href.startsWith(QLatin1String("//")))
                warnings.append(QStringLiteral("\"%1\" is protocol-relative").arg(clip(href, 100)));
            else if (QUrl(href).isRelative())
                warnings.append(QStringLiteral("\"%1\" is relative").arg(clip(href, 100)));
            if ((target.path().isEmpty() || target.path() == u"/")
                && !(in.finalUrl.path().isEmpty() || in.finalUrl.path() == u"/"))
                warnings.append(QStringLiteral("it points at the site root, not at this page"));
            else if (!target.host().isEmpty() && asciiLower(target.host()) != pageHost)
                notes.append(QStringLiteral("it points at another host (%1)").arg(clip(target.host(), 100)));
        }
        QStringList distinct = resolved;
        distinct.removeDuplicates();
        if (distinct.size() > 1)
            problems.append(QStringLiteral("%1 different canonicals; Google ignores them all").arg(distinct.size()));
        if (headerCanonical) {
            const QString headerTarget = withoutFragment(in.finalUrl.resolved(QUrl(*headerCanonical)));
            if (distinct.isEmpty())
                onlyInHeader = true;
            else if (!distinct.contains(headerTarget))
                problems.append(QStringLiteral("the HTTP Link canonical (%1) disagrees with the HTML one")
                                    .arg(clip(headerTarget, 200)));
            if (!distinct.contains(headerTarget))
                distinct.append(headerTarget);
        }
        if (!distinct.isEmpty() && page.isHttp && page.status != 200)
            warnings.append(
                QStringLiteral("the page answers HTTP %1, so its canonical carries little weight").arg(page.status));
        warnings.removeDuplicates();
        if (distinct.isEmpty() && problems.isEmpty()) {
            report.add(crawl, Verdict::information, QStringLiteral("Canonical"),
                       QStringLiteral("The page declares no canonical in its head or headers."),
                       QStringLiteral("No canonical"));
        } else {
            const QString target = distinct.isEmpty()
                ? QString()
                : QStringLiteral("Resolved target: ") + clip(distinct.front(), 300)
                    + (onlyInHeader ? QStringLiteral(" (from the HTTP Link header).") : QStringLiteral("."));
            QStringList all = problems + warnings + notes;
            report.add(
                crawl,
                !problems.isEmpty() ? Verdict::problem
                                    : (!warnings.isEmpty() ? Verdict::warning
                                                           : (!notes.isEmpty() ? Verdict::information : Verdict::pass)),
                QStringLiteral("Canonical"),
                all.isEmpty()
                    ? target
                    : (target + u' ' + QStringLiteral("Note: ") + all.join(QLatin1String("; ")) + u'.').trimmed(),
                (raw
                 + (headerCanonical ? QStringList{QStringLiteral("Link: <%1>").arg(*headerCanonical)} : QStringList()))
                    .join(QLatin1String(" | ")));
        }
    }

    // ---- title and description ----
    {
        std::optional<QString> title;
        for (const markup::Title& candidate : scan.titles) {
            if (candidate.inHead) {
                title = candidate.text;
                break;
            }
        }
        QStringList descriptions;
        for (const Meta& meta : scan.metas) {
            if (meta.inHead && meta.name == u"description")
                descriptions.append(meta.content);
        }
        QStringList problems;
        QStringList warnings;
        if (!title)
            problems.append(QStringLiteral("no title in the head"));
        else if (title->trimmed().isEmpty())
            problems.append(QStringLiteral("the title is empty"));
        if (descriptions.isEmpty())
            warnings.append(QStringLiteral("no meta description in the head"));
        else if (descriptions.front().trimmed().isEmpty())
            warnings.append(QStringLiteral("the meta description is empty"));
        QStringList distinct = descriptions;
        distinct.removeDuplicates();
        if (distinct.size() > 1)
            warnings.append(QStringLiteral("%1 different meta descriptions").arg(distinct.size()));
        const QString evidence = QStringLiteral("Title: \"%1\" | Description: \"%2\"")
                                     .arg(clip(title.value_or(QString()), 180), clip(descriptions.value(0), 250));
        report.add(crawl,
                   !problems.isEmpty() ? Verdict::problem : (!warnings.isEmpty() ? Verdict::warning : Verdict::pass),
                   QStringLiteral("Title and description"),
                   problems.isEmpty() && warnings.isEmpty()
                       ? QStringLiteral("The head has a title and a meta description with text.")
                       : (problems + warnings).join(QLatin1String("; ")) + u'.',
                   evidence);
    }

    // ---- robots.txt validity ----
    if (robotsState == RobotsState::parsed) {
        const QList<RobotsTxt::Issue> issues = robots->issues();
        QStringList lines;
        for (const RobotsTxt::Issue& issue : issues) {
            if (lines.size() == 20)
                break;
            lines.append(QStringLiteral("line %1: %2: %3").arg(issue.line).arg(issue.message, clip(issue.text, 100)));
        }
        QString detail = issues.isEmpty()
            ? QStringLiteral("robots.txt has %1 line(s) and every directive is valid.").arg(robots->lineCount())
            : QStringLiteral("%1 line(s) of robots.txt are not valid.").arg(issues.size());
        if (robotsCut)
            detail += QStringLiteral(" The file is longer than 500 KiB; crawlers ignore what follows.");
        report.add(crawl, issues.isEmpty() && !robotsCut ? Verdict::pass : Verdict::warning,
                   QStringLiteral("robots.txt validity"), detail,
                   lines.isEmpty() ? QStringLiteral("No invalid line") : lines.join(QLatin1String(" | ")));
    } else {
        report.add(crawl, robotsState == RobotsState::disallowAll ? Verdict::problem : Verdict::information,
                   QStringLiteral("robots.txt validity"), robotsReason + u'.', QStringLiteral("No robots.txt to read"));
    }

    // ---- JSON-LD wrappers ----
    if (!scan.jsonLd.isEmpty()) {
        qsizetype wrapped = 0;
        qsizetype broken = 0;
        QStringList named;
        for (const QString& block : scan.jsonLd) {
            if (parsesAsJson(block))
                continue;
            const auto inner = unwrapped(block);
            if (inner && parsesAsJson(*inner)) {
                ++wrapped;
                named.append(block.trimmed().startsWith(QLatin1String("<!--"))
                                     || block.contains(QLatin1String("//<!--"))
                                 ? QStringLiteral("HTML comment")
                                 : QStringLiteral("CDATA"));
            } else {
                ++broken;
            }
        }
        named.removeDuplicates();
        const qsizetype n = scan.jsonLd.size();
        QString detail = QStringLiteral("%1 of %2 JSON-LD block(s) parse.").arg(n - wrapped - broken).arg(n);
        if (wrapped > 0)
            detail
                += QStringLiteral(" %1 fail only because of a %2 wrapper around valid JSON; strict parsers drop them.")
                       .arg(wrapped)
                       .arg(named.join(QLatin1String(" or ")));
        if (broken > 0)
            detail += QStringLiteral(" %1 are not valid JSON.").arg(broken);
        report.add(
            crawl, broken > 0 ? Verdict::problem : (wrapped > 0 ? Verdict::warning : Verdict::pass),
            QStringLiteral("JSON-LD wrappers"), detail,
            QStringLiteral("%1 parse, %2 wrapped, %3 invalid").arg(n - wrapped - broken).arg(wrapped).arg(broken));
    }

    // ---- images ----
    {
        QStringList sources;
        qsizetype missing = 0;
        for (const Image& image : scan.images) {
            if (image.described)
                continue;
            ++missing;
            if (sources.size() < 5)
                sources.append(image.src.isEmpty() ? QStringLiteral("(no src)") : image.src);
        }
        const qsizetype total = scan.images.size();
        report.add(further, missing == 0 ? Verdict::pass : Verdict::warning, QStringLiteral("Image alt text"),
                   total == 0 ? QStringLiteral("The page has no images.")
                              : QStringLiteral("%1 of %2 image(s) (%3%) have no alt text.")
                                    .arg(missing)
                                    .arg(total)
                                    .arg(total == 0 ? 0 : int(100 * missing / total)),
                   sources.isEmpty() ? QStringLiteral("Every image has alt text") : sources.join(QLatin1String(" | ")));
    }

    // ---- anchors: text, crawlability, counts ----
    {
        static const QSet<QString> generic = [] {
            QSet<QString> set;
            for (const QString& t : genericLinkTexts())
                set.insert(t);
            return set;
        }();
        QStringList genericFound;
        qsizetype genericCount = 0;
        QStringList uncrawlable;
        qsizetype uncrawlableCount = 0;
        qsizetype internal = 0;
        qsizetype external = 0;
        qsizetype nofollow = 0;
        for (const Anchor& anchor : scan.anchors) {
            const QString href = anchor.href.value_or(QString()).trimmed();
            const QString lowerHref = asciiLower(QStringView(href).first(std::min<qsizetype>(href.size(), 12)));
            // Only an anchor that acts as a link without an address crawlers can follow is a fault: one that
            // scripts a click instead of an href, or a javascript: or file: href. An anchor without href and
            // without a click handler is a target or a placeholder, and an empty href links to the page itself.
            QString why;
            if (!anchor.href) {
                if (!anchor.clickHandler)
                    continue;
                why = QStringLiteral("click handler, no href");
            } else if (lowerHref.startsWith(QLatin1String("javascript:"))) {
                why = QStringLiteral("javascript:");
            } else if (lowerHref.startsWith(QLatin1String("file:"))) {
                why = QStringLiteral("file:");
            }
            if (!why.isEmpty()) {
                ++uncrawlableCount;
                if (uncrawlable.size() < 5)
                    uncrawlable.append(
                        QStringLiteral("%1 (\"%2\")").arg(why, clip(decodeEntities(anchor.text).simplified(), 60)));
                continue;
            }
            if (href.startsWith(u'#') || lowerHref.startsWith(QLatin1String("mailto:"))
                || lowerHref.startsWith(QLatin1String("tel:")))
                continue;
            const QString host = hostOf(href);
            if (host.isEmpty() || host == pageHost)
                ++internal;
            else
                ++external;
            if (anchor.rel.contains(QLatin1String("nofollow")))
                ++nofollow;
            const QString text = asciiLower(decodeEntities(anchor.text).simplified()).toLower();
            if (generic.contains(text)) {
                ++genericCount;
                if (genericFound.size() < 5)
                    genericFound.append(QStringLiteral("\"%1\" → %2").arg(text, clip(href, 80)));
            }
        }
        report.add(
            further, genericCount == 0 ? Verdict::pass : Verdict::warning, QStringLiteral("Link text"),
            genericCount == 0
                ? QStringLiteral("No link has generic text such as \"click here\" or \"read more\".")
                : QStringLiteral("%1 link(s) have generic text that says nothing of their target.").arg(genericCount),
            genericFound.isEmpty() ? QStringLiteral("%1 links checked").arg(internal + external)
                                   : genericFound.join(QLatin1String(" | ")));
        report.add(
            further, uncrawlableCount == 0 ? Verdict::pass : Verdict::warning, QStringLiteral("Crawlable anchors"),
            uncrawlableCount == 0
                ? QStringLiteral("Every anchor that acts as a link has an href crawlers can follow.")
                : QStringLiteral("%1 anchor(s) cannot be followed by crawlers (a javascript: or file: href, or a "
                                 "click handler without an href).")
                      .arg(uncrawlableCount),
            uncrawlable.isEmpty() ? QStringLiteral("%1 anchors checked").arg(scan.anchors.size())
                                  : uncrawlable.join(QLatin1String(" | ")));
        report.add(further, Verdict::information, QStringLiteral("Links"),
                   QStringLiteral("%1 internal and %2 external link(s); %3 marked nofollow.")
                       .arg(internal)
                       .arg(external)
                       .arg(nofollow),
                   QStringLiteral("internal %1, external %2, nofollow %3").arg(internal).arg(external).arg(nofollow));
    }

    // ---- hreflang ----
    {
        struct Alternate
        {
            QString hreflang;
            QString href;
            QString where; // "line 12" or "the Link header"
        };
        QList<Alternate> alternates;
        for (const LinkTag& link : scan.links) {
            if (link.inHead && link.rel.contains(u"alternate") && !link.hreflang.isEmpty())
                alternates.append({link.hreflang, link.href, QStringLiteral("line %1").arg(link.line)});
        }
        // Google reads language alternates from HTTP Link headers too.
        for (const HeaderLink& link : headerLinks(page)) {
            if (link.rel.contains(u"alternate") && !link.hreflang.isEmpty() && alternates.size() < 10'000)
                alternates.append({link.hreflang, link.target, QStringLiteral("the Link header")});
        }
        if (alternates.isEmpty()) {
            report.add(further, Verdict::information, QStringLiteral("hreflang"),
                       QStringLiteral("The page declares no language alternates."),
                       QStringLiteral("No link rel=alternate hreflang"));
        } else {
            QStringList problems;
            QHash<QString, QString> seen;
            bool self = false;
            bool xDefault = false;
            const QString selfUrl = withoutFragment(in.finalUrl);
            for (const Alternate& link : alternates) {
                const QString& lang = link.hreflang;
                if (!validHreflang(lang))
                    problems.append(
                        QStringLiteral("%1: \"%2\" is not a valid language code").arg(link.where, clip(lang, 40)));
                if (asciiLower(lang) == u"x-default")
                    xDefault = true;
                const QUrl target(link.href);
                if (link.href.isEmpty() || target.isRelative() || link.href.startsWith(QLatin1String("//")))
                    problems.append(
                        QStringLiteral("%1: href \"%2\" is not absolute").arg(link.where, clip(link.href, 100)));
                const QString resolved = withoutFragment(in.finalUrl.resolved(target));
                if (resolved == selfUrl)
                    self = true;
                const QString key = asciiLower(lang);
                if (const auto it = seen.constFind(key); it != seen.cend() && *it != resolved)
                    problems.append(QStringLiteral("%1: \"%2\" is declared twice with different targets")
                                        .arg(link.where, clip(lang, 40)));
                seen.insert(key, resolved);
            }
            if (!self)
                problems.append(QStringLiteral("no alternate points at this page itself"));
            QString detail
                = QStringLiteral("%1 language alternate(s)%2.")
                      .arg(alternates.size())
                      .arg(xDefault ? QStringLiteral(", x-default included") : QStringLiteral(", no x-default"));
            if (!problems.isEmpty())
                detail += u' ' + problems.mid(0, 10).join(QLatin1String("; ")) + u'.';
            QStringList evidence;
            for (const Alternate& link : alternates.mid(0, 10))
                evidence.append(QStringLiteral("%1 → %2").arg(clip(link.hreflang, 40), clip(link.href, 100)));
            report.add(further, problems.isEmpty() ? Verdict::pass : Verdict::warning, QStringLiteral("hreflang"),
                       detail, evidence.join(QLatin1String(" | ")));
        }
    }

    // ---- document basics ----
    {
        const QString lang = scan.htmlLang.value_or(QString()).trimmed();
        report.add(
            further, lang.isEmpty() ? Verdict::warning : (validLanguageTag(lang) ? Verdict::pass : Verdict::warning),
            QStringLiteral("Document language"),
            lang.isEmpty()
                ? QStringLiteral("The <html> element has no lang attribute.")
                : (validLanguageTag(lang) ? QStringLiteral("The page declares its language.")
                                          : QStringLiteral("The lang attribute is not a valid language code.")),
            lang.isEmpty() ? QStringLiteral("<html> without lang") : QStringLiteral("lang=\"%1\"").arg(clip(lang, 40)));

        QString viewport;
        bool hasViewport = false;
        QString charset;
        QHash<QString, QString> social;
        for (const Meta& meta : scan.metas) {
            if (!meta.inHead)
                continue;
            if (meta.name == u"viewport" && !hasViewport) {
                hasViewport = true;
                viewport = meta.content;
            } else if (meta.name == u"charset" || meta.name == u"content-type") {
                if (charset.isEmpty())
                    charset = meta.name == u"charset" ? QStringLiteral("meta charset")
                                                      : QStringLiteral("meta http-equiv: ") + clip(meta.content, 80);
            }
            for (const QString& key : {meta.property, meta.name}) {
                if ((key == u"og:title" || key == u"og:description" || key == u"og:image" || key == u"twitter:card")
                    && !social.contains(key) && !meta.content.trimmed().isEmpty())
                    social.insert(key, meta.content.trimmed());
            }
        }
        report.add(further, hasViewport ? Verdict::pass : Verdict::warning, QStringLiteral("Viewport"),
                   hasViewport
                       ? QStringLiteral("The page has a viewport meta tag for mobile screens.")
                       : QStringLiteral("No viewport meta tag: mobile browsers show the page at desktop width."),
                   hasViewport ? QStringLiteral("content=\"%1\"").arg(clip(viewport, 120))
                               : QStringLiteral("No meta name=viewport"));

        const QString contentType = text::decodeUtf8Lossy(page.header("Content-Type"));
        if (charset.isEmpty() && contentType.contains(QLatin1String("charset="), Qt::CaseInsensitive))
            charset = QStringLiteral("Content-Type: ") + clip(contentType, 100);
        report.add(further, charset.isEmpty() ? Verdict::warning : Verdict::pass, QStringLiteral("Character set"),
                   charset.isEmpty()
                       ? QStringLiteral("Neither the head nor the Content-Type header declares a character set.")
                       : QStringLiteral("The character set is declared."),
                   charset.isEmpty() ? QStringLiteral("No charset") : charset);

        QStringList missing;
        QStringList present;
        for (const char* key : {"og:title", "og:description", "og:image", "twitter:card"}) {
            const QString k = QLatin1String(key);
            if (social.contains(k))
                present.append(QStringLiteral("%1: %2").arg(k, clip(social.value(k), 100)));
            else
                missing.append(k);
        }
        report.add(
            further, missing.isEmpty() ? Verdict::pass : Verdict::information, QStringLiteral("Social previews"),
            missing.isEmpty() ? QStringLiteral("Open Graph title, description and image and a Twitter card are set.")
                              : QStringLiteral("Missing: %1.").arg(missing.join(QLatin1String(", "))),
            present.isEmpty() ? QStringLiteral("No Open Graph or Twitter tags") : present.join(QLatin1String(" | ")));
    }

    // ---- response ----
    {
        const int status = page.isHttp ? page.status : 0;
        report.add(
            further,
            status >= 200 && status <= 299 ? Verdict::pass : (status >= 400 ? Verdict::problem : Verdict::information),
            QStringLiteral("HTTP status"),
            status >= 400
                ? QStringLiteral("The page answers HTTP %1; search engines do not index error pages.").arg(status)
                : QStringLiteral("The page answers HTTP %1.").arg(status),
            QStringLiteral("HTTP %1").arg(status));
        const bool https = in.finalUrl.scheme() == u"https";
        report.add(further, https ? Verdict::pass : Verdict::warning, QStringLiteral("HTTPS"),
                   https ? QStringLiteral("The page is served over HTTPS.")
                         : QStringLiteral("The page is served without encryption."),
                   in.finalUrlText);
        const bool redirected = withoutFragment(in.requestedUrl) != withoutFragment(in.finalUrl);
        report.add(
            further, Verdict::information, QStringLiteral("Redirects"),
            in.redirects > 0 ? (
                in.redirects == 1
                    ? QStringLiteral("The request was redirected once before the page answered.")
                    : QStringLiteral(
                          "The request was redirected %1 times before the page answered; each hop costs a round trip.")
                          .arg(in.redirects))
                : redirected ? QStringLiteral("The request was redirected to another address.")
                             : QStringLiteral("The page answered at the requested address, without a redirect."),
            redirected ? QStringLiteral("%1 → %2").arg(clip(in.requestedUrl.toString(QUrl::FullyEncoded), 200),
                                                       clip(in.finalUrlText, 200))
                       : in.finalUrlText);
        // Lighthouse flags a server that takes longer than 600 ms to begin its answer.
        if (in.firstByteMilliseconds >= 0)
            report.add(further, in.firstByteMilliseconds > 600 ? Verdict::warning : Verdict::pass,
                       QStringLiteral("Time to first byte"),
                       in.firstByteMilliseconds > 600
                           ? QStringLiteral("The server began its answer %1 ms after the request, slower than 600 ms.")
                                 .arg(in.firstByteMilliseconds)
                           : QStringLiteral("The server began its answer %1 ms after the request.")
                                 .arg(in.firstByteMilliseconds),
                       QStringLiteral("%1 ms").arg(in.firstByteMilliseconds));
        if (in.responseMilliseconds >= 0)
            report.add(further, in.responseMilliseconds > 3000 ? Verdict::warning : Verdict::information,
                       QStringLiteral("Response time"),
                       QStringLiteral("The whole page arrived %1 ms after the request.").arg(in.responseMilliseconds),
                       QStringLiteral("%1 ms").arg(in.responseMilliseconds));
        const QString encoding = text::decodeUtf8Lossy(page.header("Content-Encoding")).trimmed();
        const double kb = double(page.body.size()) / 1000.0;
        report.add(further, page.body.size() > 2'000'000 ? Verdict::warning : Verdict::information,
                   QStringLiteral("HTML weight and compression"),
                   QStringLiteral("The HTML weighs %1 kB%2.")
                       .arg(QString::number(kb, 'f', 1))
                       .arg(encoding.isEmpty()
                                ? QStringLiteral(" and the answer names no Content-Encoding")
                                : QStringLiteral(", sent with Content-Encoding %1").arg(clip(encoding, 40))),
                   QStringLiteral("%1 bytes").arg(page.body.size()));
    }

    result.checks = std::move(report.checks);
    return result;
}

} // namespace larkspire
