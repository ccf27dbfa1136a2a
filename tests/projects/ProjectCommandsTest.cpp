// The project commands of larkspire-cli, run as a script would run them.

#include "projects/WebsiteProject.h"
#include "core/JsonReader.h"
#include "support/CliRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace larkspire;

namespace {

// Parses the run's standard output as one JSON document; every check on a printed value goes
// through here.
Json jsonOf(const test::CliRun& run)
{
    return json::parse(run.out);
}

class ProjectCommands : public ::testing::Test
{
protected:
    QTemporaryDir temp;
    // The fixture does not create this folder itself; the commands are run against it as it is.
    QString root() const { return temp.path() + QStringLiteral("/Projects"); }

    // The arguments are taken by value, so appending --folder after the command's own arguments
    // leaves the caller's list unchanged.
    test::CliRun cli(QStringList arguments)
    {
        arguments << QStringLiteral("--folder") << root();
        // The Trash of this test, never the user's.
        test::CliOptions options;
        // HOME and XDG_DATA_HOME point inside the temporary folder, so a move to the Trash lands
        // under temp/share/Trash, which the test at 197 checks.
        options.environment.insert(QStringLiteral("HOME"), temp.path());
        options.environment.insert(QStringLiteral("XDG_DATA_HOME"), temp.path() + QStringLiteral("/share"));
        return test::runCli(arguments, options);
    }

    // get<std::string> throws if the value is not a string, so a field of the wrong type fails the
    // test.
    static QString text(const Json& value) { return json::toQString(value.get<std::string>()); }
};

} // namespace

