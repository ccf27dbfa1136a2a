#pragma once

#include "report/ReportDocument.h"

#include <QByteArray>
#include <QString>

namespace larkspire {

// Draws a ReportDocument on A4 pages: headings in bold, kept on the page of the first two lines
// that follow them; bold runs; lists with hanging markers; "Page N of M" in every footer. The text
// is drawn as text (every character can be copied out) in embedded fonts, and the document
// information holds the document's title and nothing else. Needs a QGuiApplication.
class ClientReportPdf
{
public:
    // Replaces filePath whole; throws FileError when it cannot be written.
    static void write(const ReportDocument& document, const QString& filePath);
    static QByteArray render(const ReportDocument& document);

    static constexpr double pageWidth = 595;
    static constexpr double pageHeight = 842;
    static constexpr double marginLeft = 56;
    static constexpr double marginTop = 56;
    static constexpr double textWidth = pageWidth - 2 * marginLeft;
    // The footer sits in the bottom margin, below the column.
    static constexpr double textHeight = pageHeight - marginTop - 72;
    static constexpr double footerBaseline = pageHeight - 36;
};

} // namespace larkspire
