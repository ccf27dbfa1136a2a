#pragma once
// Small documents that exercise where an HTML parser puts metadata: head elements, elements and text that end the
// head, </head> and what follows it, templates, foreign content, raw text and comments. Shared by the differential
// test against gumbo and its fuzz target; `pick(n)` returns a choice in [0, n).
//
// The vocabulary keeps out what the page scanner does not model because it never decides head placement: tables
// and selects (in which a parser drops or moves elements), framesets, and HTML inside foreign-content integration
// points (an <svg> is always closed and holds no unclosed <title>). "</>", which a parser drops, is left out too:
// gumbo 0.10.1 then misreads the end tags that follow it.

#include <QByteArray>

#include <array>
#include <vector>

namespace larkspire::testing {

inline constexpr std::array headParts{
    // metadata
    "<title>T</title>", "<TITLE>Upper</TITLE >", "<meta name=\"description\" content=\"d\">",
    "<META NAME=Description CONTENT=u>", "<meta name=robots content=noindex>", "<link rel=canonical href=\"/c\">",
    "<link rel=\"alternate\" hreflang=en href=\"/e\">", "<meta charset=utf-8>", "<title/>T</title>",
    // other head elements
    "<script>var a = 1 < 2; s = '</scr' + 'ipt>';</script>", "<style>p > a { }</style>", "<base href=\"/\">",
    "<noframes><div></noframes>", "<template><div>x</div><meta name=\"description\" content=\"t\"></template>",
    "<template><template><title>in</title></template><p></template>",
    "<template><script></template></script></template>",
    "<script type=\"application/ld+json\">{\"a\":\"<div>\"}</script>",
    // what ends a head, or does not
    "<div>", "<p>x</p>", "text", "<iframe src=x><title>no</title></iframe>", "<img src=x alt=\"\">", "<br>", "</br>",
    "<span>", "<a href=/x>a</a>", "<input type=hidden>", "<textarea><meta name=robots content=none></textarea>",
    "<xmp><title></xmp>", "<noembed><link rel=canonical href=/n></noembed>",
    // foreign content
    "<svg><title>Icon</title><link href=x /></svg>", "<svg viewBox=\"0 0 1 1\"><g><path d=\"M0\"/></g></svg>",
    "<math><title>m</title></math>", "<svg/>", "<svg><![CDATA[<title>x</title>]]></svg>", "<svg><p>out</p></svg>",
    "<svg><meta name=\"description\" content=\"f\"></svg>", "<svg><font color=red>f</font></svg>",
    "<svg><font>g</font></svg>", "<svg><svg><title>a</title></svg></svg>",
    // structure
    "</head>", "<head>", "<body>", "</body>", "</html>", "<html lang=en>", "\n", "  ", "<!-- <div> -->", "<!-->",
    "<!--->", "<!-- a --!> ", "<!-- b --->", "<?php x ?>", "<!DOCTYPE html>", "</div>", "</p>", "</span a=\">\">",
    "</title x=\">\">", "</ x>", "< a", "<3", "<![CDATA[x]]>",
    // rarely: scripting decides (skipped by the differential test)
    "<noscript><meta name=robots content=noindex></noscript>"};

// A document as its parts, so that a failing one can be cut down to the parts that matter.
using DocumentParts = std::vector<QByteArray>;

inline QByteArray joined(const DocumentParts& parts)
{
    QByteArray page;
    for (const QByteArray& part : parts)
        page += part;
    return page;
}

// One document of up to `length` parts after an optional byte order mark and doctype.
template <typename Pick>
DocumentParts headDocument(Pick pick, int length)
{
    DocumentParts parts;
    if (pick(8) == 0)
        parts.push_back("\xEF\xBB\xBF");
    if (pick(2) == 0)
        parts.push_back("<!doctype html>");
    if (pick(2) == 0)
        parts.push_back("<html><head>");
    for (int i = 0; i < length; ++i)
        parts.push_back(headParts[std::size_t(pick(int(headParts.size())))]);
    if (pick(16) == 0)
        parts.push_back("<plaintext><title>no</title>");
    return parts;
}

// The smallest document, dropping one part at a time, for which `fails` still holds.
template <typename Fails>
DocumentParts minimised(DocumentParts parts, Fails fails)
{
    for (std::size_t i = 0; i < parts.size();) {
        DocumentParts fewer = parts;
        fewer.erase(fewer.begin() + std::ptrdiff_t(i));
        if (fails(joined(fewer)))
            parts = std::move(fewer);
        else
            ++i;
    }
    return parts;
}

} // namespace larkspire::testing
