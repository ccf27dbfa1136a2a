/*
 * Tests the project review view: it lets the user tick the project's pages that have saved text,
 * pick a model, run one combined analysis, and then shows the saved review as sections and task
 * cards. The fixture adds two pages beside the fixture's `pageID`, can store a combined report
 * directly, and builds the view over the fixture's store, worker and state. Each test prepares the
 * store and state first and opens the view afterwards, then drives its widgets and checks both the
 * widgets and the store.
 */
#include "ui/NotesField.h"
#include "ui/ProjectReviewView.h"
#include "ui/TaskCard.h"
#include "ViewFixture.h"

#include <QCheckBox>
#include <QPushButton>

namespace larkspire::test {
namespace {

class ProjectReviewViewTest : public ViewFixture
{
protected:
    // The project's first page and two more; `withText` of them carry saved page text.
    void addPages(int withText)
    {
        // `withText` fills pages in the order `pageID`, `secondID`, `thirdID`; for example, 2
        // gives text to the first two and leaves the third without. A value above 3 would index
        // past `ids`.
        secondID = store->addPage(projectID, QStringLiteral("https://www.example.com/about/")).value();
        thirdID = store->addPage(projectID, QStringLiteral("https://www.example.com/contact/")).value();
        const QList<QUuid> ids{pageID, secondID, thirdID};
        for (int i = 0; i < withText; ++i)
            store->updatePage(projectID, ids[i],
                              [](PageRecord& page) { page.sourceText = QStringLiteral("Saved text"); });
    }

    ProjectReviewView& openView()
    {
        // Any earlier view is replaced. The view uses the same `state` the tests read, so clicks
        // in it can be checked through `state`.
        view = std::make_unique<ProjectReviewView>(*store, *worker, state);
        view->resize(1000, 800);
        state.setShowCombined(true);
        view->showProject(projectID);
        view->show();
        return *view;
    }

    void saveReview(QStringList recommendations)
    {
        // The saved report covers only the first two pages and uses "qwen3:8b" as its model. Each
        // recommendation later appears as one task card.
        store->applyCombinedReport(
            report(QStringLiteral("A bakery with two branches."), {}, std::move(recommendations)), projectID,
            {pageID, secondID}, QStringLiteral("qwen3:8b"));
    }

