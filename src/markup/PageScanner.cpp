/*
 * Scans an HTML page once, front to back, following a simplified form of the HTML tokenizer and of
 * the head and body rules of tree construction, far enough to collect meta and link tags, anchors
 * with their text, images, titles, JSON-LD scripts, the html lang, the base href and where the
 * head ended. Scanner::run hands each run of text to onText and each '<' to markup, which
 * dispatches to comment skipping, readTag, onEndTag and onStartTag; each returns the offset to
 * resume from. Shared state tracks head and body status, template and svg/math depths that make
 * contents inert, the open anchor, and a forward-only line counter.
 */
#include "markup/PageScanner.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace larkspire::markup {

// Keeps the first n code units and marks the cut with an ellipsis: clip(u"abcdef", 4) gives
// "abcd…", while text of n or fewer units comes back whole.
QString clip(QStringView text, qsizetype n)
{
    if (text.size() <= n)
        return text.toString();
    return text.first(n).toString() + QStringLiteral("…");
}

// Lowers only A to Z, one code unit for one, so the result has the input's length; other letters
// such as 'É' stay as they are.
QString asciiLower(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = text[i] >= u'A' && text[i] <= u'Z' ? QChar(text[i].unicode() + 32) : text[i];
    return out;
}

QString decodeCharacterReferences(QStringView text)
{
    // Without any '&' nothing can decode, so the text is copied as it is.
    if (!text.contains(u'&'))
        return text.toString();
    // Only these six names decode, and only with exact case: "&AMP;" stays as written.
    static const QHash<QString, QChar> named{{QStringLiteral("amp"), u'&'},   {QStringLiteral("quot"), u'"'},
                                             {QStringLiteral("apos"), u'\''}, {QStringLiteral("lt"), u'<'},
                                             {QStringLiteral("gt"), u'>'},    {QStringLiteral("nbsp"), QChar(0xA0)}};
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
            continue;
        }
        const qsizetype semi = text.indexOf(u';', i + 1);
        // A reference must end in a ';' at most ten units after its '&', so its name is at most
        // nine units; "&amp" with no semicolon, or a longer run, keeps the '&' and the scan goes
        // on from the next unit, copying the rest as plain text.
        if (semi < 0 || semi - i > 10) {
            out += text[i];
            continue;
        }
        const QStringView name = text.sliced(i + 1, semi - i - 1);
        bool ok = false;
        uint code = 0;
        // Numeric references: "&#65;" reads "65" in decimal and "&#x41;" reads "41" in hex, both
        // giving 'A'; "&#;" and "&#x;" leave ok false.
        if (name.startsWith(u'#'))
            code = (name.size() > 1 && (name[1] == u'x' || name[1] == u'X')) ? name.sliced(2).toUInt(&ok, 16)
                                                                             : name.sliced(1).toUInt(&ok, 10);
        // Zero, values past U+10FFFF and surrogate code points are not characters, so such a
        // reference keeps its '&' and is copied literally.
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            // fromUcs4 turns the one code point into one or two UTF-16 units: "&#128512;" becomes
            // a surrogate pair.
            out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
            i = semi;
        } else if (const auto it = named.constFind(name.toString()); !name.startsWith(u'#') && it != named.cend()) {
            out += *it;
            i = semi;
        } else {
            // An unknown name keeps its '&'; moving on by only that unit lets a later '&' inside
            // the name still decode, as in "&foo&amp;".
            out += text[i];
        }
    }
    return out;
}

