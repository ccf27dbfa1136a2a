#pragma once

#include <QList>
#include <QString>

namespace larkspire {

// A run of text in one weight.
struct ReportSpan
{
    QString text;
    bool bold = false;
    // Text from outside (pages, model answers, findings, names): printed in a bidirectional isolate of its
    // own, so an override in it ends with it. The Markdown keeps it as it is.
    bool outside = false;

    bool operator==(const ReportSpan&) const = default;
};

// One paragraph of a laid-out report: its role decides its type size, spacing and indent.
struct ReportBlock
{
    enum class Role {
        title, // the report's name, once, at the top of the first page
        section, // a numbered part of the report
        subsection,
        body,
        note, // smaller and dimmed: dates and asides
        bullet, // a list entry with a bullet
        numbered, // a list entry with `marker` ("3.")
        rule, // a thin line across the column; no text
    };

    Role role = Role::body;
    QList<ReportSpan> spans;
    QString marker; // the number of a numbered entry
    bool pageBreakBefore = false;

    // The text without its weights.
    QString plainText() const
    {
        QString text;
        for (const ReportSpan& span : spans)
            text += span.text;
        return text;
    }

    bool operator==(const ReportBlock&) const = default;
};

// A report as styled paragraphs, drawn by ClientReportPdf and written out as Markdown; the
// document's title is what a PDF reader shows as its name. The drawing library uses these types
// without linking the report library: what it needs is defined here.
struct ReportDocument
{
    QString title;
    QList<ReportBlock> blocks;

    // The same paragraphs as Markdown: headings with "#", bold runs in "**", one blank line between paragraphs.
    QString markdown() const;
};

} // namespace larkspire
