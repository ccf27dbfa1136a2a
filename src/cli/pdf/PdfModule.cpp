// The part of larkspire-cli that draws: loaded only by the commands that write a PDF, so that every other
// command starts without Qt Gui and the libraries it brings (fonts, X11, OpenGL, HarfBuzz).

#include "cli/PdfModule.h"
#include "report/ClientReportPdf.h"
#include "report/ReportPdf.h"

#include <QGuiApplication>

extern "C" {

QCoreApplication* larkspirePdfApplication(int* argc, char** argv)
{
    // It never opens a window, so it needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(*argc, argv);
}

void larkspirePdfWrite(const QString* text, const QString* filePath)
{
    larkspire::ReportPdf::write(*text, *filePath);
}

void larkspirePdfRender(const QString* text, QByteArray* pdf)
{
    *pdf = larkspire::ReportPdf::render(*text);
}

void larkspirePdfWriteDocument(const larkspire::ReportDocument* document, const QString* filePath)
{
    larkspire::ClientReportPdf::write(*document, *filePath);
}

void larkspirePdfRenderDocument(const larkspire::ReportDocument* document, QByteArray* pdf)
{
    *pdf = larkspire::ClientReportPdf::render(*document);
}
}
