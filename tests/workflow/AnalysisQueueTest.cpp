/*
 * Tests the queue that runs the three-stage full analysis over a project's pages, one page at a
 * time. Each test uses a project whose pages are /about, /b and /c, and a fake Ollama that gives
 * the same report reply. The queue is driven by start() and awaited with runSync. It is observed
 * through its changed and pageFinished signals and through outcomes(), failures() and
 * closingLine(). A resume file holds the pages still to do, so an interrupted run can be offered
 * again. A finished or cancelled run leaves no such offer.
 */
#include "WorkflowFixture.h"

#include "workflow/AnalysisQueue.h"

#include <QTimer>

using namespace larkspire;
using namespace larkspire::test;
using namespace std::chrono_literals;

namespace {

// Fixture whose project lists /about, then /b, then /c. Every test relies on that order when it
// indexes pages or reads results.
class Queue : public WorkflowTest
{
protected:
    Queue()
        : WorkflowTest("127.0.0.76")
    { }

    void SetUp() override
    {
        WorkflowTest::SetUp();
        // The two added pages carry no structured data, like /about, so the schema stage of each
        // page asks the model nothing.
        site->on("/b", html(pageWithoutSchema));
        site->on("/c", html(pageWithoutSchema));
        ollama.replyWith(reportText);
        workspace.setSelectedModel(QStringLiteral("qwen3:8b"));
        // createProject makes /about the first page, and addPages then appends /b and /c after it.
        projectID = createProject(QStringLiteral("Acme"), site->url("/about"));
        store->addPages(projectID, {site->url("/b"), site->url("/c")});
    }

    // The page IDs handed to the queue in each test, read from the project's current page list.
    QList<QUuid> allPages() const { return AnalysisQueue::pagesToAnalyse(project(projectID), false); }
    // A page counts as analysed once its AI report is stored. The index follows the order /about,
    // /b, /c.
    bool analysed(int index) const { return project(projectID).pages[index].aiReport.has_value(); }

    // ollama belongs to the base fixture, so its address already exists when this member is built.
    WorkspaceModel workspace{ollama.baseURL()};
    QUuid projectID;
};

} // namespace

TEST_F(Queue, AnalysesThePagesInListOrderAndGoesOnPastAPageThatFails)
{
    // The middle page is on an address where nothing listens: every stage fails.
    store->updatePage(projectID, project(projectID).pages[1].id,
                      [](PageRecord& page) { page.url = QStringLiteral("http://127.0.0.1:1/gone"); });
    AnalysisQueue queue(workspace);
    qint64 clock = 0;
    // The queue reads elapsed time only through this lambda, so time moves only when the stage
    // handler below advances it.
    queue.setClock([&clock] { return clock; });
    // Every stage takes ten seconds.
    QObject::connect(&workspace, &WorkspaceModel::analysisStageChanged, &workspace, [&] {
        // An empty stage marks the end of a page's run, so only the three real stages add time.
        // That gives 10 s each and 30 s per page.
        if (!workspace.analysisStage().isEmpty())
            clock += 10'000;
    });
    QStringList statusLines;
    QObject::connect(&queue, &AnalysisQueue::changed, &queue, [&] {
        // value() gives an empty string for index -1, so the first line is still compared. Only
        // changed lines are recorded, not repeats.
        if (statusLines.value(statusLines.size() - 1) != queue.statusLine())
            statusLines.append(queue.statusLine());
    });
    QStringList finished;
    QString timeAfterFirst;
    QString refusal;
    QObject::connect(&queue, &AnalysisQueue::pageFinished, &queue, [&](const AnalysisQueue::PageOutcome& outcome) {
        finished.append(outcome.url);
        // When the first page ends, the clock is 30 s with one of three pages done. Two pages
        // remain at 30 s each, which gives the "about 1 min 0 s left" checked below.
        if (finished.size() == 1) {
            timeAfterFirst = queue.timeLine();
            // A single analysis is refused while the queue runs, with a message.
            auto single = workspace.runFullAnalysis(*store, projectID, firstPage(projectID));
            refusal = workspace.error().value_or(QString());
        }
    });

    runSync(queue.start(*store, projectID, allPages()));

    // The failed page is still reported as finished, and the queue goes on to /c.
    EXPECT_EQ(finished, (QStringList{site->url("/about"), QStringLiteral("http://127.0.0.1:1/gone"), site->url("/c")}));
    const auto& outcomes = queue.outcomes();
    ASSERT_EQ(outcomes.size(), 3);
    EXPECT_EQ(outcomes[0].stagesDone,
              (QStringList{QStringLiteral("technical"), QStringLiteral("content"), QStringLiteral("schema")}));
    EXPECT_TRUE(outcomes[0].succeeded());
    EXPECT_TRUE(outcomes[1].stagesDone.isEmpty());
    // There is one error per stage, because each of the three stages tries to fetch the
    // unreachable page.
    ASSERT_EQ(outcomes[1].errors.size(), 3);
    EXPECT_TRUE(outcomes[1].errors[0].startsWith(QStringLiteral("Technical SEO: ")));
    EXPECT_EQ(queue.failures().keys(), QList<QUuid>{outcomes[1].pageID});
    EXPECT_TRUE(analysed(0));
    EXPECT_FALSE(analysed(1));
    EXPECT_TRUE(analysed(2));
    // The closing line counts the pages without errors and names the failed ones by path only.
    EXPECT_EQ(queue.closingLine(), QStringLiteral("2 of 3 pages analysed without errors. Failed: /gone."));
    EXPECT_FALSE(queue.running());
    EXPECT_FALSE(workspace.busy());

    EXPECT_EQ(timeAfterFirst, QStringLiteral("30 s elapsed \u00b7 about 1 min 0 s left"));
    EXPECT_TRUE(statusLines.contains(QStringLiteral("Page 2 of 3 \u2014 /gone \u2014 AI content\u2026")))
        << statusLines.join(u'\n').toStdString();
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("All pages of a project are being analysed")))
        << refusal.toStdString();
}

