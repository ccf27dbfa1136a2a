#include "WorkflowFixture.h"

#include <QTest>
#include <QTimer>

using namespace larkspire;
using namespace larkspire::test;
using namespace std::chrono_literals;

namespace {

class RunControl : public WorkflowTest
{
protected:
    RunControl()
        : WorkflowTest("127.0.0.74")
    { }

    // Answers that stall after their first tokens, until `stalled` opens: cancelled in the middle.
    void stallingAnswers()
    {
        FakeOllamaServer::Answer slow = FakeOllamaServer::generation(reportText);
        slow.gate = stalled.pass();
        slow.gateAfterChunks = 3;
        ollama.setDefaultGenerate(slow);
    }

    QByteArray fileOf(const QString& projectName) const
    {
        QFile file(QDir(folder.path()).filePath(projectName + QStringLiteral("/project.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    Gate stalled;
    WorkspaceModel workspace{ollama.baseURL()};
};

} // namespace

TEST_F(RunControl, CancellingTheContentStageKeepsTheAuditAndSavesNothingOfTheStage)
{
    const QUuid projectID = createProject(QStringLiteral("Acme"), site->url("/"));
    workspace.setSelectedModel(QStringLiteral("qwen3:8b"));
    stallingAnswers();

    QStringList progress;
    bool idleAtOnce = false;
    QObject::connect(&workspace, &WorkspaceModel::analysisProgressChanged, &workspace, [&] {
        progress.append(workspace.analysisProgress());
        if (workspace.analysisProgress().startsWith(QStringLiteral("Writing"))
            && !progress.mid(0, progress.size() - 1).join(u'|').contains(QStringLiteral("Writing"))) {
            QTimer::singleShot(0, &workspace, [&] {
                workspace.cancelFullAnalysis();
                idleAtOnce = !workspace.fullAnalysisRunning() && workspace.analysisStage().isEmpty()
                    && !workspace.fullAnalysisTarget();
            });
        }
    });
    auto job = workspace.runFullAnalysis(*store, projectID, firstPage(projectID));
    ASSERT_EQ(workspace.fullAnalysisTarget(),
              (WorkspaceModel::PageTarget{projectID, firstPage(projectID).id, site->url("/")}));
    runSync(std::move(job));

    EXPECT_TRUE(idleAtOnce);
    EXPECT_EQ(workspace.analysisErrors(), QStringList());
    EXPECT_EQ(workspace.analysisNotice(),
              QStringLiteral("Cancelled — the technical audit was saved; the AI review "
                             "and the schema comparison were not run."));
    ASSERT_GE(progress.size(), 3);
    EXPECT_EQ(progress[0], QStringLiteral("Loading the model\u2026"));
    EXPECT_TRUE(progress[1].startsWith(QStringLiteral("Reading the page\u2026 (about "))) << progress[1].toStdString();
    EXPECT_TRUE(progress[2].startsWith(QStringLiteral("Writing the answer \u2014 "))) << progress[2].toStdString();
    EXPECT_TRUE(workspace.analysisProgress().isEmpty());

    // The audit had finished and stays; nothing of the cancelled stage and no later stage is saved.
    const WebsiteProject saved = projectOnDisk(QStringLiteral("Acme"));
    EXPECT_TRUE(saved.pages.front().audit.has_value());
    EXPECT_FALSE(saved.pages.front().aiReport.has_value());
    EXPECT_FALSE(saved.pages.front().sourceText.has_value());
    EXPECT_FALSE(saved.pages.front().schemaReview.has_value());
    EXPECT_EQ(ollama.generateRequests().size(), 1u);
    stalled.open(); // the server stops generating at its next token
    EXPECT_TRUE(QTest::qWaitFor([&] { return ollama.streamsCut() == 1; }, 30000));
    EXPECT_EQ(workspace.analysisErrorsTarget()->pageID, firstPage(projectID).id);

    // The next run starts clean and finishes.
    ollama.replyWith(reportText);
    runSync(workspace.runFullAnalysis(*store, projectID, firstPage(projectID)));
    EXPECT_TRUE(firstPage(projectID).aiReport.has_value());
}

TEST_F(RunControl, CancellingAProjectReviewLeavesTheSavedProjectExactlyAsBefore)
{
    const QUuid projectID = createProject(QStringLiteral("Acme"), site->url("/"));
    store->addPage(projectID, site->url("/about"));
    const QList<PageRecord> pages = project(projectID).pages;
    for (const PageRecord& page : pages)
        store->applyReport(LocalAIReport{}, QStringLiteral("Text of ") + page.url, QStringLiteral("qwen3:8b"),
                           projectID, page.id);
    workspace.setSelectedModel(QStringLiteral("qwen3:8b"));
    stallingAnswers();
    const QByteArray before = fileOf(QStringLiteral("Acme"));
    ASSERT_FALSE(before.isEmpty());

    QObject::connect(&workspace, &WorkspaceModel::reviewProgressChanged, &workspace, [&] {
        if (workspace.reviewProgress().startsWith(QStringLiteral("Writing")))
            QTimer::singleShot(0, &workspace, [&] { workspace.cancelProjectReview(); });
    });
    const QSet<QUuid> both{pages[0].id, pages[1].id};
    auto job = workspace.analyseCombined(*store, project(projectID), both);
    EXPECT_EQ(workspace.projectReviewTarget(), projectID);
    runSync(std::move(job));

    EXPECT_FALSE(workspace.aiRunning());
    EXPECT_EQ(workspace.aiError(), QStringLiteral("Project review failed; previous results are safe. Cancelled"));
    EXPECT_EQ(workspace.aiErrorProject(), projectID);
    EXPECT_EQ(fileOf(QStringLiteral("Acme")), before);
    EXPECT_FALSE(project(projectID).combinedReview.has_value());
}

TEST_F(RunControl, AnOllamaHostElsewhereIsRefusedWithoutAnyRequest)
{
    qputenv("OLLAMA_HOST", "192.168.1.20:11434");
    WorkspaceModel fromEnvironment;
    qunsetenv("OLLAMA_HOST");
    runSync(fromEnvironment.models());
    ASSERT_TRUE(fromEnvironment.aiError().has_value());
    EXPECT_TRUE(fromEnvironment.aiError()->startsWith(
        QStringLiteral("Ollama unavailable: OLLAMA_HOST is \u201c192.168.1.20:11434\u201d")))
        << fromEnvironment.aiError()->toStdString();

    qputenv("OLLAMA_HOST", ollama.baseURL().authority().toUtf8());
    WorkspaceModel local;
    qunsetenv("OLLAMA_HOST");
    EXPECT_EQ(local.ollamaAddress(), ollama.baseURL());
    runSync(local.models());
    EXPECT_EQ(local.aiModels(), (QStringList{"qwen3:8b", "llama3.2:3b"}));
    EXPECT_EQ(local.modelDetail(QStringLiteral("qwen3:8b")), QStringLiteral("8.2B, Q4_K_M, 40,960-token context"));
}

TEST_F(RunControl, TheModelListGivesUpAfterTenSeconds)
{
    Gate never;
    ollama.setTagsAnswer({.body = R"({"models":[]})", .gate = never.pass()});
    runSync(workspace.models());
    ASSERT_TRUE(workspace.aiError().has_value());
    EXPECT_TRUE(workspace.aiError()->startsWith(QStringLiteral("Ollama unavailable: Ollama did not answer in time: ")))
        << workspace.aiError()->toStdString();
}

// The window closed while Ollama and the site were still answering: the late answers reach no workspace
// and nothing of the unfinished run is saved.
TEST_F(RunControl, AnswersArrivingAfterTheWorkspaceIsGoneAreDropped)
{
    const QUuid projectID = createProject(QStringLiteral("Acme"), site->url("/"));
    Gate late;
    ollama.setTagsAnswer({.body = R"({"models":[{"name":"qwen3:8b"}]})", .gate = late.pass()});
    FakeOllamaServer::Answer answer = FakeOllamaServer::generation(reportText);
    answer.gate = late.pass();
    ollama.setDefaultGenerate(answer);
    auto gone = std::make_unique<WorkspaceModel>(ollama.baseURL());
    gone->setSelectedModel(QStringLiteral("qwen3:8b"));
    auto listing = gone->models();
    auto run = gone->runFullAnalysis(*store, projectID, firstPage(projectID));
    gone.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.held() >= 1; }, 30000)); // the listing's answer waits
    late.open();
    runSync(std::move(listing));
    runSync(std::move(run));

    const WebsiteProject saved = projectOnDisk(QStringLiteral("Acme"));
    EXPECT_FALSE(saved.pages.front().audit.has_value());
    EXPECT_FALSE(saved.pages.front().aiReport.has_value());
}