namespace {

bool isHtmlSpace(QChar c)
{
    // The five white-space characters of HTML; vertical tab is not among them, unlike
    // QChar::isSpace.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

QChar lowerChar(QChar c)
{
    return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
}

bool equalsCaseless(QStringView a, QLatin1StringView b)
{
    // Caseless only on the left: b is compared as given, so it must be written in lower case to
    // ever match.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (lowerChar(a[i]) != QLatin1Char(b[i]))
            return false;
    }
    return true;
}

// One attribute of a tag being read: name and value are views into the scanned page and must not
// outlive it.
struct Attribute
{
    QStringView name; // as written
    QStringView value; // raw, references not decoded
    bool present = true;
};

// One start or end tag as readTag parses it; offset is the position of its '<', used for line
// numbers and recorded offsets.
struct Tag
{
    QString name; // lower case
    QList<Attribute> attributes;
    qsizetype offset = 0;
    bool selfClosing = false;
    std::optional<QString> attribute(QLatin1StringView wanted) const
    {
        // The first attribute whose name matches caselessly, decoded; one written without '='
        // gives an empty string, so a present optional means the attribute is there, not that it
        // has a value.
        for (const Attribute& a : attributes) {
            if (equalsCaseless(a.name, wanted))
                return decodeCharacterReferences(a.value);
        }
        return std::nullopt;
    }
};

// Alt text of nothing but white space (a no-break space included) describes nothing, as accessibility checkers
// read it; an empty alt marks a decorative image.
bool blankAlt(QStringView alt)
{
    if (alt.isEmpty())
        return false;
    // The alt has been decoded by Tag::attribute before it gets here, so alt="&nbsp; " is blank;
    // U+FEFF is added because QChar::isSpace does not count it.
    return std::all_of(alt.begin(), alt.end(), [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); });
}

bool belongsInHead(QStringView name)
{
    // Elements that may stand in the head; any other start tag before </head> opens the body.
    static const QSet<QString> allowed{
        QStringLiteral("html"),     QStringLiteral("head"),     QStringLiteral("base"),  QStringLiteral("basefont"),
        QStringLiteral("bgsound"),  QStringLiteral("link"),     QStringLiteral("meta"),  QStringLiteral("title"),
        QStringLiteral("noscript"), QStringLiteral("noframes"), QStringLiteral("style"), QStringLiteral("script"),
        QStringLiteral("template")};
    return allowed.contains(name.toString());
}

// Between </head> and the body, these go back into the head; any other element (noscript included) opens the body.
bool returnsToHead(QStringView name)
{
    return name != u"noscript" && belongsInHead(name);
}

// Raw text and escapable raw text: their contents run to the matching end tag, whatever they hold.
bool isRawText(QStringView name)
{
    // By length first: this is asked of every tag of the page.
    switch (name.size()) {
    case 3:
        return name == u"xmp";
    case 5:
        return name == u"style" || name == u"title";
    case 6:
        return name == u"script" || name == u"iframe";
    case 7:
        return name == u"noembed";
    case 8:
        return name == u"textarea" || name == u"noscript" || name == u"noframes";
    default:
        return false;
    }
}

// HTML start tags that end foreign content (<svg>, <math>) wherever they appear in it.
bool breaksOutOfForeignContent(const Tag& tag)
{
    static const QSet<QString> names{
        QStringLiteral("b"),       QStringLiteral("big"),    QStringLiteral("blockquote"), QStringLiteral("body"),
        QStringLiteral("br"),      QStringLiteral("center"), QStringLiteral("code"),       QStringLiteral("dd"),
        QStringLiteral("div"),     QStringLiteral("dl"),     QStringLiteral("dt"),         QStringLiteral("em"),
        QStringLiteral("embed"),   QStringLiteral("h1"),     QStringLiteral("h2"),         QStringLiteral("h3"),
        QStringLiteral("h4"),      QStringLiteral("h5"),     QStringLiteral("h6"),         QStringLiteral("head"),
        QStringLiteral("hr"),      QStringLiteral("i"),      QStringLiteral("img"),        QStringLiteral("li"),
        QStringLiteral("listing"), QStringLiteral("menu"),   QStringLiteral("meta"),       QStringLiteral("nobr"),
        QStringLiteral("ol"),      QStringLiteral("p"),      QStringLiteral("pre"),        QStringLiteral("ruby"),
        QStringLiteral("s"),       QStringLiteral("small"),  QStringLiteral("span"),       QStringLiteral("strong"),
        QStringLiteral("strike"),  QStringLiteral("sub"),    QStringLiteral("sup"),        QStringLiteral("table"),
        QStringLiteral("tt"),      QStringLiteral("u"),      QStringLiteral("ul"),         QStringLiteral("var")};
    if (names.contains(tag.name))
        return true;
    // A font tag breaks out only with color, face or size present, even with an empty value: <font
    // color> does, <font class=x> does not.
    return tag.name == u"font"
        && (tag.attribute(QLatin1StringView("color")) || tag.attribute(QLatin1StringView("face"))
            || tag.attribute(QLatin1StringView("size")));
}

