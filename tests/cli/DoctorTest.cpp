// larkspire-cli doctor: one line per check, a fix under each failed one, exit 0 only when a full analysis can run.

#include "core/Json.h"
#include "core/JsonReader.h"
#include "projects/RememberedFolder.h"
#include "support/CliRun.h"
#include "support/FakeOllamaServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace larkspire;
using larkspire::test::FakeOllamaServer;

namespace {

class Doctor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(ollama.ok());
        ollama.setModels({"qwen3:8b"});
        QDir(home.path()).mkpath(QStringLiteral("config"));
        // One readable project and one whose file is not JSON.
        projects = home.filePath(QStringLiteral("Projects"));
        QDir(projects).mkpath(QStringLiteral("Broken"));
        QFile broken(projects + QStringLiteral("/Broken/project.json"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("{not json");
        broken.close();
        const test::CliRun created
            = run({QStringLiteral("new-project"), QStringLiteral("https://acme.example.com/"),
                   QStringLiteral("--folder"), projects, QStringLiteral("--name"), QStringLiteral("Acme")});
        ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    }

    // The program with a home of its own: its preferences are those of this test.
    test::CliRun run(const QStringList& arguments)
    {
        test::CliOptions options;
        options.environment.insert(QStringLiteral("HOME"), home.path());
        options.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        options.environment.remove(QStringLiteral("OLLAMA_HOST"));
        return test::runCli(arguments, options);
    }

    test::CliRun doctor(const QUrl& ollamaAddress, QStringList more = {})
    {
        QStringList arguments{QStringLiteral("doctor"), QStringLiteral("--ollama"), ollamaAddress.authority()};
        return run(arguments + more);
    }

    // The preferences file the window writes on Linux.
    void remember(const QString& folder)
    {
        RememberedFolder(home.filePath(QStringLiteral("config/Larkspire/Larkspire.conf"))).remember(folder);
    }

    QTemporaryDir home;
    QString projects;
    FakeOllamaServer ollama;
};

const QUrl nobodyListening(QStringLiteral("http://127.0.0.1:1"));

TEST_F(Doctor, EveryCheckPassingExitsZero)
{
    remember(projects);
    const test::CliRun result = doctor(ollama.baseURL());
    const QString out = QString::fromUtf8(result.out);
    EXPECT_EQ(result.exitCode, 0) << out.toStdString();
    const QString address = ollama.baseURL().authority();
    EXPECT_TRUE(out.startsWith(QStringLiteral("ok    Ollama 0.9.6 is running at ") + address + u'\n'))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ok    1 model that writes text is installed:\n"
                                            "        qwen3:8b (8.2B, Q4_K_M, 40,960-token context)")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("info  Suggested model for this computer's "))) << out.toStdString();
    EXPECT_TRUE(
        out.contains(QStringLiteral("ok    Projects folder ") + projects + QStringLiteral(": writable, 1 project\n")))
        << out.toStdString();
    // A project that cannot be read is named, but does not stop an analysis.
    EXPECT_TRUE(out.contains(QStringLiteral("warn  1 project cannot be read; Larkspire leaves it as it is:\n"
                                            "        Broken: ")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ok    Free disk space there: "))) << out.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("\nReady: a full analysis can run.\n"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("FAIL")));
}

// Each failed line says how to fix it, and any failure makes the exit status 1.
TEST_F(Doctor, EachFailureNamesItsFixAndExitsOne)
{
    remember(projects);
    const QString notRunning = QStringLiteral("FAIL  Ollama is not reachable at 127.0.0.1:1: ");
    const QString startIt
        = QStringLiteral("      Fix: Ollama is not running. Install it from ollama.com, then start it "
                         "(`ollama serve`, or open the Ollama app).\n");
    const QString noModel
        = QStringLiteral("FAIL  No model that writes text is installed.\n      Fix: ollama pull qwen3:");
    const QString noFolder = QStringLiteral("FAIL  No projects folder has been chosen yet.\n      Fix: Open Larkspire");

    test::CliRun stopped = doctor(nobodyListening);
    QString out = QString::fromUtf8(stopped.out);
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_TRUE(out.startsWith(notRunning)) << out.toStdString();
    EXPECT_TRUE(out.contains(startIt)) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("FAIL  Installed models are unknown while Ollama cannot be reached.")));
    EXPECT_TRUE(
        out.endsWith(QStringLiteral("\nNot ready: fix the lines marked FAIL, then run larkspire-cli doctor again.\n")));

    ollama.setModels({});
    test::CliRun empty = doctor(ollama.baseURL());
    out = QString::fromUtf8(empty.out);
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_TRUE(out.contains(noModel)) << out.toStdString();
    EXPECT_FALSE(out.contains(notRunning));

    // No folder remembered, or the remembered one gone.
    ollama.setModels({"qwen3:8b"});
    QFile::remove(home.filePath(QStringLiteral("config/Larkspire/Larkspire.conf")));
    test::CliRun noneChosen = doctor(ollama.baseURL());
    out = QString::fromUtf8(noneChosen.out);
    EXPECT_EQ(noneChosen.exitCode, 1);
    EXPECT_TRUE(out.contains(noFolder)) << out.toStdString();

    const QString gone = home.filePath(QStringLiteral("Gone"));
    QDir(home.path()).mkpath(QStringLiteral("Gone"));
    remember(gone);
    QDir(gone).removeRecursively();
    test::CliRun missing = doctor(ollama.baseURL());
    out = QString::fromUtf8(missing.out);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(out.contains(QStringLiteral("      Fix: Open Larkspire and choose the projects folder again")))
        << out.toStdString();

    // --folder checks another folder than the remembered one.
    EXPECT_EQ(doctor(ollama.baseURL(), {QStringLiteral("--folder"), projects}).exitCode, 0);
    // Options that name Ollama stay on this computer: a usage error, as everywhere.
    EXPECT_EQ(run({QStringLiteral("doctor"), QStringLiteral("--ollama"), QStringLiteral("192.168.1.2")}).exitCode, 2);
}

