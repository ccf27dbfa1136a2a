#pragma once
// Where the page scanner and gumbo (an HTML5 parser that follows the standard's tree construction) put a page's
// titles, metas and canonical or alternate links: one line per element, "<kind>@<offset> head|body", in source
// order. Template contents are inert in both and left out.

#include "markup/Decoding.h"
#include "markup/PageScanner.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <gumbo.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace larkspire::testing {

using Placements = std::map<qsizetype, std::string>;

// The bytes a parser reads: the decoder drops a leading byte order mark.
inline QByteArray parserInput(const QByteArray& page)
{
    return page.startsWith("\xEF\xBB\xBF") ? page.sliced(3) : page;
}

// Offsets count UTF-16 units of the decoded text, which equal bytes for the ASCII documents compared here.
inline Placements scannerPlacements(const QByteArray& page)
{
    const QString html = markup::decodePage(page, markup::ByteOrderMark::dropped);
    const markup::PageScan scan = markup::scanPage(html);
    Placements out;
    auto where = [](bool inHead) { return std::string(inHead ? " head" : " body"); };
    for (const auto& title : scan.titles)
        out[title.offset] = "title" + where(title.inHead);
    for (const auto& meta : scan.metas)
        out[meta.offset] = "meta" + where(meta.inHead);
    for (const auto& link : scan.links)
        out[link.offset] = "link" + where(link.inHead);
    return out;
}

inline bool relNamesCanonicalOrAlternate(const GumboElement& element)
{
    const GumboAttribute* rel = gumbo_get_attribute(&element.attributes, "rel");
    if (!rel)
        return false;
    const QStringList words
        = QString::fromUtf8(rel->value).toLower().split(QRegularExpression(QStringLiteral("[ \t\n\r\f]+")));
    return words.contains(QStringLiteral("canonical")) || words.contains(QStringLiteral("alternate"));
}

inline void collectGumbo(const GumboNode* node, bool inHead, Placements& out)
{
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT)
        return; // text, comments, and templates (whose contents are inert)
    if (node->type == GUMBO_NODE_ELEMENT) {
        const GumboElement& element = node->v.element;
        if (element.tag_namespace == GUMBO_NAMESPACE_HTML && element.original_tag.length > 0) {
            const auto offset = qsizetype(element.start_pos.offset);
            const std::string where = inHead ? " head" : " body";
            if (element.tag == GUMBO_TAG_TITLE)
                out[offset] = "title" + where;
            else if (element.tag == GUMBO_TAG_META)
                out[offset] = "meta" + where;
            else if (element.tag == GUMBO_TAG_LINK && relNamesCanonicalOrAlternate(element))
                out[offset] = "link" + where;
        }
        inHead = inHead || (element.tag_namespace == GUMBO_NAMESPACE_HTML && element.tag == GUMBO_TAG_HEAD);
    }
    const GumboVector& children
        = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        collectGumbo(static_cast<const GumboNode*>(children.data[i]), inHead, out);
}

inline Placements gumboPlacements(const QByteArray& page)
{
    const QByteArray input = parserInput(page);
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, input.constData(), std::size_t(input.size()));
    Placements out;
    collectGumbo(output->document, false, out);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return out;
}

// The placements in source order without their offsets: gumbo's offsets drift by a few bytes after some dropped
// markup ("</>"), while the order and the places are what the comparison is about.
inline std::vector<std::string> inOrder(const Placements& placements)
{
    std::vector<std::string> list;
    for (const auto& entry : placements)
        list.push_back(entry.second);
    return list;
}

inline std::string describe(const Placements& placements)
{
    std::string text;
    for (const auto& [offset, what] : placements)
        text += what.substr(0, what.find(' ')) + "@" + std::to_string(offset) + what.substr(what.find(' ')) + "\n";
    return text;
}

} // namespace larkspire::testing