// Holds a view of the page for the whole scan; every Tag and Attribute view it makes points into
// that html.
class Scanner
{
public:
    explicit Scanner(QStringView html)
        : html(html)
    { }

    PageScan run()
    {
        qsizetype pos = 0;
        // Alternates text and markup: the text before the next '<' goes to onText with its offset,
        // then markup returns where scanning resumes, which is always past that '<', so the loop
        // always advances.
        while (pos < html.size()) {
            const qsizetype lt = html.indexOf(u'<', pos);
            const qsizetype textEnd = lt < 0 ? html.size() : lt;
            if (textEnd > pos)
                onText(html.sliced(pos, textEnd - pos), pos);
            if (lt < 0)
                break;
            pos = markup(lt);
        }
        // Moving the scan out leaves the Scanner empty, so run is called once per Scanner.
        return std::move(scan);
    }

private:
    QStringView html;
    PageScan scan;
    // Line cursor: lineNumber is the line at lineOffset, so lineAt counts only the newlines past
    // the last offset asked, and offsets that grow along the page are counted once overall.
    qsizetype lineOffset = 0;
    int lineNumber = 1;
    std::optional<Anchor> openAnchor;
    bool bodyStarted = false; // the head is closed for good; before that, after </head>, head elements return to it
    int templateDepth = 0; // inside <template>: inert contents
    int foreignDepth = 0; // inside <svg> or <math>

    int lineAt(qsizetype offset)
    {
        // An offset before the cursor gets the cursor's line rather than a count back.
        if (offset < lineOffset)
            return lineNumber;
        lineNumber += int(html.sliced(lineOffset, offset - lineOffset).count(u'\n'));
        lineOffset = offset;
        return lineNumber;
    }

    void endHead(qsizetype offset, const QString& by, bool early)
    {
        // Only the first end of the head is recorded; later </head> tags or body openers leave it
        // as it was.
        if (scan.headEnded)
            return;
        scan.headEnded = true;
        // early is true when the head ended by text or by a start tag other than <body>, and false
        // for </head>, </body>, </html>, </br> and <body>.
        scan.headEndedEarly = early;
        scan.headEndedBy = by;
        scan.headEndLine = lineAt(offset);
    }

    void startBody(qsizetype offset, const QString& by, bool early)
    {
        // The body may start after </head> already recorded the head's end; endHead then keeps
        // that record and only bodyStarted changes.
        endHead(offset, by, early);
        bodyStarted = true;
    }

    void onText(QStringView text, qsizetype offset)
    {
        // Template contents are inert: their text neither opens the body nor joins an anchor.
        if (templateDepth > 0)
            return;
        if (!bodyStarted) {
            for (qsizetype i = 0; i < text.size(); ++i) {
                // Before the body, the first character that is not HTML white space opens it
                // early, described by up to 40 units of that text: in "<head> hi" the head ends at
                // the 'h'.
                if (!isHtmlSpace(text[i])) {
                    startBody(offset + i, QStringLiteral("text \"%1\"").arg(clip(text.sliced(i).trimmed(), 40)), true);
                    break;
                }
            }
        }
        // Anchor text grows only while under 200 units, by at most 200 per run, so it stays under
        // 400: 150 units held plus a 300-unit run gives 350.
        if (openAnchor && openAnchor->text.size() < 200)
            openAnchor->text += text.first(std::min<qsizetype>(text.size(), 200));
    }

    qsizetype skipPast(qsizetype from, QStringView closing)
    {
        const qsizetype at = html.indexOf(closing, from);
        // A missing closing string consumes the rest of the page.
        return at < 0 ? html.size() : at + closing.size();
    }

