/*
 * Draws report text into a QPdfWriter and turns the result into a finished file. drawLine paints
 * each glyph run of a laid-out line and logs its glyph count with the glyphs that show characters
 * beyond U+FFFF; patchedPdf runs the caller's drawing with that log, then blanks the document
 * information and, when the log noted any such glyph, extends the fonts' character maps. saveWhole
 * writes the bytes through QSaveFile.
 */
#include "report/PdfText.h"

#include "core/Error.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QSaveFile>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace larkspire::pdftext {

QFont reportFont(bool bold, double pointSize)
{
    // Only the family of the system font is taken; size, weight and slant are set here.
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

QList<Piece> layoutPieces(const QString& text)
{
    QList<Piece> pieces;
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
        // For "ab " followed by a 600-character word the pieces are (0, 3), (3, 256), (259, 256)
        // and (515, 88): the text before the word, then cuts of at most 256.
        if (wordEnd - i > maximumWordPiece) {
            if (i > pieceStart)
                pieces.append({pieceStart, i - pieceStart});
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text).mid(i, wordEnd - i).toString());
            const qsizetype length = wordEnd - i;
            qsizetype start = 0;
            while (start < length) {
                qsizetype end = std::min(start + maximumWordPiece, length);
                if (end < length) {
                    finder.setPosition(end);
                    // A cut inside a user-perceived character moves back to the previous boundary
                    // when that leaves the piece non-empty.
                    if (!finder.isAtBoundary()) {
                        const qsizetype previous = finder.toPreviousBoundary();
                        if (previous > start)
                            end = previous;
                        else if (text.at(i + end - 1).isHighSurrogate())
                            --end; // one character longer than a piece: cut between code points
                    }
                }
                pieces.append({i + start, end - start});
                start = end;
            }
            pieceStart = wordEnd;
        }
        i = wordEnd;
    }
    // Text after the last long word becomes a final piece, and empty text gives the single piece
    // (0, 0).
    if (pieceStart < text.size() || pieces.isEmpty())
        pieces.append({pieceStart, text.size() - pieceStart});
    return pieces;
}

namespace {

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
            // For a cluster of two supplementary code points shaped into one glyph, that glyph
            // gets both; shaped into two, each gets its own.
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

} // namespace

void drawLine(const QTextLine& line, const QString& text, QPainter& painter, QPointF topLeft, pdfpatch::DrawLog& log)
{
    QList<GlyphText> supplementary;
    // The cluster scan runs only for a line that holds a character beyond U+FFFF.
    if (hasSupplementaryCharacter(QStringView(text).mid(line.textStart(), line.textLength())))
        supplementary = supplementaryGlyphs(line, text);
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        if (glyphs.isEmpty())
            continue;
        painter.drawGlyphRun(topLeft, run);
        pdfpatch::DrawnRun entry{glyphs.size(), {}};
        for (const GlyphText& g : supplementary) {
            if (g.font != run.rawFont())
                continue;
            // A glyph is matched by raw font and glyph index; a glyph repeated in the run is noted
            // at its first position only.
            const qsizetype at = glyphs.indexOf(g.glyph);
            if (at >= 0)
                entry.text.append({at, g.text});
        }
        // One entry per non-empty run, in drawing order; mapSupplementaryCharacters pairs these
        // with the pages' text objects and answers false, changing nothing, when the counts
        // differ.
        log.append(entry);
    }
}

QByteArray patchedPdf(QSizeF pageSize, const std::optional<QString>& title,
                      const std::function<void(QPdfWriter&, pdfpatch::DrawLog&)>& drawPages)
{
    QByteArray bytes;
    pdfpatch::DrawLog log;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one unit is one point, so pageSize and drawing coordinates are in
        // points.
        writer.setResolution(72); // one unit is one point
        writer.setPageSize(QPageSize(pageSize, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        if (title)
            writer.setTitle(*title);
        drawPages(writer, log);
    }
    // Both patches answer false and leave the bytes unchanged when the file does not read as
    // expected; the unpatched bytes are then returned.
    pdfpatch::blankDocumentInformation(bytes,
                                       title ? pdfpatch::KeptInformation::title : pdfpatch::KeptInformation::nothing);
    if (std::any_of(log.begin(), log.end(), [](const pdfpatch::DrawnRun& run) { return !run.text.isEmpty(); }))
        pdfpatch::mapSupplementaryCharacters(bytes, log);
    return bytes;
}

void saveWhole(const QString& filePath, const std::function<QByteArray()>& render)
{
    // Built first so every failure below reports the same message naming the file.
    const FileError cannotSave(QStringLiteral("The file “%1” couldn’t be saved.").arg(QFileInfo(filePath).fileName()));
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw cannotSave;
    // A FileError from rendering, or a short write, discards the temporary file and becomes
    // cannotSave; other exceptions pass through.
    try {
        const QByteArray bytes = render();
        if (file.write(bytes) != bytes.size())
            throw FileError(QString());
    } catch (const FileError&) {
        file.cancelWriting();
        throw cannotSave;
    }
    // Commit moves the written file over filePath; until then an existing file is untouched.
    if (!file.commit())
        throw cannotSave;
}

} // namespace larkspire::pdftext
