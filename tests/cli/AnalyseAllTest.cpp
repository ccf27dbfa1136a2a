// larkspire-cli analyse-all: every page of a project, one JSON line each.

#include "core/Json.h"
#include "core/JsonReader.h"
#include "support/CliRun.h"
#include "support/FakeOllamaServer.h"
#include "support/TestServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>

using namespace larkspire;
using larkspire::test::CliRun;
using larkspire::test::FakeOllamaServer;
using larkspire::test::TestServer;
using namespace std::chrono_literals;

namespace {

const char* page
    = "<html><head><title>Page</title></head><body><h1>Page</h1><p>Bread baked in Leeds.</p></body></html>";
const char* report = R"({"businessUnderstanding":"A bakery.","contentGaps":[],"entityObservations":[],)"
                     R"("questions":[],"recommendations":["Add opening hours"]})";

struct AnalyseAll : ::testing::Test
{
    TestServer site;
    FakeOllamaServer ollama;
    QTemporaryDir temp;
    QString folder = temp.filePath(QStringLiteral("Projects"));

    void SetUp() override
    {
        ASSERT_TRUE(site.ok());
        ASSERT_TRUE(ollama.ok());
        for (const char* path : {"/a", "/b", "/c"})
            site.on(path, {.body = page});
        ollama.setModels({"qwen3:8b"});
        ollama.replyWith(report);
        CliRun run = test::runCli({QStringLiteral("new-project"), site.url("/a"), QStringLiteral("--name"),
                                   QStringLiteral("Site"), QStringLiteral("--folder"), folder});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        for (const QString& url : {QStringLiteral("http://127.0.0.1:1/gone"), site.url("/c")}) {
            run = test::runCli({QStringLiteral("add-page"), url, QStringLiteral("--project"), QStringLiteral("Site"),
                                QStringLiteral("--folder"), folder});
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        }
    }

    QStringList arguments(const QStringList& extra = {}) const
    {
        return QStringList{QStringLiteral("analyse-all"), QStringLiteral("--folder"), folder,
                           QStringLiteral("--project"),   QStringLiteral("Site"),     QStringLiteral("--ollama"),
                           ollama.baseURL().toString()}
        + extra;
    }

    static QList<Json> lines(const QByteArray& out)
    {
        QList<Json> parsed;
        for (const QByteArray& line : out.split('\n')) {
            if (!line.isEmpty())
                parsed.append(json::parse(line));
        }
        return parsed;
    }
};

} // namespace

TEST_F(AnalyseAll, PrintsOneLinePerPageInListOrderAndExitsOneWhenAPageFailed)
{
    CliRun run = test::runCli(arguments());
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    QList<Json> printed = lines(run.out);
    ASSERT_EQ(printed.size(), 3) << run.out.toStdString();
    EXPECT_EQ(printed[0]["url"], site.url("/a").toStdString());
    EXPECT_EQ(printed[0]["stagesDone"], Json::parse(R"(["technical","content","schema"])"));
    EXPECT_TRUE(printed[0]["error"].is_null());
    EXPECT_EQ(printed[1]["url"], "http://127.0.0.1:1/gone");
    EXPECT_EQ(printed[1]["stagesDone"], Json::array());
    EXPECT_TRUE(printed[1]["error"].get<std::string>().starts_with("Technical SEO: "));
    EXPECT_EQ(printed[2]["url"], site.url("/c").toStdString());
    EXPECT_TRUE(run.err.contains(QStringLiteral("2 of 3 pages analysed without errors. Failed: /gone.")))
        << run.err.toStdString();

    // Only the page without a review is analysed again; once it works, the exit is 0.
    site.on("/gone", {.body = page});
    QFile file(folder + QStringLiteral("/Site/project.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray data = file.readAll();
    file.close();
    data.replace("http:\\/\\/127.0.0.1:1\\/gone",
                 site.url("/gone").replace(QStringLiteral("/"), QStringLiteral("\\/")).toUtf8());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    file.close();
    run = test::runCli(arguments({QStringLiteral("--only-unanalysed")}));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    printed = lines(run.out);
    ASSERT_EQ(printed.size(), 1) << run.out.toStdString();
    EXPECT_EQ(printed[0]["url"], site.url("/gone").toStdString());
}

TEST_F(AnalyseAll, CtrlCCancelsTheRunningStageAndKeepsWhatWasSaved)
{
    // The first page is answered; the third page's answer stalls after its first tokens.
    test::Gate stalled;
    FakeOllamaServer::Answer slow = FakeOllamaServer::generation(report);
    slow.gate = stalled.pass();
    slow.gateAfterChunks = 3;
    ollama.queueGenerate(FakeOllamaServer::generation(report));
    ollama.setDefaultGenerate(slow);
    test::CliChild cli(arguments({QStringLiteral("--model"), QStringLiteral("qwen3:8b")}));
    // The first page's line comes after its answer; the second page then fails at once and the third
    // is in its AI stage once the model is writing its answer.
    ASSERT_TRUE(cli.waitUntil([&] { return cli.output().count('\n') >= 2; })) << cli.error().toStdString();
    ASSERT_EQ(lines(cli.output()).size(), 2);
    ASSERT_TRUE(cli.waitUntil([&] { return stalled.held() > 0; })) << cli.error().toStdString();
    cli.signal(SIGINT);
    const CliRun run = cli.finish(30000);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    const QList<Json> printed = lines(run.out);
    ASSERT_EQ(printed.size(), 3) << run.out.toStdString();
    EXPECT_EQ(printed[2]["error"],
              "Cancelled \u2014 the technical audit was saved; the AI review and the schema "
              "comparison were not run.");
    EXPECT_EQ(printed[2]["stagesDone"], Json::parse(R"(["technical"])"));
}
