/*
 * Holds the machinery shared by the larkspire-cli commands: option factories, argument parsing, a
 * command registry kept sorted by name, and the choice of Ollama address and model. Each command's
 * static CommandRegistration fills the registry at start-up. A command then builds Args from its
 * declared options and reads positional words and option values. Long work runs through runSync.
 * During that work, TerminalProgress redraws one status row on stderr and InterruptCancels turns
 * Ctrl+C into a call on the event loop. Results leave as compact JSON lines on stdout, messages as
 * lines on stderr.
 */
#include "Cli.h"

#include "ai/LocalAIEngine.h"
#include "ai/OllamaClient.h"
#include "core/Error.h"
#include "core/JsonWriter.h"
#include "core/Sync.h"
#include "workflow/WorkspaceModel.h"

#include <QCommandLineParser>
#include <QSocketNotifier>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include <cstdio>

namespace larkspire::cli {

Option folderOption()
{
    return {QStringLiteral("folder"), QStringLiteral("DIR"), QStringLiteral("The projects folder.")};
}

Option projectOption()
{
    return {QStringLiteral("project"), QStringLiteral("NAME"),
            QStringLiteral("The project, by its exact name or its id.")};
}

Option modelOption(const QString& valueName)
{
    return {QStringLiteral("model"), valueName, QStringLiteral("The Ollama model to use.")};
}

Option ollamaOption()
{
    return {QStringLiteral("ollama"), QStringLiteral("URL"),
            QStringLiteral("The Ollama server, on this computer only (default 127.0.0.1:11434).")};
}

Args::Args(const QStringList& arguments, const QList<Option>& options)
    : parser(std::make_shared<QCommandLineParser>())
{
    const auto find = [&](const QString& name) {
        return std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.name == name; });
    };
    // Our own pass decides what is an option, so that the messages stay ours and a word such as "-x" or "--"
    // stays a positional word; the parser then reads a list it cannot misread: options as "--name=value",
    // then "--" and the positional words.
    QStringList normalised;
    std::optional<UsageError> firstError;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // Only words of more than two characters that begin with "--" are options. A lone "--",
        // "-x" or any other word stays positional.
        if (!word.startsWith(QLatin1String("--")) || word.size() == 2) {
            words.append(word);
            continue;
        }
        QString name = word.mid(2);
        std::optional<QString> inlineValue;
        if (const auto eq = name.indexOf(u'='); eq >= 0) {
            inlineValue = name.mid(eq + 1);
            name = name.left(eq);
        }
        const auto option = find(name);
        // --help never reaches the parser; it only sets the flag, and it silences any option error
        // found.
        if (name == QLatin1String("help") && !inlineValue) {
            help = true;
        } else if (option != options.end() && option->valueName.isEmpty() && !inlineValue) {
            normalised.append(word);
        } else if (option != options.end() && !option->valueName.isEmpty()) {
            // A value option as the last word with no "=value" is an error. Only the first error
            // found is kept and thrown.
            if (!inlineValue && i + 1 >= arguments.size()) {
                if (!firstError)
                    firstError.emplace(QStringLiteral("Option --%1 needs a value.").arg(name));
                continue;
            }
            // Example: "--folder x url" becomes "--folder=x" here, with "url" left among the
            // positional words.
            normalised.append(QStringLiteral("--%1=%2").arg(name, inlineValue ? *inlineValue : arguments[++i]));
        } else if (!firstError) {
            firstError.emplace(QStringLiteral("Unknown option --%1.").arg(name));
        }
    }
    if (firstError && !help)
        throw *firstError;

    for (const Option& option : options) {
        QCommandLineOption declared(option.name, option.description);
        if (!option.valueName.isEmpty())
            declared.setValueName(option.valueName);
        parser->addOption(declared);
        names.append(option.name);
    }
    parser->addOption(QCommandLineOption(QStringLiteral("help"), QStringLiteral("Show this usage and exit.")));
    // The parser expects a program name first. The "--" before the positional words stops it from
    // reading any of them as options.
    normalised.prepend(QStringLiteral("larkspire-cli"));
    normalised.append(QStringLiteral("--"));
    normalised.append(words);
    if (!parser->parse(normalised))
        throw UsageError(parser->errorText());
    words = parser->positionalArguments();
}

QString Args::optionsHelp() const
{
    const QString text = parser->helpText();
    // Keeps only the part of the parser's help from "Options:" on, or nothing when that heading is
    // absent.
    const auto at = text.indexOf(QLatin1String("Options:"));
    return at < 0 ? QString() : text.mid(at);
}

QString commandHelp(const Command& command, const Args& args)
{
    return QStringLiteral("Usage: larkspire-cli %1\n\n%2\n\n%3")
        .arg(command.usage, command.summary, args.optionsHelp());
}

QString Args::positional(qsizetype index, const char* name) const
{
    if (index >= words.size())
        throw UsageError(QStringLiteral("Missing %1.").arg(QString::fromUtf8(name)));
    return words[index];
}

