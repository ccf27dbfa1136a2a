#include "WorkflowFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace larkspire;
using namespace larkspire::test;

namespace {

const QString invalidReport
    = QStringLiteral("The local model returned an invalid report. Try again or select another model.");
const QString failurePrefix = QStringLiteral("Project review failed; previous results are safe. ");

class ProjectReview : public WorkflowTest
{
protected:
    ProjectReview()
        : WorkflowTest("127.0.0.72")
    { }

    void SetUp() override
    {
        WorkflowTest::SetUp();
        projectID = createProject(QStringLiteral("Acme"), site->url("/"));
        for (const char* path : {"/about", "/contact"})
            store->addPage(projectID, site->url(path));
        // Saved page texts as earlier page reviews leave them. The loop walks a copy: each
        // applyReport replaces the store's project, and with it the list being walked.
        const QList<PageRecord> pages = project(projectID).pages;
        for (const PageRecord& page : pages)
            store->applyReport(LocalAIReport{}, QStringLiteral("Text of ") + page.url, QStringLiteral("qwen3:8b"),
                               projectID, page.id);
        workspace.setSelectedModel(QStringLiteral("qwen3:8b"));
    }

    QUuid pageID(int index) const { return project(projectID).pages.at(index).id; }

    QUuid projectID;
    WorkspaceModel workspace{ollama.baseURL()};
};

} // namespace

TEST_F(ProjectReview, StoresTheReviewInProjectOrder)
{
    ollama.replyWith(reportText);
    const WebsiteProject copy = project(projectID);
    QSignalSpy runningSpy(&workspace, &WorkspaceModel::aiRunningChanged);
    workspace.setSelectedModel(QStringLiteral("llama3.2:3b"));

    auto job = workspace.analyseCombined(*store, copy, {pageID(2), pageID(0), pageID(1)});
    EXPECT_TRUE(workspace.aiRunning());
    workspace.setSelectedModel(QStringLiteral("qwen3:8b")); // changed while it runs
    runSync(std::move(job));

    EXPECT_FALSE(workspace.aiRunning());
    EXPECT_EQ(runningSpy.count(), 2);
    EXPECT_FALSE(workspace.aiError().has_value());
    const auto& review = project(projectID).combinedReview;
    ASSERT_TRUE(review.has_value());
    EXPECT_EQ(review->pageIDs, (QList<QUuid>{pageID(0), pageID(1), pageID(2)}));
    EXPECT_EQ(review->pageURLs, (QStringList{site->url("/"), site->url("/about"), site->url("/contact")}));
    EXPECT_EQ(review->model, QStringLiteral("llama3.2:3b"));
    EXPECT_EQ(review->report.businessUnderstanding, QStringLiteral("A bakery in Leeds."));
    EXPECT_EQ(review->items.size(), 2);
    EXPECT_EQ(projectOnDisk(QStringLiteral("Acme")).combinedReview, review);

    const auto requests = ollama.generateRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].json.value("model", ""), "llama3.2:3b");
    const std::string prompt = requests[0].json.value("prompt", "");
    const auto first = prompt.find("Text of " + site->url("/").toStdString() + "\n");
    const auto second = prompt.find("Text of " + site->url("/about").toStdString());
    const auto third = prompt.find("Text of " + site->url("/contact").toStdString());
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(third, std::string::npos);
    EXPECT_TRUE(site->requests().empty()); // nothing is fetched
}

