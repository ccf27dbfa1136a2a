/*
 * Runs the command-line program end to end against a local page server and a fake Ollama, then
 * checks its printed JSON, its error text and its exit code. Exit code 0 means success, 1 a
 * failure of the page or of Ollama, and 2 a usage error or a refused address. Several tests also
 * read the prompts the fake received, to tie the printed "modelRead" notes to what was actually
 * sent. One test runs the program as a separate process so that a real SIGINT can reach it while
 * it waits for the model.
 */
#include "core/Json.h"
#include "support/CliRun.h"
#include "core/JsonReader.h"
#include "support/FakeOllamaServer.h"
#include "support/TestServer.h"

#include <QLocale>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace larkspire;
using larkspire::test::FakeOllamaServer;
using larkspire::test::TestServer;

namespace {
using test::CliRun;

// A thin wrapper so each test reads as a command line; runCli gives back the exit code and the
// captured standard output and error as a CliRun.
CliRun cli(const QStringList& arguments)
{
    return test::runCli(arguments);
}
} // namespace

TEST(AICommands, ModelsPrintsTheNamesInTheServersOrder)
{
    FakeOllamaServer ollama;
    // "qwen3:8b" is listed twice on purpose: the printed array must keep duplicates and the
    // server's order rather than sort or merge them.
    ollama.setModels({"qwen3:8b", "gemma3:4b", "qwen3:8b"});
    const CliRun run = cli({"models", "--ollama", ollama.baseURL().toString()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "[\"qwen3:8b\",\"gemma3:4b\",\"qwen3:8b\"]\n");
}

TEST(AICommands, ReviewPrintsTheReportAndThePageText)
{
    TestServer site;
    TestServer::Reply page;
    // The script's contents must vanish from sourceText while "&amp;" stays undecoded, and each
    // tag boundary becomes one space, which gives the leading and trailing spaces in the expected
    // text.
    page.body = "<h1>Crumb &amp; Co</h1><script>track()</script><p>Bread in Leeds</p>";
    site.on("/", page);
    FakeOllamaServer ollama;
    // Every report key is present because a report missing any of them is refused; only
    // recommendations is checked here.
    ollama.replyWith(R"({"businessUnderstanding":"A bakery","contentGaps":[],"entityObservations":[],)"
                     R"("questions":[],"recommendations":["Add hours"]})");

    const CliRun run = cli({"review", site.url("/"), "--model", "qwen3:8b", "--ollama", ollama.baseURL().toString()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const Json output = json::parse(run.out);
    EXPECT_EQ(output["sourceText"], " Crumb &amp; Co Bread in Leeds ");
    EXPECT_EQ(output["report"]["recommendations"], Json::array({"Add hours"}));
    // The URL line and the page text closing the prompt show that both the fetched address and the
    // extracted text went to the model.
    const std::string prompt = ollama.generateRequests().at(0).json["prompt"];
    EXPECT_NE(prompt.find("\nURL: " + site.url("/").toStdString() + "\n"), std::string::npos);
    EXPECT_TRUE(prompt.ends_with("\nPAGE TEXT:\n Crumb &amp; Co Bread in Leeds "));
}

TEST(AICommands, FailuresAndUsageErrorsHaveTheirExitCodes)
{
    FakeOllamaServer ollama;
    TestServer site;
    const QString fake = ollama.baseURL().toString();

    // No reply is registered for "/gone", so the page fetch fails before any model call; that
    // failure is reported under the invalid-report message with exit code 1.
    const CliRun missing = cli({"review", site.url("/gone"), "--model", "m", "--ollama", fake});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.startsWith("The local model returned an invalid report."));

    // A 500 from the tag listing is treated as an unreachable service.
    ollama.setTagsAnswer({.status = 500, .body = "{}"});
    const CliRun down = cli({"models", "--ollama", fake});
    EXPECT_EQ(down.exitCode, 1);
    // The address actually asked.
    EXPECT_TRUE(down.err.startsWith(QStringLiteral("Cannot reach Ollama at 127.0.0.1:%1. Start Ollama first.")
                                        .arg(ollama.baseURL().port())
                                        .toUtf8()));

    // Without --ollama, OLLAMA_HOST is taken when it names this computer and refused otherwise.
    qputenv("OLLAMA_HOST", "10.1.1.1:11434");
    // Both runs finish before the variable is cleared, and it is cleared before any check, so
    // later tests never inherit it.
    const CliRun elsewhere = cli({"models"});
    qputenv("OLLAMA_HOST", ollama.baseURL().authority().toUtf8());
    const CliRun here = cli({"models"});
    qunsetenv("OLLAMA_HOST");
    EXPECT_EQ(elsewhere.exitCode, 2);
    EXPECT_TRUE(elsewhere.err.startsWith("OLLAMA_HOST is ")) << elsewhere.err.toStdString();
    EXPECT_EQ(here.exitCode, 1); // the same failing listing as above, reached through OLLAMA_HOST
    EXPECT_TRUE(here.err.startsWith("Cannot reach Ollama at 127.0.0.1:")) << here.err.toStdString();

    // A --ollama address on another machine is refused as a usage error, just like a remote
    // OLLAMA_HOST.
    EXPECT_EQ(cli({"models", "--ollama", "http://192.168.1.20:11434"}).exitCode, 2);
    // A review without --model is a usage error.
    EXPECT_EQ(cli({"review", "example.com", "--ollama", fake}).exitCode, 2);
    // A review without a page address is a usage error too.
    EXPECT_EQ(cli({"review", "--model", "m", "--ollama", fake}).exitCode, 2);
    // Neither the usage errors nor the failed runs above ever reached the generate endpoint.
    EXPECT_TRUE(ollama.generateRequests().empty());
}

TEST(AICommands, OllamaFailuresReadAsAdvice)
{
    TestServer site;
    TestServer::Reply page;
    page.body = "<p>Bread in Leeds</p>";
    site.on("/", page);
    FakeOllamaServer ollama;
    // Once the fake no longer knows gemma3:4b, the third case's review gets the not-installed
    // advice with its pull command.
    ollama.forgetModel("gemma3:4b");
    // listen() with no port picks a free one; closing it straight away leaves a port that refuses
    // connections.
    QTcpServer probe; // a port with nothing behind it
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();

    const struct
    {
        QStringList arguments;
        QString error;
    } cases[] = {
        {{"review", site.url("/"), "--model", "qwen3:8b", "--ollama", closed},
         QStringLiteral("Cannot reach Ollama at %1. Is Ollama running? Start it with `ollama serve` or open the "
                        "Ollama app.\n")
             .arg(closed.mid(7))},
        {{"models", "--ollama", closed},
         QStringLiteral("Cannot reach Ollama at %1. Is Ollama running? Start it with `ollama serve` or open the "
                        "Ollama app.\n")
             .arg(closed.mid(7))},
        {{"review", site.url("/"), "--model", "gemma3:4b", "--ollama", ollama.baseURL().toString()},
         QStringLiteral("The model \"gemma3:4b\" is not installed. Install it with `ollama pull gemma3:4b`, or "
                        "choose another model.\n")},
    };
    // Each case must exit with 1 and print exactly the advice line with its line feed, and nothing
    // else, on standard error.
    for (const auto& c : cases) {
        const CliRun run = cli(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.err, c.error) << c.arguments.join(' ').toStdString();
    }
}

TEST(AICommands, ReviewSaysHowMuchOfALongPageTheModelRead)
{
    TestServer site;
    TestServer::Reply page;
    // The body is "<p>Bread " and 30,000 letters, then "</p>".
    page.body = "<p>" + std::string(30'000, 'a').replace(0, 0, "Bread ") + "</p>";
    // Starting at offset 10 keeps "<p>Bread " and the first letter whole; after that, every
    // seventh byte splits the run into six-letter words.
    for (size_t i = 10; i < page.body.size(); i += 7)
        page.body[i] = ' '; // words, as prose has them
    site.on("/", page);
    FakeOllamaServer ollama;
    // A 4,096-token window cannot hold the whole text, so the model reads only its start.
    ollama.setModelFacts("phi3:mini", {.contextLength = 4096});
    ollama.replyWith(R"({"businessUnderstanding":"A bakery","contentGaps":[],"entityObservations":[],)"
                     R"("questions":[],"recommendations":[]})");

    const CliRun run = cli({"review", site.url("/"), "--model", "phi3:mini", "--ollama", ollama.baseURL().toString()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const Json output = json::parse(run.out);
    const std::string sourceText = output["sourceText"];
    // The first number must equal the length of the printed sourceText, written with English
    // thousands separators, so the printed text is exactly what the model read.
    EXPECT_EQ(output["modelRead"],
              "The model read the first "
                  + QLocale(QLocale::English).toString(qlonglong(sourceText.size())).toStdString()
                  + " of 22,000 characters of this page.");
}

// Ctrl+C while the model is still thinking cancels the review at once; nothing polls for it meanwhile.
TEST(AICommands, InterruptCancelsAReviewWaitingForTheModel)
{
    TestServer site;
    TestServer::Reply page;
    page.body = "<p>Bread in Leeds</p>";
    site.on("/", page);
    FakeOllamaServer ollama;
    test::Gate thinking; // never opened: the model has not answered when Ctrl+C comes
    FakeOllamaServer::Answer slow = FakeOllamaServer::generation(R"({"businessUnderstanding":"A bakery"})");
    // pass() ties this answer to the gate, so the fake holds the response until the gate opens,
    // which never happens here.
    slow.gate = thinking.pass();
    ollama.setDefaultGenerate(slow);

    // CliChild starts the program as its own process, so a real signal can be delivered to it.
    test::CliChild review({"review", site.url("/"), "--model", "qwen3:8b", "--ollama", ollama.baseURL().toString()});
    // Until the prompt has reached the model.
    ASSERT_TRUE(review.waitUntil([&] { return thinking.held() > 0; })) << review.error().toStdString();
    // The signal is sent only after the held count shows the request is waiting, so it lands
    // during the wait for the model and not during the page fetch.
    review.signal(SIGINT);
    const CliRun run = review.finish(30000);
    EXPECT_EQ(run.exitCode, 1);
    // An exit code of 1 with nothing but "Cancelled" shows that no partial report was printed.
    EXPECT_EQ(run.err, "Cancelled\n");
}

// Two long pages analysed, then reviewed together, by models whose windows hold only part of them: the
// page record (printed and saved), its structured-data comparison and the project review each say how
// much the model read.
TEST(AICommands, AnalyseAndProjectReviewSayHowMuchTheModelRead)
{
    TestServer site;
    // Both pages use the same sentence, differing only by path, and each carries a JSON-LD Bakery
    // block so the structured-data comparison has something to compare.
    for (const std::string path : {"/", "/faq"}) {
        TestServer::Reply page;
        std::string text;
        // The sentence repeats until the text reaches at least 24,000 characters, which is more
        // than either window below can hold.
        while (text.size() < 24'000)
            text += "Crumb and Co bake sourdough loaves in Leeds every morning and deliver them to " + path + ". ";
        page.body = R"(<script type="application/ld+json">{"@context":"https://schema.org","@type":"Bakery",)"
                    R"("name":"Crumb"}</script><p>)"
            + text + "</p>";
        site.on(path, page);
    }
    FakeOllamaServer ollama;
    // phi3:mini serves the two analyses and gemma3:1b the project review; the two window sizes
    // differ.
    ollama.setModelFacts("phi3:mini", {.contextLength = 6144});
    ollama.setModelFacts("gemma3:1b", {.contextLength = 5120});
    const std::string report = R"({"businessUnderstanding":"A bakery","contentGaps":[],"entityObservations":[],)"
                               R"("questions":[],"recommendations":[]})";
    const QString server = ollama.baseURL().toString();
    // The temporary folder is removed when the test ends, so the saved project does not outlive
    // it.
    QTemporaryDir folder;
    const QRegularExpression pageNote(
        QStringLiteral("^The model read the first ([0-9,]+) of ([0-9,]+) characters of this page\\.$"));
    const QLocale english(QLocale::English);

    for (const std::string path : {"/", "/faq"}) {
        // Each analyse takes two queued answers, in this order: the page report, then the findings
        // of the structured-data comparison.
        ollama.queueGenerate(FakeOllamaServer::generation(report));
        ollama.queueGenerate(FakeOllamaServer::generation(R"({"findings":[]})"));
        // Both runs save into the same "Crumb" project, so the second one adds to the first.
        const CliRun run = cli({"analyse", site.url(path), "--folder", folder.path(), "--project", "Crumb", "--model",
                                "phi3:mini", "--ollama", server});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const Json record = json::parse(run.out);
        const QString sourceText = json::toQString(record["sourceText"].get<std::string>());
        const QRegularExpressionMatch review = pageNote.match(json::toQString(record.value("modelRead", "")));
        ASSERT_TRUE(review.hasMatch()) << run.out.toStdString();
        // The number read must equal the length of the kept sourceText.
        EXPECT_EQ(english.toLongLong(review.captured(1)), sourceText.size());
        // The total must exceed it, so the note really reports a cut.
        EXPECT_GT(english.toLongLong(review.captured(2)), sourceText.size());
        const QRegularExpressionMatch comparison
            = pageNote.match(json::toQString(record["schemaReview"].value("modelRead", "")));
        ASSERT_TRUE(comparison.hasMatch()) << run.out.toStdString();
        // The comparison also read less than its whole input.
        EXPECT_LT(english.toLongLong(comparison.captured(1)), english.toLongLong(comparison.captured(2)));

        QFile saved(folder.path() + QStringLiteral("/Crumb/project.json"));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const Json project = json::parse(saved.readAll());
        // Each analyse appends its record, so back() is the page just analysed, and its saved
        // notes must match the printed ones.
        EXPECT_EQ(project["pages"].back()["modelRead"], record["modelRead"]);
        EXPECT_EQ(project["pages"].back()["schemaReview"]["modelRead"], record["schemaReview"]["modelRead"]);
    }

    // The queue is empty by now, so the project review gets this default answer.
    ollama.replyWith(report);
    const CliRun run = cli({"project-review", "--folder", folder.path(), "--project", "Crumb", "--model", "gemma3:1b",
                            "--ollama", server});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const Json combined = json::parse(run.out);
    const std::string prompt = ollama.generateRequests().back().json["prompt"];
    // rfind finds the last page block, and 14 is the length of "PAGE CONTENT:\n", so lastShare is
    // the text that followed the last page's heading in the prompt.
    const std::string lastShare = prompt.substr(prompt.rfind("PAGE CONTENT:\n") + 14);
    // One number stands for every page, so the last page's share gives the length each page was
    // cut to.
    EXPECT_EQ(combined["modelRead"],
              "The model read the first " + english.toString(qlonglong(lastShare.size())).toStdString()
                  + " characters of each page's text.");
    QFile saved(folder.path() + QStringLiteral("/Crumb/project.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The combined review is saved under "combinedReview" with the same note that was printed.
    EXPECT_EQ(json::parse(saved.readAll())["combinedReview"]["modelRead"], combined["modelRead"]);
}