void Args::expectPositional(qsizetype count) const
{
    // The count must match exactly. Extra words are reported by the first one beyond the count.
    if (words.size() < count)
        throw UsageError(QStringLiteral("Missing argument."));
    if (words.size() > count)
        throw UsageError(QStringLiteral("Unexpected argument “%1”.").arg(words[count]));
}

bool Args::has(const QString& option) const
{
    // The check against declared names comes first because the parser warns about names it was not
    // given.
    return names.contains(option) && parser->isSet(option);
}

QString Args::value(const QString& option, const QString& fallback) const
{
    const QStringList given = values(option);
    // When an option is repeated the last value wins: "--model a --model b" gives "b".
    return given.isEmpty() ? fallback : given.last();
}

QStringList Args::values(const QString& option) const
{
    // The parser warns about names it was not given; a command may ask about any.
    return names.contains(option) ? parser->values(option) : QStringList();
}

QString Args::required(const QString& option) const
{
    if (!has(option))
        throw UsageError(QStringLiteral("Option --%1 is required.").arg(option));
    return value(option);
}

namespace {
// The list is a function-local static, so registrations from static initialisers in other files
// find it built whatever their order.
QList<Command>& registry()
{
    static QList<Command> list;
    return list;
}
} // namespace

CommandRegistration::CommandRegistration(Command command)
{
    auto& list = registry();
    // Inserting before the first greater name keeps the list sorted. Equal names stay in
    // registration order.
    auto at = std::find_if(list.begin(), list.end(), [&](const Command& c) { return c.name > command.name; });
    list.insert(at, std::move(command));
}

const QList<Command>& commands()
{
    return registry();
}

bool commandNeedsGui(const QString& name)
{
    const auto& list = registry();
    return std::any_of(list.begin(), list.end(), [&](const Command& c) { return c.name == name && c.needsGui; });
}

QUrl ollamaAddress(const Args& args)
{
    // Without --ollama the environment's address is used, else the default. An address the
    // environment gives that is refused becomes a usage error.
    if (!args.has(QStringLiteral("ollama"))) {
        try {
            return ollama::addressFromEnvironment().value_or(LocalAIEngine::defaultOllamaURL());
        } catch (const Error& refused) {
            throw UsageError(refused.description());
        }
    }
    const std::optional<QUrl> address = ollama::loopbackAddress(args.value(QStringLiteral("ollama")));
    if (!address)
        throw UsageError(
            QStringLiteral("--ollama must be an http address on this computer (127.0.0.0/8, ::1 or localhost)."));
    return *address;
}

void chooseModel(WorkspaceModel& workspace, const Args& args)
{
    // A given model is taken as is, without asking the server. Otherwise the models are fetched,
    // and a failure is printed without stopping the command.
    if (args.has(QStringLiteral("model"))) {
        workspace.setSelectedModel(args.value(QStringLiteral("model")));
        return;
    }
    runSync(workspace.models());
    if (workspace.aiError())
        printError(*workspace.aiError());
}

TerminalProgress::TerminalProgress()
    : terminal(::isatty(STDERR_FILENO) == 1)
{ }

TerminalProgress::~TerminalProgress()
{
    clear();
}

void TerminalProgress::show(const QString& line)
{
    if (!terminal)
        return;
    // A carriage return followed by the ANSI erase-to-end-of-line sequence redraws the same row in
    // place.
    const QByteArray bytes = "\r\x1b[K" + line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    shown = true;
}

void TerminalProgress::clear()
{
    // "shown" avoids erasing a row that holds no progress.
    if (!terminal || !shown)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown = false;
}

namespace {
// A signal handler may do little more than write(): the byte it writes wakes the event loop, so
// a long wait for the network or the model is not broken by polling.
int interruptPipe[2] = {-1, -1};
extern "C" void onSigint(int)
{
    // errno is saved and restored because write() in the handler may change it under the
    // interrupted code.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(interruptPipe[1], &byte, 1);
    // Resetting to the default means a second Ctrl+C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
    errno = saved;
}

void drain(int fd)
{
    char buffer[64];
    // The pipe is non-blocking, so reading stops once it is empty; leftover bytes from an earlier
    // interrupt are discarded.
    while (::read(fd, buffer, sizeof buffer) > 0) { }
}
} // namespace

InterruptCancels::InterruptCancels(std::function<void()> onInterrupt)
{
    // The pipe is made once and reused by later scopes.
    if (interruptPipe[0] < 0 && ::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without a pipe Ctrl+C simply ends the program
    drain(interruptPipe[0]);
    notifier = std::make_unique<QSocketNotifier>(interruptPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [this, onInterrupt = std::move(onInterrupt)]() {
                         drain(interruptPipe[0]);
                         // Disabling the notifier limits each scope to one cancel call.
                         notifier->setEnabled(false);
                         onInterrupt();
                     });
    std::signal(SIGINT, onSigint);
}

InterruptCancels::~InterruptCancels()
{
    // Leaving the scope hands Ctrl+C back to its default action.
    std::signal(SIGINT, SIG_DFL);
}

void printJson(const Json& value)
{
    // Each value is written compactly and flushed, so a reader sees every line as soon as it is
    // produced.
    const std::string text = json::writeCompact(value);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printError(const QString& message)
{
    const QByteArray bytes = message.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace larkspire::cli
