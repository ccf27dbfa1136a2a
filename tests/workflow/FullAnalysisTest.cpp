/*
 * Tests WorkspaceModel::runFullAnalysis, which runs three stages on one page and saves each result
 * to the project store and the project file. The stages are a technical audit, an AI content
 * review, and schema detection with a model comparison. The fake Ollama is scripted with a review
 * answer and then a comparison answer. The tests check the order of stage announcements and what
 * is saved when each stage fails. They also check that the model chosen at the start is used
 * throughout, that a second run is refused while one is active, and that results for a removed
 * project are dropped.
 */
#include "WorkflowFixture.h"

#include <QSignalSpy>

using namespace larkspire;
using namespace larkspire::test;

namespace {

// The exact single error reported when no model is selected. The model-free checks still run.
const QString noModelLine
    = QStringLiteral("AI content: No Ollama model selected. Install/start Ollama and select a model, then rerun.");

class FullAnalysis : public WorkflowTest
{
protected:
    FullAnalysis()
        : WorkflowTest("127.0.0.71")
    { }

    // A workspace on the fake Ollama with its first model selected.
    std::unique_ptr<WorkspaceModel> workspaceWithModel(const QUrl& ollamaAddress)
    {
        // Each test gets its own workspace, so signal connections and error state do not leak
        // between tests.
        auto workspace = std::make_unique<WorkspaceModel>(ollamaAddress);
        workspace->setSelectedModel(QStringLiteral("qwen3:8b"));
        return workspace;
    }

    // The order matters: queued answers are served in turn, so the content review must come before
    // the schema comparison.
    void scriptHappyAnswers()
    {
        ollama.queueGenerate(FakeOllamaServer::generation(reportText));
        ollama.queueGenerate(FakeOllamaServer::generation(comparisonText));
    }
};

bool startsWith(const QString& text, const char* prefix)
{
    return text.startsWith(QString::fromUtf8(prefix));
}

} // namespace

TEST_F(FullAnalysis, SavesEveryStageAndShowsTheStagesInOrder)
{
    const QUuid projectID = createProject(QStringLiteral("Acme"), site->url("/"));
    const PageRecord page = firstPage(projectID);
    scriptHappyAnswers();
    auto workspace = workspaceWithModel(ollama.baseURL());
    // Starting a run clears this earlier message, which is checked right after the start.
    workspace->setError(QStringLiteral("old export error"));

    QStringList stages;
    QObject::connect(workspace.get(), &WorkspaceModel::analysisStageChanged,
                     [&] { stages.append(workspace->analysisStage()); });
    // The running flag changes twice, on at the start and off at the end.
    QSignalSpy runningSpy(workspace.get(), &WorkspaceModel::fullAnalysisRunningChanged);

    auto job = workspace->runFullAnalysis(*store, projectID, page);
    EXPECT_TRUE(workspace->fullAnalysisRunning());
    EXPECT_FALSE(workspace->error().has_value());
    runSync(std::move(job));

    // The stage text is emptied when the run ends, which gives the trailing empty entry.
    EXPECT_EQ(stages,
              (QStringList{QStringLiteral("1 of 3 \u2014 Technical SEO"),
                           QStringLiteral("2 of 3 \u2014 AI content and content gaps"),
                           QStringLiteral("3 of 3 \u2014 Schema and content consistency"), QString()}));
    EXPECT_EQ(runningSpy.count(), 2);
    EXPECT_FALSE(workspace->fullAnalysisRunning());
    EXPECT_FALSE(workspace->aiRunning());
    EXPECT_TRUE(workspace->analysisErrors().isEmpty()) << workspace->analysisErrors().join('\n').toStdString();

    // What the store holds is what the project file holds.
    const PageRecord saved = firstPage(projectID);
    // Comparing with the file on disk shows that every stage's save reached the project file, not
    // only the in-memory store.
    EXPECT_EQ(projectOnDisk(QStringLiteral("Acme")).pages.front(), saved);
    ASSERT_TRUE(saved.audit.has_value());
    EXPECT_FALSE(saved.audit->findings.isEmpty());
    ASSERT_TRUE(saved.aiReport.has_value());
    EXPECT_EQ(saved.aiReport->businessUnderstanding, QStringLiteral("A bakery in Leeds."));
    EXPECT_EQ(saved.analysedWith, QStringLiteral("qwen3:8b"));
    ASSERT_TRUE(saved.sourceText.has_value());
    EXPECT_TRUE(saved.sourceText->contains(QStringLiteral("baked daily in Leeds")));
    ASSERT_EQ(saved.items.size(), 2);
    EXPECT_EQ(saved.items[0].text, QStringLiteral("Add opening hours"));
    ASSERT_TRUE(saved.schemaReview.has_value());
    EXPECT_EQ(saved.schemaReview->jsonLDBlocks, 1);
    EXPECT_EQ(saved.schemaReview->comparedWithModel, QStringLiteral("qwen3:8b"));
    ASSERT_FALSE(saved.schemaReview->findings.isEmpty());
    // The model's findings come after the detection's own.
    EXPECT_EQ(saved.schemaReview->findings.back().title, QStringLiteral("Telephone differs"));
    EXPECT_EQ(saved.schemaReview->findings.back().level, SchemaFinding::Level::mismatch);
}

