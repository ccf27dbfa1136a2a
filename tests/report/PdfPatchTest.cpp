#include "report/PdfPatch.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace larkspire;
using namespace larkspire::pdfpatch;

namespace {

// A PDF laid out as QPdfWriter lays it out: objects numbered from 1 in order, one cross-reference table,
// the trailer naming the catalogue (object 1) and the information dictionary when there is one.
QByteArray pdf(const QList<QByteArray>& objects, const QByteArray& trailerExtra = {})
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<<\n/Size " + QByteArray::number(objects.size() + 1) + "\n/Root 1 0 R\n" + trailerExtra
        + ">>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray stream(const QByteArray& data, const QByteArray& dictionaryExtra = {})
{
    return "<<\n/Length " + QByteArray::number(data.size()) + dictionaryExtra + "\n>>\nstream\n" + data + "\nendstream";
}

// As the writer compresses it.
QByteArray deflated(const QByteArray& data)
{
    return stream(qCompress(data).mid(4), "\n/Filter /FlateDecode");
}

const QByteArray information = "<<\n/Title (Acme \\) (Köln) \\\\)\n/Creator (Larkspire)\n/Producer (Qt 6.4.2)\n"
                               "/CreationDate (D:20261214120000)\n>>";

QByteArray withInformation(const QByteArray& dictionary = information)
{
    return pdf({"<<\n/Type /Catalog\n/Pages 2 0 R\n>>", "<<\n/Type /Pages\n/Kids [\n]\n/Count 0\n>>", dictionary},
               "/Info 3 0 R\n");
}

qsizetype startxref(const QByteArray& bytes)
{
    return bytes.mid(bytes.lastIndexOf("startxref") + 9).trimmed().split('\n').value(0).toLongLong();
}

// Every object the cross-reference table lists still starts where it says.
void expectOffsetsValid(const QByteArray& bytes)
{
    const qsizetype xref = startxref(bytes);
    ASSERT_TRUE(bytes.mid(xref).startsWith("xref\n"));
    const QRegularExpression entry(QStringLiteral("^(\\d{10}) 00000 n $"), QRegularExpression::MultilineOption);
    int object = 0;
    for (const auto& m : entry.globalMatch(QString::fromLatin1(bytes.mid(xref, bytes.indexOf("trailer", xref) - xref))))
        EXPECT_TRUE(bytes.mid(m.captured(1).toLongLong()).startsWith(QByteArray::number(++object) + " 0 obj"))
            << object;
    EXPECT_GT(object, 0);
}

} // namespace

TEST(PdfPatchTest, DocumentInformationIsBlankedInPlaceKeepingTheTitleWhenAsked)
{
    const struct
    {
        KeptInformation kept;
        bool titleStays;
        bool referenceStays;
    } cases[] = {{KeptInformation::nothing, false, false}, {KeptInformation::title, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.titleStays ? "title kept" : "nothing kept");
        const QByteArray original = withInformation();
        QByteArray bytes = original;
        ASSERT_TRUE(blankDocumentInformation(bytes, c.kept));
        EXPECT_EQ(bytes.size(), original.size());
        expectOffsetsValid(bytes);
        for (const char* gone : {"Creator", "Larkspire", "Producer", "Qt 6.4.2", "CreationDate", "D:2026"})
            EXPECT_FALSE(bytes.contains(gone)) << gone;
        // The title's value ends at its own closing parenthesis: not at an escaped one, not at a nested one, and
        // an escaped backslash escapes nothing else.
        EXPECT_EQ(bytes.contains("/Title (Acme \\) (Köln) \\\\)\n"), c.titleStays);
        EXPECT_EQ(bytes.contains("/Info 3 0 R"), c.referenceStays);
        EXPECT_TRUE(bytes.contains("3 0 obj\n<<")) << "the dictionary stays, emptied";
        // Only blanks were written, and line ends stay where they were.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            ASSERT_TRUE(bytes[i] == original[i] || bytes[i] == ' ') << i;
        EXPECT_EQ(bytes.count('\n'), original.count('\n'));
    }
}