// Each step works on the state the one before it left in the same folder, so the order of the
// commands matters.
TEST_F(ProjectCommands, EveryProjectOperationOfTheWindowFromAScript)
{
    // Without a name the project is named after the host as typed, as the window names it.
    test::CliRun run = cli({QStringLiteral("new-project"), QStringLiteral("Shop.Example.COM/start")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The id is kept so that remove and restore can be shown to report this same project.
    const QString id = text(jsonOf(run)["id"]);
    EXPECT_EQ(text(jsonOf(run)["name"]), QStringLiteral("Shop.Example.COM"));
    // https is added in front, and the host keeps the case it was typed in, as in the name.
    EXPECT_EQ(text(jsonOf(run)["pages"][0]["url"]), QStringLiteral("https://Shop.Example.COM/start"));

    run = cli({QStringLiteral("add-page"), QStringLiteral("shop.example.com/faq"), QStringLiteral("--project"),
               QStringLiteral("Shop.Example.COM")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The project is found by its exact name. The new page's address keeps the lower-case host as
    // typed here.
    EXPECT_EQ(text(jsonOf(run)["url"]), QStringLiteral("https://shop.example.com/faq"));
    EXPECT_TRUE(jsonOf(run).contains("items")) << "the page record is printed";

    // Projects are found by exact name or by id, by every command alike.
    run = cli({QStringLiteral("rename"), QStringLiteral("  Shop  "), QStringLiteral("--project"), id.toLower()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(text(jsonOf(run)["name"]), QStringLiteral("Shop"));
    EXPECT_EQ(jsonOf(run)["pages"].size(), 2u);
    EXPECT_TRUE(QFile::exists(root() + QStringLiteral("/Shop/project.json")));

    run = cli({QStringLiteral("remove"), QStringLiteral("--project"), QStringLiteral("Shop")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(text(jsonOf(run)["id"]), id);
    run = cli({QStringLiteral("projects")});
    // After a remove without --trash the project is no longer listed, yet restore below brings it
    // back with the same id and both pages.
    EXPECT_EQ(jsonOf(run), Json::array());

    run = cli({QStringLiteral("restore"), QStringLiteral("--project"), QStringLiteral("Shop")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(text(jsonOf(run)["id"]), id);
    EXPECT_EQ(jsonOf(run)["pages"].size(), 2u);
    run = cli({QStringLiteral("projects")});
    ASSERT_EQ(jsonOf(run).size(), 1u);

    // With --trash the folder leaves the projects folder and goes into the Trash under
    // XDG_DATA_HOME.
    run = cli(
        {QStringLiteral("remove"), QStringLiteral("--project"), QStringLiteral("Shop"), QStringLiteral("--trash")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(root() + QStringLiteral("/Shop")));
    EXPECT_TRUE(QFile::exists(temp.path() + QStringLiteral("/share/Trash/files/Shop/project.json")));
}

TEST_F(ProjectCommands, MistakesAndFailures)
{
    ASSERT_EQ(cli({QStringLiteral("new-project"), QStringLiteral("acme.example"), QStringLiteral("--name"),
                   QStringLiteral("Acme")})
                  .exitCode,
              0);
    ASSERT_EQ(cli({QStringLiteral("new-project"), QStringLiteral("twin.example"), QStringLiteral("--name"),
                   QStringLiteral("Twin")})
                  .exitCode,
              0);
    // The same name is created a second time and this must succeed, which gives the two projects
    // named "Twin" that the table needs.
    ASSERT_EQ(cli({QStringLiteral("new-project"), QStringLiteral("twin.example"), QStringLiteral("--name"),
                   QStringLiteral("Twin")})
                  .exitCode,
              0);
    // Each case gives the expected exit code and text that stderr must contain. The blank name and
    // the missing --project expect 2; every other case expects 1.
    const struct
    {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {"address without a dot",
         {QStringLiteral("new-project"), QStringLiteral("intranet")},
         1,
         "“intranet” is not an acceptable page address."},
        {"unknown project",
         {QStringLiteral("add-page"), QStringLiteral("a.example"), QStringLiteral("--project"), QStringLiteral("acme")},
         1,
         "No project named “acme”"},
        {"two of a name",
         {QStringLiteral("remove"), QStringLiteral("--project"), QStringLiteral("Twin")},
         1,
         "Several projects are named “Twin”; give one of their ids instead: "},
        {"nothing removed",
         {QStringLiteral("restore"), QStringLiteral("--project"), QStringLiteral("Acme")},
         1,
         "No removed project named “Acme”"},
        {"blank new name",
         {QStringLiteral("rename"), QStringLiteral(" "), QStringLiteral("--project"), QStringLiteral("Acme")},
         2,
         "The new name is blank."},
        {"missing project", {QStringLiteral("remove")}, 2, "--project"},
    };
    // "acme" in lower case does not find "Acme", so lookup by name is case-sensitive.
    for (const auto& c : cases) {
        const test::CliRun run = cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << c.name << ": " << run.err.toStdString();
        // On every failure nothing is printed to stdout, so a script that reads it never gets
        // partial JSON.
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
    }
}

// A project whose file cannot be read is named by every command and never shadowed by a new one.
TEST_F(ProjectCommands, AnUnreadableProjectIsReportedNotShadowed)
{
    QDir().mkpath(root() + QStringLiteral("/Grow"));
    QFile file(root() + QStringLiteral("/Grow/project.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file holds a cut-off JSON document, so the project in it cannot be decoded.
    file.write("{\"id\":");
    file.close();

    test::CliRun run = cli({QStringLiteral("projects")});
    // Listing exits with 1 but still prints a valid, empty array, and names the broken folder on
    // stderr.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(jsonOf(run), Json::array());
    EXPECT_TRUE(run.err.contains(QStringLiteral("Could not read project folder “Grow”: "))) << run.err.toStdString();

    // Both commands name the project "Grow", and each must report the unreadable folder instead of
    // making a new project of that name.
    for (const QStringList& arguments : {QStringList{QStringLiteral("analyse"), QStringLiteral("grow.example"),
                                                     QStringLiteral("--project"), QStringLiteral("Grow")},
                                         QStringList{QStringLiteral("add-page"), QStringLiteral("grow.example"),
                                                     QStringLiteral("--project"), QStringLiteral("Grow")}}) {
        run = cli(arguments);
        EXPECT_EQ(run.exitCode, 1) << arguments[0].toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("The project in the folder “Grow” could not be read: ")))
            << run.err.toStdString();
    }
    // Only the broken folder remains, which shows that no command created a second one beside it.
    EXPECT_EQ(QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Grow")});
}
