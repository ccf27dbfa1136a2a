// Two scripts working on one project at the same time, each running larkspire-cli command after
// command: every page one adds and every analysis one saves is in the project afterwards.
// LARKSPIRE_TWO_WRITER_ROUNDS sets how many commands each script runs (a longer run by hand).

#include "core/JsonReader.h"
#include "projects/ProjectLock.h"
#include "projects/WebsiteProject.h"
#include "support/CliRun.h"
#include "support/FakeOllamaServer.h"
#include "support/TestServer.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace larkspire;
using larkspire::test::FakeOllamaServer;
using larkspire::test::TestServer;

namespace {

// Returns LARKSPIRE_TWO_WRITER_ROUNDS when it is positive and `usual` otherwise.
// qEnvironmentVariableIntValue gives 0 for an unset or non-numeric variable, so unset, 0, negative
// and garbage values all fall back. For example, setting it to 200 makes each script in
// AddPageRunsLoseNoPage run 200 commands instead of 20.
int rounds(int usual)
{
    const int chosen = qEnvironmentVariableIntValue("LARKSPIRE_TWO_WRITER_ROUNDS");
    return chosen > 0 ? chosen : usual;
}

// Each test gets its own temporary directory. It holds the projects folder and the writers' error
// files, and all of it is removed when the fixture is destroyed.
class TwoWriters : public ::testing::Test
{
protected:
    QTemporaryDir temp;
    // new-project is run with --folder root() and --name Site, so every test's project file lives
    // at root()/Site/project.json.
    QString root() const { return temp.path() + QStringLiteral("/Projects"); }

    // Runs `command` (larkspire-cli's arguments, where {} stands for the round's page) once for
    // every page, in two shells side by side; the pages of the first are w1-1, w1-2, …
    void runSideBySide(const QString& base, const QStringList& command, int count)
    {
        const QString script = QStringLiteral(R"(fails=0; i=1
while [ "$i" -le "$COUNT" ]; do
  "$CLI" $(printf '%s' "$COMMAND" | sed "s|{}|$BASE/$WRITER-$i|") >/dev/null 2>>"$ERRORS" || fails=$((fails+1))
  i=$((i+1))
done
exit $fails)");
        // Both processes are started before either is waited on, so the two scripts really run at
        // the same time against the one project.
        QList<QProcess*> writers;
        for (const char* writer : {"w1", "w2"}) {
            auto* process = new QProcess;
            // Everything the script needs comes through the environment, so both writers run the
            // identical script text and differ only in WRITER and ERRORS.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("CLI"), QStringLiteral(LARKSPIRE_CLI));
            environment.insert(QStringLiteral("COMMAND"), command.join(u' '));
            environment.insert(QStringLiteral("BASE"), base);
            environment.insert(QStringLiteral("WRITER"), QString::fromLatin1(writer));
            environment.insert(QStringLiteral("COUNT"), QString::number(count));
            // Each writer gets its own error file, so messages from the two don't interleave and
            // can be shown under the writer that failed.
            environment.insert(QStringLiteral("ERRORS"),
                               temp.filePath(QString::fromLatin1(writer) + QStringLiteral(".err")));
            process->setProcessEnvironment(environment);
            process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
            writers.append(process);
        }
        // waitForFinished(-1) has no timeout, so the test blocks until both scripts end. A
        // non-zero exit code means at least one command failed, and the failure message then shows
        // that writer's collected stderr.
        for (QProcess* process : writers) {
            EXPECT_TRUE(process->waitForFinished(-1));
            // The error file's path is read back from the process's own environment, which avoids
            // keeping a second list of paths.
            QFile errors(process->processEnvironment().value(QStringLiteral("ERRORS")));
            errors.open(QIODevice::ReadOnly);
            EXPECT_EQ(process->exitCode(), 0) << "failed commands: " << errors.readAll().toStdString();
            // The processes were allocated with new in the first loop and are freed here, after
            // their results have been read.
            delete process;
        }
    }

