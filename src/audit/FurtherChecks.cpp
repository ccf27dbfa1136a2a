// The further SEO checks: images, links, hreflang, document basics and the response.
#include "audit/ExtendedFacts.h"

#include "core/Text.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace larkspire::extended {

namespace {

// Each entry is matched against an anchor's whole text after entities are decoded, whitespace is
// collapsed and letters are lowered. An entry must therefore be lower case with single spaces to
// ever match, and a longer text such as "read more about pricing" is not generic.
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

// Judges only the shape of an html lang value and checks it against no list. It takes two or three
// letters, an optional four-letter script, an optional two-letter or three-digit region, then any
// number of 5–8 character variants, or x-default. The classes accept either case, so "EN-us"
// passes, and an unlisted language such as "qq" passes too.
bool validLanguageTag(QStringView tag)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:[A-Za-z]{2,3}(?:-[A-Za-z]{4})?(?:-(?:[A-Za-z]{2}|[0-9]{3}))?(?:-[A-Za-z0-9]{5,8})*|x-default)$"));
    return pattern.match(tag.toString()).hasMatch();
}

// An hreflang value as Google reads it: an ISO 639-1 language, optionally an ISO 15924 script, optionally an

bool validHreflang(QStringView value)
{
    // Both sets are built once, on the first call, by splitting space-separated lists. Lookups are
    // exact and case-sensitive, which is why the value is lowered before any part is looked up.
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
    // Lowering first means "EN-GB" and "X-Default" are judged as "en-gb" and "x-default".
    const QString lower = asciiLower(value);
    if (lower == u"x-default")
        return true;
    const QList<QStringView> parts = QStringView(lower).split(u'-');
    // A value has at most three parts, and the first must be a listed language. An empty value
    // splits into a single empty part, which is not listed, so it fails here, and so does a
    // three-letter code like "eng".
    if (parts.size() > 3 || !languages.contains(parts[0].toString()))
        return false;
    // next steps over the optional parts in order: any four lower-case letters count as a script,
    // then a listed region, and any part left over fails the value. For "zh-hant-tw", hant moves
    // next to 2 and tw moves it to 3, equal to the size, so the value is valid. For "en-us-x", us
    // moves next to 2 but x is no region, so it fails. The region must follow the script, so
    // "en-gb-latn" fails.
    qsizetype next = 1;
    if (next < parts.size() && parts[next].size() == 4
        && std::all_of(parts[next].begin(), parts[next].end(), [](QChar c) { return c >= u'a' && c <= u'z'; }))
        ++next;
    if (next < parts.size() && regions.contains(parts[next].toString()))
        ++next;
    return next == parts.size();
}

} // namespace

// Images without alt text.
void imageAltText(const ExtendedFacts& f, CheckList& out)
{
    const PageScan& scan = f.scan;
    QStringList sources;
    // missing counts every undescribed image, while sources keeps at most five of them for the
    // evidence; an image without a src is shown by a placeholder.
    qsizetype missing = 0;
    for (const Image& image : scan.images) {
        if (image.described)
            continue;
        ++missing;
        if (sources.size() < 5)
            sources.append(image.src.isEmpty() ? QStringLiteral("(no src)") : image.src);
    }
    const qsizetype total = scan.images.size();
    // The percentage multiplies before the integer division, so 1 of 3 images gives 33%. A page
    // with no images has nothing missing, so it passes with its own wording.
    out.add(ExtendedChecks::groupFurther(), missing == 0 ? Verdict::pass : Verdict::warning,
            QStringLiteral("Image alt text"),
            total == 0 ? QStringLiteral("The page has no images.")
                       : QStringLiteral("%1 of %2 image(s) (%3%) have no alt text.")
                             .arg(missing)
                             .arg(total)
                             .arg(total == 0 ? 0 : int(100 * missing / total)),
            sources.isEmpty() ? QStringLiteral("Every image has alt text") : sources.join(QLatin1String(" | ")));
}

