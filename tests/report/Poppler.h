#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace larkspire::test {

// Runs one of poppler's tools; an empty optional when it is not installed.
inline std::optional<QString> poppler(const QString& tool, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitCode(), 0) << tool.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace larkspire::test

// Runs a poppler tool into `var`, or skips the test when poppler-utils is not installed.
#define POPPLER(var, tool, ...)                                                                                        \
    const auto var = larkspire::test::poppler(QStringLiteral(tool), __VA_ARGS__);                                      \
    if (!var)                                                                                                          \
        GTEST_SKIP() << tool " (poppler-utils) is not installed";
