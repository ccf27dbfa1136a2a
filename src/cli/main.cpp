#include "Cli.h"

#include "ai/LocalAIEngine.h"
#include "ai/OllamaClient.h"
#include "core/Error.h"

#include <QGuiApplication>

#include <cstdio>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace larkspire;
using namespace larkspire::cli;

namespace {

void printHelp(FILE* to)
{
    QString text = QStringLiteral("Usage: larkspire-cli COMMAND [ARGUMENTS]\n\nCommands:\n");
    for (const auto& command : commands())
        text += QStringLiteral("  %1\n      %2\n").arg(command.usage, -40).arg(command.summary);
    text += QStringLiteral("\nOptions that name Ollama take loopback addresses only; the default is ")
        + ollama::authority(LocalAIEngine::defaultOllamaURL()) + QStringLiteral(".\n");
    text += QStringLiteral("larkspire-cli --version prints the version.\n");
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

// Standard error carries the command's own messages only: Qt's notes about the environment ("QStandardPaths:
// XDG_RUNTIME_DIR not set…" when run as root or from a service, font and platform notes) would be read as the
// command's errors by whoever runs it. Only a fatal message, which ends the program, is still written.
void onlyFatalMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg)
        return;
    const QByteArray bytes = message.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

} // namespace

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // A command runs once and ends: memory it frees is kept for its next allocation instead of being handed back
    // to the system and faulted in again. Reading a folder of large project files one after another otherwise
    // spends a third of its time in page faults (bench/ProjectStoreBench, BM_CliProjects).
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
#endif
    qInstallMessageHandler(onlyFatalMessages);
    // Only commands that draw pay for a QGuiApplication (fonts, the platform plugin).
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && commandNeedsGui(QString::fromLocal8Bit(argv[1]))) {
        // It never opens a window, so it needs no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Larkspire"));
    QCoreApplication::setOrganizationName(QStringLiteral("Larkspire"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LARKSPIRE_VERSION));

    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        printHelp(stderr);
        return 2;
    }
    const QString name = arguments.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        printHelp(stdout);
        return 0;
    }
    if (name == QLatin1String("--version")) {
        std::printf("larkspire-cli %s\n", LARKSPIRE_VERSION);
        return 0;
    }
    for (const auto& command : commands()) {
        if (command.name != name)
            continue;
        try {
            const Args args(arguments, command.options);
            if (args.helpRequested()) {
                const QByteArray help = commandHelp(command, args).toUtf8();
                std::fwrite(help.constData(), 1, size_t(help.size()), stdout);
                return 0;
            }
            return command.run(args);
        } catch (const UsageError& e) {
            printError(QString::fromUtf8(e.what()));
            printError(QStringLiteral("Usage: larkspire-cli %1").arg(command.usage));
            return 2;
        } catch (const Error& e) {
            printError(e.description());
            return 1;
        } catch (const std::exception& e) {
            printError(QString::fromUtf8(e.what()));
            return 1;
        }
    }
    printError(QStringLiteral("Unknown command “%1”.").arg(name));
    printHelp(stderr);
    return 2;
}
