// larkspire-cli import-pages: a site's sitemap or a list of addresses into a project.

#include "core/Json.h"
#include "core/JsonReader.h"
#include "support/CliRun.h"
#include "support/TestServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace larkspire;
using larkspire::test::CliRun;
using larkspire::test::TestServer;

namespace {

struct ImportFixture : ::testing::Test
{
    TestServer site;
    QTemporaryDir temp;
    QString folder = temp.filePath(QStringLiteral("Projects"));

    CliRun cli(QStringList arguments)
    {
        arguments << QStringLiteral("--folder") << folder << QStringLiteral("--project") << QStringLiteral("Site");
        return test::runCli(arguments);
    }

    void SetUp() override
    {
        ASSERT_TRUE(site.ok());
        const CliRun made = test::runCli({QStringLiteral("new-project"), site.url("/"), QStringLiteral("--name"),
                                          QStringLiteral("Site"), QStringLiteral("--folder"), folder});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }

    QStringList urlsPrinted(const CliRun& run)
    {
        QStringList urls;
        for (const auto& page : json::parse(run.out))
            urls.append(QString::fromStdString(page["url"].get<std::string>()));
        return urls;
    }

    QStringList urlsOnDisk()
    {
        QFile file(folder + QStringLiteral("/Site/project.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList urls;
        const Json project = json::parse(file.readAll());
        for (const auto& page : project["pages"])
            urls.append(QString::fromStdString(page["url"].get<std::string>()));
        return urls;
    }
};

} // namespace

TEST_F(ImportFixture, TheProjectsSitemapAddsItsPagesInOrderAndNeverTwice)
{
    const std::string home = site.url("/").toStdString();
    site.on("/sitemap.xml",
            {.body = "<urlset><url><loc>" + home + "</loc></url><url><loc>" + home
                 + "b</loc></url><url><loc>https://other.example/</loc></url><url><loc>" + home
                 + "a</loc></url></urlset>"});
    CliRun run = cli({QStringLiteral("import-pages"), QStringLiteral("--sitemap")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(urlsPrinted(run), (QStringList{site.url("/b"), site.url("/a")}));
    EXPECT_TRUE(run.err.contains(QStringLiteral("Addresses on other hosts skipped: 1 (other.example).")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Pages in the project already: 1.")));
    EXPECT_EQ(urlsOnDisk(), (QStringList{site.url("/"), site.url("/b"), site.url("/a")}));

    // Again, with the sitemap named: everything is there already.
    run = cli({QStringLiteral("import-pages"), QStringLiteral("--sitemap"), site.url("/sitemap.xml"),
               QStringLiteral("--limit"), QStringLiteral("2")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.trimmed(), QByteArray("[]"));
    EXPECT_EQ(urlsOnDisk().size(), 3);
}

TEST_F(ImportFixture, ASitemapThatCannotBeReadExitsOne)
{
    const CliRun run = cli({QStringLiteral("import-pages"), QStringLiteral("--sitemap")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("returned HTTP 404."))) << run.err.toStdString();
    EXPECT_EQ(urlsOnDisk(), QStringList{site.url("/")});
}

TEST_F(ImportFixture, AListFileAddsItsValidLinesAndNamesTheInvalidOnes)
{
    const QString list = temp.filePath(QStringLiteral("pages.txt"));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("https://example.com/one\n\nnot an address\r\nexample.com/two\nexample.com/three\n");
    file.close();
    CliRun run = cli({QStringLiteral("import-pages"), QStringLiteral("--from-file"), list, QStringLiteral("--limit"),
                      QStringLiteral("2")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Line 3: “not an address” is not an acceptable page address.")))
        << run.err.toStdString();
    EXPECT_EQ(urlsPrinted(run),
              (QStringList{QStringLiteral("https://example.com/one"), QStringLiteral("https://example.com/two")}));

    for (const QStringList& wrong : {QStringList{QStringLiteral("import-pages")},
                                     QStringList{QStringLiteral("import-pages"), QStringLiteral("--sitemap"),
                                                 QStringLiteral("--from-file"), list}}) {
        run = cli(wrong);
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    }
}
