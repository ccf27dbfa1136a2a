/*
 * Turns a `ReportDocument` into PDF bytes in three passes. Each block becomes a `LaidBlock`, whose
 * text is wrapped into `QTextLayout` lines measured against the `QPdfWriter` itself, so the layout
 * metrics match what is painted. `paginate` then gives every line a page and a distance from the
 * column top, using each role's `Style` spacing and keeping headings with what follows.
 * `renderPages` paints the lines at the margins and adds a right-aligned "Page n of m" footer.
 * `render` wraps this in `pdftext::patchedPdf`, and `write` saves the resulting bytes whole.
 */
#include "report/ClientReportPdf.h"

#include "core/Error.h"
#include "core/Text.h"
#include "report/PdfPatch.h"
#include "report/PdfText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCharFormat>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace larkspire {

namespace {

using Role = ReportBlock::Role;

// Spacing values are in the same units as the column height that `paginate` fills, and `indent`
// shifts both the wrap width and the drawing position.
struct Style
{
    double pointSize = 10;
    bool bold = false;
    QColor colour = Qt::black;
    // `paginate` uses zero instead of this value for a block that starts a page, so pages never
    // open with a gap.
    double spaceBefore = 0; // dropped at the top of a page
    double spaceAfter = 5;
    double indent = 0; // of the text; a list marker sits before it
    // When set, `paginate` moves the block to a new page if it, the headings after it and two
    // lines of the following text do not fit.
    bool keepWithNext = false;
};

const QColor textColour(0x1a, 0x1a, 0x1a);
const QColor accentColour(0x1f, 0x3a, 0x5f);
const QColor dimColour(0x55, 0x5b, 0x63);

// The fields follow `Style`'s order: a section, for example, is 15 pt, bold, in the accent colour,
// with 20 before, 8 after, no indent and kept with the next block.
Style styleOf(Role role)
{
    switch (role) {
    case Role::title:
        return {20, true, accentColour, 0, 14, 0, true};
    case Role::section:
        return {15, true, accentColour, 20, 8, 0, true};
    case Role::subsection:
        return {11.5, true, textColour, 10, 4, 0, true};
    case Role::body:
        return {10, false, textColour, 0, 5, 0, false};
    case Role::note:
        return {9, false, dimColour, 0, 5, 0, false};
    case Role::bullet:
        return {10, false, textColour, 0, 3, 16, false};
    case Role::numbered:
        return {10, false, textColour, 0, 3, 20, false};
    case Role::rule:
        return {10, false, dimColour, 12, 10, 0, false};
    }
    // Reached only for a value outside the listed roles, which then gets the default body-like
    // style.
    return {};
}

// Between a list marker and its text, in points.
constexpr double markerGap = 5;

// Extra space between the lines of a paragraph, as a share of its type size.
constexpr double lineGapShare = 0.3;

// One paragraph laid out into lines of the column's width.
class LaidBlock
{
public:
    LaidBlock(const ReportBlock& block, QPaintDevice* device)
        : style(styleOf(block.role))
        , role(block.role)
        , pageBreakBefore(block.pageBreakBefore)
    {
        // A rule has no text layout, only one line of height 1 for the paginator.
        if (role == Role::rule) {
            ruleHeight = 1;
            return;
        }
        const QFont regular = pdftext::reportFont(style.bold, style.pointSize);
        const QFont bold = pdftext::reportFont(true, style.pointSize);
        QString text;
        QList<QTextLayout::FormatRange> boldRanges;
        for (const ReportSpan& span : block.spans) {
            // Outside spans pass through `text::isolated`, and the bold ranges are measured on
            // that shown text, not on the raw span.
            const QString shown = span.outside ? text::isolated(span.text) : span.text;
            // Bold ranges are recorded only when the role's font is not already bold, and empty
            // spans are skipped.
            if (span.bold && !style.bold && !shown.isEmpty()) {
                QTextCharFormat format;
                format.setFont(bold);
                // Offsets are in the joined text; with "Client: " bold and first, the range is
                // start 0, length 8.
                boldRanges.append({int(text.size()), int(shown.size()), format});
            }
            text += shown;
        }
        QTextOption option;
        // A word wider than the column is broken inside rather than cut off at the margin.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The wrap width shrinks by the indent, so bullet text wraps 16 units short of the column
        // edge.
        const double width = ClientReportPdf::textWidth - style.indent;
        // Each piece from `pdftext::layoutPieces` gets its own layout, and the bold ranges are
        // clipped to it: a range at 4 with length 10 and a piece at 8 with length 20 give from 8,
        // to 14, stored as 0 with length 6.
        for (const auto& [start, length] : pdftext::layoutPieces(text)) {
            auto layout = std::make_unique<QTextLayout>(text.mid(start, length), regular, device);
            layout->setTextOption(option);
            layout->setCacheEnabled(true);
            QList<QTextLayout::FormatRange> formats;
            for (const QTextLayout::FormatRange& range : boldRanges) {
                const qsizetype from = std::max<qsizetype>(range.start, start);
                const qsizetype to = std::min<qsizetype>(range.start + range.length, start + length);
                if (from < to)
                    formats.append({int(from - start), int(to - from), range.format});
            }
            layout->setFormats(formats);
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(width);
                // Every line sits at the layout's origin; its page position is supplied later by
                // `drawLine`.
                line.setPosition(QPointF(0, 0));
                // Lines from all pieces are flattened into one numbering, each keeping its layout
                // index and its line number within that layout.
                lines.append({qsizetype(layouts.size()), line.lineNumber()});
            }
            layout->endLayout();
            layouts.push_back(std::move(layout));
        }
        // Text that produced no lines still occupies one line of the regular font's height.
        emptyHeight = QFontMetricsF(regular, device).height();
        // Bullets always get "•"; other roles get a marker only when the block sets one.
        if (!block.marker.isEmpty() || role == Role::bullet)
            marker = singleLine(role == Role::bullet ? QStringLiteral("•") : block.marker, regular, device);
    }