TEST_F(Queue, CancelStopsTheRunningPageAndStartsNoOther)
{
    // The first page's answer comes whole; the second page's stalls after its first tokens.
    Gate stalled;
    // Pages without a queued answer get this default. It stops after three chunks at a gate that
    // is never opened, so the second page stalls mid-stream until it is cancelled.
    FakeOllamaServer::Answer slow = FakeOllamaServer::generation(reportText);
    slow.gate = stalled.pass();
    slow.gateAfterChunks = 3;
    ollama.setDefaultGenerate(slow);
    const QString resume = AnalysisQueue::resumeFileIn(folder.path());
    // The queue's Cancel, and the Cancel of the page's own analysis that the page view shows meanwhile.
    for (const bool pageCancel : {false, true}) {
        SCOPED_TRACE(pageCancel ? "the page's Cancel" : "the queue's Cancel");
        // A queued whole answer is added on every round, so the first page of each run completes
        // before the stalled default is used.
        ollama.queueGenerate(FakeOllamaServer::generation(reportText));
        AnalysisQueue queue(workspace);
        queue.setResumeFile(resume);
        bool cancelled = false;
        const auto connection = QObject::connect(&workspace, &WorkspaceModel::analysisProgressChanged, &workspace, [&] {
            // Cancel once only, and only after the second page has begun streaming tokens, so its
            // technical stage is already saved.
            if (!cancelled && queue.position() == 2
                && workspace.analysisProgress().contains(QStringLiteral("tokens"))) {
                cancelled = true;
                // Deferring to the event loop makes the cancel run outside the progress signal
                // that triggered it.
                QTimer::singleShot(0, &queue, [&] {
                    if (pageCancel)
                        workspace.cancelFullAnalysis();
                    else
                        queue.cancel();
                });
            }
        });
        runSync(queue.start(*store, projectID, allPages()));
        // The lambda captures this iteration's locals by reference, so it must be disconnected
        // before they go out of scope.
        QObject::disconnect(connection);

        ASSERT_TRUE(cancelled);
        EXPECT_TRUE(analysed(0));
        EXPECT_FALSE(analysed(1));
        EXPECT_FALSE(analysed(2));
        // No request for /c shows that no further page was started after the cancel.
        EXPECT_TRUE(site->requestsFor("/c").empty());
        ASSERT_EQ(queue.outcomes().size(), 2);
        EXPECT_EQ(queue.outcomes()[1].errors.last(),
                  QStringLiteral("Cancelled \u2014 the technical audit was saved; the AI review and the schema "
                                 "comparison were not run."));
        EXPECT_EQ(queue.outcomes()[1].stagesDone, QStringList{QStringLiteral("technical")});
        EXPECT_EQ(queue.closingLine(),
                  QStringLiteral("Cancelled after 2 of 3 pages; 1 analysed without errors. Failed: /b."));
        EXPECT_FALSE(QFile::exists(resume)) << "a cancelled queue is not offered again";
        EXPECT_FALSE(workspace.busy());
    }
}

TEST_F(Queue, AfterAnInterruptionTheUnfinishedPagesAreOfferedAndResumed)
{
    const QString resume = AnalysisQueue::resumeFileIn(folder.path());
    const QList<QUuid> pages = allPages();
    {
        // Held by a pointer so the queue can be destroyed mid-run, as when the application ends.
        auto queue = std::make_unique<AnalysisQueue>(workspace);
        queue->setResumeFile(resume);
        // After the first page finishes, the deferred reset destroys the queue while the second
        // page is running. The workspace's own analysis is then cancelled as well.
        QObject::connect(queue.get(), &AnalysisQueue::pageFinished, queue.get(), [&] {
            // The application ends while the second page is being analysed.
            QTimer::singleShot(0, &workspace, [&] {
                queue.reset();
                workspace.cancelFullAnalysis();
            });
        });
        runSync(queue->start(*store, projectID, pages));
    }
    EXPECT_TRUE(analysed(0));
    EXPECT_FALSE(analysed(1));
    // The resume file still names the project and every page from the second one on, in order.
    const std::optional<AnalysisQueue::Pending> pending = AnalysisQueue::pending(resume);
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->projectID, projectID);
    EXPECT_EQ(pending->pageIDs, pages.mid(1));

    // A new start (new store, same folder) continues with them.
    store = std::make_unique<ProjectStore>(isolatedEnvironment());
    store->openFolder(folder.path());
    AnalysisQueue again(workspace);
    again.setResumeFile(resume);
    runSync(again.start(*store, pending->projectID, pending->pageIDs));
    EXPECT_EQ(again.closingLine(), QStringLiteral("All 2 pages analysed."));
    EXPECT_TRUE(analysed(1));
    EXPECT_TRUE(analysed(2));
    // Finishing every page removes the offer.
    EXPECT_FALSE(AnalysisQueue::pending(resume).has_value());

    // A resume file that is not ours is no offer.
    for (const QByteArray& hostile : {QByteArray("{"), QByteArray("[]"), QByteArray(R"({"project":"x","pages":[]})")}) {
        QFile file(resume);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(hostile);
        file.close();
        EXPECT_FALSE(AnalysisQueue::pending(resume).has_value()) << hostile.toStdString();
    }
}