// What the writer does not produce is left alone, whatever it is, and said.
TEST(PdfPatchTest, DocumentInformationOfAnUnexpectedFileIsLeftAlone)
{
    QByteArray truncated = withInformation();
    truncated.truncate(truncated.indexOf("trailer"));
    const struct
    {
        const char* what;
        QByteArray bytes;
        KeptInformation kept;
    } cases[] = {
        {"no trailer", truncated, KeptInformation::nothing},
        {"no information", pdf({"<<\n/Type /Catalog\n>>"}), KeptInformation::nothing},
        {"a reference to a missing object", pdf({"<<\n/Type /Catalog\n>>", "<<\n/Title (x)\n>>"}, "/Info 7 0 R\n"),
         KeptInformation::nothing},
        {"no dictionary", withInformation("(just a string)"), KeptInformation::nothing},
        {"a dictionary never closed", withInformation("<<\n/Title (x)\n/Producer (Qt)\n"), KeptInformation::nothing},
        {"a title never closed", withInformation("<<\n/Title (x\n/Producer (Qt)\n>>"), KeptInformation::title},
        {"a title that is not a literal string", withInformation("<<\n/Title <FEFF0041>\n/Producer (Qt)\n>>"),
         KeptInformation::title},
        {"not a PDF", QByteArray("trailer /Info R"), KeptInformation::title},
        {"empty", QByteArray(), KeptInformation::nothing},
    };
    for (const auto& c : cases) {
        QByteArray bytes = c.bytes;
        EXPECT_FALSE(blankDocumentInformation(bytes, c.kept)) << c.what;
        EXPECT_EQ(bytes, c.bytes) << c.what;
    }
    // Cut anywhere, the file never makes it read or write outside itself (the sanitizer builds check that).
    const QByteArray whole = withInformation();
    for (qsizetype size = 0; size < whole.size(); ++size) {
        QByteArray bytes = whole.left(size);
        blankDocumentInformation(bytes, KeptInformation::title);
        EXPECT_EQ(bytes.size(), size);
    }
}

namespace {

// One page whose contents draw two text objects as the writer does (a font line, then one glyph a line):
// glyphs 3, 7 and 8 in font 5, then glyph 7 again and glyph 9 drawn twice, the way a bold style that the
// font lacks is drawn. The font's map already maps glyphs 0 to 3 by a range.
const QByteArray pageContents = "q\nBT\n/F5 10 Tf 0 Tr\n1 0 0 -1 48 80 Tm\n<0003> Tj\n<0007> Tj\n<0008> Tj\nET\n"
                                "BT\n/F5 12 Tf 0 Tr\n<0007> Tj\n<0009> Tj\n<0007> Tj\n<0009> Tj\nET\nQ";
const QByteArray characterMap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                                "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                                "1 beginbfrange\n<0000> <0003> <0041>\nendbfrange\nendcmap\n"
                                "CMapName currentdict /CMap defineresource pop\nend\nend";

QByteArray onePage(const QByteArray& contents = deflated(pageContents), const QByteArray& map = deflated(characterMap))
{
    return pdf({"<<\n/Type /Catalog\n/Pages 2 0 R\n>>", "<<\n/Type /Pages\n/Kids [3 0 R]\n/Count 1\n>>",
                "<<\n/Type /Page\n/Parent 2 0 R\n/Contents 4 0 R\n/Resources << /Font << /F5 5 0 R >> >>\n>>", contents,
                "<<\n/Type /Font\n/Subtype /Type0\n/ToUnicode 6 0 R\n>>", map});
}

const QString emoji = QStringLiteral("\U0001F600");
const QString letter = QStringLiteral("\U0001D400");

// The log of the drawing above: glyph 8 shows the emoji, glyph 9 the letter (the glyph of the second
// run is noted by its place in the run as drawn once).
const DrawLog pageLog{{3, {{2, emoji}}}, {2, {{1, letter}}}};

} // namespace