// Generic link text, anchors crawlers cannot follow, and the counts of links (one pass, three checks).
void links(const ExtendedFacts& f, CheckList& out)
{
    const PageScan& scan = f.scan;
    const QString& pageHost = f.pageHost;
    // Built once from the list so that each anchor text needs only a single set lookup.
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
        // An absent href becomes an empty string here, but the tests below still tell absent from
        // empty through anchor.href itself, so only a truly missing href reaches the click-handler
        // branch.
        const QString href = anchor.href.value_or(QString()).trimmed();
        // Only the first twelve characters are lowered, which is enough for the longest scheme
        // tested, javascript:, so a long href is never lowered in full just to test its start.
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
        // An uncrawlable anchor is counted and then skipped, so it never adds to the internal,
        // external or nofollow counts, nor to the generic-text findings.
        if (!why.isEmpty()) {
            ++uncrawlableCount;
            if (uncrawlable.size() < 5)
                uncrawlable.append(
                    QStringLiteral("%1 (\"%2\")").arg(why, clip(decodeEntities(anchor.text).simplified(), 60)));
            continue;
        }
        // Fragment, mailto: and tel: links are left out of every count. An empty href, which
        // points at the page itself, is not skipped and goes on to the host test.
        if (href.startsWith(u'#') || lowerHref.startsWith(QLatin1String("mailto:"))
            || lowerHref.startsWith(QLatin1String("tel:")))
            continue;
        const QString host = hostOf(href);
        // A link counts as internal when hostOf finds no host or exactly the page's lower-case
        // host. Because this is an equality test, any other host counts as external, including a
        // subdomain of the page's host.
        if (host.isEmpty() || host == pageHost)
            ++internal;
        else
            ++external;
        // nofollow is counted only among the internal and external links, so it can never exceed
        // their sum.
        if (anchor.rel.contains(QLatin1String("nofollow")))
            ++nofollow;
        // The text is lowered by asciiLower and then by toLower. The second pass lowers letters
        // outside ASCII, so "AQUÍ" becomes "aquí" and matches the Spanish entry.
        const QString text = asciiLower(decodeEntities(anchor.text).simplified()).toLower();
        if (generic.contains(text)) {
            ++genericCount;
            if (genericFound.size() < 5)
                genericFound.append(QStringLiteral("\"%1\" → %2").arg(text, clip(href, 80)));
        }
    }
    // When no generic text is found, the evidence reports internal plus external. That total
    // leaves out fragment, mailto:, tel: and uncrawlable anchors, whereas the crawlable-anchor
    // evidence below counts every anchor the scanner found.
    out.add(ExtendedChecks::groupFurther(), genericCount == 0 ? Verdict::pass : Verdict::warning,
            QStringLiteral("Link text"),
            genericCount == 0
                ? QStringLiteral("No link has generic text such as \"click here\" or \"read more\".")
                : QStringLiteral("%1 link(s) have generic text that says nothing of their target.").arg(genericCount),
            genericFound.isEmpty() ? QStringLiteral("%1 links checked").arg(internal + external)
                                   : genericFound.join(QLatin1String(" | ")));
    out.add(ExtendedChecks::groupFurther(), uncrawlableCount == 0 ? Verdict::pass : Verdict::warning,
            QStringLiteral("Crawlable anchors"),
            uncrawlableCount == 0
                ? QStringLiteral("Every anchor that acts as a link has an href crawlers can follow.")
                : QStringLiteral("%1 anchor(s) cannot be followed by crawlers (a javascript: or file: href, or a "
                                 "click handler without an href).")
                      .arg(uncrawlableCount),
            uncrawlable.isEmpty() ? QStringLiteral("%1 anchors checked").arg(scan.anchors.size())
                                  : uncrawlable.join(QLatin1String(" | ")));
    // The counts are always reported as information, whatever their values.
    out.add(ExtendedChecks::groupFurther(), Verdict::information, QStringLiteral("Links"),
            QStringLiteral("%1 internal and %2 external link(s); %3 marked nofollow.")
                .arg(internal)
                .arg(external)
                .arg(nofollow),
            QStringLiteral("internal %1, external %2, nofollow %3").arg(internal).arg(external).arg(nofollow));
}