    // Position after a comment whose text starts at `from` (after "<!--"): "<!-->" and "<!--->" are empty
    // comments, and "--!>" closes one as "-->" does.
    qsizetype skipComment(qsizetype from)
    {
        const QStringView rest = html.sliced(from);
        if (rest.startsWith(u'>'))
            return from + 1;
        if (rest.startsWith(u"->"))
            return from + 2;
        qsizetype at = from;
        while (true) {
            at = html.indexOf(u'-', at);
            // An unclosed comment, or one ending on a lone '-', runs to the end of the page.
            if (at < 0 || at + 1 >= html.size())
                return html.size();
            // The unit after this '-' is not '-', so no "--" can start at either of them and both
            // are skipped.
            if (html[at + 1] != u'-') {
                at += 2;
                continue;
            }
            // After "--", '>' or "!>" closes the comment; anything else, as in "--->" or "-- x",
            // moves on by one so that a following '-' can start the closing pair.
            const QStringView after = html.sliced(at + 2);
            if (after.startsWith(u'>'))
                return at + 3;
            if (after.startsWith(u"!>"))
                return at + 4;
            ++at;
        }
    }

    // Position after the markup that starts at `lt`.
    qsizetype markup(qsizetype lt)
    {
        const qsizetype next = lt + 1;
        // A '<' as the last unit is plain text.
        if (next >= html.size()) {
            onText(html.sliced(lt), lt);
            return html.size();
        }
        const QChar c = html[next];
        if (c == u'!') {
            // Comments first, then CDATA sections, which count only inside svg or math and run to
            // "]]>"; any other "<!", such as a doctype, is skipped to its '>'.
            if (html.sliced(next).startsWith(u"!--"))
                return skipComment(next + 3);
            if (foreignDepth > 0 && html.sliced(next).startsWith(u"![CDATA["))
                return skipPast(next + 8, u"]]>");
            return skipPast(next, u">");
        }
        // "<?" opens a bogus comment that ends at the first '>'.
        if (c == u'?')
            return skipPast(next, u">");
        if (c == u'/') {
            if (next + 1 < html.size() && html[next + 1] == u'>')
                return next + 2; // "</>" is dropped
            // An end tag needs an ASCII letter after "</"; "</1>" or "</é>" is a bogus comment up
            // to '>', while "</" at the end of the page is text.
            if (next + 1 >= html.size() || !html[next + 1].isLetter() || html[next + 1].unicode() > 127) {
                if (next + 1 >= html.size()) {
                    onText(html.sliced(lt), lt);
                    return html.size();
                }
                return skipPast(next, u">"); // a bogus comment
            }
            Tag tag;
            tag.offset = lt;
            const qsizetype after = readTag(next + 1, tag);
            onEndTag(tag);
            return after;
        }
        // Only an ASCII letter opens a start tag; otherwise the '<' alone is text and scanning
        // goes on from the next unit, so "a < b" keeps its text.
        if (!c.isLetter() || c.unicode() > 127) {
            onText(html.sliced(lt, 1), lt);
            return next;
        }
        Tag tag;
        tag.offset = lt;
        const qsizetype after = readTag(next, tag);
        return onStartTag(tag, after);
    }

    void onEndTag(const Tag& tag)
    {
        const QString& name = tag.name;
        // Inside a template only nested </template> tags count, each closing one level; all other
        // end tags are inert.
        if (templateDepth > 0) {
            if (name == u"template")
                --templateDepth;
            return;
        }
        // In svg or math, </svg> and </math> close one level and are then handled like any end
        // tag; </br> and </p> leave foreign content at once; other end tags belong to the foreign
        // content and are ignored.
        if (foreignDepth > 0) {
            if (name == u"svg" || name == u"math")
                --foreignDepth;
            else if (name == u"br" || name == u"p")
                foreignDepth = 0;
            else
                return;
        }
        // Before the body, </head> ends the head without opening the body, so head elements may
        // still follow; </body>, </html> and </br> open the body, not early.
        if (!bodyStarted) {
            if (name == u"head")
                endHead(tag.offset, QStringLiteral("</head>"), false);
            else if (name == u"body" || name == u"html" || name == u"br")
                startBody(tag.offset, QStringLiteral("</%1>").arg(name), false);
        }
        // </a> stores the open anchor with the text collected so far; with none open it does
        // nothing.
        if (name == u"a" && openAnchor) {
            scan.anchors.append(std::move(*openAnchor));
            openAnchor.reset();
        }
    }

