/*
 * Runs the GUI test suite under googletest inside a QApplication, with Qt's test-mode standard
 * paths and a fixed organisation and application name.
 */
#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    // Set before the QApplication exists, since it picks its platform on construction; a platform
    // already named in the environment is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("LarkspireTests"));
    QApplication::setApplicationName(QStringLiteral("LarkspireTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
