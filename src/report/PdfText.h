#pragma once

#include "report/PdfPatch.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTextLayout>

#include <utility>

class QPainter;

// What both report layouts need to draw text into a QPdfWriter so that every character can be copied out
// again (with the file patched afterwards, see PdfPatch.h). Needs a QGuiApplication.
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

// Draws one line of a layout whose text is `text`, run by run, and notes each run in the log.
void drawLine(const QTextLine& line, const QString& text, QPainter& painter, QPointF topLeft, pdfpatch::DrawLog& log);

} // namespace larkspire::pdftext
