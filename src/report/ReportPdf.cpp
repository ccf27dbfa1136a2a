/*
 * Lays out report text and paints it line by line onto A4 pages of a QPdfWriter. Each input line
 * becomes a Paragraph styled by styleLine, which decides heading and size from leading hashes.
 * ParagraphLayout then lays the Paragraph out into wrapped QTextLines, and renderPages hands those
 * lines to pages until the column height is used up. A paragraph that does not fit continues on
 * the next page. render() wraps this in pdftext::patchedPdf, which supplies the writer and a
 * DrawLog, and write() saves the resulting bytes through pdftext::saveWhole.
 */
#include "report/ReportPdf.h"

#include "core/Error.h"
#include "core/Text.h"
#include "report/PdfPatch.h"
#include "report/PdfText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace larkspire {

namespace {

// Vertical gaps in points. lineSpacing follows every drawn line, and one of the other two is added
// after a paragraph's last line.
constexpr double lineSpacing = 4;
constexpr double headingSpacingAfter = 9;
constexpr double bodySpacingAfter = 4;

struct Paragraph
{
    QString text; // without its line feed
    bool heading = false;
    double pointSize = 10;
};

// One, two or three hashes followed by a space give 20, 15 or 12 points. Any other line starting
// with a hash, such as "####x" or "#Title", stays at 10 points but is still a bold heading.
// Leading hashes, spaces and tabs are stripped, so "## Scope" prints "Scope" at 15 points.
Paragraph styleLine(const QString& line)
{
    Paragraph paragraph;
    paragraph.heading = line.startsWith(u'#');
    // An override in a finding's text ends with its line.
    if (!paragraph.heading) {
        paragraph.text = text::isolated(line);
        return paragraph;
    }
    if (line.startsWith(QLatin1String("# ")))
        paragraph.pointSize = 20;
    else if (line.startsWith(QLatin1String("## ")))
        paragraph.pointSize = 15;
    else if (line.startsWith(QLatin1String("### ")))
        paragraph.pointSize = 12;
    qsizetype start = 0;
    while (start < line.size() && (line[start] == u'#' || line[start] == u' ' || line[start] == u'\t'))
        ++start;
    paragraph.text = text::isolated(line.mid(start));
    return paragraph;
}

// One laid-out paragraph whose lines are handed out to pages one by one.
class ParagraphLayout
{
public:
    // Lays out each piece returned by pdftext::layoutPieces separately at the fixed text width.
    // Every resulting line is recorded as a (layout index, line number) pair, so pages can fetch
    // the lines in order across pieces. Lines are positioned at the origin here; drawLine receives
    // the real position on the page.
    ParagraphLayout(const Paragraph& paragraph, const QFont& font, QPaintDevice* device)
    {
        QTextOption option;
        // A word wider than the column is broken inside rather than cut off at the margin.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        for (const auto& [start, length] : pdftext::layoutPieces(paragraph.text)) {
            auto layout = std::make_unique<QTextLayout>(paragraph.text.mid(start, length), font, device);
            layout->setTextOption(option);
            layout->setCacheEnabled(true);
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(ReportPdf::textWidth);
                line.setPosition(QPointF(0, 0));
                lines.append({qsizetype(layouts.size()), line.lineNumber()});
            }
            layout->endLayout();
            layouts.push_back(std::move(layout));
        }
        // Used for an empty paragraph, which has no QTextLine but still advances the page by one
        // line of its font.
        emptyHeight = QFontMetricsF(font, device).height();
    }

    // An empty paragraph still takes one line of its font's height.
    int lineCount() const { return std::max(1, int(lines.size())); }
    double lineHeight(int index) const { return lines.isEmpty() ? emptyHeight : line(index).height(); }
    void drawLine(int index, QPainter& painter, QPointF topLeft, pdfpatch::DrawLog& log) const
    {
        // An empty paragraph draws nothing, although lineCount still counts it as one line.
        if (!lines.isEmpty())
            pdftext::drawLine(line(index), layouts[size_t(lines.at(index).first)]->text(), painter, topLeft, log);
    }

