/*
 * Runs the program's schema command against a local page server and a fake Ollama server. It
 * checks the exit code, the review JSON printed on standard output and the message on standard
 * error. Without --model the command only detects structured data. With --model and --ollama it
 * also asks the model and appends its findings.
 */
#include "core/Json.h"
#include "support/CliRun.h"
#include "core/JsonReader.h"
#include "support/FakeOllamaServer.h"
#include "support/TestServer.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace larkspire;
using larkspire::test::FakeOllamaServer;
using larkspire::test::TestServer;

namespace {
using test::CliRun;

CliRun cli(const QStringList& arguments)
{
    return test::runCli(arguments);
}

// One JSON-LD block with a nested PostalAddress, an og:title meta tag, one Microdata Product and
// one RDFa Person, so each detector finds something.
const char* const bakery = R"(<html><head>
<script type="application/ld+json">{"@context":"https://schema.org","@type":"Bakery","name":"Crumb",
 "address":{"@type":"PostalAddress","addressLocality":"Leeds"}}</script>
<meta property="og:title" content="Crumb, Leeds"></head>
<body><div itemscope itemtype="https://schema.org/Product"><meta itemprop="price" content="4.50"></div>
<p vocab="https://schema.org/" typeof="Person">Bread in Leeds since 1990</p></body></html>)";
} // namespace

TEST(SchemaCommand, PrintsTheDetectionAndWithAModelTheComparison)
{
    TestServer site("127.0.0.51");
    ASSERT_TRUE(site.ok());
    TestServer::Reply page;
    page.body = bakery;
    site.on("/", page);
    FakeOllamaServer ollama("127.0.0.52");
    ASSERT_TRUE(ollama.ok());
    // The lower-case level and missing detail show how the model's finding is normalised in the
    // printed JSON.
    ollama.replyWith(R"(Result: {"findings":[{"level":"unverified","title":"Founding","evidence":"since 1990"}]})");

    const CliRun detection = cli({"schema", site.url("/")});
    ASSERT_EQ(detection.exitCode, 0) << detection.err.toStdString();
    const Json detected = json::parse(detection.out);
    EXPECT_EQ(detected["jsonLDBlocks"], 1);
    EXPECT_EQ(detected["microdataCount"], 1);
    EXPECT_EQ(detected["rdfaCount"], 1);
    // Types come out in alphabetical order, including the nested PostalAddress. Claims follow the
    // order JSON-LD, Open Graph, Microdata.
    EXPECT_EQ(detected["types"], Json({"Bakery", "Person", "PostalAddress", "Product"}));
    EXPECT_EQ(detected["claims"], "name: Crumb\naddressLocality: Leeds\nog:title: Crumb, Leeds\nprice: 4.50");
    // Detection alone gives one finding, and no request reaches the model server.
    EXPECT_EQ(detected["findings"].size(), 1u);
    EXPECT_FALSE(detected.contains("comparedWithModel"));
    EXPECT_TRUE(ollama.requests().empty());

    const CliRun compared
        = cli({"schema", site.url("/"), "--model", "qwen3:8b", "--ollama", ollama.baseURL().toString()});
    ASSERT_EQ(compared.exitCode, 0) << compared.err.toStdString();
    const Json review = json::parse(compared.out);
    EXPECT_EQ(review["comparedWithModel"], "qwen3:8b");
    // The model's finding follows the detection finding, with its level capitalised and a default
    // detail.
    ASSERT_EQ(review["findings"].size(), 2u);
    EXPECT_EQ(review["findings"][1],
              Json({{"level", "Unverified"},
                    {"title", "Founding"},
                    {"detail", "Review the structured data and page content."},
                    {"evidence", "since 1990"}}));
}

TEST(SchemaCommand, FailedComparisonPrintsTheDetectionAndTheErrorAndExitsOne)
{
    TestServer site("127.0.0.53");
    ASSERT_TRUE(site.ok());
    TestServer::Reply page;
    page.body = bakery;
    site.on("/", page);
    FakeOllamaServer ollama("127.0.0.54");
    ASSERT_TRUE(ollama.ok());
    ollama.replyWith("I cannot help with that.");

    const CliRun run = cli({"schema", site.url("/"), "--model", "m", "--ollama", ollama.baseURL().toString()});
    // An answer without JSON exits with 1 but still prints the detection review, without a
    // comparison, and writes the message to standard error. The doubled full stop is the answer's
    // own stop followed by the message's.
    EXPECT_EQ(run.exitCode, 1);
    const Json review = json::parse(run.out);
    EXPECT_EQ(review["findings"].size(), 1u);
    EXPECT_FALSE(review.contains("comparedWithModel"));
    EXPECT_EQ(run.err,
              "Ollama returned no JSON object. Response begins: I cannot help with that.. If this is empty, "
              "the model may have used its output budget for reasoning.\n");

    // An --ollama value given as a bare address, without --model, must exit with 2, apart from the
    // 1 used for failed runs.
    EXPECT_EQ(cli({"schema", site.url("/"), "--ollama", "192.0.2.1"}).exitCode, 2);
    const CliRun bad = cli({"schema", "ftp://example.com/"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "Enter a valid HTTP or HTTPS URL.\n");
}
