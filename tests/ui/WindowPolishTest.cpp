// Details of the window a user meets at once: Tab order through the tasks, a click beside the list rows,
// "Evidence:" only with evidence, the first window size.
#include "ui/Disclosure.h"
#include "ui/MainWindow.h"
#include "ui/PageView.h"
#include "ui/PagesColumn.h"
#include "ui/ProjectsColumn.h"
#include "ui/TaskCard.h"
#include "ViewFixture.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>

namespace larkspire::test {
namespace {

class WindowPolishTest : public ViewFixture
{
protected:
    // Applies a report with count recommendations named "Task 0" to "Task n-1"; with count 2 the
    // view shows two task cards.
    void giveTasks(int count)
    {
        QStringList recommendations;
        for (int i = 0; i < count; ++i)
            recommendations << QStringLiteral("Task %1").arg(i);
        store->applyReport(report(QStringLiteral("A bakery."), {QStringLiteral("No prices")}, recommendations),
                           QStringLiteral("Saved page text"), QStringLiteral("qwen3:8b"), projectID, pageID);
    }
};

// Builds a warning finding whose evidence may be empty, as the evidence test needs.
Finding finding(const QString& title, const QString& evidence)
{
    Finding result;
    result.severity = Finding::Severity::warning;
    result.title = title;
    result.detail = title + QStringLiteral(" detail");
    result.recommendation = QStringLiteral("Fix it");
    result.evidence = evidence;
    return result;
}

} // namespace

TEST_F(WindowPolishTest, TabFromRunReachesTheTasksBeforeTheSavedPageText)
{
    // Models must be loaded so the picker has an entry to choose and Run can be enabled.
    loadModels();
    PageView view(*store, *worker, state);
    view.resize(1000, 800);
    view.showPage(projectID, pageID);
    view.show();
    // Tab presses only move focus in an active window, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    choose(view.findChild<QComboBox*>(QStringLiteral("modelPicker")), QStringLiteral("qwen3:8b"));
    // The tasks arrive after the view was built, as they do after an analysis.
    giveTasks(2);
    settle();
    ASSERT_TRUE(view.runButton()->isEnabled());

    view.runButton()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> reached;
    // Presses Tab thirty times from Run and records where focus lands each time; a target not
    // reached in that span gets index -1.
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    // Returns the position of the first reached widget that matches, or -1 if none does.
    const auto firstIndex = [&](const std::function<bool(QWidget*)>& matches) {
        for (qsizetype i = 0; i < reached.size(); ++i)
            if (reached[i] && matches(reached[i]))
                return i;
        return qsizetype(-1);
    };
    const QList<TaskCard*> cards = view.findChildren<TaskCard*>();
    ASSERT_EQ(cards.size(), 2);
    // Any focused widget inside a card counts as reaching that card.
    const qsizetype firstTask = firstIndex([&](QWidget* w) { return cards[0]->isAncestorOf(w); });
    const qsizetype secondTask = firstIndex([&](QWidget* w) { return cards[1]->isAncestorOf(w); });
    const qsizetype pageText = firstIndex([&](QWidget* w) { return w == view.pageTextGroup()->toggleButton(); });
    ASSERT_GE(firstTask, 0);
    EXPECT_LT(firstTask, secondTask);
    EXPECT_LT(secondTask, pageText);
    // The first focus stop inside the first card is its status combo box.
    EXPECT_EQ(reached[firstTask], cards[0]->findChild<QComboBox*>(QStringLiteral("taskStatus")));
}

TEST_F(WindowPolishTest, NoEvidenceLineWithoutEvidence)
{
    // One finding and one question have evidence and one of each has none, so exactly two evidence
    // lines are expected.
    editPage([](PageRecord& page) {
        page.audit = AuditResult{page.url,
                                 Date::now(),
                                 {finding(QStringLiteral("With"), QStringLiteral("<title>")),
                                  finding(QStringLiteral("Without"), QString())}};
        LocalAIReport review = report(QStringLiteral("A bakery."), {}, {});
        review.questions = {{QStringLiteral("Open on Sunday?"), QStringLiteral("Unclear."), QString()},
                            {QStringLiteral("Where?"), QStringLiteral("Leeds."), QStringLiteral("in Leeds")}};
        page.aiReport = review;
    });
    PageView view(*store, *worker, state);
    view.showPage(projectID, pageID);
    view.show();
    // The findings group is opened because shownTexts counts only widgets visible under the view.
    view.findingsGroup()->setOpen(true);
    QStringList evidence;
    for (const QString& text : shownTexts(&view))
        if (text.startsWith(QLatin1String("Evidence:")))
            evidence << text;
    // Sorted so that only which evidence lines appear is checked, not the widget order between
    // findings and questions.
    evidence.sort();
    EXPECT_EQ(evidence, (QStringList{QStringLiteral("Evidence: <title>"), QStringLiteral("Evidence: in Leeds")}));
}

TEST_F(WindowPolishTest, AClickBesideTheRowsKeepsTheSelection)
{
    // Reuses the fixture's settings, so the folder opened below holds the Acme project created in
    // SetUp.
    ProjectStore::Environment env = environment();
    env.reopenRememberedFolder = false;
    MainWindow window(MainWindow::Options{env, QUrl(QStringLiteral("http://127.0.0.1:9"))});
    window.store().openFolder(folder.path());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QUuid project = window.store().projects().first().id;
    window.state().setSelectedProject(project);
    // Selecting the project also selects a page, whose ID the test keeps for comparison.
    const QUuid page = window.state().selectedPage().value();
    settle();
    ASSERT_EQ(window.detailArea()->currentWidget(), window.pageView());

    for (QListView* list : {window.projectsColumn()->list(), window.pagesColumn()->list()}) {
        // A point 10 pixels in and 4 pixels above the bottom of the viewport, which the assertion
        // confirms lies below every row.
        const QPoint belowRows(10, list->viewport()->height() - 4);
        ASSERT_FALSE(list->indexAt(belowRows).isValid());
        // Both a single and a double click on the empty area must leave the selection as it was.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, belowRows);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, belowRows);
        settle();
        EXPECT_EQ(window.state().selectedProject(), project) << list->objectName().toStdString();
        EXPECT_EQ(window.state().selectedPage(), page) << list->objectName().toStdString();
        // Exactly one row stays selected in each list.
        EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1) << list->objectName().toStdString();
        EXPECT_EQ(window.detailArea()->currentWidget(), window.pageView());
    }
    // A click on a row still chooses it.
    const QUuid other = window.store().addPage(project, QStringLiteral("https://www.example.com/about")).value();
    settle();
    QListView* pages = window.pagesColumn()->list();
    // Row 1 is the newly added page; a click at the centre of its row selects it.
    QTest::mouseClick(pages->viewport(), Qt::LeftButton, {}, pages->visualRect(pages->model()->index(1, 0)).center());
    EXPECT_EQ(window.state().selectedPage(), other);
    // The test ends only after the worker reports an AI error against this address.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.worker().aiError().has_value(); }, 10000));
}

// When it fits, the first size is 1050 × 720, which is also used when no screen area is known.
// Each dimension too large for the free area shrinks while the other keeps its size: a 1366 × 740
// area keeps the width of 1050 and gets a height of 692.
TEST(WindowSize, TheFirstSizeFitsTheScreensFreeArea)
{
    const struct
    {
        QRect available;
        QSize expected;
    } cases[] = {
        {QRect(0, 0, 1920, 1050), QSize(1050, 720)}, // room to spare
        {QRect(0, 27, 960, 513), QSize(944, 465)}, // 1920 × 1080 at 2×, below a panel
        {QRect(0, 0, 1366, 740), QSize(1050, 692)}, // a small laptop: only the height is short
        {QRect(), QSize(1050, 720)}, // no screen known
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainWindow::firstSize(c.available), c.expected) << c.available.width() << "x" << c.available.height();
}

} // namespace larkspire::test
