// How larkspire-cli reads its command line: each subcommand's --help, and the usage errors scripts rely on.

#include "support/CliRun.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Both streams as text: usage and messages.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

CliRun cli(const QStringList& arguments)
{
    const larkspire::test::CliRun run = larkspire::test::runCli(arguments);
    return {run.exitCode, QString::fromUtf8(run.out), run.err};
}

// The usage lines of the top-level --help, by command: "audit" -> "audit URL [--extended]".
QList<std::pair<QString, QString>> listedCommands()
{
    QList<std::pair<QString, QString>> commands;
    const QRegularExpression line(QStringLiteral("^  (([a-z][a-z-]*)( .*)?)$"), QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(cli({QStringLiteral("--help")}).out); match.hasNext();) {
        const auto m = match.next();
        commands.append({m.captured(2), m.captured(1).trimmed()});
    }
    return commands;
}

TEST(CommandLine, EverySubcommandPrintsItsOwnUsageAndOptionsOnHelp)
{
    const auto commands = listedCommands();
    ASSERT_GE(commands.size(), 12);
    for (const auto& [name, usage] : commands) {
        SCOPED_TRACE(name.toStdString());
        // --help wins over anything else on the line, even a mistake.
        for (const QStringList& arguments : {QStringList{name, QStringLiteral("--help")},
                                             QStringList{name, QStringLiteral("--bogus"), QStringLiteral("--help")}}) {
            const CliRun run = cli(arguments);
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: larkspire-cli ") + usage + u'\n'))
                << run.out.toStdString();
            for (const auto& option : QRegularExpression(QStringLiteral("--[a-z-]+")).globalMatch(usage)) {
                const QRegularExpression described(QStringLiteral("^  ") + option.captured()
                                                       + QStringLiteral("\\b.*\\w"),
                                                   QRegularExpression::MultilineOption);
                EXPECT_TRUE(described.match(run.out).hasMatch()) << option.captured().toStdString();
            }
        }
    }
}

TEST(CommandLine, UsageErrorsKeepTheirMessagesAndExitTwo)
{
    const QString auditUsage = QStringLiteral("Usage: larkspire-cli audit URL [--extended]\n");
    const QString projectsUsage = QStringLiteral("Usage: larkspire-cli projects --folder DIR\n");
    const QString removeUsage = QStringLiteral("Usage: larkspire-cli remove --folder DIR --project NAME [--trash]\n");
    const struct
    {
        QStringList arguments;
        QString err;
    } cases[] = {
        {{"audit"}, "Missing argument.\n" + auditUsage},
        {{"audit", "--bogus", "https://example.com/"}, "Unknown option --bogus.\n" + auditUsage},
        // A flag takes no value, and --help takes none either.
        {{"audit", "--extended=yes", "https://example.com/"}, "Unknown option --extended.\n" + auditUsage},
        {{"audit", "--help=1"}, "Unknown option --help.\n" + auditUsage},
        // Words with one dash, and "--" itself, are positional words as before.
        {{"audit", "-x", "https://example.com/"}, "Unexpected argument “https://example.com/”.\n" + auditUsage},
        {{"projects", "--folder", "/nonexistent", "--"}, "Unexpected argument “--”.\n" + projectsUsage},
        {{"projects", "--folder"}, "Option --folder needs a value.\n" + projectsUsage},
        {{"projects"}, "Option --folder is required.\n" + projectsUsage},
        // The first mistake on the line is the one reported.
        {{"remove", "--trash=1", "--folder"}, "Unknown option --trash.\n" + removeUsage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CliRun run = cli(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, QString());
    }
}

TEST(CommandLine, AnOptionsValueIsTheNextWordWhateverItLooksLike)
{
    // "--help" here names the project, so the command runs (and stops at the missing folder).
    const CliRun run
        = cli({"report", "--folder", "/nonexistent", "--project", "--help", "--page", "x", "--out", "r.md"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.endsWith(QStringLiteral("The folder “/nonexistent” doesn’t exist.\n")))
        << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
}

// Commands that name a saved page find it by one rule: the address as stored, or typed as the address
// rule reads it. `project-review` with one page found stops at needing two, so no model is asked.
TEST(CommandLine, CommandsFindASavedPageByOneRule)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString dir = folder.path();
    ASSERT_EQ(cli({"new-project", "https://example.com/a", "--folder", dir, "--name", "Acme"}).exitCode, 0);
    ASSERT_EQ(cli({"add-page", "https://example.com/b", "--folder", dir, "--project", "Acme"}).exitCode, 0);

    const auto report = [&](const QString& typed) {
        return cli({"report", "--folder", dir, "--project", "Acme", "--page", typed, "--out", dir + "/r.md"});
    };
    const auto review = [&](const QString& typed) {
        return cli({"project-review", "--folder", dir, "--project", "Acme", "--model", "m", "--page", typed, "--ollama",
                    "http://127.0.0.1:9"});
    };
    // As stored, and as typed before the rule adds the scheme and trims the blanks.
    for (const QString& typed : {QStringLiteral("https://example.com/a"), QStringLiteral("  example.com/a ")}) {
        SCOPED_TRACE(typed.toStdString());
        const CliRun reported = report(typed);
        EXPECT_EQ(reported.exitCode, 0) << reported.err.toStdString();
        const CliRun reviewed = review(typed);
        EXPECT_EQ(reviewed.exitCode, 1);
        EXPECT_TRUE(reviewed.err.contains(u"needs at least two pages")) << reviewed.err.toStdString();
    }
    for (const QString& typed : {QStringLiteral("https://example.com/A"), QStringLiteral("not an address")}) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(report(typed).err, QStringLiteral("The project “Acme” has no page %1.\n").arg(typed));
        EXPECT_EQ(review(typed).err, QStringLiteral("No page “%1” in project “Acme”.\n").arg(typed));
    }
}

} // namespace