    // Reads a name and attributes from just after "<" or "</" and returns the position after the
    // '>': <img src=a.png alt="x>y"> gives name img, src "a.png" and alt "x>y", since a quoted '>'
    // does not end the tag.
    qsizetype readTag(qsizetype pos, Tag& tag)
    {
        qsizetype end = pos;
        while (end < html.size() && !isHtmlSpace(html[end]) && html[end] != u'>' && html[end] != u'/')
            ++end;
        // Lowered in ASCII only, so comparisons with lower-case literals hold for any written
        // case.
        tag.name = asciiLower(html.sliced(pos, end - pos));
        pos = end;
        while (pos < html.size()) {
            const QChar c = html[pos];
            if (c == u'>')
                return pos + 1;
            if (c == u'/') {
                // Each '/' sets selfClosing anew, so only a '/' right before the closing '>'
                // leaves it true: "<svg/>" is self-closing, "<svg / >" is not.
                tag.selfClosing = pos + 1 < html.size() && html[pos + 1] == u'>';
                ++pos;
                continue;
            }
            if (isHtmlSpace(c)) {
                ++pos;
                continue;
            }
            // An attribute name takes at least its first unit, even '=', and then runs to white
            // space, '>', '/' or '='.
            qsizetype nameEnd = pos + 1;
            while (nameEnd < html.size() && !isHtmlSpace(html[nameEnd]) && html[nameEnd] != u'>'
                   && html[nameEnd] != u'/' && html[nameEnd] != u'=')
                ++nameEnd;
            // Only the first 64 attributes of a tag are kept, bounding the work per tag; later
            // ones are still read past and dropped.
            Attribute attribute;
            attribute.name = html.sliced(pos, nameEnd - pos);
            pos = nameEnd;
            while (pos < html.size() && isHtmlSpace(html[pos]))
                ++pos;
            if (pos < html.size() && html[pos] == u'=') {
                ++pos;
                while (pos < html.size() && isHtmlSpace(html[pos]))
                    ++pos;
                if (pos < html.size() && (html[pos] == u'"' || html[pos] == u'\'')) {
                    // A quoted value ends at the same quote; an unclosed quote runs to the end of
                    // the page, which also ends the tag.
                    const qsizetype close = html.indexOf(html[pos], pos + 1);
                    const qsizetype valueEnd = close < 0 ? html.size() : close;
                    attribute.value = html.sliced(pos + 1, valueEnd - pos - 1);
                    pos = close < 0 ? html.size() : close + 1;
                } else {
                    // An unquoted value stops only at white space or '>', so a '/' stays in it:
                    // href=/a/ gives "/a/".
                    qsizetype valueEnd = pos;
                    while (valueEnd < html.size() && !isHtmlSpace(html[valueEnd]) && html[valueEnd] != u'>')
                        ++valueEnd;
                    attribute.value = html.sliced(pos, valueEnd - pos);
                    pos = valueEnd;
                }
            }
            // The first of two attributes of one name counts, as in a parser.
            if (tag.attributes.size() < 64)
                tag.attributes.append(attribute);
        }
        // Reached only when no '>' follows: the tag consumes the rest of the page.
        return html.size();
    }

    // Position after the raw text of a `name` element whose contents start at `after`, and those contents.
    std::pair<qsizetype, QStringView> rawText(const QString& name, qsizetype after)
    {
        // Looks for "</" and the name in any case, followed by the page end, white space, '>' or
        // '/': for script, "</SCRIPT >" closes it and "</scripts>" does not.
        qsizetype search = after;
        qsizetype close = html.size();
        while (search < html.size()) {
            // A search for one character runs vectorised; most '<' in scripts are not end tags anyway.
            const qsizetype at = html.indexOf(u'<', search);
            if (at < 0)
                break;
            if (at + 1 >= html.size() || html[at + 1] != u'/') {
                search = at + 1;
                continue;
            }
            const QStringView candidate = html.sliced(at + 2);
            if (candidate.size() >= name.size() && candidate.first(name.size()).compare(name, Qt::CaseInsensitive) == 0
                && (candidate.size() == name.size() || isHtmlSpace(candidate[name.size()])
                    || candidate[name.size()] == u'>' || candidate[name.size()] == u'/')) {
                close = at;
                break;
            }
            // A "</" that is not this end tag is passed by its slash.
            search = at + 2;
        }
        const QStringView body = html.sliced(after, close - after);
        // With no end tag the contents run to the end of the page.
        if (close >= html.size())
            return {html.size(), body};
        // The end tag is read as a tag, so that a '>' in a quoted attribute of it does not end it.
        Tag end;
        end.offset = close;
        const qsizetype past = readTag(close + 2, end);
        return {past, body};
    }

