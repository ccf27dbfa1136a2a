#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Larkspire"));
    QApplication::setOrganizationName(QStringLiteral("Larkspire"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Larkspire"));
    window.resize(1050, 720);
    window.show();
    return app.exec();
}
