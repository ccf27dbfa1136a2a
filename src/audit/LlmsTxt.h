#pragma once

#include <QByteArrayView>
#include <QString>

namespace larkspire {

// An llms.txt file as its format describes it: an H1 title first, then an optional blockquote summary and
// free text, then H2 sections that each hold a Markdown list of links ("- [name](url)" with optional notes).
struct LlmsTxt
{
    static constexpr qsizetype maxBytes = 500 * 1024;

    bool wellFormed = false;
    QString title;
    QString summary;
    int sections = 0;
    int links = 0;
    // When malformed: the first line that breaks the format (1-based, 0 for an empty file), why, and the line.
    int line = 0;
    QString problem;
    QString lineText;

    static LlmsTxt read(QByteArrayView body);
};

} // namespace larkspire
