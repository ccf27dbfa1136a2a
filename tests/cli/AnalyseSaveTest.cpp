// larkspire-cli analyse when the results cannot be written: what it prints is what the file holds.

#include "core/Json.h"
#include "core/JsonReader.h"
#include "support/CliRun.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <sys/resource.h>

using namespace larkspire;
using larkspire::test::TestServer;

namespace {

using test::CliRun;

// Runs the command line; with a file size limit every write past it fails, even for root.
CliRun cli(const QStringList& arguments, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    test::CliOptions options;
    if (fileSizeLimit != RLIM_INFINITY) {
        options.inChild = [fileSizeLimit] {
            std::signal(SIGXFSZ, SIG_IGN); // a failed write instead of a killed process
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        };
    }
    return test::runCli(arguments, options);
}

Json pageOnDisk(const QString& projectFile)
{
    QFile file(projectFile);
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    return json::parse(file.readAll())["pages"][0];
}

} // namespace

TEST(AnalyseSave, AFailedSavePrintsOnlyWhatTheFileHolds)
{
    TestServer site;
    ASSERT_TRUE(site.ok());
    site.on("/",
            {.body = "<html><head><title>x</title></head><body><img src=a.png><h1>One</h1><h1>Two</h1>"
                     "<p>Short page.</p></body></html>"});
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("Projects"));
    const QString url = site.url("/");
    CliRun run = cli({QStringLiteral("new-project"), url, QStringLiteral("--name"), QStringLiteral("Site"),
                      QStringLiteral("--folder"), folder});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString projectFile = folder + QStringLiteral("/Site/project.json");
    const Json before = pageOnDisk(projectFile);
    ASSERT_TRUE(before.is_object());

    // No model server answers: the audit's results alone make the file grow past the limit.
    const QStringList analyse{QStringLiteral("analyse"),   url,
                              QStringLiteral("--project"), QStringLiteral("Site"),
                              QStringLiteral("--model"),   QStringLiteral("tiny:1b"),
                              QStringLiteral("--ollama"),  QStringLiteral("http://127.0.0.1:9"),
                              QStringLiteral("--folder"),  folder};
    run = cli(analyse, rlim_t(QFile(projectFile).size() + 64));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Could not save projects: "))) << run.err.toStdString();
    EXPECT_EQ(pageOnDisk(projectFile), before) << "the file is unchanged";
    if (!run.out.trimmed().isEmpty()) {
        EXPECT_EQ(json::parse(run.out), before) << run.out.toStdString();
    }

    // Where the file can grow, the same run saves and prints results the failed run did not.
    run = cli(analyse);
    ASSERT_FALSE(run.out.trimmed().isEmpty()) << run.err.toStdString();
    const Json saved = json::parse(run.out);
    EXPECT_NE(saved, before);
    EXPECT_EQ(pageOnDisk(projectFile), saved);
}