private:
    QTextLine line(int index) const
    {
        const auto [layout, number] = lines.at(index);
        return layouts[size_t(layout)]->lineAt(number);
    }

    std::vector<std::unique_ptr<QTextLayout>> layouts;
    QList<std::pair<qsizetype, int>> lines; // layout, line within it
    double emptyHeight = 0;
};

// Each pass of the outer loop fills one page. The inner loop draws lines until the next one would
// pass textHeight, then breaks while keeping `current` and `lineIndex`, so a split paragraph
// resumes at the top of the next page. A painter that cannot begin throws FileError with empty
// text.
void renderPages(const QStringList& lines, QPdfWriter& writer, pdfpatch::DrawLog& log)
{
    QPainter painter;
    if (!painter.begin(&writer))
        throw FileError(QString());
    const QFont body = pdftext::reportFont(false, 10);
    const QFont headings[4] = {pdftext::reportFont(true, 20), pdftext::reportFont(true, 15),
                               pdftext::reportFont(true, 12), pdftext::reportFont(true, 10)};
    // Headings choose a font by their point size. A heading left at 10 points, for example from
    // "####", uses the bold 10-point font, while body lines use the regular one.
    auto fontFor = [&](const Paragraph& p) -> const QFont& {
        if (!p.heading)
            return body;
        return headings[p.pointSize == 20 ? 0 : p.pointSize == 15 ? 1 : p.pointSize == 12 ? 2 : 3];
    };

    const double left = ReportPdf::marginLeft;
    // This is the top of the text column: 842 − 55 − 732 = 55 points from the page top.
    const double top = ReportPdf::pageHeight - ReportPdf::marginBottom - ReportPdf::textHeight;

    qsizetype paragraphIndex = 0;
    int lineIndex = 0; // next line of the current paragraph
    std::unique_ptr<ParagraphLayout> current;
    Paragraph currentParagraph;
    bool firstPage = true;

    while (paragraphIndex < lines.size()) {
        // A new page is opened only between pages, because the writer already starts with one.
        if (!firstPage)
            writer.newPage();
        firstPage = false;
        painter.save();
        painter.setPen(Qt::black);
        double y = 0;
        bool placedAny = false;
        while (paragraphIndex < lines.size()) {
            if (!current) {
                currentParagraph = styleLine(lines[paragraphIndex]);
                current = std::make_unique<ParagraphLayout>(currentParagraph, fontFor(currentParagraph), &writer);
                lineIndex = 0;
            }
            const double height = current->lineHeight(lineIndex);
            if (y + height > ReportPdf::textHeight)
                break;
            current->drawLine(lineIndex, painter, QPointF(left, top + y), log);
            placedAny = true;
            y += height + lineSpacing;
            if (++lineIndex == current->lineCount()) {
                // Paragraph spacing follows only the last line, so a paragraph split across pages
                // gets it once.
                y += currentParagraph.heading ? headingSpacingAfter : bodySpacingAfter;
                current.reset();
                ++paragraphIndex;
            }
        }
        painter.restore();
        // A line taller than the whole column can never be placed: stop instead of looping.
        if (!placedAny)
            break;
    }
    painter.end();
}

} // namespace

// Empty text goes straight to pdfpatch::emptyPdf. Otherwise each line feed starts a new paragraph,
// so a blank line becomes an empty paragraph one line high.
QByteArray ReportPdf::render(const QString& text)
{
    if (text.isEmpty())
        return pdfpatch::emptyPdf();
    // A report carries no document information.
    return pdftext::patchedPdf(
        QSizeF(pageWidth, pageHeight), std::nullopt,
        [&](QPdfWriter& writer, pdfpatch::DrawLog& log) { renderPages(text.split(u'\n'), writer, log); });
}

void ReportPdf::write(const QString& text, const QString& filePath)
{
    pdftext::saveWhole(filePath, [&] { return render(text); });
}

} // namespace larkspire