TEST_F(Doctor, JsonHoldsEveryCheckWithItsFix)
{
    ollama.setModels({"qwen3:8b", "llama3.2:3b"});
    ollama.setModelFacts("llama3.2:3b", {.contextLength = 131072, .parameterSize = "3.2B"});
    test::CliRun ready = doctor(ollama.baseURL(), {QStringLiteral("--json"), QStringLiteral("--folder"), projects});
    ASSERT_EQ(ready.exitCode, 0) << ready.out.toStdString() << ready.err.toStdString();
    const Json report = json::parse(ready.out);
    EXPECT_EQ(report["ready"], true);
    EXPECT_EQ(report["ollama"]["ok"], true);
    EXPECT_EQ(report["ollama"]["version"], "0.9.6");
    EXPECT_EQ(report["ollama"]["address"], ollama.baseURL().authority().toStdString());
    EXPECT_TRUE(report["ollama"]["fix"].is_null());
    const Json& installed = report["models"]["installed"];
    ASSERT_EQ(installed.size(), 2u);
    EXPECT_EQ(installed[1]["name"], "llama3.2:3b");
    EXPECT_EQ(installed[1]["parameterSize"], "3.2B");
    EXPECT_EQ(installed[1]["quantisation"], "Q4_K_M");
    EXPECT_EQ(installed[1]["contextLength"], 131072);
    EXPECT_EQ(int(installed[0]["bestFit"].get<bool>()) + int(installed[1]["bestFit"].get<bool>()), 1);
    EXPECT_TRUE(report["suggestedModel"]["name"].is_string());
    EXPECT_TRUE(report["suggestedModel"]["installed"].is_boolean());
    const Json& folder = report["projectsFolder"];
    EXPECT_EQ(folder["path"], projects.toStdString());
    EXPECT_EQ(folder["exists"], true);
    EXPECT_EQ(folder["writable"], true);
    EXPECT_EQ(folder["projects"], 1);
    ASSERT_EQ(folder["unreadable"].size(), 1u);
    EXPECT_EQ(folder["unreadable"][0]["folder"], "Broken");
    EXPECT_TRUE(report["diskSpace"]["freeBytes"].is_number_integer());

    test::CliRun stopped = doctor(nobodyListening, {QStringLiteral("--json")});
    ASSERT_EQ(stopped.exitCode, 1);
    const Json failed = json::parse(stopped.out);
    EXPECT_EQ(failed["ready"], false);
    EXPECT_EQ(failed["ollama"]["ok"], false);
    EXPECT_TRUE(failed["ollama"]["version"].is_null());
    EXPECT_TRUE(failed["ollama"]["problem"].is_string());
    EXPECT_TRUE(failed["ollama"]["fix"].is_string());
    EXPECT_EQ(failed["models"]["installed"], Json::array());
    EXPECT_TRUE(failed["projectsFolder"]["path"].is_null());
    EXPECT_TRUE(failed["projectsFolder"]["fix"].is_string());
    // The keys a script reads are there whatever the outcome.
    for (const char* key : {"ready", "ollama", "models", "suggestedModel", "projectsFolder", "diskSpace"})
        EXPECT_TRUE(failed.contains(key)) << key;
}

} // namespace

namespace {

// A model name is the server's text: the terminal shows it, it never steers the terminal.
TEST_F(Doctor, ControlCharactersInNamesAreNotPassedToTheTerminal)
{
    ollama.setModels({"evil\x1b]0;owned\x07:1b"});
    const QString out = QString::fromUtf8(doctor(ollama.baseURL(), {QStringLiteral("--folder"), projects}).out);
    EXPECT_FALSE(out.contains(QChar(0x1b)));
    EXPECT_FALSE(out.contains(QChar(0x07)));
    EXPECT_TRUE(out.contains(QStringLiteral("        evil\uFFFD]0;owned\uFFFD:1b ("))) << out.toStdString();
}

} // namespace
