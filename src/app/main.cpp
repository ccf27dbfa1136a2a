/*
 * Starts the desktop application. A --version or --help argument is printed to standard output and
 * the process exits with 0 before any Qt object is built. Otherwise a QApplication gets the
 * application's names, version, desktop file name and icon, and the main window is shown until the
 * event loop returns.
 */
#include <QApplication>

#include "ui/Icons.h"
#include "ui/MainWindow.h"

#include <cstdio>
#include <cstring>

namespace {

// Answered before QApplication exists, so that both work without a display.
bool answerInformationOption(int argc, char** argv)
{
    // Every argument is scanned, and the first of --version, --help or -h wins; any other
    // argument, including Qt's own options, is left for QApplication to read.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("larkspire %s\n", LARKSPIRE_VERSION);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Usage: larkspire [--version] [--help] [Qt options]\n\n"
                        "Opens the Larkspire window. larkspire-cli runs the same checks from a terminal;\n"
                        "see man larkspire-cli.\n");
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // An answered option ends the process here, so the Qt setup below never runs for it.
    if (answerInformationOption(argc, argv))
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Larkspire"));
    QApplication::setOrganizationName(QStringLiteral("Larkspire"));
    QApplication::setApplicationDisplayName(QStringLiteral("Larkspire"));
    QApplication::setApplicationVersion(QStringLiteral(LARKSPIRE_VERSION));
    // The desktop file name lets the desktop shell match the window to its larkspire desktop
    // entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("larkspire"));
    QApplication::setWindowIcon(larkspire::applicationIcon());
    larkspire::MainWindow window;
    window.show();
    return app.exec();
}