    // Reads project.json straight from disk after the CLI processes have finished. A failed open
    // is recorded as a test failure, but fromFileData is still called, with empty data.
    WebsiteProject project() const
    {
        QFile file(root() + QStringLiteral("/Site/project.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return WebsiteProject::fromFileData(file.readAll());
    }

    // Builds the 2 × count page URLs the two scripts add, w1-1…w1-count and w2-1…w2-count; for
    // example, count 2 gives four URLs.
    static QSet<QString> expectedPages(const QString& base, int count)
    {
        QSet<QString> pages;
        for (int i = 1; i <= count; ++i) {
            pages.insert(base + QStringLiteral("/w1-%1").arg(i));
            pages.insert(base + QStringLiteral("/w2-%1").arg(i));
        }
        return pages;
    }
};

} // namespace

TEST_F(TwoWriters, AddPageRunsLoseNoPage)
{
    const int count = rounds(20);
    const QString base = QStringLiteral("https://site.example");
    // new-project on base + '/' already adds the home page, which is the "+ 1" in the counts
    // below.
    const test::CliRun made = test::runCli({QStringLiteral("new-project"), base + u'/', QStringLiteral("--name"),
                                            QStringLiteral("Site"), QStringLiteral("--folder"), root()});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    runSideBySide(base,
                  {QStringLiteral("add-page"), QStringLiteral("{}"), QStringLiteral("--project"),
                   QStringLiteral("Site"), QStringLiteral("--folder"), root()},
                  count);

    const WebsiteProject saved = project();
    QSet<QString> pages;
    for (const auto& page : saved.pages)
        pages.insert(page.url);
    // The size check catches duplicate pages, which the set comparison on the next line would
    // hide. With the default 20 rounds it expects 41 pages: 40 added plus the home page.
    EXPECT_EQ(saved.pages.size(), 2 * count + 1);
    EXPECT_EQ(pages, expectedPages(base, count) + QSet<QString>{base + u'/'});
}

TEST_F(TwoWriters, AnalyseRunsLoseNoAnalysis)
{
    // The default is only 3 rounds, because each analyse command fetches a page and queries a
    // model.
    const int count = rounds(3);
    // The local server answers every w1-i and w2-i path with the same small HTML page, so each
    // analyse has a page to fetch.
    TestServer site;
    ASSERT_TRUE(site.ok());
    for (int i = 1; i <= count; ++i) {
        for (const char* writer : {"w1", "w2"})
            site.on("/" + std::string(writer) + "-" + std::to_string(i),
                    {.body = "<html><head><title>Bakery</title></head><body><h1>Bread</h1><p>Fresh bread.</p>"
                             "</body></html>"});
    }
    // The fake model server lists qwen3:8b, the model the commands name, and answers every request
    // with the same JSON report.
    FakeOllamaServer ollama;
    ollama.setModels({"qwen3:8b"});
    ollama.replyWith(R"({"businessUnderstanding":"A bakery","contentGaps":[],"entityObservations":[],)"
                     R"("questions":[],"recommendations":["Add opening hours"]})");
    // The server URL ends in '/'. Chopping it gives a base that, with "/w1-1" appended, matches
    // the paths registered above.
    QString base = site.url("/");
    base.chop(1);
    const test::CliRun made = test::runCli({QStringLiteral("new-project"), base + u'/', QStringLiteral("--name"),
                                            QStringLiteral("Site"), QStringLiteral("--folder"), root()});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    runSideBySide(base,
                  {QStringLiteral("analyse"), QStringLiteral("{}"), QStringLiteral("--project"), QStringLiteral("Site"),
                   QStringLiteral("--model"), QStringLiteral("qwen3:8b"), QStringLiteral("--ollama"),
                   ollama.baseURL().toString(), QStringLiteral("--folder"), root()},
                  count);

    const WebsiteProject saved = project();
    QSet<QString> analysed;
    for (const auto& page : saved.pages) {
        // A page counts as analysed only if its audit, AI report and schema review are all present
        // and items holds exactly one entry. A save overwritten by the other writer would leave
        // one of these missing.
        if (page.audit && page.aiReport && page.schemaReview && page.items.size() == 1)
            analysed.insert(page.url);
    }
    EXPECT_EQ(saved.pages.size(), 2 * count + 1);
    // The home page is never analysed, so it is counted in the size but left out of the expected
    // set.
    EXPECT_EQ(analysed, expectedPages(base, count));
}

TEST_F(TwoWriters, ACommandKeptWaitingFailsNamingTheHolder)
{
    const QString base = QStringLiteral("https://site.example");
    ASSERT_EQ(test::runCli({QStringLiteral("new-project"), base + u'/', QStringLiteral("--name"),
                            QStringLiteral("Site"), QStringLiteral("--folder"), root()})
                  .exitCode,
              0);
    // The file's bytes before the attempt, or empty data if the file can't be opened.
    const QByteArray before = [&] {
        QFile file(root() + QStringLiteral("/Site/project.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // This test process holds the project's lock until `held` is destroyed at the end of the test,
    // so the CLI run below always finds the lock taken.
    const ProjectLock held(root() + QStringLiteral("/Site"), std::chrono::seconds(1));
    const test::CliRun run
        = test::runCli({QStringLiteral("add-page"), base + QStringLiteral("/faq"), QStringLiteral("--project"),
                        QStringLiteral("Site"), QStringLiteral("--folder"), root()});
    EXPECT_EQ(run.exitCode, 1);
    // The error message must include ProjectLock::holderText(), so the user is told who holds the
    // lock.
    EXPECT_TRUE(run.err.contains(QStringLiteral("another program is saving it (%1)").arg(ProjectLock::holderText())))
        << run.err.toStdString();
    QFile file(root() + QStringLiteral("/Site/project.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes are identical, so the refused command left the project file untouched.
    EXPECT_EQ(file.readAll(), before);
}
