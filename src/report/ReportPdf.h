#pragma once

#include <QString>

namespace larkspire {

// Renders report text as an A4 PDF: lines starting with "#" become bold headings without their
// marks, every other line is printed as typed. Needs a QGuiApplication.
class ReportPdf
{
public:
    // Writes the PDF to filePath, replacing it whole; throws FileError when it cannot be written.
    // An empty text gives a PDF without pages.
    static void write(const QString& text, const QString& filePath);

    // The same document as bytes.
    static QByteArray render(const QString& text);

    static constexpr double pageWidth = 595;
    static constexpr double pageHeight = 842;
    static constexpr double marginLeft = 48;
    static constexpr double marginBottom = 55;
    static constexpr double textWidth = 499;
    static constexpr double textHeight = 732;
};

} // namespace larkspire
