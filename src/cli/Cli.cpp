#include "Cli.h"

#include "ai/LocalAIEngine.h"
#include "ai/OllamaClient.h"
#include "core/Error.h"
#include "core/JsonWriter.h"

#include <QTimer>

#include <nlohmann/json.hpp>

#include <csignal>
#include <unistd.h>

#include <algorithm>

#include <cstdio>

namespace larkspire::cli {

Args::Args(const QStringList& arguments, const QStringList& valueOptions, const QStringList& flags)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (word.startsWith(QLatin1String("--")) && word.size() > 2) {
            QString name = word.mid(2);
            QString inlineValue;
            bool hasInline = false;
            if (const auto eq = name.indexOf(u'='); eq >= 0) {
                inlineValue = name.mid(eq + 1);
                name = name.left(eq);
                hasInline = true;
            }
            if (flags.contains(name) && !hasInline) {
                options[name].append(QString());
            } else if (valueOptions.contains(name)) {
                if (hasInline) {
                    options[name].append(inlineValue);
                } else {
                    if (i + 1 >= arguments.size())
                        throw UsageError(QStringLiteral("Option --%1 needs a value.").arg(name));
                    options[name].append(arguments[++i]);
                }
            } else {
                throw UsageError(QStringLiteral("Unknown option --%1.").arg(name));
            }
        } else {
            words.append(word);
        }
    }
}

QString Args::positional(qsizetype index, const char* name) const
{
    if (index >= words.size())
        throw UsageError(QStringLiteral("Missing %1.").arg(QString::fromUtf8(name)));
    return words[index];
}

void Args::expectPositional(qsizetype count) const
{
    if (words.size() < count)
        throw UsageError(QStringLiteral("Missing argument."));
    if (words.size() > count)
        throw UsageError(QStringLiteral("Unexpected argument “%1”.").arg(words[count]));
}

bool Args::has(const QString& option) const
{
    return options.contains(option);
}

QString Args::value(const QString& option, const QString& fallback) const
{
    const auto it = options.find(option);
    return it == options.end() || it->isEmpty() ? fallback : it->last();
}

QStringList Args::values(const QString& option) const
{
    return options.value(option);
}

QString Args::required(const QString& option) const
{
    if (!has(option))
        throw UsageError(QStringLiteral("Option --%1 is required.").arg(option));
    return value(option);
}

namespace {
QList<Command>& registry()
{
    static QList<Command> list;
    return list;
}
} // namespace

CommandRegistration::CommandRegistration(Command command)
{
    auto& list = registry();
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
    const QByteArray bytes = "\r\x1b[K" + line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    shown = true;
}

void TerminalProgress::clear()
{
    if (!terminal || !shown)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown = false;
}

namespace {
volatile std::sig_atomic_t interrupted = 0;
extern "C" void onSigint(int)
{
    interrupted = 1;
    std::signal(SIGINT, SIG_DFL);
}
} // namespace

InterruptCancels::InterruptCancels(std::function<void()> onInterrupt)
    : poll(std::make_unique<QTimer>())
{
    interrupted = 0;
    std::signal(SIGINT, onSigint);
    // A signal handler may only set a flag; the event loop looks at it.
    poll->setInterval(50);
    QObject::connect(poll.get(), &QTimer::timeout, poll.get(), [this, onInterrupt = std::move(onInterrupt)]() {
        if (!interrupted)
            return;
        poll->stop();
        onInterrupt();
    });
    poll->start();
}

InterruptCancels::~InterruptCancels()
{
    std::signal(SIGINT, SIG_DFL);
}

void printJson(const Json& value)
{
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
