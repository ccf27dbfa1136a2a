// The import sheet and the analysis queue in the window.

#include "audit/SitemapReader.h"
#include "core/Uuid.h"
#include "support/FakeOllamaServer.h"
#include "support/TestServer.h"
#include "ui/ImportPagesSheet.h"
#include "ui/MainWindow.h"
#include "ui/PageView.h"
#include "ui/PagesColumn.h"
#include "ui/QueueRow.h"
#include "workflow/AnalysisQueue.h"
#include "workflow/WorkspaceModel.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace larkspire;
using larkspire::test::FakeOllamaServer;
using larkspire::test::TestServer;

namespace {

// The answer the fake Ollama server is set to give in QueueInWindow: every report field present,
// with one recommendation.
const char* report = R"({"businessUnderstanding":"A bakery.","contentGaps":[],"entityObservations":[],)"
                     R"("questions":[],"recommendations":["Add opening hours"]})";

// Texts of the list's rows in order, so a whole list is compared at once.
QStringList rowTexts(QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

} // namespace

// The sitemap names five addresses: four on the test server and one on another host, which is
// skipped and counted. The home page is passed in as already present, so its row is marked and
// never ticked.
TEST(ImportPagesSheet, OffersTheSitemapsPagesWithFilterSelectAllAndPresentPagesShownAsPresent)
{
    TestServer site;
    ASSERT_TRUE(site.ok());
    const std::string home = site.url("/").toStdString();
    site.on("/sitemap.xml",
            {.body = "<urlset><url><loc>" + home + "</loc></url><url><loc>" + home + "pricing/</loc></url><url><loc>"
                 + home + "blog/one</loc></url><url><loc>" + home
                 + "blog/two</loc></url><url><loc>https://other.example/</loc></url></urlset>"});
    // A sheet is a window of a window, as the application shows it.
    QWidget window;
    window.show();
    // The window is the sheet's parent and deletes it. The first argument lists the pages already
    // in the project, the second the sitemap address to read.
    auto* shown = new ImportPagesSheet({site.url("/")}, SitemapReader::defaultSitemap(site.url("/")), &window);
    ImportPagesSheet& sheet = *shown;
    sheet.show();
    QSignalSpy read(&sheet, &ImportPagesSheet::readFinished);
    sheet.readSitemapButton()->click();
    // Reading goes over the network without blocking; wait up to 10 seconds for it to finish.
    ASSERT_TRUE(read.wait(10000));
    EXPECT_EQ(rowTexts(sheet.addressList()),
              (QStringList{site.url("/") + QStringLiteral(" — in the project"), site.url("/pricing/"),
                           site.url("/blog/one"), site.url("/blog/two")}));
    EXPECT_TRUE(sheet.statusLabel()->text().contains(QStringLiteral("Pages found: 4 (sitemaps read: 1).")));
    EXPECT_TRUE(
        sheet.statusLabel()->text().contains(QStringLiteral("Addresses on other hosts skipped: 1 (other.example).")));
    // Nothing is ticked yet, so there is nothing to add.
    EXPECT_FALSE(sheet.actionButton()->isEnabled());

    // "Select all" ticks what the filter shows, never a present page.
    QTest::keyClicks(sheet.filterField(), QStringLiteral("blog"));
    // With the filter on "blog", only the two blog pages are ticked.
    sheet.selectAllBox()->click();
    EXPECT_EQ(sheet.chosen(), (QStringList{site.url("/blog/one"), site.url("/blog/two")}));
    sheet.filterField()->clear();
    // The unfiltered list now holds unticked rows, so "Select all" no longer shows as checked.
    EXPECT_FALSE(sheet.selectAllBox()->isChecked());
    sheet.selectAllBox()->click();
    EXPECT_EQ(sheet.chosen(), (QStringList{site.url("/pricing/"), site.url("/blog/one"), site.url("/blog/two")}));
    // Three pages ticked, the present home page excluded, give the button's count.
    EXPECT_EQ(sheet.actionButton()->text(), QStringLiteral("Add 3 Pages"));
    QSignalSpy requested(&sheet, &ImportPagesSheet::importRequested);
    sheet.actionButton()->click();
    ASSERT_EQ(requested.size(), 1);
    // The signal's first argument is the list of chosen addresses.
    EXPECT_EQ(requested[0][0].toStringList().size(), 3);

    // A pasted list: invalid lines are named with their numbers.
    sheet.listField()->setPlainText(QStringLiteral("example.com/x\nnot an address"));
    sheet.readListButton()->click();
    EXPECT_EQ(rowTexts(sheet.addressList()), QStringList{QStringLiteral("https://example.com/x")});
    EXPECT_TRUE(sheet.statusLabel()->text().contains(
        QStringLiteral("Line 2: “not an address” is not an acceptable page address.")));
}

// Three pages on a local site, a fake Ollama server with one model, and a project "Acme" already
// written to a temporary folder. The seeding store sits in its own scope, so it is gone before the
// window opens on the same settings file. With reopenRememberedFolder off, the window starts
// without a folder until openFolder.
class QueueInWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.ok() && ollama.ok() && folder.isValid() && home.isValid());
        for (const char* path : {"/a", "/b", "/c"})
            site.on(path, {.body = "<html><head><title>P</title></head><body><p>Bread.</p></body></html>"});
        ollama.setModels({"qwen3:8b"});
        ollama.replyWith(report);
        ProjectStore::Environment environment;
        environment.reopenRememberedFolder = false;
        environment.settingsFile = home.filePath(QStringLiteral("settings.conf"));
        environment.legacyStoreFile = home.filePath(QStringLiteral("projects-v03.json"));
        {
            ProjectStore seed(environment);
            seed.openFolder(folder.path());
            projectID = *seed.create(QStringLiteral("Acme"), site.url("/a"));
            seed.addPages(projectID, {site.url("/b"), site.url("/c")});
            // The page ids as pagesToAnalyse gives them; the tests use pages[1] as the middle
            // page, /b.
            pages = AnalysisQueue::pagesToAnalyse(*seed.project(projectID), false);
        }
        window = std::make_unique<MainWindow>(MainWindow::Options{environment, ollama.baseURL()});
        window->show();
    }

    // The window may be destroyed only after the model list from the fake server has arrived,
    // which a non-empty list of models marks.
    void TearDown() override
    {
        if (window) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !window->worker().aiModels().isEmpty(); }, 10000));
        }
    }

    void openFolder()
    {
        window->store().openFolder(folder.path());
        window->state().setSelectedProject(projectID);
        // Waits until the workspace has chosen a model from the fake server's list, so each test
        // starts with a model in place.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->worker().selectedModel().isEmpty(); }, 10000));
    }

    TestServer site;
    FakeOllamaServer ollama;
    QTemporaryDir folder;
    QTemporaryDir home;
    QUuid projectID;
    QList<QUuid> pages;
    std::unique_ptr<MainWindow> window;
};