TEST(PdfPatchTest, CharactersBeyondTheBasicPlaneAreAddedToTheirFontsMapInAnAppendedUpdate)
{
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "compressed streams" : "plain streams");
        const QByteArray original = compressed ? onePage() : onePage(stream(pageContents), stream(characterMap));
        QByteArray bytes = original;
        ASSERT_TRUE(mapSupplementaryCharacters(bytes, pageLog));
        ASSERT_TRUE(bytes.startsWith(original)) << "the file as written stays as it was";
        const QByteArray update = bytes.mid(original.size());
        // The new map replaces object 6: the old entries, then one each for glyphs 8 and 9, in UTF-16.
        const qsizetype object = update.indexOf("6 0 obj\n");
        ASSERT_GE(object, 0) << update.toStdString();
        EXPECT_TRUE(update.contains("1 beginbfrange\n<0000> <0003> <0041>\nendbfrange\n"
                                    "2 beginbfchar\n<0008> <D83DDE00>\n<0009> <D835DC00>\nendbfchar\nendcmap"))
            << update.toStdString();
        // Its cross-reference section points at it and the trailer chains to the first table.
        const qsizetype firstXref = startxref(original);
        EXPECT_TRUE(update.contains("xref\n0 1\n0000000000 65535 f \n6 1\n"
                                    + QByteArray::number(original.size() + object).rightJustified(10, '0')
                                    + " 00000 n \n"))
            << update.toStdString();
        EXPECT_TRUE(update.contains("/Size 7 /Root 1 0 R /Prev " + QByteArray::number(firstXref) + " >>"));
        EXPECT_TRUE(update.endsWith("startxref\n" + QByteArray::number(original.size() + update.indexOf("xref\n"))
                                    + "\n%%EOF\n"));
    }
}

TEST(PdfPatchTest, NothingIsAppendedWhenEveryNotedGlyphIsMappedAlready)
{
    const QByteArray original = onePage();
    for (const DrawLog& log : {DrawLog{{3, {}}, {2, {}}}, DrawLog{{3, {{0, emoji}}}, {2, {}}}}) {
        QByteArray bytes = original;
        EXPECT_TRUE(mapSupplementaryCharacters(bytes, log));
        EXPECT_EQ(bytes, original);
    }
}

// A log that does not match the pages, or pages that do not read, leave the file as the writer made it.
TEST(PdfPatchTest, AFileOrLogThatDoesNotMatchIsLeftAlone)
{
    QByteArray hugeTable = onePage();
    hugeTable.replace("xref\n0 7\n", "xref\n0 4611686018427387904\n");
    QByteArray contentsPastTheEnd = onePage(stream(pageContents));
    contentsPastTheEnd.replace("/Length " + QByteArray::number(pageContents.size()), "/Length 99999");
    const struct
    {
        const char* what;
        QByteArray bytes;
        DrawLog log;
    } cases[] = {
        {"one run more in the log", onePage(), DrawLog{pageLog[0], pageLog[1], {1, {{0, emoji}}}}},
        {"a run of another length", onePage(), DrawLog{{4, {{2, emoji}}}, pageLog[1]}},
        {"a noted glyph beyond its run", onePage(), DrawLog{{3, {{5, emoji}}}, pageLog[1]}},
        {"contents that are not deflated", onePage(stream(pageContents, "\n/Filter /FlateDecode")), pageLog},
        {"contents in another filter", onePage(stream(pageContents, "\n/Filter /LZWDecode")), pageLog},
        {"contents longer than the file", contentsPastTheEnd, pageLog},
        {"a cross-reference table larger than the file", hugeTable, pageLog},
        {"no cross-reference table", QByteArray("%PDF-1.4\nstartxref\n9\n%%EOF\n"), pageLog},
        {"not a PDF", QByteArray("BT\n/F5 10 Tf \n<0001> Tj\nET\n"), pageLog},
    };
    for (const auto& c : cases) {
        QByteArray bytes = c.bytes;
        EXPECT_FALSE(mapSupplementaryCharacters(bytes, c.log)) << c.what;
        EXPECT_EQ(bytes, c.bytes) << c.what;
    }
    const QByteArray whole = onePage(stream(pageContents), stream(characterMap));
    for (qsizetype size = 0; size < whole.size(); ++size) {
        QByteArray bytes = whole.left(size);
        mapSupplementaryCharacters(bytes, pageLog);
    }
}

TEST(PdfPatchTest, TheEmptyDocumentIsAValidPdfWithoutPages)
{
    const QByteArray bytes = emptyPdf();
    EXPECT_TRUE(bytes.startsWith("%PDF-1.4\n"));
    EXPECT_TRUE(bytes.contains("/Type /Pages /Kids [] /Count 0"));
    EXPECT_TRUE(bytes.endsWith("%%EOF\n"));
    expectOffsetsValid(bytes);
}