    // A line of its own, such as a list marker or a footer.
    static std::unique_ptr<QTextLayout> singleLine(const QString& text, const QFont& font, QPaintDevice* device)
    {
        auto layout = std::make_unique<QTextLayout>(text, font, device);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(ClientReportPdf::textWidth);
        line.setPosition(QPointF(0, 0));
        layout->endLayout();
        return layout;
    }

    // Every block has at least one line, so an empty paragraph still takes space and draws its
    // marker.
    int lineCount() const { return role == Role::rule ? 1 : std::max(1, int(lines.size())); }
    double lineGap() const { return style.pointSize * lineGapShare; }
    double lineHeight(int index) const
    {
        if (role == Role::rule)
            return ruleHeight;
        return lines.isEmpty() ? emptyHeight : line(index).height();
    }
    // The height of the first `count` lines with the gaps between them.
    double height(int count) const
    {
        double total = 0;
        count = std::min(count, lineCount());
        for (int i = 0; i < count; ++i)
            total += lineHeight(i) + (i + 1 < count ? lineGap() : 0);
        return total;
    }

    void drawLine(int index, QPainter& painter, QPointF topLeft, pdfpatch::DrawLog& log) const
    {
        if (role == Role::rule) {
            painter.save();
            painter.setPen(QPen(style.colour, 0.5));
            painter.drawLine(QPointF(topLeft.x(), topLeft.y()),
                             QPointF(topLeft.x() + ClientReportPdf::textWidth, topLeft.y()));
            painter.restore();
            return;
        }
        painter.setPen(style.colour);
        // The marker ends a little before the text, however many digits it has.
        if (index == 0 && marker)
            pdftext::drawLine(marker->lineAt(0), marker->text(), painter,
                              topLeft + QPointF(style.indent - markerGap - marker->lineAt(0).naturalTextWidth(), 0),
                              log);
        // With no text lines, only the marker is drawn.
        if (lines.isEmpty())
            return;
        pdftext::drawLine(line(index), layouts[size_t(lines.at(index).first)]->text(), painter,
                          topLeft + QPointF(style.indent, 0), log);
    }

    const Style style;
    const Role role;
    const bool pageBreakBefore;

private:
    QTextLine line(int index) const
    {
        // The pair stored in `lines` selects the layout, then the line within it.
        const auto [layout, number] = lines.at(index);
        return layouts[size_t(layout)]->lineAt(number);
    }

    std::vector<std::unique_ptr<QTextLayout>> layouts;
    QList<std::pair<qsizetype, int>> lines; // layout, line within it
    std::unique_ptr<QTextLayout> marker;
    double emptyHeight = 0;
    double ruleHeight = 0;
};

// Where one line of one block goes: its page and its distance from the top of the column.
struct Placement
{
    qsizetype block = 0;
    int line = 0;
    double y = 0;
};

