#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QCoreApplication;

namespace larkspire {
struct ReportDocument;
}

// The entry points of larkspire-cli's PDF module, by their unmangled names.
extern "C" {
QCoreApplication* larkspirePdfApplication(int* argc, char** argv);
void larkspirePdfWrite(const QString* text, const QString* filePath); // throws larkspire::Error
void larkspirePdfRender(const QString* text, QByteArray* pdf);
void larkspirePdfWriteDocument(const larkspire::ReportDocument* document, const QString* filePath); // throws
void larkspirePdfRenderDocument(const larkspire::ReportDocument* document, QByteArray* pdf);
}

namespace larkspire::cli {

// A QGuiApplication made by the PDF module, which is loaded on first use; throws larkspire::Error when the
// module cannot be loaded.
std::unique_ptr<QCoreApplication> makeGuiApplication(int& argc, char** argv);

} // namespace larkspire::cli
