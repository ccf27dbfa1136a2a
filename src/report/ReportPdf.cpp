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
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace larkspire {

namespace {

constexpr double lineSpacing = 4;
constexpr double headingSpacingAfter = 9;
constexpr double bodySpacingAfter = 4;

struct Paragraph
{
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

// Longest run without white space handed to the layout engine in one piece: looking for a break
// inside a longer word costs the engine time that grows with the square of its length.
constexpr qsizetype maximumWordPiece = 256;

// The paragraph's text in pieces for the layout engine: ordinary text stays whole; a word longer
// than maximumWordPiece code units is cut, between user-perceived characters where it can be,
// into pieces that each start a line of their own. Every character stays, in order.
QStringList layoutPieces(const QString& text)
{
    QStringList pieces;
    qsizetype pieceStart = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i).isSpace()) {
            ++i;
            continue;
        }
        qsizetype wordEnd = i;
        while (wordEnd < text.size() && !text.at(wordEnd).isSpace())
            ++wordEnd;
        if (wordEnd - i > maximumWordPiece) {
            if (i > pieceStart)
                pieces.append(text.mid(pieceStart, i - pieceStart));
            const QString word = text.mid(i, wordEnd - i);
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
            qsizetype start = 0;
            while (start < word.size()) {
                qsizetype end = std::min(start + maximumWordPiece, word.size());
                if (end < word.size()) {
                    finder.setPosition(end);
                    if (!finder.isAtBoundary()) {
                        const qsizetype previous = finder.toPreviousBoundary();
                        if (previous > start)
                            end = previous;
                        else if (word.at(end - 1).isHighSurrogate())
                            --end; // one character longer than a piece: cut between code points
                    }
                }
                pieces.append(word.mid(start, end - start));
                start = end;
            }
            pieceStart = wordEnd;
        }
        i = wordEnd;
    }
    if (pieceStart < text.size() || pieces.isEmpty())
        pieces.append(text.mid(pieceStart));
    return pieces;
}

// One laid-out paragraph whose lines are handed out to pages one by one.
class ParagraphLayout
{
public:
    ParagraphLayout(const Paragraph& paragraph, const QFont& font, QPaintDevice* device)
    {
        QTextOption option;
        // A word wider than the column is broken inside rather than cut off at the margin.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        for (const QString& piece : layoutPieces(paragraph.text)) {
            auto layout = std::make_unique<QTextLayout>(piece, font, device);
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
        emptyHeight = QFontMetricsF(font, device).height();
    }

    // An empty paragraph still takes one line of its font's height.
    int lineCount() const { return std::max(1, int(lines.size())); }
    double lineHeight(int index) const { return lines.isEmpty() ? emptyHeight : line(index).height(); }
    void drawLine(int index, QPainter& painter, QPointF topLeft) const
    {
        if (!lines.isEmpty())
            line(index).draw(&painter, topLeft);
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

// Blanks a range with spaces, which PDF reads as white space: every offset of the file stays valid.
void blank(QByteArray& bytes, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        if (bytes[i] != '\n')
            bytes[i] = ' ';
    }
}

// The writer always adds a document information dictionary (title, creator, producer, date);
// a report carries none, so its entries and the trailer's reference to it are blanked out.
void withoutDocumentInformation(QByteArray& bytes)
{
    const qsizetype trailer = bytes.lastIndexOf("trailer");
    if (trailer < 0)
        return;
    const qsizetype reference = bytes.indexOf("/Info ", trailer);
    if (reference < 0)
        return;
    const qsizetype referenceEnd = bytes.indexOf('R', reference);
    if (referenceEnd < 0)
        return;
    const QList<QByteArray> parts = bytes.mid(reference, referenceEnd - reference).simplified().split(' ');
    if (parts.size() < 2)
        return;
    const QByteArray header = "\n" + parts[1] + " 0 obj";
    const qsizetype object = bytes.lastIndexOf(header, trailer);
    if (object < 0)
        return;
    const qsizetype open = bytes.indexOf("<<", object);
    const qsizetype close = bytes.indexOf("endobj", object);
    if (open < 0 || close < 0 || open > close)
        return;
    const qsizetype dictionaryEnd = bytes.lastIndexOf(">>", close);
    if (dictionaryEnd <= open)
        return;
    blank(bytes, open + 2, dictionaryEnd);
    blank(bytes, reference, referenceEnd + 1);
}

void renderTo(const QString& text, QIODevice& device)
{
    if (text.isEmpty()) {
        const QByteArray bytes = emptyPdf();
        if (device.write(bytes) != bytes.size())
            throw FileError(QString());
        return;
    }
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one unit is one point
        writer.setPageSize(QPageSize(QSizeF(ReportPdf::pageWidth, ReportPdf::pageHeight), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        renderPages(text.split(u'\n'), writer);
    }
    withoutDocumentInformation(bytes);
    if (device.write(bytes) != bytes.size())
        throw FileError(QString());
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
