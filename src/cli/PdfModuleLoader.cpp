// larkspire-cli draws PDFs through a module it loads on demand (see pdf/PdfModule.cpp): it does not link the
// drawing library (larkspire_reportpdf), and these definitions of ReportPdf's and ClientReportPdf's
// functions forward to the module.

#include "PdfModule.h"

#include "core/Error.h"
#include "report/ClientReportPdf.h"
#include "report/ReportPdf.h"

#include <QCoreApplication>

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace larkspire::cli {
namespace {

// The function-local static loads the module only on the first call; when its lambda throws, the
// static stays uninitialised, so the next call tries to load it again.
void* loadedModule()
{
    static void* const handle = []() -> void* {
        std::error_code failed;
        // The running program's own path, read on Linux through /proc, is the base for both places
        // searched.
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
        if (failed)
            throw MessageError(QStringLiteral("The PDF module could not be found: ")
                               + QString::fromStdString(failed.message()));
        // Beside the program in the build tree, under the library folder once installed.
        std::string firstError;
        // Tries the program's own folder first, then the module folder relative to it.
        for (const char* place : {".", LARKSPIRE_PDF_MODULE_DIR}) {
            const std::filesystem::path path = program.parent_path() / place / LARKSPIRE_PDF_MODULE_NAME;
            if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
                return module;
            // The first failure's message is kept, and a later one replaces it only when that file
            // exists, so a real load error wins over a file that is simply missing.
            if (firstError.empty() || std::filesystem::exists(path))
                firstError = ::dlerror();
        }
        throw MessageError(QStringLiteral("The PDF module could not be loaded: ") + QString::fromStdString(firstError));
    }();
    return handle;
}

// Looks up an entry point by its unmangled name in the module on each call and casts it to the
// declared type; a missing symbol throws.
template <typename Function>
Function* entry(const char* name)
{
    void* address = ::dlsym(loadedModule(), name);
    if (!address)
        throw MessageError(QStringLiteral("The PDF module lacks %1.").arg(QString::fromLatin1(name)));
    return reinterpret_cast<Function*>(address);
}

} // namespace

// The caller owns the application the module creates.
std::unique_ptr<QCoreApplication> makeGuiApplication(int& argc, char** argv)
{
    return std::unique_ptr<QCoreApplication>(
        entry<decltype(larkspirePdfApplication)>("larkspirePdfApplication")(&argc, argv));
}

} // namespace larkspire::cli

namespace larkspire {

// Each forwarder passes its arguments by address to the matching module function; errors the
// module throws reach the caller.
void ReportPdf::write(const QString& text, const QString& filePath)
{
    cli::entry<decltype(larkspirePdfWrite)>("larkspirePdfWrite")(&text, &filePath);
}

QByteArray ReportPdf::render(const QString& text)
{
    QByteArray pdf;
    cli::entry<decltype(larkspirePdfRender)>("larkspirePdfRender")(&text, &pdf);
    return pdf;
}

void ClientReportPdf::write(const ReportDocument& document, const QString& filePath)
{
    cli::entry<decltype(larkspirePdfWriteDocument)>("larkspirePdfWriteDocument")(&document, &filePath);
}

QByteArray ClientReportPdf::render(const ReportDocument& document)
{
    QByteArray pdf;
    cli::entry<decltype(larkspirePdfRenderDocument)>("larkspirePdfRenderDocument")(&document, &pdf);
    return pdf;
}

} // namespace larkspire