TEST_F(FullAnalysis, UsesTheModelSelectedAtTheStartThroughout)
{
    const QUuid projectID = createProject(QStringLiteral("Acme"), site->url("/"));
    scriptHappyAnswers();
    auto workspace = workspaceWithModel(ollama.baseURL());
    // The selection changes as soon as stage 1 is announced. Both later model requests must still
    // use the model selected when the run began.
    QObject::connect(workspace.get(), &WorkspaceModel::analysisStageChanged, [&] {
        if (workspace->analysisStage().startsWith(QLatin1Char('1')))
            workspace->setSelectedModel(QStringLiteral("llama3.2:3b"));
    });

    runSync(workspace->runFullAnalysis(*store, projectID, firstPage(projectID)));

    const PageRecord saved = firstPage(projectID);
    EXPECT_EQ(saved.analysedWith, QStringLiteral("qwen3:8b"));
    ASSERT_TRUE(saved.schemaReview.has_value());
    EXPECT_EQ(saved.schemaReview->comparedWithModel, QStringLiteral("qwen3:8b"));
    const auto requests = ollama.generateRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests)
        EXPECT_EQ(request.json.value("model", ""), "qwen3:8b");
    // The new selection is kept for later runs; only this run ignores it.
    EXPECT_EQ(workspace->selectedModel(), QStringLiteral("llama3.2:3b"));
}

TEST_F(FullAnalysis, OllamaNotRunningStillSavesAuditAndDetection)
{
    const QUuid projectID = createProject(QStringLiteral("Acme"), site->url("/"));
    // No server answers here, so both model stages fail, while the audit and schema detection need
    // no model.
    auto workspace = workspaceWithModel(nobodyListening);

    runSync(workspace->runFullAnalysis(*store, projectID, firstPage(projectID)));

    const QStringList errors = workspace->analysisErrors();
    ASSERT_EQ(errors.size(), 2) << errors.join('\n').toStdString();
    EXPECT_TRUE(startsWith(errors[0], "AI content: ")) << errors[0].toStdString();
    // Advice rather than the HTTP client's words, and one full stop before the note.
    const QString advice = QStringLiteral("Is Ollama running? Start it with `ollama serve` or open the Ollama app.");
    // The advice replaces the HTTP client's own message and follows a single full stop.
    EXPECT_TRUE(errors[0].endsWith(advice)) << errors[0].toStdString();
    EXPECT_TRUE(startsWith(errors[1], "Schema AI comparison: ")) << errors[1].toStdString();
    EXPECT_TRUE(errors[1].endsWith(QStringLiteral("Ollama app. Schema detection was saved.")))
        << errors[1].toStdString();

    const PageRecord saved = firstPage(projectID);
    EXPECT_TRUE(saved.audit.has_value());
    EXPECT_FALSE(saved.aiReport.has_value());
    EXPECT_FALSE(saved.sourceText.has_value());
    ASSERT_TRUE(saved.schemaReview.has_value());
    EXPECT_EQ(saved.schemaReview->jsonLDBlocks, 1);
    // No comparison model is recorded, because the comparison failed even though detection was
    // saved.
    EXPECT_FALSE(saved.schemaReview->comparedWithModel.has_value());
    EXPECT_EQ(projectOnDisk(QStringLiteral("Acme")).pages.front(), saved);
}

TEST_F(FullAnalysis, UnreachablePageFailsEveryStageAndKeepsEarlierResults)
{
    const QUuid projectID = createProject(QStringLiteral("Acme"), site->url("/"));
    scriptHappyAnswers();
    auto workspace = workspaceWithModel(ollama.baseURL());
    runSync(workspace->runFullAnalysis(*store, projectID, firstPage(projectID)));
    ASSERT_TRUE(workspace->analysisErrors().isEmpty());
    const PageRecord before = firstPage(projectID);

    // With the site gone, every stage's fetch fails, including the two model stages, which need
    // the page text first.
    site.reset(); // the site goes down
    runSync(workspace->runFullAnalysis(*store, projectID, before));

    const QStringList errors = workspace->analysisErrors();
    ASSERT_EQ(errors.size(), 3) << errors.join('\n').toStdString();
    EXPECT_TRUE(startsWith(errors[0], "Technical SEO: "));
    EXPECT_TRUE(startsWith(errors[1], "AI content: "));
    EXPECT_TRUE(startsWith(errors[2], "Schema detection: "));
    // A run that fails every stage leaves the earlier saved results untouched, both in the store
    // and on disk.
    EXPECT_EQ(firstPage(projectID), before);
    EXPECT_EQ(projectOnDisk(QStringLiteral("Acme")).pages.front(), before);
    EXPECT_EQ(ollama.generateRequests().size(), 2u); // only those of the first run
}