    qsizetype onStartTag(const Tag& tag, qsizetype after)
    {
        const QString& name = tag.name;
        // Inside a template, start tags only track nesting, yet raw-text contents are still
        // skipped, so a "</template>" inside a script there does not close the template; plaintext
        // ends the scan.
        if (templateDepth > 0) {
            // Inert: nothing inside counts, but raw text still hides what looks like tags.
            if (name == u"template")
                ++templateDepth;
            if (name == u"plaintext")
                return html.size();
            return isRawText(name) ? rawText(name, after).first : after;
        }
        if (foreignDepth > 0) {
            // In svg or math, only tags that break out end foreign content, dropping every level
            // at once; a nested non-self-closing svg or math adds a level, and anything else, a
            // script included, is passed as a plain tag with no raw text.
            if (!breaksOutOfForeignContent(tag)) {
                if ((name == u"svg" || name == u"math") && !tag.selfClosing)
                    ++foreignDepth;
                return after;
            }
            foreignDepth = 0;
        }
        if (!bodyStarted) {
            // Before </head> anything outside belongsInHead opens the body; after it only
            // head-returning elements, html and head keep it closed, so "</head><meta>" still
            // counts the meta in the head while "</head><noscript>" opens the body; <body> itself
            // opens it not early.
            if (!scan.headEnded ? !belongsInHead(name) : !returnsToHead(name) && name != u"html" && name != u"head")
                startBody(tag.offset, QStringLiteral("<%1>").arg(clip(name, 40)), name != u"body");
        }
        // Taken after the body check, so the tag that opens the body already counts as outside the
        // head.
        const bool inHead = !bodyStarted;

        // Counts each element carrying data-nosnippet, with or without a value, template, svg and
        // math start tags included, but none inside a template or foreign content.
        if (tag.attribute(QLatin1StringView("data-nosnippet")))
            ++scan.dataNosnippet;

        if (name == u"template") {
            ++templateDepth;
            return after;
        }
        if ((name == u"svg" || name == u"math") && !tag.selfClosing) {
            ++foreignDepth;
            return after;
        }
        // plaintext makes the rest of the page text: no further tag is seen.
        if (name == u"plaintext") {
            onText(html.sliced(after), after);
            return html.size();
        }
        if (name == u"meta") {
            Meta meta;
            // Name and property are trimmed and lowered in ASCII only; content keeps its case and
            // white space, and hasContent tells content="" from no content.
            meta.name = asciiLower(tag.attribute(QLatin1StringView("name")).value_or(QString()).trimmed());
            meta.property = asciiLower(tag.attribute(QLatin1StringView("property")).value_or(QString()).trimmed());
            if (const auto content = tag.attribute(QLatin1StringView("content"))) {
                meta.content = *content;
                meta.hasContent = true;
            }
            // A charset attribute makes this a "charset" meta whatever its name says; otherwise
            // http-equiv="Content-Type" in any ASCII case names it "content-type".
            if (tag.attribute(QLatin1StringView("charset")))
                meta.name = QStringLiteral("charset");
            else if (const auto equiv = tag.attribute(QLatin1StringView("http-equiv"));
                     equiv && equalsCaseless(*equiv, QLatin1StringView("content-type")))
                meta.name = QStringLiteral("content-type");
            meta.inHead = inHead;
            meta.line = lineAt(tag.offset);
            meta.offset = tag.offset;
            // At most 10,000 metas are kept, and the same for links below, bounding memory on a
            // page of many tags.
            if (scan.metas.size() < 10'000)
                scan.metas.append(std::move(meta));
        } else if (name == u"link") {
            LinkTag link;
            const QString rel = asciiLower(tag.attribute(QLatin1StringView("rel")).value_or(QString()));
            // rel is split on spaces, then line feeds, then tabs, each piece trimmed: "Alternate"
            // and "canonical" with a tab between give alternate and canonical.
            for (QStringView word : QStringView(rel).split(u' ', Qt::SkipEmptyParts)) {
                // Tabs and line breaks separate rel words too.
                for (QStringView part : word.split(u'\n', Qt::SkipEmptyParts))
                    for (QStringView token : part.split(u'\t', Qt::SkipEmptyParts))
                        link.rel.append(token.trimmed().toString());
            }
            // Only canonical and alternate links are recorded.
            if (link.rel.contains(u"canonical") || link.rel.contains(u"alternate")) {
                link.href = tag.attribute(QLatin1StringView("href")).value_or(QString()).trimmed();
                link.hreflang = tag.attribute(QLatin1StringView("hreflang")).value_or(QString()).trimmed();
                link.inHead = inHead;
                link.line = lineAt(tag.offset);
                link.offset = tag.offset;
                if (scan.links.size() < 10'000)
                    scan.links.append(std::move(link));
            }
        } else if (name == u"html") {
            // The first <html> decides: its lang, or an empty string without one, so a later <html
            // lang> is ignored.
            if (!scan.htmlLang)
                scan.htmlLang = tag.attribute(QLatin1StringView("lang")).value_or(QString());
        } else if (name == u"base") {
            // A <base> without href leaves baseHref unset, so a later <base href> still counts.
            if (!scan.baseHref)
                scan.baseHref = tag.attribute(QLatin1StringView("href"));
        } else if (name == u"a") {
            // Anchors do not nest: a new <a> stores the open one first.
            if (openAnchor)
                scan.anchors.append(std::move(*openAnchor));
            Anchor anchor;
            anchor.href = tag.attribute(QLatin1StringView("href"));
            anchor.rel = asciiLower(tag.attribute(QLatin1StringView("rel")).value_or(QString()));
            anchor.clickHandler = tag.attribute(QLatin1StringView("onclick")).has_value();
            openAnchor = std::move(anchor);
        } else if (name == u"img") {
            Image image;
            image.src = clip(tag.attribute(QLatin1StringView("src")).value_or(QString()), 200);
            const QString role = asciiLower(tag.attribute(QLatin1StringView("role")).value_or(QString()));
            const std::optional<QString> alt = tag.attribute(QLatin1StringView("alt"));
            // Described with alt, aria-label, aria-labelledby or a presentation or none role,
            // unless the alt is blank: alt="" counts as described, alt=" " does not.
            image.described
                = (alt || tag.attribute(QLatin1StringView("aria-label"))
                   || tag.attribute(QLatin1StringView("aria-labelledby")) || role == u"presentation" || role == u"none")
                && !(alt && blankAlt(*alt));
            scan.images.append(std::move(image));
            // The alt text, after a blank, stands for the image in the open anchor's text.
            if (openAnchor && openAnchor->text.size() < 200)
                openAnchor->text += u' ' + alt.value_or(QString());
        }

        // Raw-text contents are skipped here, so markup inside them is never read as tags.
        if (!isRawText(name))
            return after;
        const auto [past, body] = rawText(name, after);
        if (name == u"title") {
            // The title is clipped to 2000 units before references are decoded, then trimmed;
            // titles outside the head are kept too, with inHead false.
            scan.titles.append({decodeCharacterReferences(clip(body, 2000)).trimmed(), inHead, tag.offset});
        } else if (name == u"script") {
            // Only type application/ld+json, trimmed and in any ASCII case, counts; its body is
            // kept as written, references not decoded.
            const QString type = asciiLower(tag.attribute(QLatin1StringView("type")).value_or(QString()).trimmed());
            if (type == u"application/ld+json")
                scan.jsonLd.append(body.toString());
        }
        return past;
    }
};

} // namespace

// Each call builds a fresh Scanner, so no state carries from one page to the next.
PageScan scanPage(QStringView html)
{
    return Scanner(html).run();
}

} // namespace larkspire::markup