// The room a heading needs below it: the following headings whole, then two lines of the text they introduce.
double keptWithHeading(const std::vector<std::unique_ptr<LaidBlock>>& blocks, size_t next)
{
    // The scan stops before a block that forces a page break, since that block starts a new page
    // anyway; consecutive headings are counted whole, and the first non-heading adds only its
    // first two lines.
    double needed = 0;
    for (; next < blocks.size() && !blocks[next]->pageBreakBefore; ++next) {
        const LaidBlock& b = *blocks[next];
        needed += b.style.spaceBefore;
        if (!b.style.keepWithNext)
            return needed + b.height(2);
        needed += b.height(b.lineCount()) + b.style.spaceAfter;
    }
    return needed;
}

QList<QList<Placement>> paginate(const std::vector<std::unique_ptr<LaidBlock>>& blocks)
{
    // Starts with one empty page; `y` is the next free offset from the column top.
    QList<QList<Placement>> pages(1);
    double y = 0;
    const auto newPage = [&] {
        pages.append(QList<Placement>());
        y = 0;
    };
    for (size_t i = 0; i < blocks.size(); ++i) {
        const LaidBlock& b = *blocks[i];
        // A forced break is skipped on an empty page, so the document never gets a blank page.
        if (b.pageBreakBefore && !pages.last().isEmpty())
            newPage();
        double before = pages.last().isEmpty() ? 0 : b.style.spaceBefore;
        // A heading that opens a page is placed where it is, since moving it would only leave that
        // page empty.
        if (b.style.keepWithNext && !pages.last().isEmpty()) {
            const double needed
                = before + b.height(b.lineCount()) + b.style.spaceAfter + keptWithHeading(blocks, i + 1);
            if (y + needed > ClientReportPdf::textHeight) {
                newPage();
                before = 0;
            }
        }
        y += before;
        for (int line = 0; line < b.lineCount(); ++line) {
            // Lines that overflow go to a new page one at a time, so paragraphs split across
            // pages; a line taller than the column is still placed on an empty page.
            if (y + b.lineHeight(line) > ClientReportPdf::textHeight && !pages.last().isEmpty())
                newPage();
            pages.last().append({qsizetype(i), line, y});
            // The line gap is added only between lines of the same block, never after its last
            // line.
            y += b.lineHeight(line) + (line + 1 < b.lineCount() ? b.lineGap() : 0);
        }
        y += b.style.spaceAfter;
    }
    return pages;
}

void renderPages(const ReportDocument& document, QPdfWriter& writer, pdfpatch::DrawLog& log)
{
    std::vector<std::unique_ptr<LaidBlock>> blocks;
    blocks.reserve(size_t(document.blocks.size()));
    for (const ReportBlock& block : document.blocks)
        blocks.push_back(std::make_unique<LaidBlock>(block, &writer));
    const QList<QList<Placement>> pages = paginate(blocks);

    QPainter painter;
    // If the painter cannot start, a `FileError` is thrown with an empty message.
    if (!painter.begin(&writer))
        throw FileError(QString());
    const QFont footerFont = pdftext::reportFont(false, 8.5);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        // The writer already holds the first page, so a page is added only before the second and
        // later ones.
        if (p > 0)
            writer.newPage();
        for (const Placement& placed : pages[p])
            blocks[size_t(placed.block)]->drawLine(
                placed.line, painter, QPointF(ClientReportPdf::marginLeft, ClientReportPdf::marginTop + placed.y), log);
        // The footer is right-aligned to the column's edge, and its baseline sits at
        // `footerBaseline`, so the text's ascent is subtracted from the y position.
        const auto footer
            = LaidBlock::singleLine(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size()), footerFont, &writer);
        const QTextLine line = footer->lineAt(0);
        painter.setPen(dimColour);
        pdftext::drawLine(line, footer->text(), painter,
                          QPointF(ClientReportPdf::marginLeft + ClientReportPdf::textWidth - line.naturalTextWidth(),
                                  ClientReportPdf::footerBaseline - line.ascent()),
                          log);
    }
    painter.end();
}

} // namespace

QByteArray ClientReportPdf::render(const ReportDocument& document)
{
    // An empty document skips layout and returns `pdfpatch::emptyPdf()`.
    if (document.blocks.isEmpty())
        return pdfpatch::emptyPdf();
    // The page size and the document title go to `pdftext::patchedPdf`, which calls back with the
    // writer and the draw log used by every drawn line.
    return pdftext::patchedPdf(QSizeF(pageWidth, pageHeight), document.title,
                               [&](QPdfWriter& writer, pdfpatch::DrawLog& log) { renderPages(document, writer, log); });
}

void ClientReportPdf::write(const ReportDocument& document, const QString& filePath)
{
    // Rendering runs inside `pdftext::saveWhole`, so the file is written from the complete bytes
    // only after the render finishes.
    pdftext::saveWhole(filePath, [&] { return render(document); });
}

} // namespace larkspire