// Run as root or from a service, Qt has notes about the environment ("QStandardPaths: XDG_RUNTIME_DIR not set");
// standard error carries the command's own messages only, even with every Qt category switched on.
TEST(CommandLine, QtsOwnMessagesNeverReachStandardError)
{
    larkspire::test::CliOptions options;
    options.environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    options.environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*=true"));
    options.environment.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
    // `report` starts the drawing's application (fonts, a platform plugin) even for its help.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("report"), QStringLiteral("--help")}}) {
        const larkspire::test::CliRun run = larkspire::test::runCli(arguments, options);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, QString()) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.out.startsWith("Usage: larkspire-cli ")) << run.out.toStdString();
    }
}

// A page address with a user name or password is refused by every command that takes one, with the
// same message, before anything is sent or saved; the password is printed nowhere.
TEST(CommandLine, AddressesWithCredentialsAreRefusedEverywhere)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString address = QStringLiteral("http://user:secret@127.0.0.1:9/page");
    const QString dir = folder.path();
    const QList<QStringList> commands = {
        {QStringLiteral("audit"), address},
        {QStringLiteral("audit"), address, QStringLiteral("--extended")},
        {QStringLiteral("review"), address, QStringLiteral("--model"), QStringLiteral("m")},
        {QStringLiteral("schema"), address},
        {QStringLiteral("analyse"), address, QStringLiteral("--folder"), dir},
        {QStringLiteral("new-project"), address, QStringLiteral("--folder"), dir},
        {QStringLiteral("add-page"), QStringLiteral("user:secret@example.com/page"), QStringLiteral("--folder"), dir,
         QStringLiteral("--project"), QStringLiteral("Example")},
    };
    for (const QStringList& arguments : commands) {
        const CliRun run = cli(arguments);
        EXPECT_EQ(run.exitCode, 1) << qPrintable(arguments.join(u' '));
        EXPECT_EQ(run.err, QStringLiteral("Page addresses with a user name or password are not accepted.\n"))
            << qPrintable(arguments.join(u' '));
        EXPECT_FALSE(run.out.contains(u"secret")) << qPrintable(arguments.join(u' '));
    }
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << "nothing was saved";
}
