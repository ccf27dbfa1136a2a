#pragma once

#include "core/Json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <stdexcept>

class QCommandLineParser;
class QSocketNotifier;

namespace larkspire {
class WorkspaceModel;
}

namespace larkspire::cli {

// A mistake in how the command was called: printed with the usage, exit status 2.
class UsageError : public std::runtime_error
{
public:
    explicit UsageError(const QString& message)
        : std::runtime_error(message.toStdString())
    { }
};

// One option of a subcommand: a flag when `valueName` is empty, else "--name VALUE".
struct Option
{
    QString name;
    QString valueName;
    QString description;
};

// Options several subcommands share, described once.
Option folderOption();
Option projectOption();
Option modelOption(const QString& valueName);
Option ollamaOption();

// Parsed arguments of one subcommand: positional words and --name value options, read by the
// subcommand's own QCommandLineParser. Option values come as the next word or after "=".
class Args
{
public:
    // Anything else starting with "--" than `options` and --help is a usage error (thrown unless
    // --help was given).
    Args(const QStringList& arguments, const QList<Option>& options);

    bool helpRequested() const { return help; }
    // The parser's option list, e.g. "Options:\n  --folder <DIR>  The projects folder.\n".
    QString optionsHelp() const;

    const QStringList& positional() const { return words; }
    QString positional(qsizetype index, const char* name) const; // throws UsageError when missing
    void expectPositional(qsizetype count) const; // exactly this many

    bool has(const QString& option) const;
    QString value(const QString& option, const QString& fallback = QString()) const; // last given
    QStringList values(const QString& option) const; // every one given
    QString required(const QString& option) const;

private:
    std::shared_ptr<QCommandLineParser> parser;
    QStringList names;
    QStringList words;
    bool help = false;
};

struct Command
{
    QString name;
    QString usage; // e.g. "audit URL"
    QString summary; // one line
    QList<Option> options;
    std::function<int(const Args& arguments)> run;
    bool needsGui = false; // fonts or drawing: the command runs under a QGuiApplication
};

// "Usage: larkspire-cli audit URL [--extended]", the summary and the options, for `audit --help`.
QString commandHelp(const Command& command, const Args& args);

// Registers a subcommand; declare one static instance per command file.
struct CommandRegistration
{
    explicit CommandRegistration(Command command);
};
const QList<Command>& commands();
bool commandNeedsGui(const QString& name);

// The Ollama base address from --ollama, else OLLAMA_HOST, else 127.0.0.1:11434; loopback addresses only.
QUrl ollamaAddress(const Args& args);

// The model of --model; without it, as the window does, the first one Ollama lists (what keeps Ollama from
// listing them goes to standard error, and the run goes on without a model).
void chooseModel(WorkspaceModel& workspace, const Args& args);

// One line on standard error that rewrites itself, only when standard error is a terminal.
class TerminalProgress
{
public:
    TerminalProgress();
    ~TerminalProgress(); // clears the line
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;
    void show(const QString& line);
    void clear();

private:
    bool terminal = false;
    bool shown = false;
};

// While it lives, Ctrl+C calls `onInterrupt` (on the event loop) once; a second Ctrl+C ends the
// program as usual.
class InterruptCancels
{
public:
    explicit InterruptCancels(std::function<void()> onInterrupt);
    ~InterruptCancels();
    InterruptCancels(const InterruptCancels&) = delete;
    InterruptCancels& operator=(const InterruptCancels&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier;
};

// Writes the JSON document and a line feed to standard output.
void printJson(const Json& value);
// Writes a line to standard error.
void printError(const QString& message);

} // namespace larkspire::cli
