#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace larkspire::markup {

struct Meta
{
    QString name; // lower case
    QString property; // lower case
    QString content;
    bool hasContent = false;
    bool inHead = true;
    int line = 0;
    qsizetype offset = 0; // of its '<' in the decoded page
};

struct LinkTag
{
    QStringList rel; // lower case tokens
    QString href;
    QString hreflang;
    bool inHead = true;
    int line = 0;
    qsizetype offset = 0; // of its '<' in the decoded page
};

struct Anchor
{
    std::optional<QString> href;
    QString rel;
    QString text;
    bool clickHandler = false; // an onclick attribute: scripts make it act as a link
};

struct Image
{
    QString src;
    bool described = false;
};

struct Title
{
    QString text; // references decoded, trimmed
    bool inHead = true;
    qsizetype offset = 0;
};

// Everything the checks read from the HTML, in one pass that is linear in the page: every search for a
// closing part starts where the last one ended, so unclosed tags, quotes and comments cost no more than text.
// It places elements as an HTML parser's tree builder does for the head (the text comes from decodePage with the
// byte order mark dropped, as the HTML decoder drops it): head elements between </head> and the body go back into the head, <template> contents are inert, and inside
// <svg> and <math> a <title> or <link> is foreign content. <noscript> is read with scripting on, as browsers and
// search engines read it: its contents are text.
struct PageScan
{
    bool headEnded = false;
    bool headEndedEarly = false; // by an element or text that does not belong in a head
    QString headEndedBy;
    int headEndLine = 0;
    QList<Meta> metas;
    QList<LinkTag> links;
    QList<Title> titles;
    std::optional<QString> htmlLang;
    std::optional<QString> baseHref;
    QList<Anchor> anchors;
    QList<Image> images;
    QStringList jsonLd;
    qsizetype dataNosnippet = 0;
};

PageScan scanPage(QStringView html);

// `text` cut to `n` UTF-16 units with "…" when longer: pages hold megabyte-long values.
QString clip(QStringView text, qsizetype n = 300);
QString asciiLower(QStringView text);
// The few character references that matter in attribute values and link text.
QString decodeCharacterReferences(QStringView text);

} // namespace larkspire::markup