TEST_F(QueueInWindow, AnalyseAllShowsTheQueueRowRefusesSingleRunsAndEndsWithAClosingLine)
{
    openFolder();
    // The middle page is where nothing listens: it fails, the queue goes on, and its row says so.
    window->store().updatePage(projectID, pages[1],
                               [](PageRecord& page) { page.url = QStringLiteral("http://127.0.0.1:1/gone"); });
    QAction* analyseAll = window->findChild<QAction*>(QStringLiteral("analyseAllAction"));
    ASSERT_NE(analyseAll, nullptr);
    ASSERT_TRUE(analyseAll->isEnabled());
    analyseAll->trigger();
    // The queue is running as soon as the action returns, so the row and the disabled controls are
    // checked before any page finishes.
    ASSERT_TRUE(window->queue().running());
    QueueRow* row = window->queueRow();
    EXPECT_TRUE(row->isVisible());
    EXPECT_TRUE(row->statusLabel()->text().startsWith(QStringLiteral("Page 1 of 3 \u2014 /a")))
        << row->statusLabel()->text().toStdString();
    EXPECT_TRUE(row->cancelButton()->isVisible());
    EXPECT_FALSE(analyseAll->isEnabled());
    EXPECT_FALSE(window->pageView()->findChild<QPushButton*>(QStringLiteral("runFullAnalysis"))->isEnabled());

    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->queue().running(); }, 30000));
    // The closing line counts the pages that succeeded and names the failed one by its path.
    EXPECT_EQ(row->statusLabel()->text(), QStringLiteral("2 of 3 pages analysed without errors. Failed: /gone."));
    EXPECT_TRUE(row->dismissButton()->isVisible());
    const WebsiteProject project = *window->store().project(projectID);
    EXPECT_TRUE(project.pages[0].aiReport.has_value());
    EXPECT_FALSE(project.pages[1].aiReport.has_value());
    EXPECT_TRUE(project.pages[2].aiReport.has_value());
    const QAbstractItemModel* rows = window->pagesColumn()->list()->model();
    // Only the failed page's row has a "Technical SEO: " line in its tooltip.
    EXPECT_TRUE(rows->index(1, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("Technical SEO: ")));
    EXPECT_FALSE(rows->index(0, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("Technical SEO: ")));
    row->dismissButton()->click();
    EXPECT_FALSE(row->isVisible());
}

// A resume file written before the folder opens names the project and its last two pages. Opening
// the folder then offers it as an interrupted queue.
TEST_F(QueueInWindow, AnInterruptedQueueIsOfferedAndContinued)
{
    QFile resume(AnalysisQueue::resumeFileIn(folder.path()));
    ASSERT_TRUE(resume.open(QIODevice::WriteOnly));
    resume.write(QStringLiteral(R"({"project":"%1","pages":["%2","%3"]})")
                     .arg(json::uuidText(projectID), json::uuidText(pages[1]), json::uuidText(pages[2]))
                     .toUtf8());
    resume.close();
    openFolder();
    QueueRow* row = window->queueRow();
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->statusLabel()->text(),
              QStringLiteral("The analysis of the pages of “Acme” was interrupted with 2 pages left."));
    // Continuing analyses only the listed pages, so the first stays without a report. The resume
    // file is removed once the queue ends.
    row->continueButton()->click();
    ASSERT_TRUE(window->queue().running());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->queue().running(); }, 30000));
    EXPECT_EQ(row->statusLabel()->text(), QStringLiteral("All 2 pages analysed."));
    const WebsiteProject project = *window->store().project(projectID);
    EXPECT_FALSE(project.pages[0].aiReport.has_value());
    EXPECT_TRUE(project.pages[2].aiReport.has_value());
    EXPECT_FALSE(QFile::exists(resume.fileName()));
}
