#pragma once

// Runs larkspire-cli (the path in LARKSPIRE_CLI, which the test's CMake target defines) as a child process.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

#include <signal.h>

namespace larkspire::test {

struct CliRun
{
    int exitCode = -1;
    QByteArray out; // as written, for byte-exact comparisons
    QString err;
    bool crashed = false; // ended by a signal instead of exiting
};

struct CliOptions
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::function<void()> inChild; // runs in the child before the program starts (limits, signals)
};

// A larkspire-cli that runs while the test acts on it: reads what it has printed so far, sends it a signal
// (Ctrl+C), then takes its exit.
class CliChild
{
public:
    explicit CliChild(const QStringList& arguments, const CliOptions& options = {})
    {
        process.setProcessEnvironment(options.environment);
        if (options.inChild)
            process.setChildProcessModifier(options.inChild);
        process.start(QStringLiteral(LARKSPIRE_CLI), arguments);
        EXPECT_TRUE(process.waitForStarted()) << "larkspire-cli did not start";
    }

    ~CliChild()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    CliChild(const CliChild&) = delete;
    CliChild& operator=(const CliChild&) = delete;

    // Waits until `condition` holds, taking in the child's output meanwhile; false when the child ended or
    // `limitMs` passed first (a guard against a hang, not a measure).
    bool waitUntil(const std::function<bool()>& condition, int limitMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (process.state() != QProcess::Running || timer.hasExpired(limitMs)) {
                take();
                return condition();
            }
            process.waitForReadyRead(20);
            take();
        }
        return true;
    }

    // What the child has written so far.
    const QByteArray& output() const { return out; }
    QString error() const { return QString::fromUtf8(err); }

    void signal(int number) { ::kill(pid_t(process.processId()), number); }

    // Waits for the child to end and gives everything it wrote.
    CliRun finish(int limitMs = 60000)
    {
        EXPECT_TRUE(process.waitForFinished(limitMs)) << "larkspire-cli did not finish in time";
        take();
        return {process.exitCode(), out, QString::fromUtf8(err), process.exitStatus() == QProcess::CrashExit};
    }

private:
    void take()
    {
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
    }

    QProcess process;
    QByteArray out;
    QByteArray err;
};

inline CliRun runCli(const QStringList& arguments, const CliOptions& options = {})
{
    return CliChild(arguments, options).finish();
}

} // namespace larkspire::test
