#include "report/ReportPdf.h"

#include "core/Error.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>

#include <memory>

namespace larkspire {

namespace {

constexpr double lineSpacing = 4;
constexpr double headingSpacingAfter = 9;
constexpr double bodySpacingAfter = 4;

struct Paragraph {
    QString text; // without its line feed
    bool heading = false;
    double pointSize = 10;
};

Paragraph styleLine(const QString& line)
{
    Paragraph paragraph;
    paragraph.heading = line.startsWith(u'#');
    if (!paragraph.heading) {
        paragraph.text = line;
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
    paragraph.text = line.mid(start);
    return paragraph;
}

QFont reportFont(bool bold, double pointSize)
{
    QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setPointSizeF(pointSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    // Unhinted outlines keep the metrics of the layout identical to what the PDF draws.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Latin text is set without ligatures: a ligature glyph extracts as one presentation-form
    // character ("ﬃ"), so "official" copied out of the PDF could not be searched for.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// One laid-out paragraph whose lines are handed out to pages one by one.
class ParagraphLayout {
public:
    ParagraphLayout(const Paragraph& paragraph, const QFont& font, QPaintDevice* device)
        : layout(paragraph.text, font, device)
    {
        QTextOption option;
        // A word wider than the column is broken inside rather than cut off at the margin.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(ReportPdf::textWidth);
            line.setPosition(QPointF(0, 0));
        }
        layout.endLayout();
        emptyHeight = QFontMetricsF(font, device).height();
    }

    // An empty paragraph still takes one line of its font's height.
    int lineCount() const { return std::max(1, layout.lineCount()); }
    double lineHeight(int index) const
    {
        return layout.lineCount() == 0 ? emptyHeight : layout.lineAt(index).height();
    }
    void drawLine(int index, QPainter& painter, QPointF topLeft) const
    {
        if (layout.lineCount() > 0)
            layout.lineAt(index).draw(&painter, topLeft);
    }

private:
    QTextLayout layout;
    double emptyHeight = 0;
};

void renderPages(const QStringList& lines, QPdfWriter& writer)
{
    QPainter painter;
    if (!painter.begin(&writer))
        throw FileError(QString());
    const QFont body = reportFont(false, 10);
    const QFont headings[4] = {reportFont(true, 20), reportFont(true, 15), reportFont(true, 12), reportFont(true, 10)};
    auto fontFor = [&](const Paragraph& p) -> const QFont& {
        if (!p.heading)
            return body;
        return headings[p.pointSize == 20 ? 0 : p.pointSize == 15 ? 1 : p.pointSize == 12 ? 2 : 3];
    };

    const double left = ReportPdf::marginLeft;
    const double top = ReportPdf::pageHeight - ReportPdf::marginBottom - ReportPdf::textHeight;

    qsizetype paragraphIndex = 0;
    int lineIndex = 0; // next line of the current paragraph
    std::unique_ptr<ParagraphLayout> current;
    Paragraph currentParagraph;
    bool firstPage = true;

    while (paragraphIndex < lines.size()) {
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
            current->drawLine(lineIndex, painter, QPointF(left, top + y));
            placedAny = true;
            y += height + lineSpacing;
            if (++lineIndex == current->lineCount()) {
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

// A valid PDF document with an empty page tree.
QByteArray emptyPdf()
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    offsets.append(out.size());
    out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    offsets.append(out.size());
    out += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const qsizetype xref = out.size();
    out += "xref\n0 3\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

void renderTo(const QString& text, QIODevice& device)
{
    if (text.isEmpty()) {
        const QByteArray bytes = emptyPdf();
        if (device.write(bytes) != bytes.size())
            throw FileError(QString());
        return;
    }
    QPdfWriter writer(&device);
    writer.setResolution(72); // one unit is one point
    writer.setPageSize(QPageSize(QSizeF(ReportPdf::pageWidth, ReportPdf::pageHeight), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setTitle(QString());
    writer.setCreator(QString());
    renderPages(text.split(u'\n'), writer);
}

FileError cannotSave(const QString& filePath)
{
    return FileError(QStringLiteral("The file “%1” couldn’t be saved.").arg(QFileInfo(filePath).fileName()));
}

} // namespace

QByteArray ReportPdf::render(const QString& text)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    renderTo(text, buffer);
    buffer.close();
    return bytes;
}

void ReportPdf::write(const QString& text, const QString& filePath)
{
    // Written beside the destination and moved into place, so an old report is replaced whole or kept.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw cannotSave(filePath);
    try {
        renderTo(text, file);
    } catch (const FileError&) {
        file.cancelWriting();
        throw cannotSave(filePath);
    }
    if (!file.commit())
        throw cannotSave(filePath);
}

} // namespace larkspire
