#pragma once

#include "report/PdfPatch.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <functional>
#include <optional>
#include <utility>

class QPainter;
class QPdfWriter;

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

// A whole PDF: `drawPages` draws on a writer with pages of pageSize points, one unit a point and no margins,
// and notes what it draws in the log; the file is then patched so that its document information holds the title
// when there is one and nothing otherwise, and so that every drawn character can be copied out. Throws FileError
// when the writer cannot be drawn on.
QByteArray patchedPdf(QSizeF pageSize, const std::optional<QString>& title,
                      const std::function<void(QPdfWriter&, pdfpatch::DrawLog&)>& drawPages);

// Replaces filePath whole with what `render` gives: written beside it and moved into place, so an old file is
// replaced whole or kept. Throws FileError naming the file when it cannot be written.
void saveWhole(const QString& filePath, const std::function<QByteArray()>& render);

} // namespace larkspire::pdftext