TEST_F(ProjectReview, GuardsRefuseSilently)
{
    ollama.replyWith(reportText);
    struct Case
    {
        const char* name;
        QString model;
        QSet<QUuid> ticked;
    };
    const std::vector<Case> cases = {
        {"one ticked page", "qwen3:8b", {pageID(1)}},
        {"two ticked, one no longer in the project", "qwen3:8b", {pageID(1), QUuid::createUuid()}},
        {"nothing ticked", "qwen3:8b", {}},
        {"no model selected", QString(), {pageID(0), pageID(1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        workspace.setSelectedModel(c.model);
        QSignalSpy runningSpy(&workspace, &WorkspaceModel::aiRunningChanged);
        QSignalSpy errorSpy(&workspace, &WorkspaceModel::aiErrorChanged);
        runSync(workspace.analyseCombined(*store, project(projectID), c.ticked));
        EXPECT_EQ(runningSpy.count(), 0);
        EXPECT_EQ(errorSpy.count(), 0);
    }
    EXPECT_TRUE(ollama.requests().empty());
    EXPECT_FALSE(project(projectID).combinedReview.has_value());
}

TEST_F(ProjectReview, FailureKeepsThePreviousReviewAndItsTasks)
{
    ollama.replyWith(reportText);
    runSync(workspace.analyseCombined(*store, project(projectID), {pageID(0), pageID(1)}));
    const auto previous = project(projectID).combinedReview;
    ASSERT_TRUE(previous.has_value());
    store->addPage(projectID, site->url("/never-reviewed"));

    struct Case
    {
        const char* name;
        QSet<QUuid> ticked;
        FakeOllamaServer::Answer answer;
        QString reason;
        size_t requests; // generate requests this case adds
    };
    const std::vector<Case> cases = {
        {"a ticked page has no saved text",
         {pageID(0), pageID(3)},
         FakeOllamaServer::generation(reportText),
         invalidReport,
         0},
        {"the model answers with an error status",
         {pageID(0), pageID(1)},
         {500, R"({"error":"the model failed to generate a response"})"},
         QStringLiteral("Ollama answered with an error: the model failed to generate a response"),
         1},
        {"the model answers prose",
         {pageID(0), pageID(1)},
         FakeOllamaServer::generation("Sure! Here it is."),
         invalidReport,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ollama.setDefaultGenerate(c.answer);
        const size_t before = ollama.generateRequests().size();
        runSync(workspace.analyseCombined(*store, project(projectID), c.ticked));
        EXPECT_EQ(workspace.aiError(), failurePrefix + c.reason);
        EXPECT_FALSE(workspace.aiRunning());
        EXPECT_EQ(ollama.generateRequests().size(), before + c.requests);
        EXPECT_EQ(project(projectID).combinedReview, previous);
    }
    EXPECT_EQ(projectOnDisk(QStringLiteral("Acme")).combinedReview, previous);
}

TEST_F(ProjectReview, OllamaNotRunningIsReportedWithThePrefix)
{
    WorkspaceModel offline(nobodyListening);
    offline.setSelectedModel(QStringLiteral("qwen3:8b"));
    runSync(offline.analyseCombined(*store, project(projectID), {pageID(0), pageID(1)}));
    ASSERT_TRUE(offline.aiError().has_value());
    EXPECT_TRUE(offline.aiError()->startsWith(failurePrefix));
    EXPECT_GT(offline.aiError()->size(), failurePrefix.size());
}

TEST_F(ProjectReview, TheTwoRunsGuardEachOtherAsTheWindowExpects)
{
    Gate thinking;
    FakeOllamaServer::Answer slow = FakeOllamaServer::generation(reportText);
    slow.gate = thinking.pass();
    ollama.queueGenerate(slow);
    const PageRecord page = project(projectID).pages.front();

    // A project review running: a full analysis does not start, a second review neither.
    auto review = workspace.analyseCombined(*store, project(projectID), {pageID(0), pageID(1)});
    ASSERT_TRUE(workspace.aiRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return thinking.held() == 1; }, 30000));
    runSync(workspace.runFullAnalysis(*store, projectID, page));
    EXPECT_FALSE(workspace.fullAnalysisRunning());
    runSync(workspace.analyseCombined(*store, project(projectID), {pageID(1), pageID(2)}));
    thinking.open();
    runSync(std::move(review));
    EXPECT_EQ(ollama.generateRequests().size(), 1u);
    EXPECT_TRUE(site->requests().empty());

    // A full analysis running does not stop a project review from starting.
    ollama.setDefaultGenerate(FakeOllamaServer::generation(reportText));
    auto analysis = workspace.runFullAnalysis(*store, projectID, page);
    ASSERT_TRUE(workspace.fullAnalysisRunning());
    auto second = workspace.analyseCombined(*store, project(projectID), {pageID(1), pageID(2)});
    EXPECT_TRUE(workspace.aiRunning());
    runSync(std::move(second));
    runSync(std::move(analysis));
    EXPECT_EQ(project(projectID).combinedReview->pageIDs, (QList<QUuid>{pageID(1), pageID(2)}));
}