TEST_F(FullAnalysis, WithoutModelRunsTheChecksThatNeedNone)
{
    const QUuid projectID = createProject(QStringLiteral("Acme"), site->url("/"));
    WorkspaceModel workspace(ollama.baseURL());
    ASSERT_TRUE(workspace.selectedModel().isEmpty());

    // No model is selected, so only the audit and schema detection run, and Ollama receives no
    // request of any kind.
    runSync(workspace.runFullAnalysis(*store, projectID, firstPage(projectID)));

    EXPECT_EQ(workspace.analysisErrors(), QStringList{noModelLine});
    const PageRecord saved = firstPage(projectID);
    EXPECT_TRUE(saved.audit.has_value());
    EXPECT_FALSE(saved.aiReport.has_value());
    ASSERT_TRUE(saved.schemaReview.has_value());
    EXPECT_EQ(saved.schemaReview->jsonLDBlocks, 1);
    EXPECT_FALSE(saved.schemaReview->comparedWithModel.has_value());
    EXPECT_TRUE(ollama.requests().empty());
}

TEST_F(FullAnalysis, PageWithoutStructuredDataIsComparedWithoutAsking)
{
    const QUuid projectID = createProject(QStringLiteral("Acme"), site->url("/about"));
    ollama.queueGenerate(FakeOllamaServer::generation(reportText));
    auto workspace = workspaceWithModel(ollama.baseURL());

    // The page has no structured data, so the schema comparison is recorded as done with the model
    // without asking it anything.
    runSync(workspace->runFullAnalysis(*store, projectID, firstPage(projectID)));

    EXPECT_TRUE(workspace->analysisErrors().isEmpty()) << workspace->analysisErrors().join('\n').toStdString();
    EXPECT_EQ(ollama.generateRequests().size(), 1u); // the page review only
    const PageRecord saved = firstPage(projectID);
    ASSERT_TRUE(saved.schemaReview.has_value());
    EXPECT_EQ(saved.schemaReview->jsonLDBlocks + saved.schemaReview->microdataCount + saved.schemaReview->rdfaCount, 0);
    EXPECT_EQ(saved.schemaReview->comparedWithModel, QStringLiteral("qwen3:8b"));
}

TEST_F(FullAnalysis, RunStartedWhileAnotherRunsIsRefused)
{
    const QUuid projectID = createProject(QStringLiteral("Acme"), site->url("/"));
    scriptHappyAnswers();
    auto workspace = workspaceWithModel(ollama.baseURL());
    auto first = workspace->runFullAnalysis(*store, projectID, firstPage(projectID));
    ASSERT_TRUE(workspace->fullAnalysisRunning());
    const QString stage = workspace->analysisStage();

    QSignalSpy errorsSpy(workspace.get(), &WorkspaceModel::analysisErrorsChanged);
    // The second run is refused at once. The stage stays the same and no error signal is emitted.
    runSync(workspace->runFullAnalysis(*store, projectID, firstPage(projectID)));
    EXPECT_TRUE(workspace->fullAnalysisRunning());
    EXPECT_EQ(workspace->analysisStage(), stage);
    EXPECT_EQ(errorsSpy.count(), 0);

    runSync(std::move(first));
    EXPECT_EQ(ollama.generateRequests().size(), 2u);
    // Three fetches of the page, one per stage, show that only the first run reached the site.
    EXPECT_EQ(site->requestsFor("/").size(), 3u); // one fetch per stage, of one run
}

TEST_F(FullAnalysis, ResultsForARemovedProjectAreDropped)
{
    const QUuid projectID = createProject(QStringLiteral("Acme"), site->url("/"));
    const QUuid otherID = createProject(QStringLiteral("Other"), site->url("/about"));
    scriptHappyAnswers();
    auto workspace = workspaceWithModel(ollama.baseURL());
    // The project is removed just as stage 2 begins, so only the audit has been saved by then.
    QObject::connect(workspace.get(), &WorkspaceModel::analysisStageChanged, [&] {
        if (workspace->analysisStage().startsWith(QLatin1Char('2')))
            store->removeProject(projectID, false);
    });

    runSync(workspace->runFullAnalysis(*store, projectID, firstPage(projectID)));

    EXPECT_FALSE(workspace->fullAnalysisRunning());
    EXPECT_TRUE(workspace->analysisStage().isEmpty());
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_EQ(store->projects().front().id, otherID);
    // The other project's page still matches its file and has no audit, so no result went to the
    // wrong project.
    EXPECT_EQ(firstPage(otherID), projectOnDisk(QStringLiteral("Other")).pages.front());
    EXPECT_FALSE(firstPage(otherID).audit.has_value());
    // The removed project's folder stays as it was when it left the list: the audit, nothing later.
    const PageRecord left = projectOnDisk(QStringLiteral("Acme")).pages.front();
    EXPECT_TRUE(left.audit.has_value());
    EXPECT_FALSE(left.aiReport.has_value());
    EXPECT_FALSE(left.schemaReview.has_value());
}