// Language alternates from the head and the Link header, as Google reads them.
void hreflang(const ExtendedFacts& f, CheckList& out)
{
    const ExtendedInputs& in = f.in;
    const PageScan& scan = f.scan;
    struct Alternate
    {
        QString hreflang;
        QString href;
        QString where; // "line 12" or "the Link header"
    };
    QList<Alternate> alternates;
    for (const LinkTag& link : scan.links) {
        // Only link tags in the head with rel alternate and a nonempty hreflang count; the same
        // tag in the body is ignored.
        if (link.inHead && link.rel.contains(u"alternate") && !link.hreflang.isEmpty())
            alternates.append({link.hreflang, link.href, QStringLiteral("line %1").arg(link.line)});
    }
    // Google reads language alternates from HTTP Link headers too.
    for (const HeaderLink& link : f.headerLinks) {
        // The 10,000 cap applies to the running total, so header links stop being added once head
        // tags plus earlier header links reach it; head tags themselves are never capped.
        if (link.rel.contains(u"alternate") && !link.hreflang.isEmpty() && alternates.size() < 10'000)
            alternates.append({link.hreflang, link.target, QStringLiteral("the Link header")});
    }
    if (alternates.isEmpty()) {
        out.add(ExtendedChecks::groupFurther(), Verdict::information, QStringLiteral("hreflang"),
                QStringLiteral("The page declares no language alternates."),
                QStringLiteral("No link rel=alternate hreflang"));
    } else {
        QStringList problems;
        QHash<QString, QString> seen;
        bool self = false;
        bool xDefault = false;
        // Fragments are dropped on both sides, so an alternate that points at this page with a
        // #section still counts as the self-reference.
        const QString selfUrl = withoutFragment(in.finalUrl);
        for (const Alternate& link : alternates) {
            const QString& lang = link.hreflang;
            if (!validHreflang(lang))
                problems.append(
                    QStringLiteral("%1: \"%2\" is not a valid language code").arg(link.where, clip(lang, 40)));
            if (asciiLower(lang) == u"x-default")
                xDefault = true;
            const QUrl target(link.href);
            // A relative href, or one starting with // that names no scheme, is reported as not
            // absolute. It is still resolved against the final URL below, so the self and
            // duplicate tests can use it.
            if (link.href.isEmpty() || target.isRelative() || link.href.startsWith(QLatin1String("//")))
                problems.append(
                    QStringLiteral("%1: href \"%2\" is not absolute").arg(link.where, clip(link.href, 100)));
            const QString resolved = withoutFragment(in.finalUrl.resolved(target));
            if (resolved == selfUrl)
                self = true;
            const QString key = asciiLower(lang);
            // Duplicates are keyed by the lowered code. The same code twice with the same resolved
            // target is accepted; with different targets it is reported, and the later target then
            // replaces the earlier one. For en → /a, en → /b, en → /a, the second and the third
            // are both reported.
            if (const auto it = seen.constFind(key); it != seen.cend() && *it != resolved)
                problems.append(QStringLiteral("%1: \"%2\" is declared twice with different targets")
                                    .arg(link.where, clip(lang, 40)));
            seen.insert(key, resolved);
        }
        // The missing self-reference is reported once, after all alternates are read, and on its
        // own it makes the verdict a warning.
        if (!self)
            problems.append(QStringLiteral("no alternate points at this page itself"));
        QString detail = QStringLiteral("%1 language alternate(s)%2.")
                             .arg(alternates.size())
                             .arg(xDefault ? QStringLiteral(", x-default included") : QStringLiteral(", no x-default"));
        // Only the first ten problems reach the detail and only the first ten alternates reach the
        // evidence, but the verdict weighs every problem.
        if (!problems.isEmpty())
            detail += u' ' + problems.mid(0, 10).join(QLatin1String("; ")) + u'.';
        QStringList evidence;
        for (const Alternate& link : alternates.mid(0, 10))
            evidence.append(QStringLiteral("%1 → %2").arg(clip(link.hreflang, 40), clip(link.href, 100)));
        out.add(ExtendedChecks::groupFurther(), problems.isEmpty() ? Verdict::pass : Verdict::warning,
                QStringLiteral("hreflang"), detail, evidence.join(QLatin1String(" | ")));
    }
}

// The lang attribute of <html>.
void documentLanguage(const ExtendedFacts& f, CheckList& out)
{
    const PageScan& scan = f.scan;
    // An absent lang and an empty or blank one all become the same empty string after trimming, so
    // they get the same warning.
    const QString lang = scan.htmlLang.value_or(QString()).trimmed();
    out.add(ExtendedChecks::groupFurther(),
            lang.isEmpty() ? Verdict::warning : (validLanguageTag(lang) ? Verdict::pass : Verdict::warning),
            QStringLiteral("Document language"),
            lang.isEmpty()
                ? QStringLiteral("The <html> element has no lang attribute.")
                : (validLanguageTag(lang) ? QStringLiteral("The page declares its language.")
                                          : QStringLiteral("The lang attribute is not a valid language code.")),
            lang.isEmpty() ? QStringLiteral("<html> without lang") : QStringLiteral("lang=\"%1\"").arg(clip(lang, 40)));
}

// Viewport, character set and social previews, from one pass over the head's metas.
void viewportCharsetAndSocial(const ExtendedFacts& f, CheckList& out)
{
    const HttpResponse& page = f.page;
    const PageScan& scan = f.scan;
    QString viewport;
    bool hasViewport = false;
    QString charset;
    QHash<QString, QString> social;
    for (const Meta& meta : scan.metas) {
        if (!meta.inHead)
            continue;
        // Only the first viewport in the head counts, and its content is shown even when it is
        // empty.
        if (meta.name == u"viewport" && !hasViewport) {
            hasViewport = true;
            viewport = meta.content;
        } else if (meta.name == u"charset" || meta.name == u"content-type") {
            if (charset.isEmpty())
                charset = meta.name == u"charset" ? QStringLiteral("meta charset")
                                                  : QStringLiteral("meta http-equiv: ") + clip(meta.content, 80);
        }
        // Open Graph tags usually sit in property and Twitter's in name, so both keys are tried.
        // For each of the four keys, the first nonempty content in the head is kept.
        for (const QString& key : {meta.property, meta.name}) {
            if ((key == u"og:title" || key == u"og:description" || key == u"og:image" || key == u"twitter:card")
                && !social.contains(key) && !meta.content.trimmed().isEmpty())
                social.insert(key, meta.content.trimmed());
        }
    }
    out.add(ExtendedChecks::groupFurther(), hasViewport ? Verdict::pass : Verdict::warning, QStringLiteral("Viewport"),
            hasViewport ? QStringLiteral("The page has a viewport meta tag for mobile screens.")
                        : QStringLiteral("No viewport meta tag: mobile browsers show the page at desktop width."),
            hasViewport ? QStringLiteral("content=\"%1\"").arg(clip(viewport, 120))
                        : QStringLiteral("No meta name=viewport"));

    const QString contentType = text::decodeUtf8Lossy(page.header("Content-Type"));
    // The Content-Type header is consulted only when no head meta declared a charset, so a meta
    // wins the evidence. Even then, the header counts only when it holds charset=.
    if (charset.isEmpty() && contentType.contains(QLatin1String("charset="), Qt::CaseInsensitive))
        charset = QStringLiteral("Content-Type: ") + clip(contentType, 100);
    out.add(ExtendedChecks::groupFurther(), charset.isEmpty() ? Verdict::warning : Verdict::pass,
            QStringLiteral("Character set"),
            charset.isEmpty() ? QStringLiteral("Neither the head nor the Content-Type header declares a character set.")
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
    // Missing social tags lower the verdict only to information, never to a warning.
    out.add(ExtendedChecks::groupFurther(), missing.isEmpty() ? Verdict::pass : Verdict::information,
            QStringLiteral("Social previews"),
            missing.isEmpty() ? QStringLiteral("Open Graph title, description and image and a Twitter card are set.")
                              : QStringLiteral("Missing: %1.").arg(missing.join(QLatin1String(", "))),
            present.isEmpty() ? QStringLiteral("No Open Graph or Twitter tags") : present.join(QLatin1String(" | ")));
}

// The page's HTTP status.
void httpStatus(const ExtendedFacts& f, CheckList& out)
{
    const HttpResponse& page = f.page;
    // A response that is not HTTP is reported as status 0, which is neither 2xx nor 400 or more,
    // so it gives information. 1xx and 3xx also give information, 2xx passes, and anything from
    // 400 up is a problem.
    const int status = page.isHttp ? page.status : 0;
    out.add(ExtendedChecks::groupFurther(),
            status >= 200 && status <= 299 ? Verdict::pass : (status >= 400 ? Verdict::problem : Verdict::information),
            QStringLiteral("HTTP status"),
            status >= 400
                ? QStringLiteral("The page answers HTTP %1; search engines do not index error pages.").arg(status)
                : QStringLiteral("The page answers HTTP %1.").arg(status),
            QStringLiteral("HTTP %1").arg(status));
}

// Whether the page is served over HTTPS.
void https(const ExtendedFacts& f, CheckList& out)
{
    const ExtendedInputs& in = f.in;
    // The final URL's scheme decides, so an http address that redirected to https passes.
    const bool https = in.finalUrl.scheme() == u"https";
    out.add(ExtendedChecks::groupFurther(), https ? Verdict::pass : Verdict::warning, QStringLiteral("HTTPS"),
            https ? QStringLiteral("The page is served over HTTPS.")
                  : QStringLiteral("The page is served without encryption."),
            in.finalUrlText);
}

// Redirects followed to reach the page.
void redirects(const ExtendedFacts& f, CheckList& out)
{
    const ExtendedInputs& in = f.in;
    // redirected compares the two addresses without fragments, so it can be true even when the
    // redirect count is zero. A positive count always chooses the wording, while this comparison
    // alone decides whether the evidence shows both addresses.
    const bool redirected = withoutFragment(in.requestedUrl) != withoutFragment(in.finalUrl);
    out.add(ExtendedChecks::groupFurther(), Verdict::information, QStringLiteral("Redirects"),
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
}

// The time to the first byte, when measured.
void timeToFirstByte(const ExtendedFacts& f, CheckList& out)
{
    // A negative value means the time was not measured, and then no check is added at all; exactly
    // 600 ms still passes.
    const ExtendedInputs& in = f.in;
    // Lighthouse flags a server that takes longer than 600 ms to begin its answer.
    if (in.firstByteMilliseconds >= 0)
        out.add(
            ExtendedChecks::groupFurther(), in.firstByteMilliseconds > 600 ? Verdict::warning : Verdict::pass,
            QStringLiteral("Time to first byte"),
            in.firstByteMilliseconds > 600
                ? QStringLiteral("The server began its answer %1 ms after the request, slower than 600 ms.")
                      .arg(in.firstByteMilliseconds)
                : QStringLiteral("The server began its answer %1 ms after the request.").arg(in.firstByteMilliseconds),
            QStringLiteral("%1 ms").arg(in.firstByteMilliseconds));
}

// The time to the whole page, when measured.
void responseTime(const ExtendedFacts& f, CheckList& out)
{
    const ExtendedInputs& in = f.in;
    // This check is also skipped when the value is negative. Above 3000 ms it warns, and otherwise
    // it is information, so it never passes.
    if (in.responseMilliseconds >= 0)
        out.add(ExtendedChecks::groupFurther(),
                in.responseMilliseconds > 3000 ? Verdict::warning : Verdict::information,
                QStringLiteral("Response time"),
                QStringLiteral("The whole page arrived %1 ms after the request.").arg(in.responseMilliseconds),
                QStringLiteral("%1 ms").arg(in.responseMilliseconds));
}

// The weight of the HTML and its compression.
void htmlWeight(const ExtendedFacts& f, CheckList& out)
{
    const HttpResponse& page = f.page;
    const QString encoding = text::decodeUtf8Lossy(page.header("Content-Encoding")).trimmed();
    // kB here means thousands of bytes of page.body, so 2,500,000 bytes reads as 2500.0 kB and
    // warns because it exceeds 2,000,000. The Content-Encoding header is only reported, never
    // judged.
    const double kb = double(page.body.size()) / 1000.0;
    out.add(ExtendedChecks::groupFurther(), page.body.size() > 2'000'000 ? Verdict::warning : Verdict::information,
            QStringLiteral("HTML weight and compression"),
            QStringLiteral("The HTML weighs %1 kB%2.")
                .arg(QString::number(kb, 'f', 1))
                .arg(encoding.isEmpty() ? QStringLiteral(" and the answer names no Content-Encoding")
                                        : QStringLiteral(", sent with Content-Encoding %1").arg(clip(encoding, 40))),
            QStringLiteral("%1 bytes").arg(page.body.size()));
}

} // namespace larkspire::extended
