/*
 * Edits PDF bytes in place or by appending. WrittenPdf reads the last startxref, a single
 * cross-reference section from object 0 and the trailer's /Root, and from them returns object
 * dictionaries and raw or Flate-decoded streams. blankDocumentInformation overwrites parts of the
 * /Info dictionary with spaces. mapSupplementaryCharacters pairs the pages' text objects one for
 * one with the draw log, then appends rewritten ToUnicode maps with a new cross-reference section
 * chained by /Prev. emptyPdf builds a minimal document from scratch.
 */
#include "report/PdfPatch.h"

#include <QtEndian>

#include <algorithm>
#include <map>
#include <optional>

namespace larkspire::pdfpatch {

namespace {

// Blanks a range with spaces, which PDF reads as white space: every offset of the file stays valid.
void blank(QByteArray& bytes, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        // Line breaks stay, so whatever followed the blanked range still starts its own line.
        if (bytes[i] != '\n')
            bytes[i] = ' ';
    }
}

// The end of the literal string "(…)" that starts at `open`, past its closing parenthesis; -1 when it has none.
qsizetype literalStringEnd(const QByteArray& bytes, qsizetype open, qsizetype limit)
{
    // A backslash skips the byte after it, so an escaped parenthesis neither opens nor closes; for
    // "(a(b)c)" the depth goes 1, 2, 1, 0 and the end is just past the last ")".
    int depth = 0;
    for (qsizetype i = open; i < limit; ++i) {
        const char c = bytes[i];
        if (c == '\\')
            ++i;
        else if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            return i + 1;
    }
    return -1;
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
        // The number on the line after the 9-byte "startxref" keyword is the offset of the
        // cross-reference table.
        xref = bytes.mid(start + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong();
        if (!bytes.mid(xref, 5).startsWith("xref"))
            return;
        qsizetype at = bytes.indexOf('\n', xref) + 1;
        const QList<QByteArray> section = bytes.mid(at, 40).split('\n').value(0).simplified().split(' ');
        // Only one subsection, starting at object 0, is read; anything else leaves root at 0 and
        // the reader invalid.
        if (section.size() != 2 || section[0] != "0")
            return;
        const qsizetype count = section[1].toLongLong();
        at = bytes.indexOf('\n', at) + 1;
        // Bounds the count by the bytes that remain, so the entries below are never read past the
        // end.
        if (count <= 0 || count > (bytes.size() - at) / 20) // each entry takes 20 bytes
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
        // The 8 bytes skipped are "\nstream\n", where object() stopped the dictionary.
        const qsizetype start = bodyStart(number) + dictionary.size() + 8;
        qsizetype length = reference(dictionary, "/Length");
        // /Length is either an indirect reference, read from that object, or a direct number, the
        // first word after the key.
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
        // A 1000-byte compressed stream gives a size hint of 8000 bytes; the hint never exceeds 1
        // << 26 bytes.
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
        // For "/Root 1 0 R >>" the words are 1, 0, R and >>, giving 1; the third word only has to
        // start with "R", as in "R>>".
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
        // Object 0 and numbers outside the table have no body, and the bytes at the listed offset
        // must start with "N 0 obj".
        if (number <= 0 || number >= offsets.size())
            return -1;
        const QByteArray header = QByteArray::number(number) + " 0 obj";
        const qsizetype offset = offsets[number];
        if (bytes.mid(offset, header.size()) != header)
            return -1;
        return offset + header.size();
    }

    // Held by reference: the reader must not outlive the array, and mapSupplementaryCharacters
    // appends to it only after its last read through the reader.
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
    // Each line is one operator: "BT" opens a text object, a "/F<number> ... Tf" line sets its
    // font and each "<hex> Tj" line adds one glyph; lines before the first BT are ignored.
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
            // For "<002A> Tj" (9 bytes, "<" at 0) the slice is 9 - 0 - 5 = 4 bytes, "002A", glyph
            // 42.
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
        // Collects the glyph ranges already mapped, from the first two hex words of each bfrange
        // line; a glyph inside any of them is skipped below.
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
    // An empty result tells the caller to leave this font's map as it is.
    if (entries.isEmpty() || end < 0)
        return {};
    QByteArray blocks;
    // 250 new entries are written as blocks of 100, 100 and 50, all inserted just before
    // "endcmap".
    for (qsizetype i = 0; i < entries.size(); i += 100) { // a character map block holds at most 100 entries
        const QList<QByteArray> block = entries.mid(i, 100);
        blocks += QByteArray::number(block.size()) + " beginbfchar\n" + block.join() + "endbfchar\n";
    }
    return cmap.left(end) + blocks + cmap.mid(end);
}

} // namespace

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