    std::unique_ptr<ProjectReviewView> view;
    QUuid secondID;
    QUuid thirdID;
};

TEST_F(ProjectReviewViewTest, AnalyseNeedsTwoChosenPagesAModelAndNoRun)
{
    // `ticked` clicks the first boxes in order, so it must not exceed `pagesWithText`, or the
    // clicks would land on disabled boxes.
    struct Case
    {
        const char* name;
        int pagesWithText;
        int ticked;
        QString model;
        bool enabled;
    };
    const QList<Case> cases{
        {"no saved text anywhere", 0, 0, QStringLiteral("qwen3:8b"), false},
        {"one chosen page", 2, 1, QStringLiteral("qwen3:8b"), false},
        {"two chosen pages", 2, 2, QStringLiteral("qwen3:8b"), true},
        {"two chosen pages without a model", 2, 2, QString(), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The old view is destroyed before `SetUp` rebuilds the fixture, so no view is left over
        // from the previous case.
        view.reset();
        SetUp();
        addPages(each.pagesWithText);
        // The choice is cleared so that the only ticks are the ones made in this case.
        state.setCombinedSelection({});
        worker->setSelectedModel(each.model);
        ProjectReviewView& shown = openView();
        ASSERT_EQ(shown.pageBoxes().size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(shown.pageBoxes()[i]->isEnabled(), i < each.pagesWithText) << i;
        for (int i = 0; i < each.ticked; ++i)
            shown.pageBoxes()[i]->click();
        EXPECT_EQ(state.combinedSelection().size(), each.ticked);
        EXPECT_EQ(shown.analyseButton()->isEnabled(), each.enabled);
        // Finding models is possible in every case, even with no model chosen.
        EXPECT_TRUE(shown.findModelsButton()->isEnabled());
    }
    // A page without text cannot be ticked; unticking removes the page from the choice.
    view->pageBoxes()[2]->click();
    EXPECT_FALSE(state.combinedSelection().contains(thirdID));
    view->pageBoxes()[0]->click();
    EXPECT_EQ(state.combinedSelection(), QSet<QUuid>{secondID});
    // One chosen page and no model keep analysis off.
    EXPECT_FALSE(view->analyseButton()->isEnabled());
    // Clicking a page's address ticks its box, as clicking a check box's own label does.
    auto addressOf = [&](QCheckBox* box) {
        for (QLabel* label : box->parentWidget()->findChildren<QLabel*>())
            if (label->text() == box->accessibleName())
                return label;
        return static_cast<QLabel*>(nullptr);
    };
    QLabel* address = addressOf(view->pageBoxes()[0]);
    ASSERT_NE(address, nullptr);
    // This re-ticks the first page, which restores the two-page choice.
    QTest::mouseClick(address, Qt::LeftButton);
    EXPECT_EQ(state.combinedSelection(), (QSet<QUuid>{pageID, secondID}));
    // The third box is disabled, so clicking its label leaves the choice unchanged.
    QTest::mouseClick(addressOf(view->pageBoxes()[2]), Qt::LeftButton);
    EXPECT_FALSE(state.combinedSelection().contains(thirdID));
    view->pageBoxes()[0]->click();
    // This case saved no review, so both the hint and the empty-review message are expected.
    EXPECT_TRUE(shownTexts(view.get()).contains(QStringLiteral("Run individual AI analysis first")));
    EXPECT_TRUE(shownTexts(view.get()).contains(QStringLiteral("No combined project review saved yet.")));
}

TEST_F(ProjectReviewViewTest, ModelPickerHasOnlyTheListedModels)
{
    ProjectReviewView& shown = openView();
    EXPECT_EQ(shown.modelPicker()->count(), 0);
    loadModels();
    EXPECT_EQ(entries(shown.modelPicker()), (QStringList{"qwen3:8b", "llama3.2:3b"}));
    choose(shown.modelPicker(), QStringLiteral("llama3.2:3b"));
    EXPECT_EQ(worker->selectedModel(), QStringLiteral("llama3.2:3b"));
    worker->setSelectedModel(QString());
    // Clearing the worker's model clears the picker, so the picker follows the worker both ways.
    EXPECT_EQ(shown.modelPicker()->currentIndex(), -1);
}

TEST_F(ProjectReviewViewTest, SavedReviewShowsItsSectionsAndTasks)
{
    addPages(2);
    // The markup in the second recommendation checks that task text is kept exactly as written.
    saveReview({QStringLiteral("Link the branches"), QStringLiteral("Add one <b>FAQ</b>")});
    ProjectReviewView& shown = openView();
    const QStringList texts = shownTexts(&shown);
    for (const char* expected : {"Saved project review", "Pages included:", "https://www.example.com/service/",
                                 "https://www.example.com/about/", "Overall business understanding",
                                 "A bakery with two branches.", "Cross-page content gaps", "Entities and consistency",
                                 "Cross-page question simulation", "Project recommendations"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(texts.contains(QStringLiteral("No combined project review saved yet.")));
    ASSERT_EQ(shown.taskCards().size(), 2);
    EXPECT_EQ(shown.taskCards()[1]->textLabel()->text(), QStringLiteral("Add one <b>FAQ</b>"));
    EXPECT_EQ(shown.taskCards()[1]->notesField()->placeholderText(), QStringLiteral("Private notes…"));

    TaskCard* card = shown.taskCards()[0];
    choose(card->statusPicker(), QStringLiteral("Completed"));
    // The completion time is set when a task first becomes Completed.
    const auto first = store->project(projectID)->combinedReview->items[0].completedAt;
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(card->completedLabel()->isVisibleTo(card)); // project tasks show no date
    laterBy(60);
    choose(card->statusPicker(), QStringLiteral("Completed"));
    // Choosing Completed again 60 seconds later keeps the first time, and returning to To Do
    // clears it.
    EXPECT_EQ(store->project(projectID)->combinedReview->items[0].completedAt, first);
    choose(card->statusPicker(), QStringLiteral("To Do"));
    EXPECT_FALSE(store->project(projectID)->combinedReview->items[0].completedAt.has_value());

    shown.activateWindow();
    // The window must be active for the notes field to take focus and keystrokes.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    card->notesField()->setFocus();
    QTest::keyClicks(card->notesField(), QStringLiteral("Done"));
    EXPECT_EQ(store->project(projectID)->combinedReview->items[0].notes, QStringLiteral("Done"));
    EXPECT_TRUE(card->notesField()->hasFocus());
    // Saving the notes keeps focus in the field and keeps the same card, so the cards are not
    // rebuilt while the user types.
    EXPECT_EQ(shown.taskCards()[0], card);

    shown.returnButton()->click();
    // The return button switches the state out of the combined view.
    EXPECT_FALSE(state.showCombined());
}

TEST_F(ProjectReviewViewTest, FinishedReviewReplacesTheSavedOne)
{
    addPages(2);
    Gate thinking;
    // The lambda is called at once, so the default answer is this one reply, held back by the
    // gate.
    ollama.setDefaultGenerate([&] {
        auto answer = FakeOllamaServer::generation(
            R"({"businessUnderstanding":"Two pages of one bakery.","contentGaps":[],"entityObservations":[],)"
            R"("questions":[],"recommendations":["Link the pages"]})");
        answer.gate = thinking.pass();
        return answer;
    }());
    ProjectReviewView& shown = openView();
    loadModels();
    shown.pageBoxes()[0]->click();
    shown.pageBoxes()[1]->click();
    ASSERT_TRUE(shown.analyseButton()->isEnabled());
    shown.analyseButton()->click();
    // One held request shows that the analysis has reached the fake server; the busy state is
    // checked while it waits there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thinking.held() == 1; }, 30000));
    EXPECT_EQ(shown.analyseButton()->text(), QStringLiteral("Analysing…"));
    EXPECT_FALSE(shown.analyseButton()->isEnabled());
    EXPECT_TRUE(shown.progressIndicator()->isVisibleTo(&shown));
    EXPECT_TRUE(shown.returnButton()->isEnabled());
    // Opening the gate releases the reply, and the test then waits for the worker to finish.
    thinking.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !worker->aiRunning(); }, 60000));
    EXPECT_EQ(worker->aiError(), std::nullopt);
    EXPECT_EQ(shown.analyseButton()->text(), QStringLiteral("Analyse selected pages"));
    EXPECT_TRUE(shownTexts(&shown).contains(QStringLiteral("Two pages of one bakery.")));
    // The reply has one recommendation, so exactly one task card replaces the earlier ones.
    ASSERT_EQ(shown.taskCards().size(), 1);
    EXPECT_EQ(shown.taskCards()[0]->textLabel()->text(), QStringLiteral("Link the pages"));
}

} // namespace
} // namespace larkspire::test
