/*
 * Runs the non-GUI test suite under googletest inside a QCoreApplication, with test-mode standard
 * paths and a fixed application name.
 */
#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("LarkspireTests"));
    QCoreApplication::setApplicationName(QStringLiteral("LarkspireTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
