/*
 * Writes the blocks as Markdown: each block's spans are joined into one paragraph with bold spans
 * wrapped in "**", the role chooses a prefix, and paragraphs are joined by single or double line
 * breaks.
 */
#include "report/ReportDocument.h"

#include <QStringList>

namespace larkspire {

QString ReportDocument::markdown() const
{
    QStringList paragraphs;
    paragraphs.reserve(blocks.size());
    for (const ReportBlock& block : blocks) {
        QString text;
        for (const ReportSpan& span : block.spans) {
            // Markers go round the words, not the spaces next to them, or Markdown reads no emphasis.
            const QString trimmed = span.text.trimmed();
            if (!span.bold || trimmed.isEmpty()) {
                text += span.text;
                continue;
            }
            // lead is where the trimmed text begins: " bold text " becomes " **bold text** ", the
            // outer spaces left outside the markers.
            const qsizetype lead = span.text.indexOf(trimmed.front());
            text += span.text.left(lead) + QStringLiteral("**") + trimmed + QStringLiteral("**")
                + span.text.mid(lead + trimmed.size());
        }
        switch (block.role) {
        case ReportBlock::Role::title:
            paragraphs << QStringLiteral("# ") + text;
            break;
        case ReportBlock::Role::section:
            paragraphs << QStringLiteral("## ") + text;
            break;
        case ReportBlock::Role::subsection:
            paragraphs << QStringLiteral("### ") + text;
            break;
        case ReportBlock::Role::bullet:
            paragraphs << QStringLiteral("- ") + text;
            break;
        case ReportBlock::Role::numbered:
            // The marker is written as it stands, so "3." gives "3. text".
            paragraphs << block.marker + u' ' + text;
            break;
        // A rule ignores its spans.
        case ReportBlock::Role::rule:
            paragraphs << QStringLiteral("---");
            break;
        case ReportBlock::Role::body:
        case ReportBlock::Role::note:
            paragraphs << text;
            break;
        }
    }
    // Entries of one list stay together; every other paragraph is set apart by an empty line.
    QString out;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) {
            // Each block adds exactly one paragraph, so blocks[i] is the block of paragraphs[i].
            // Two bullets in a row are joined by one line break; a bullet followed by a numbered
            // entry gets a blank line.
            const ReportBlock::Role role = blocks[i].role;
            const bool sameList = role == blocks[i - 1].role
                && (role == ReportBlock::Role::bullet || role == ReportBlock::Role::numbered);
            out += sameList ? QStringLiteral("\n") : QStringLiteral("\n\n");
        }
        out += paragraphs[i];
    }
    return out;
}

} // namespace larkspire
