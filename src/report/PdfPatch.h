#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// Changes to a PDF that QPdfWriter has just written. They read only what that writer produces (one
// cross-reference table, one operator a line in the page contents) and keep every offset of the file valid:
// bytes are blanked in place or an update is appended. A file that does not read as expected is left as it
// is, and the call answers false.
namespace larkspire::pdfpatch {

// One glyph run as drawn, in drawing order: the PDF writer maps a glyph back to text only through
// characters of the Basic Multilingual Plane, so those beyond it are noted here for the glyphs that show them.
struct DrawnRun
{
    qsizetype glyphCount = 0;
    QList<std::pair<qsizetype, QString>> text; // glyph within the run, the characters it shows
};
using DrawLog = QList<DrawnRun>;

// A valid PDF document with an empty page tree.
QByteArray emptyPdf();

// What of the writer's document information dictionary survives.
enum class KeptInformation {
    nothing, // the dictionary is emptied and the trailer no longer refers to it
    title, // the title alone stays; the creator, producer and dates go
};

// Blanks the document information dictionary that the writer always adds (title, creator, producer, date).
bool blankDocumentInformation(QByteArray& bytes, KeptInformation kept);

// Adds the characters beyond U+FFFF that the log noted to the character maps (ToUnicode) of the fonts that
// drew them, so that text copied or extracted from the PDF has them. The log must follow the text objects of
// the pages one for one. True also when there was nothing to add.
bool mapSupplementaryCharacters(QByteArray& bytes, const DrawLog& log);

} // namespace larkspire::pdfpatch
