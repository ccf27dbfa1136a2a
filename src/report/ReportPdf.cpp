#include "report/ReportPdf.h"

#include "core/Error.h"
#include "core/Text.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QtEndian>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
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

// One glyph run as drawn, in drawing order: the PDF writer maps a glyph back to text only through
// characters of the Basic Multilingual Plane, so those beyond it are noted here for the glyphs that show them.
struct DrawnRun
{
    qsizetype glyphCount = 0;
    QList<std::pair<qsizetype, QString>> text; // glyph within the run, the characters it shows
};
using DrawLog = QList<DrawnRun>;

bool hasSupplementaryCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isHighSurrogate(); });
}

struct GlyphText
{
    QRawFont font;
    quint32 glyph;
    QString text;
};

// The glyphs of the line's characters beyond U+FFFF, found cluster by cluster: a cluster with one
// glyph per code point maps them in order, any other cluster gives its first glyph all its text.
QList<GlyphText> supplementaryGlyphs(const QTextLine& line, const QString& text)
{
    QList<GlyphText> found;
    const qsizetype end = line.textStart() + line.textLength();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(line.textStart());
    for (qsizetype start = line.textStart(); start < end;) {
        qsizetype next = finder.toNextBoundary();
        if (next < 0 || next > end)
            next = end;
        const QStringView cluster = QStringView(text).mid(start, next - start);
        if (hasSupplementaryCharacter(cluster)) {
            QList<std::pair<QRawFont, quint32>> glyphs;
            for (const QGlyphRun& run : line.glyphRuns(int(start), int(next - start)))
                for (quint32 glyph : run.glyphIndexes())
                    glyphs.append({run.rawFont(), glyph});
            const QList<uint> codePoints = cluster.toUcs4();
            if (glyphs.size() == codePoints.size()) {
                for (qsizetype i = 0; i < glyphs.size(); ++i)
                    if (codePoints[i] > 0xFFFF)
                        found.append({glyphs[i].first, glyphs[i].second,
                                      QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoints[i]), 1)});
            } else if (!glyphs.isEmpty()) {
                found.append({glyphs[0].first, glyphs[0].second, cluster.toString()});
            }
        }
        start = next;
    }
    return found;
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
    // Drawn run by run, so that the log follows the order in which the PDF receives the glyphs.
    void drawLine(int index, QPainter& painter, QPointF topLeft, DrawLog& log) const
    {
        if (lines.isEmpty())
            return;
        const QTextLine drawn = line(index);
        const QString& text = layouts[size_t(lines.at(index).first)]->text();
        QList<GlyphText> supplementary;
        if (hasSupplementaryCharacter(QStringView(text).mid(drawn.textStart(), drawn.textLength())))
            supplementary = supplementaryGlyphs(drawn, text);
        for (const QGlyphRun& run : drawn.glyphRuns()) {
            const QList<quint32> glyphs = run.glyphIndexes();
            if (glyphs.isEmpty())
                continue;
            painter.drawGlyphRun(topLeft, run);
            DrawnRun entry{glyphs.size(), {}};
            for (const GlyphText& g : supplementary) {
                if (g.font != run.rawFont())
                    continue;
                const qsizetype at = glyphs.indexOf(g.glyph);
                if (at >= 0)
                    entry.text.append({at, g.text});
            }
            log.append(entry);
        }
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

void renderPages(const QStringList& lines, QPdfWriter& writer, DrawLog& log)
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
            current->drawLine(lineIndex, painter, QPointF(left, top + y), log);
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

// A minimal reader of the PDF the writer has just produced (one cross-reference table, one
// operator a line in the page contents), enough to find which font glyphs the pages drew.
class WrittenPdf
{
public:
    explicit WrittenPdf(const QByteArray& bytes)
        : bytes(bytes)
    {
        const qsizetype start = bytes.lastIndexOf("startxref");
        if (start < 0)
            return;
        xref = bytes.mid(start + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong();
        if (!bytes.mid(xref, 5).startsWith("xref"))
            return;
        qsizetype at = bytes.indexOf('\n', xref) + 1;
        const QList<QByteArray> section = bytes.mid(at, 40).split('\n').value(0).simplified().split(' ');
        if (section.size() != 2 || section[0] != "0")
            return;
        const qsizetype count = section[1].toLongLong();
        at = bytes.indexOf('\n', at) + 1;
        if (count <= 0 || at + count * 20 > bytes.size())
            return;
        for (qsizetype i = 0; i < count; ++i)
            offsets.append(bytes.mid(at + i * 20, 10).toLongLong());
        const qsizetype trailer = bytes.indexOf("trailer", at);
        root = reference(bytes.mid(trailer, bytes.size() - trailer), "/Root");
    }

    bool isValid() const { return root > 0; }
    qsizetype size() const { return offsets.size(); }
    qsizetype rootObject() const { return root; }
    qsizetype xrefOffset() const { return xref; }

    // The object's dictionary or value, without its stream.
    QByteArray object(qsizetype number) const
    {
        const qsizetype start = bodyStart(number);
        if (start < 0)
            return {};
        const qsizetype end = bytes.indexOf("endobj", start);
        const qsizetype stream = bytes.indexOf("\nstream\n", start);
        return bytes.mid(start, (stream >= 0 && stream < end ? stream : end) - start);
    }

    std::optional<QByteArray> stream(qsizetype number) const
    {
        const QByteArray dictionary = object(number);
        const qsizetype start = bodyStart(number) + dictionary.size() + 8;
        qsizetype length = reference(dictionary, "/Length");
        length = length > 0 ? object(length).trimmed().toLongLong()
                            : value(dictionary, "/Length").split(' ').value(0).toLongLong();
        if (dictionary.isEmpty() || length < 0 || start + length > bytes.size())
            return std::nullopt;
        const QByteArray data = bytes.mid(start, length);
        if (!dictionary.contains("/Filter"))
            return data;
        if (!dictionary.contains("/Filter /FlateDecode"))
            return std::nullopt;
        // qUncompress wants the inflated size up front; it only sizes its first buffer.
        QByteArray sized(4, '\0');
        qToBigEndian(quint32(std::min<qsizetype>(length * 8, 1 << 26)), sized.data());
        const QByteArray inflated = qUncompress(sized + data);
        if (inflated.isEmpty() && !data.isEmpty())
            return std::nullopt;
        return inflated;
    }

    // "/Key N 0 R" in a dictionary, or 0.
    static qsizetype reference(const QByteArray& dictionary, const char* key)
    {
        const QList<QByteArray> words = value(dictionary, key).simplified().split(' ');
        return words.size() >= 3 && words[1] == "0" && words[2].startsWith('R') ? words[0].toLongLong() : 0;
    }
    static QByteArray value(const QByteArray& dictionary, const char* key)
    {
        const QByteArray name = QByteArray(key) + ' ';
        qsizetype at = dictionary.indexOf(name);
        if (at < 0)
            at = dictionary.indexOf(QByteArray(key) + '\n');
        return at < 0 ? QByteArray() : dictionary.mid(at + name.size(), 40).simplified();
    }

private:
    qsizetype bodyStart(qsizetype number) const
    {
        if (number <= 0 || number >= offsets.size())
            return -1;
        const QByteArray header = QByteArray::number(number) + " 0 obj";
        const qsizetype offset = offsets[number];
        if (bytes.mid(offset, header.size()) != header)
            return -1;
        return offset + header.size();
    }

    const QByteArray& bytes;
    QList<qsizetype> offsets;
    qsizetype root = 0;
    qsizetype xref = 0;
};

// One text object of a page: its font's object number and the glyphs it shows, in order.
struct TextObject
{
    qsizetype font = 0;
    QList<quint16> glyphs;
};

QList<TextObject> textObjects(const QByteArray& contents)
{
    QList<TextObject> found;
    for (qsizetype start = 0; start < contents.size();) {
        qsizetype end = contents.indexOf('\n', start);
        if (end < 0)
            end = contents.size();
        const QByteArrayView line(contents.constData() + start, end - start);
        start = end + 1;
        if (line == "BT") {
            found.append(TextObject{});
        } else if (!found.isEmpty() && line.startsWith("/F") && line.contains(" Tf ")) {
            found.last().font = line.sliced(2, line.indexOf(' ') - 2).toLongLong();
        } else if (!found.isEmpty() && line.endsWith("> Tj")) {
            const qsizetype open = line.lastIndexOf('<');
            found.last().glyphs.append(quint16(line.sliced(open + 1, line.size() - open - 5).toUShort(nullptr, 16)));
        }
    }
    return found;
}

QByteArray utf16Hex(const QString& text)
{
    QByteArray hex;
    for (QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).toUpper().rightJustified(4, '0');
    return hex;
}

// The font's character map with the given glyphs added, leaving alone those it already maps.
QByteArray withGlyphText(const QByteArray& cmap, const std::map<quint16, QString>& additions)
{
    QList<std::pair<quint16, quint16>> mapped;
    const qsizetype rangesStart = cmap.indexOf("beginbfrange");
    const qsizetype rangesEnd = cmap.lastIndexOf("endbfrange");
    if (rangesStart >= 0 && rangesEnd > rangesStart) {
        for (const QByteArray& line : cmap.mid(rangesStart, rangesEnd - rangesStart).split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() >= 2 && words[0].startsWith('<') && words[1].startsWith('<'))
                mapped.append({words[0].mid(1, 4).toUShort(nullptr, 16), words[1].mid(1, 4).toUShort(nullptr, 16)});
        }
    }
    QList<QByteArray> entries;
    for (const auto& [glyph, text] : additions) {
        if (std::none_of(mapped.begin(), mapped.end(), [&](auto r) { return r.first <= glyph && glyph <= r.second; }))
            entries.append('<' + QByteArray::number(glyph, 16).toUpper().rightJustified(4, '0') + "> <" + utf16Hex(text)
                           + ">\n");
    }
    const qsizetype end = cmap.indexOf("endcmap");
    if (entries.isEmpty() || end < 0)
        return {};
    QByteArray blocks;
    for (qsizetype i = 0; i < entries.size(); i += 100) { // a character map block holds at most 100 entries
        const QList<QByteArray> block = entries.mid(i, 100);
        blocks += QByteArray::number(block.size()) + " beginbfchar\n" + block.join() + "endbfchar\n";
    }
    return cmap.left(end) + blocks + cmap.mid(end);
}

// Adds the characters beyond U+FFFF that the log noted to the character maps of the fonts that drew
// them, so that text copied or extracted from the PDF has them. The new maps are appended as an
// update of the file, which leaves every earlier offset valid. A file that does not read as expected
// is left as it is: the characters are drawn all the same.
void withSupplementaryCharactersMapped(QByteArray& bytes, const DrawLog& log)
{
    const WrittenPdf pdf(bytes);
    if (!pdf.isValid())
        return;
    QList<TextObject> drawn;
    const qsizetype pages = WrittenPdf::reference(pdf.object(pdf.rootObject()), "/Pages");
    const QByteArray kids = pdf.object(pages);
    const qsizetype kidsStart = kids.indexOf('[', kids.indexOf("/Kids"));
    const QList<QByteArray> words
        = kids.mid(kidsStart + 1, kids.indexOf(']', kidsStart) - kidsStart - 1).simplified().split(' ');
    for (qsizetype i = 0; kidsStart >= 0 && i + 2 < words.size(); i += 3) {
        const auto contents = pdf.stream(WrittenPdf::reference(pdf.object(words[i].toLongLong()), "/Contents"));
        if (!contents)
            return;
        drawn += textObjects(*contents);
    }
    if (drawn.size() != log.size())
        return;
    std::map<qsizetype, std::map<quint16, QString>> additions; // font, glyph, text
    for (qsizetype i = 0; i < log.size(); ++i) {
        const TextObject& object = drawn[i];
        // A bold style the font lacks is drawn twice, the second time offset.
        if (object.glyphs.size() != log[i].glyphCount && object.glyphs.size() != 2 * log[i].glyphCount)
            return;
        for (const auto& [glyph, text] : log[i].text)
            additions[object.font].try_emplace(object.glyphs[glyph], text);
    }
    QByteArray update;
    std::map<qsizetype, qsizetype> replaced; // object, offset
    for (const auto& [font, glyphs] : additions) {
        const qsizetype map = WrittenPdf::reference(pdf.object(font), "/ToUnicode");
        const auto cmap = pdf.stream(map);
        if (!cmap)
            continue;
        const QByteArray extended = withGlyphText(*cmap, glyphs);
        if (extended.isEmpty())
            continue;
        replaced[map] = bytes.size() + update.size();
        update += QByteArray::number(map) + " 0 obj\n<< /Length " + QByteArray::number(extended.size())
            + " >>\nstream\n" + extended + "\nendstream\nendobj\n";
    }
    if (replaced.empty())
        return;
    const qsizetype xref = bytes.size() + update.size();
    update += "xref\n0 1\n0000000000 65535 f \n";
    for (const auto& [object, offset] : replaced)
        update
            += QByteArray::number(object) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    update += "trailer\n<< /Size " + QByteArray::number(pdf.size()) + " /Root " + QByteArray::number(pdf.rootObject())
        + " 0 R /Prev " + QByteArray::number(pdf.xrefOffset()) + " >>\nstartxref\n" + QByteArray::number(xref)
        + "\n%%EOF\n";
    bytes += update;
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
    DrawLog log;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one unit is one point
        writer.setPageSize(QPageSize(QSizeF(ReportPdf::pageWidth, ReportPdf::pageHeight), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        renderPages(text.split(u'\n'), writer, log);
    }
    withoutDocumentInformation(bytes);
    if (std::any_of(log.begin(), log.end(), [](const DrawnRun& run) { return !run.text.isEmpty(); }))
        withSupplementaryCharactersMapped(bytes, log);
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