bool blankDocumentInformation(QByteArray& bytes, KeptInformation kept)
{
    const qsizetype trailer = bytes.lastIndexOf("trailer");
    if (trailer < 0)
        return false;
    // Only the last trailer is searched; "/Info N 0 R" gives the dictionary's number as the second
    // word.
    const qsizetype reference = bytes.indexOf("/Info ", trailer);
    const qsizetype referenceEnd = reference < 0 ? -1 : bytes.indexOf('R', reference);
    if (referenceEnd < 0)
        return false;
    const QList<QByteArray> parts = bytes.mid(reference, referenceEnd - reference).simplified().split(' ');
    if (parts.size() < 2)
        return false;
    // The dictionary runs from the first "<<" after the last "N 0 obj" before the trailer to the
    // last ">>" before endobj. Every false answer comes before any byte changes.
    const qsizetype object = bytes.lastIndexOf("\n" + parts[1] + " 0 obj", trailer);
    const qsizetype open = object < 0 ? -1 : bytes.indexOf("<<", object);
    const qsizetype close = object < 0 ? -1 : bytes.indexOf("endobj", object);
    if (open < 0 || close < 0 || open > close)
        return false;
    const qsizetype dictionaryEnd = bytes.lastIndexOf(">>", close);
    if (dictionaryEnd <= open)
        return false;
    qsizetype keepEnd = open + 2;
    const qsizetype title = kept == KeptInformation::title ? bytes.indexOf("/Title", open) : -1;
    if (title >= 0 && title < dictionaryEnd) {
        const qsizetype value = bytes.indexOf('(', title);
        const qsizetype valueEnd = value < 0 ? -1 : literalStringEnd(bytes, value, dictionaryEnd);
        // The title's value must be a literal string right after the key; otherwise the call
        // answers false with nothing changed.
        if (valueEnd < 0 || bytes.mid(title + 6, value - title - 6).trimmed().size() > 0)
            return false;
        blank(bytes, open + 2, title);
        keepEnd = valueEnd;
    }
    // When the title is to be kept but the dictionary has none, keepEnd stays just inside "<<", so
    // the whole dictionary is blanked while the trailer still refers to it.
    blank(bytes, keepEnd, dictionaryEnd);
    if (kept == KeptInformation::nothing)
        blank(bytes, reference, referenceEnd + 1);
    return true;
}

// The update leaves every earlier offset valid. A font whose character map cannot be read keeps it: its
// characters are drawn all the same.
bool mapSupplementaryCharacters(QByteArray& bytes, const DrawLog& log)
{
    const WrittenPdf pdf(bytes);
    if (!pdf.isValid())
        return false;
    QList<TextObject> drawn;
    // Pages come from a flat /Kids array of "N 0 R" triples under the root's /Pages; a content
    // stream that cannot be read stops the call.
    const qsizetype pages = WrittenPdf::reference(pdf.object(pdf.rootObject()), "/Pages");
    const QByteArray kids = pdf.object(pages);
    const qsizetype kidsStart = kids.indexOf('[', kids.indexOf("/Kids"));
    const QList<QByteArray> words
        = kids.mid(kidsStart + 1, kids.indexOf(']', kidsStart) - kidsStart - 1).simplified().split(' ');
    for (qsizetype i = 0; kidsStart >= 0 && i + 2 < words.size(); i += 3) {
        const auto contents = pdf.stream(WrittenPdf::reference(pdf.object(words[i].toLongLong()), "/Contents"));
        if (!contents)
            return false;
        drawn += textObjects(*contents);
    }
    // The log holds one entry per drawn glyph run, so a differing count means runs and text
    // objects cannot be paired.
    if (drawn.size() != log.size())
        return false;
    std::map<qsizetype, std::map<quint16, QString>> additions; // font, glyph, text
    for (qsizetype i = 0; i < log.size(); ++i) {
        const TextObject& object = drawn[i];
        // A bold style the font lacks is drawn twice, the second time offset.
        if (object.glyphs.size() != log[i].glyphCount && object.glyphs.size() != 2 * log[i].glyphCount)
            return false;
        // A noted position indexes the object's glyphs, which for a doubled run lands in its first
        // drawing; a position outside them fails the call.
        for (const auto& [glyph, text] : log[i].text) {
            if (glyph < 0 || glyph >= object.glyphs.size())
                return false;
            // The first text noted for a glyph of a font wins; a later note for the same glyph is
            // ignored.
            additions[object.font].try_emplace(object.glyphs[glyph], text);
        }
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
        // The new copy keeps the map's object number and sits at the current end of file plus what
        // is already queued, uncompressed.
        replaced[map] = bytes.size() + update.size();
        update += QByteArray::number(map) + " 0 obj\n<< /Length " + QByteArray::number(extended.size())
            + " >>\nstream\n" + extended + "\nendstream\nendobj\n";
    }
    if (replaced.empty())
        return true;
    const qsizetype xref = bytes.size() + update.size();
    update += "xref\n0 1\n0000000000 65535 f \n";
    // One one-entry subsection per replaced object, in ascending order from the std::map, after
    // the free entry 0.
    for (const auto& [object, offset] : replaced)
        update
            += QByteArray::number(object) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // /Prev chains to the original table for every object not replaced; /Size stays the original
    // count since no number is new.
    update += "trailer\n<< /Size " + QByteArray::number(pdf.size()) + " /Root " + QByteArray::number(pdf.rootObject())
        + " 0 R /Prev " + QByteArray::number(pdf.xrefOffset()) + " >>\nstartxref\n" + QByteArray::number(xref)
        + "\n%%EOF\n";
    bytes += update;
    return true;
}

} // namespace larkspire::pdfpatch
