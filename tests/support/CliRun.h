#pragma once

// Runs larkspire-cli (the path in LARKSPIRE_CLI, which the test's CMake target defines) as a child process.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace larkspire::test {

struct CliRun
{
    int exitCode = -1;
    QByteArray out; // as written, for byte-exact comparisons
    QString err;
};

struct CliOptions
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::function<void()> inChild; // runs in the child before the program starts (limits, signals)
};

inline CliRun runCli(const QStringList& arguments, const CliOptions& options = {})
{
    QProcess process;
    process.setProcessEnvironment(options.environment);
    if (options.inChild)
        process.setChildProcessModifier(options.inChild);
    process.start(QStringLiteral(LARKSPIRE_CLI), arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << "larkspire-cli did not finish in time";
    return {process.exitCode(), process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace larkspire::test
