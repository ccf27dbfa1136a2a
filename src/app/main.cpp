#include <QApplication>

#ifdef LARKSPIRE_HAVE_UI
#include "ui/Icons.h"
#include "ui/MainWindow.h"
#else
#include <QMainWindow>
#endif

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Larkspire"));
    QApplication::setOrganizationName(QStringLiteral("Larkspire"));
    QApplication::setApplicationDisplayName(QStringLiteral("Larkspire"));
    QGuiApplication::setDesktopFileName(QStringLiteral("larkspire"));
#ifdef LARKSPIRE_HAVE_UI
    QApplication::setWindowIcon(larkspire::applicationIcon());
    larkspire::MainWindow window;
#else
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Larkspire"));
    window.resize(1050, 720);
#endif
    window.show();
    return app.exec();
}
