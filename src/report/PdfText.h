#pragma once

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTextLayout>

#include <utility>

class QPainter;

// What it takes to draw report text into a QPdfWriter so that every character can be copied out
// again, and to tidy the file the writer leaves. Needs a QGuiApplication.
namespace larkspire::pdftext {

// The desktop's system font at a size in points, drawn without hinting and without ligatures.
QFont reportFont(bool bold, double pointSize);

// Longest run without white space handed to the layout engine in one piece: looking for a break
// inside a longer word costs the engine time that grows with the square of its length.
constexpr qsizetype maximumWordPiece = 256;

// A range of a paragraph's text: start and length.
using Piece = std::pair<qsizetype, qsizetype>;

// The paragraph's text in pieces for the layout engine: ordinary text stays whole; a word longer
// than maximumWordPiece code units is cut, between user-perceived characters where it can be,
// into pieces that each start a line of their own. The pieces cover the text, in order.
QList<Piece> layoutPieces(const QString& text);

// One glyph run as drawn, in drawing order: the PDF writer maps a glyph back to text only through
// characters of the Basic Multilingual Plane, so those beyond it are noted here for the glyphs that show them.
struct DrawnRun
{
    qsizetype glyphCount = 0;
    QList<std::pair<qsizetype, QString>> text; // glyph within the run, the characters it shows
};
using DrawLog = QList<DrawnRun>;

// Draws one line of a layout whose text is `text`, run by run, and notes each run in the log.
void drawLine(const QTextLine& line, const QString& text, QPainter& painter, QPointF topLeft, DrawLog& log);

// A valid PDF document with an empty page tree.
QByteArray emptyPdf();

// Keeps the writer's document information dictionary to its title alone: the creator, producer
// and dates it adds are blanked. Every offset of the file stays valid.
void keepOnlyTitle(QByteArray& bytes);

// Adds the characters beyond U+FFFF that the log noted to the character maps of the fonts that drew
// them, as an update appended to the file. A file that does not read as expected is left as it is.
void withSupplementaryCharactersMapped(QByteArray& bytes, const DrawLog& log);

} // namespace larkspire::pdftext
