#pragma once

#include "core/Sync.h"
#include "projects/ProjectStore.h"
#include "support/FakeOllamaServer.h"
#include "support/TestServer.h"
#include "workflow/WorkspaceModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace larkspire::test {

// A page with a title, a description and one JSON-LD block, so that every stage has work.
inline const char* pageWithSchema = R"(<!doctype html><html><head>
<title>Acme Bakery in Leeds</title>
<meta name="description" content="Sourdough and cakes baked daily in Leeds.">
<script type="application/ld+json">{"@context":"https://schema.org","@type":"Bakery","name":"Acme Bakery","telephone":"0113 496 0000"}</script>
</head><body><h1>Acme Bakery</h1><p>Sourdough and cakes baked daily in Leeds. Call 0113 496 0999.</p></body></html>)";

inline const char* pageWithoutSchema = R"(<!doctype html><html><head><title>About us</title></head>
<body><h1>About Acme</h1><p>We have baked bread in Leeds since 1990.</p></body></html>)";

inline const char* reportText
    = R"({"businessUnderstanding":"A bakery in Leeds.","contentGaps":["No opening hours"],)"
      R"("entityObservations":["Acme Bakery, Leeds"],"questions":[{"question":"Where is it?",)"
      R"("answer":"Leeds.","evidence":"baked daily in Leeds"}],"recommendations":["Add opening hours","Show prices"]})";

inline const char* comparisonText
    = R"({"findings":[{"level":"Mismatch","title":"Telephone differs",)"
      R"("detail":"The schema and the page give different numbers.","evidence":"0113 496 0000 / 0113 496 0999"}]})";

inline TestServer::Reply html(const char* body)
{
    TestServer::Reply reply;
    reply.body = body;
    return reply;
}

// A loopback address where nothing listens.
inline const QUrl nobodyListening(QStringLiteral("http://127.0.0.1:1"));

// A projects folder in a temporary directory, a page server and a fake Ollama with one model.
class WorkflowTest : public ::testing::Test
{
protected:
    // `siteHost` gives each test file its own loopback address for its pages.
    explicit WorkflowTest(std::string siteHost)
        : site(std::make_unique<TestServer>(std::move(siteHost)))
    { }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(site->ok());
        ASSERT_TRUE(ollama.ok());
        site->on("/", html(pageWithSchema));
        site->on("/about", html(pageWithoutSchema));
        ollama.setModels({"qwen3:8b", "llama3.2:3b"});
        store = std::make_unique<ProjectStore>(isolatedEnvironment());
        store->openFolder(folder.path());
        ASSERT_TRUE(store->folderPath().has_value());
    }

    // A store that neither reads nor writes anything of the user's.
    ProjectStore::Environment isolatedEnvironment() const
    {
        ProjectStore::Environment environment;
        environment.reopenRememberedFolder = false;
        environment.settingsFile = QDir(settings.path()).filePath(QStringLiteral("settings.ini"));
        environment.legacyStoreFile = QDir(settings.path()).filePath(QStringLiteral("projects-v03.json"));
        return environment;
    }

    QUuid createProject(const QString& name, const QString& url)
    {
        const auto id = store->create(name, url);
        EXPECT_TRUE(id.has_value());
        return id.value_or(QUuid());
    }

    const WebsiteProject& project(const QUuid& id) const
    {
        for (const auto& p : store->projects()) {
            if (p.id == id)
                return p;
        }
        throw std::runtime_error("no such project");
    }

    const PageRecord& firstPage(const QUuid& projectID) const { return project(projectID).pages.front(); }

    // The project as its file on disk holds it.
    WebsiteProject projectOnDisk(const QString& folderName) const
    {
        QFile file(QDir(folder.path()).filePath(folderName + QStringLiteral("/project.json")));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("project file missing");
        return WebsiteProject::fromFileData(file.readAll());
    }

    QTemporaryDir folder;
    QTemporaryDir settings;
    std::unique_ptr<TestServer> site;
    FakeOllamaServer ollama;
    std::unique_ptr<ProjectStore> store;
};

} // namespace larkspire::test
