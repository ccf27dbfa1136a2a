/*
 * Exercises PageView through ViewFixture's store, worker and window state. Each test saves results
 * on the page, through the store or by editing the PageRecord, opens the view, lets layout settle
 * and reads labels, pickers and task cards back. The summary's two columns are told apart by where
 * each label sits in the summary box. Full-analysis runs go against local test servers and a fake
 * model server, with Gates holding a request open so the running state can be read before the run
 * ends. Several tests check that edits made in the view reach the store, and one checks that they
 * survive reopening the project folder.
 */
#include "report/Dates.h"
#include "ui/ClampedLabel.h"
#include "ui/Disclosure.h"
#include "ui/NotesField.h"
#include "ui/PageView.h"
#include "ui/RunProgressRow.h"
#include "ui/TaskCard.h"
#include "ViewFixture.h"

#include "support/TestServer.h"

#include <httplib.h>
#include "core/Sync.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace larkspire::test {
namespace {

// Builds a finding whose detail, recommendation and evidence are all derived from the title, so a
// test that knows the title can recognise every text of the finding; "HTTP 200" gives the detail
// "HTTP 200 detail" and the recommendation "Fix HTTP 200".
Finding finding(Finding::Severity severity, const QString& title)
{
    Finding result;
    result.severity = severity;
    result.title = title;
    result.detail = title + QStringLiteral(" detail");
    result.recommendation = QStringLiteral("Fix ") + title;
    result.evidence = QStringLiteral("<title>") + title + QStringLiteral("</title>");
    return result;
}

// Wraps the findings in an audit stamped with the current date for a fixed URL, so tests only
// supply findings.
AuditResult audit(QList<Finding> findings)
{
    AuditResult result;
    result.url = QStringLiteral("https://www.example.com/service/");
    result.date = Date::now();
    result.findings = std::move(findings);
    return result;
}

class PageViewTest : public ViewFixture
{
protected:
    // Builds a fresh PageView over the fixture's store, worker and state and replaces any earlier
    // one, so the returned reference stays valid only until the next call. The view is sized to
    // 1000×800 before the page is loaded and the window shown.
    PageView& openView()
    {
        view = std::make_unique<PageView>(*store, *worker, state);
        view->resize(1000, 800);
        view->showPage(projectID, pageID);
        view->show();
        return *view;
    }

    QStringList summaryLeftTexts() const { return columnTexts(0); }
    QStringList summaryRightTexts() const { return columnTexts(1); }

    // The two summary columns sit left and right of the box's middle.
    QStringList columnTexts(int side) const
    {
        // Runs first so that positions and visibility read below follow any pending updates.
        settle();
        QStringList texts;
        QWidget* box = view->summaryBox();
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(box) || label->text().isEmpty())
                continue;
            const int x = label->mapTo(box, QPoint(0, 0)).x();
            // Side 0 takes labels whose left edge lies in the box's left half and side 1 takes the
            // rest; in a 900-wide box a label at x=460 counts as right. Hidden and empty labels
            // are skipped, and texts keep the order findChildren returns.
            if ((x < box->width() / 2) == (side == 0))
                texts << label->text();
        }
        return texts;
    }

    // Owns the view under test; tests that open it once keep using it while they edit the page.
    std::unique_ptr<PageView> view;
};

// With no audit, review or schema result saved, every check reads Not performed and each box shows
// its empty-state line instead of content.
TEST_F(PageViewTest, PageWithoutResultsStatesEveryCheckNotPerformed)
{
    PageView& shown = openView();
    EXPECT_EQ(shown.checkStatusLabel()->text(),
              QStringLiteral("Technical: Not performed • AI content: Not performed • Schema: Not performed"));
    const QStringList texts = shownTexts(&shown);
    for (const char* expected :
         {"No confirmed positives yet.", "No issues reported by completed checks.", "No schema check saved yet.",
          "No AI analysis saved for this page. Use Run Full Analysis above.", "https://www.example.com/service/"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    // The findings group and the error label stay hidden rather than showing empty.
    EXPECT_FALSE(shown.findingsGroup()->isVisibleTo(&shown));
    EXPECT_FALSE(shown.errorLabel()->isVisibleTo(&shown));
    EXPECT_TRUE(shown.taskCards().isEmpty());
    // Box titles show their ampersand rather than turning it into a shortcut.
    EXPECT_EQ(shown.schemaBox()->title(), QStringLiteral("Schema && page-content consistency — manual only"));
}

// Only passed findings: their titles fill the left column under its heading, and the right column
// falls back to its empty-state line.
TEST_F(PageViewTest, AllPassedAuditListsWhatWorksAndNothingNeedingAttention)
{
    editPage([](PageRecord& page) {
        page.audit = audit({finding(Finding::Severity::passed, QStringLiteral("HTTP 200")),
                            finding(Finding::Severity::passed, QStringLiteral("Title present"))});
    });
    openView();
    EXPECT_EQ(
        summaryLeftTexts(),
        (QStringList{QStringLiteral("What's working"), QStringLiteral("HTTP 200"), QStringLiteral("Title present")}));
    EXPECT_EQ(
        summaryRightTexts(),
        (QStringList{QStringLiteral("Needs attention"), QStringLiteral("No issues reported by completed checks.")}));
    // Only the technical audit is saved, so only its check reads Completed; the prefix match
    // leaves the schema part unchecked.
    EXPECT_TRUE(view->checkStatusLabel()->text().startsWith(
        QStringLiteral("Technical: Completed • AI content: Not performed")));
}

// Wrapped text is never cut: at the widths a window gives, every shown label is at least as tall as
// its text needs at the width it got (the summary's columns, captions, tasks and findings).
TEST_F(PageViewTest, EveryWrappedLabelIsTallEnoughForItsText)
{
    // A long description, a gap and a recommendation give the review box, the task card and the
    // summary wrapping text to measure.
    store->applyReport(report(QStringLiteral("A bakery in Leeds that bakes bread every morning. ").repeated(6),
                              {QStringLiteral("No opening hours on the page, nor any word on delivery areas")},
                              {QStringLiteral("Add the opening hours and the delivery areas to the page")}),
                       QStringLiteral("Page text"), QStringLiteral("qwen3:8b"), projectID, pageID);
    editPage([](PageRecord& page) {
        page.audit = audit({finding(Finding::Severity::passed, QStringLiteral("HTTP 200")),
                            finding(Finding::Severity::warning, QStringLiteral("Meta description missing"))});
    });
    PageView& shown = openView();
    // An unparented plain-text label with word wrap measures how tall each label must be: it takes
    // the label's font, text and margins, and heightForWidth gives the height needed at the
    // label's actual width.
    QLabel reference;
    reference.setWordWrap(true);
    reference.setTextFormat(Qt::PlainText);
    // Each label rewraps to more lines as the window narrows from 1000 to 420.
    for (int width : {1000, 640, 420}) {
        shown.resize(width, 800);
        settle();
        int checked = 0;
        for (QLabel* label : shown.findChildren<QLabel*>()) {
            // A clamped label draws its own lines, as many as it has room for.
            if (!label->wordWrap() || !label->isVisibleTo(&shown) || label->text().isEmpty()
                || qobject_cast<ClampedLabel*>(label))
                continue;
            reference.setFont(label->font());
            reference.setText(label->text());
            reference.setContentsMargins(label->contentsMargins());
            EXPECT_GE(label->height(), reference.heightForWidth(label->width()))
                << label->text().left(40).toStdString() << " at " << width;
            ++checked;
        }
        // The count keeps the loop from passing while it checks almost nothing, such as when
        // labels stop wrapping or are hidden.
        EXPECT_GT(checked, 20);
    }
}

// Each conditional line of the summary and the boxes, shown or left out by what is saved.
TEST_F(PageViewTest, SummaryLinesFollowTheSavedChecks)
{
    // Each case names what it saves on the page and lists the exact texts, in order, expected in
    // the left and the right summary column.
    struct Case
    {
        const char* name;
        std::function<void(PageRecord&)> setUp;
        QStringList left, right;
    };
    // A default SchemaReview stands for a schema check that found nothing; withFindings has one
    // JSON-LD block, one type and one mismatch.
    SchemaReview empty;
    SchemaReview withFindings;
    withFindings.jsonLDBlocks = 1;
    withFindings.types = {QStringLiteral("Bakery")};
    SchemaFinding mismatch;
    mismatch.level = SchemaFinding::Level::mismatch;
    mismatch.title = QStringLiteral("Telephone differs");
    withFindings.findings = {mismatch};
    const QList<Case> cases{
        {"schema with nothing detected",
         [&](PageRecord& p) { p.schemaReview = empty; },
         {QStringLiteral("What's working"), QStringLiteral("No confirmed positives yet.")},
         {QStringLiteral("Needs attention"), QStringLiteral("No issues reported by completed checks.")}},
        {"schema findings without an audit",
         [&](PageRecord& p) { p.schemaReview = withFindings; },
         {QStringLiteral("What's working"), QStringLiteral("Structured data detected"),
          QStringLiteral("No confirmed positives yet.")},
         {QStringLiteral("Needs attention"), QStringLiteral("Schema findings"), QStringLiteral("Telephone differs")}},
        {"review without gaps",
         [&](PageRecord& p) { p.aiReport = report(QStringLiteral("A bakery."), {}, {}); },
         {QStringLiteral("What's working"), QStringLiteral("Content understanding")},
         {QStringLiteral("Needs attention"), QStringLiteral("No issues reported by completed checks.")}},
        {"review with gaps and issues",
         [&](PageRecord& p) {
             // A gap in the AI review adds the Content gaps heading, the gap and the verification
             // caution to the right column, after the audit's warning.
             p.aiReport = report(QStringLiteral("A bakery."), {QStringLiteral("No prices")}, {});
             p.audit = audit({finding(Finding::Severity::warning, QStringLiteral("Missing description"))});
         },
         {QStringLiteral("What's working"), QStringLiteral("Content understanding")},
         {QStringLiteral("Needs attention"), QStringLiteral("Missing description"), QStringLiteral("Content gaps"),
          QStringLiteral("No prices"),
          QStringLiteral("AI suggestions should be verified against existing page content.")}},
        {"extended checks that qualify a tick and need attention",
         [&](PageRecord& p) {
             // The passed canonical tag gets a second left-column line drawn from the Head end
             // check's last field. Both extended checks go right under their own heading, with
             // Head end listed before Viewport although it is saved second.
             p.audit = audit({finding(Finding::Severity::passed, QStringLiteral("Canonical tag present"))});
             ExtendedChecks extended;
             extended.checks = {
                 {ExtendedChecks::groupFurther(), ExtendedCheck::Verdict::warning, QStringLiteral("Viewport"), {}, {}},
                 {ExtendedChecks::groupCrawlability(), ExtendedCheck::Verdict::problem, QStringLiteral("Head end"),
                  QStringLiteral("The head ends at line 23 with <iframe>. Search engines ignore the metadata after "
                                 "it: canonical (line 33)."),
                  QStringLiteral("canonical (line 33)")}};
             p.extendedChecks = extended;
         },
         {QStringLiteral("What's working"), QStringLiteral("Canonical tag present"),
          QStringLiteral("Ignored by search engines: the head ends at line 23 — see Extended checks")},
         {QStringLiteral("Needs attention"), QStringLiteral("Extended checks"), QStringLiteral("Head end"),
          QStringLiteral("Viewport")}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Every case starts from a page with all four results cleared, so one case's checks cannot
        // leak into the next.
        editPage([&](PageRecord& p) {
            p.audit.reset();
            p.aiReport.reset();
            p.schemaReview.reset();
            p.extendedChecks.reset();
            each.setUp(p);
        });
        // The view opens once and then follows the store edits, so the later cases also check that
        // the summary redraws when the page changes.
        if (!view)
            openView();
        EXPECT_EQ(summaryLeftTexts(), each.left);
        EXPECT_EQ(summaryRightTexts(), each.right);
    }
    // The review box always shows the gaps heading, even for an empty list.
    editPage([&](PageRecord& p) { p.aiReport = report(QStringLiteral("A bakery."), {}, {}); });
    EXPECT_TRUE(shownTexts(view->reviewBox()).contains(QStringLiteral("Content gaps")));
    EXPECT_FALSE(summaryRightTexts().contains(QStringLiteral("Content gaps")));
}

// Four findings of three severities: the group starts closed, the picker offers every severity,
// and choosing one hides the others while the title still counts all four.
TEST_F(PageViewTest, SeverityFilterListsOneSeverityWhileTheLabelCountsAll)
{
    editPage([](PageRecord& page) {
        page.audit = audit({finding(Finding::Severity::critical, QStringLiteral("Noindex")),
                            finding(Finding::Severity::passed, QStringLiteral("HTTP 200")),
                            finding(Finding::Severity::warning, QStringLiteral("Short title")),
                            finding(Finding::Severity::passed, QStringLiteral("Canonical"))});
    });
    PageView& shown = openView();
    auto* group = shown.findingsGroup();
    EXPECT_FALSE(group->isOpen());
    group->setOpen(true);
    EXPECT_EQ(entries(shown.severityPicker()), (QStringList{"All", "Critical", "Warning", "Info", "Passed"}));
    // Only visible bold labels containing ": " count as finding headings, in the form "Severity:
    // title".
    auto listed = [&] {
        settle();
        QStringList titles;
        for (QLabel* label : group->content()->findChildren<QLabel*>())
            if (label->isVisibleTo(group) && label->font().bold() && label->text().contains(QStringLiteral(": ")))
                titles << label->text();
        return titles;
    };
    EXPECT_EQ(listed().size(), 4);
    choose(shown.severityPicker(), QStringLiteral("Passed"));
    // The choice is written to the shared window state, not kept in the picker alone.
    EXPECT_EQ(state.selectedSeverity(), Finding::Severity::passed);
    EXPECT_EQ(listed(), (QStringList{"Passed: HTTP 200", "Passed: Canonical"}));
    EXPECT_EQ(group->title(), QStringLiteral("Technical findings (4)"));
    // The filter belongs to the window: another view over the same state keeps it.
    state.setSelectedSeverity(std::nullopt);
    // Clearing the state from outside moves the picker back to All and lists all four findings
    // again.
    EXPECT_EQ(shown.severityPicker()->currentText(), QStringLiteral("All"));
    EXPECT_EQ(listed().size(), 4);
}

// Before models load, the picker holds only its placeholder and Run stays disabled. Loading
// selects the first model, and choosing the placeholder again clears the worker's selection.
TEST_F(PageViewTest, RunNeedsAChosenModel)
{
    PageView& shown = openView();
    EXPECT_EQ(entries(shown.modelPicker()), QStringList{"Select model"});
    EXPECT_EQ(shown.modelPicker()->currentText(), QStringLiteral("Select model"));
    EXPECT_FALSE(shown.runButton()->isEnabled());
    loadModels();
    EXPECT_EQ(entries(shown.modelPicker()), (QStringList{"Select model", "qwen3:8b", "llama3.2:3b"}));
    EXPECT_EQ(shown.modelPicker()->currentText(), QStringLiteral("qwen3:8b"));
    EXPECT_TRUE(shown.runButton()->isEnabled());
    choose(shown.modelPicker(), QStringLiteral("Select model"));
    EXPECT_EQ(worker->selectedModel(), QString());
    EXPECT_FALSE(shown.runButton()->isEnabled());
    // Only Run needs a model; refreshing models and exporting a PDF stay enabled.
    EXPECT_TRUE(shown.refreshModelsButton()->isEnabled());
    EXPECT_TRUE(shown.exportPdfButton()->isEnabled());
    choose(shown.modelPicker(), QStringLiteral("llama3.2:3b"));
    EXPECT_EQ(worker->selectedModel(), QStringLiteral("llama3.2:3b"));
    EXPECT_TRUE(shown.runButton()->isEnabled());
}

TEST_F(PageViewTest, TaskStatusKeepsTheFirstCompletionDateAndCountsEveryTask)
{
    store->applyReport(
        report(QStringLiteral("A bakery."), {}, {QStringLiteral("Add opening hours"), QStringLiteral("Show prices")}),
        QStringLiteral("Page text"), QStringLiteral("qwen3:8b"), projectID, pageID);
    // A later review drops the first recommendation: it stays, marked as not current.
    store->applyReport(report(QStringLiteral("A bakery."), {}, {QStringLiteral("Show prices")}),
                       QStringLiteral("Page text"), QStringLiteral("qwen3:8b"), projectID, pageID);
    PageView& shown = openView();
    ASSERT_EQ(shown.taskCards().size(), 2);
    // Cards follow the page's item order: the dropped recommendation first, then the one both
    // reviews share.
    TaskCard* stale = shown.taskCards()[0];
    TaskCard* card = shown.taskCards()[1];
    EXPECT_TRUE(stale->notCurrentLabel()->isVisibleTo(stale));
    EXPECT_FALSE(card->notCurrentLabel()->isVisibleTo(card));
    // The stale task still counts as outstanding.
    EXPECT_EQ(shown.taskCountLabel()->text(), QStringLiteral("2 outstanding • 0 completed"));
    EXPECT_EQ(entries(card->statusPicker()), (QStringList{"To Do", "In Progress", "Completed", "Dismissed"}));

    choose(card->statusPicker(), QStringLiteral("Completed"));
    // A copy, so the first completion date can be compared after the clock moves on.
    const WorkItem first = page().items[1];
    ASSERT_EQ(first.status, WorkItem::Status::completed);
    ASSERT_TRUE(first.completedAt.has_value());
    EXPECT_EQ(shown.taskCards()[1], card); // updated in place
    EXPECT_TRUE(card->completedLabel()->isVisibleTo(card));
    EXPECT_EQ(card->completedLabel()->text(),
              QStringLiteral("Completed ") + dates::abbreviatedDate(*first.completedAt));
    EXPECT_EQ(shown.taskCountLabel()->text(), QStringLiteral("1 outstanding • 1 completed"));

    // With the clock moved forward, a new completion stamp would differ; choosing Completed again
    // must keep the first date.
    laterBy(60);
    choose(card->statusPicker(), QStringLiteral("Completed"));
    EXPECT_EQ(page().items[1].completedAt, first.completedAt);

    // Dismissing clears the completion date and takes the task out of both counts: 1 outstanding,
    // 0 completed.
    choose(card->statusPicker(), QStringLiteral("Dismissed"));
    EXPECT_FALSE(page().items[1].completedAt.has_value());
    EXPECT_FALSE(card->completedLabel()->isVisibleTo(card));
    EXPECT_EQ(shown.taskCountLabel()->text(), QStringLiteral("1 outstanding • 0 completed"));
    // In Progress keeps the stale task outstanding, so the counts do not change.
    choose(stale->statusPicker(), QStringLiteral("In Progress"));
    EXPECT_EQ(page().items[0].status, WorkItem::Status::progress);
    EXPECT_EQ(shown.taskCountLabel()->text(), QStringLiteral("1 outstanding • 0 completed"));
}

TEST_F(PageViewTest, NotesTypedKeyByKeyKeepFocusAndCaretAndAreSaved)
{
    store->applyReport(report(QStringLiteral("A bakery."), {}, {QStringLiteral("Add opening hours")}),
                       QStringLiteral("Page text"), QStringLiteral("qwen3:8b"), projectID, pageID);
    PageView& shown = openView();
    shown.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    TaskCard* card = shown.taskCards().value(0);
    ASSERT_NE(card, nullptr);
    NotesField* notes = card->notesField();
    notes->setFocus();
    // The typed text holds markup characters, which must be saved exactly as typed.
    const QString typed = QStringLiteral("Hours <b>added</b>");
    // After each key the store already holds the text typed so far, while focus and caret stay in
    // the same editor.
    for (int i = 0; i < typed.size(); ++i) {
        QTest::keyClick(notes, typed[i].toLatin1());
        ASSERT_EQ(page().items[0].notes, typed.left(i + 1));
        ASSERT_TRUE(notes->hasFocus());
        ASSERT_EQ(notes->textCursor().position(), i + 1);
    }
    // An edit in the middle keeps the caret where the user put it.
    QTest::keyClick(notes, Qt::Key_Home);
    QTest::keyClick(notes, Qt::Key_Right);
    QTest::keyClick(notes, 'X');
    EXPECT_EQ(page().items[0].notes, QStringLiteral("HXours <b>added</b>"));
    EXPECT_EQ(notes->textCursor().position(), 2);
    // The same card object survives every edit.
    EXPECT_EQ(shown.taskCards().value(0), card);

    // Saved in the project file: a store opening the folder afresh reads the notes.
    ProjectStore reopened(environment());
    reopened.openFolder(folder.path());
    ASSERT_TRUE(reopened.page(projectID, pageID).has_value());
    EXPECT_EQ(reopened.page(projectID, pageID)->items.value(0).notes, QStringLiteral("HXours <b>added</b>"));
}

// Notes are drawn by a preview until the user enters them by Tab or click; the editor then takes the
// preview's place with the same height, in the same Tab order, with the caret where the click was.
TEST_F(PageViewTest, NotesAreEditedWhereTheirPreviewStood)
{
    // Four notes (empty, one line, three lines, and a long text repeated forty times) give the
    // previews different heights.
    const QStringList notes
        = {QString(), QStringLiteral("Hours added"), QStringLiteral("first line\nsecond line\nthird line"),
           QStringLiteral("a few words that wrap ").repeated(40)};
    QStringList tasks;
    for (int i = 0; i < notes.size(); ++i)
        tasks << QStringLiteral("Task %1").arg(i);
    store->applyReport(report(QStringLiteral("A bakery."), {}, tasks), QStringLiteral("Page text"),
                       QStringLiteral("qwen3:8b"), projectID, pageID);
    // Notes are saved through the store before the view opens, so every card starts with a
    // preview.
    for (int i = 0; i < notes.size(); ++i)
        store->setPageItemNotes(projectID, pageID, page().items[i].id, notes[i]);
    PageView& shown = openView();
    shown.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    settle();
    const QList<TaskCard*> cards = shown.taskCards();
    ASSERT_EQ(cards.size(), notes.size());
    QList<int> previewHeights;
    for (TaskCard* card : cards) {
        EXPECT_EQ(card->findChild<NotesField*>(), nullptr) << "no editor before the user enters the notes";
        ASSERT_NE(card->findChild<NotesPreview*>(), nullptr);
        previewHeights << card->findChild<NotesPreview*>()->height();
    }
    EXPECT_LT(previewHeights[0], previewHeights[3]) << "long notes show more lines";

    // By Tab from the status picker: the editor has focus and the typing is saved.
    cards[1]->statusPicker()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    NotesField* tabbed = cards[1]->findChild<NotesField*>();
    ASSERT_NE(tabbed, nullptr);
    EXPECT_TRUE(tabbed->hasFocus());
    QTest::keyClicks(tabbed, QStringLiteral("!"));
    EXPECT_EQ(page().items[1].notes, QStringLiteral("!Hours added"));
    // On by Tab to the next card, back by Shift+Tab: the editor stands where the preview stood.
    QTest::keyClick(tabbed, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), cards[2]->statusPicker());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), tabbed);

    // By a click at the end of the text: the caret is there.
    NotesPreview* clicked = cards[2]->findChild<NotesPreview*>();
    ASSERT_NE(clicked, nullptr);
    // The click lands 10 pixels left of the right edge and 6 above the bottom, past the last of
    // the three lines, so the caret goes to the end of the text, at position notes[2].size().
    QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(clicked->width() - 10, clicked->height() - 6));
    settle();
    NotesField* editor = cards[2]->findChild<NotesField*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->textCursor().position(), notes[2].size());

    // Every editor is as tall as its preview was.
    for (int i = 0; i < cards.size(); ++i)
        EXPECT_EQ(cards[i]->notesField()->height(), previewHeights[i]) << "notes " << i;
    settle();
    for (int i = 0; i < cards.size(); ++i)
        EXPECT_EQ(cards[i]->notesField()->height(), previewHeights[i]) << "notes " << i << " after layout";
}

TEST_F(PageViewTest, ModelTextIsShownAsItsCharacters)
{
    const QString hostile
        = QStringLiteral("<img src=\"file:///etc/passwd\"><b>Bold</b> &amp; <a href=\"https://x\">link</a>");
    // The same markup string stands as summary, gap, recommendation, page text and the title of an
    // info finding, so every place that shows model or page text is covered.
    store->applyReport(report(hostile, {hostile}, {hostile}), hostile, QStringLiteral("qwen3:8b"), projectID, pageID);
    editPage([&](PageRecord& page) { page.audit = audit({finding(Finding::Severity::info, hostile)}); });
    PageView& shown = openView();
    shown.findingsGroup()->setOpen(true);
    shown.pageTextGroup()->setOpen(true);
    const QStringList texts = shownTexts(&shown);
    EXPECT_TRUE(texts.contains(hostile));
    EXPECT_TRUE(texts.contains(QStringLiteral("• ") + hostile));
    EXPECT_TRUE(texts.contains(QStringLiteral("Info: ") + hostile));
    // Every label in the view, not only these, must use plain-text format, so markup is never
    // interpreted.
    for (QLabel* label : shown.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    EXPECT_EQ(shown.taskCards().value(0)->textLabel()->text(), hostile);
}

TEST_F(PageViewTest, FinishedFullAnalysisRedrawsTheView)
{
    TestServer site("127.0.0.1");
    ASSERT_TRUE(site.ok());
    TestServer::Reply pageReply;
    // The page has a title, a meta description and a JSON-LD block, so the technical audit and
    // schema detection both have something to read.
    pageReply.body = R"(<!doctype html><html><head><title>Acme Bakery in Leeds</title>
<meta name="description" content="Sourdough and cakes baked daily in Leeds.">
<script type="application/ld+json">{"@context":"https://schema.org","@type":"Bakery","name":"Acme Bakery"}</script>
</head><body><h1>Acme Bakery</h1><p>Sourdough and cakes baked daily in Leeds.</p></body></html>)";
    site.on("/", pageReply);
    const QUuid added = store->addPage(projectID, site.url("/")).value();
    pageID = added;
    // The first queued generation answers the content review and is held by its gate; the second
    // answers the schema comparison with no findings.
    auto generate = FakeOllamaServer::generation(
        R"({"businessUnderstanding":"A bakery in Leeds.","contentGaps":["No opening hours"],"entityObservations":["Acme"],)"
        R"("questions":[{"question":"Where?","answer":"Leeds.","evidence":"Leeds"}],"recommendations":["Add opening hours","Show prices"]})");
    Gate thinking;
    generate.gate = thinking.pass();
    ollama.queueGenerate(generate);
    ollama.queueGenerate(FakeOllamaServer::generation(R"({"findings":[]})"));
    PageView& shown = openView();
    loadModels();

    shown.runButton()->click();
    // Once the model request is held (within 30 seconds), the run is surely mid-way while the
    // buttons are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thinking.held() == 1; }, 30000));
    EXPECT_EQ(shown.runButton()->text(), QStringLiteral("Running…"));
    EXPECT_FALSE(shown.runButton()->isEnabled());
    EXPECT_FALSE(shown.refreshModelsButton()->isEnabled());
    EXPECT_TRUE(shown.progressIndicator()->isVisibleTo(&shown));
    // Releasing the gate lets the run finish; the view must then redraw from the saved results
    // without being reopened.
    thinking.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !worker->fullAnalysisRunning(); }, 60000));

    EXPECT_EQ(shown.runButton()->text(), QStringLiteral("Run Full Analysis"));
    EXPECT_TRUE(shown.runButton()->isEnabled());
    EXPECT_FALSE(shown.progressIndicator()->isVisibleTo(&shown));
    EXPECT_EQ(worker->analysisErrors(), QStringList());
    EXPECT_EQ(shown.checkStatusLabel()->text(),
              QStringLiteral("Technical: Completed • AI content: Completed • Schema: Completed"));
    // The two recommendations became task cards.
    EXPECT_EQ(shown.taskCards().size(), 2);
    EXPECT_EQ(shown.taskCountLabel()->text(), QStringLiteral("2 outstanding • 0 completed"));
    EXPECT_TRUE(shownTexts(shown.reviewBox()).contains(QStringLiteral("A bakery in Leeds.")));
    EXPECT_TRUE(shown.findingsGroup()->isVisibleTo(&shown));
    EXPECT_TRUE(shown.findingsGroup()->title().startsWith(QStringLiteral("Technical findings (")));
}

// Two notches of the wheel on the way down the page scroll it; they never choose a task's status or
// another model, since the pickers were not focused.
TEST_F(PageViewTest, WheelOverUnfocusedPickersScrollsInsteadOfChoosing)
{
    QStringList recommendations;
    for (int i = 0; i < 12; ++i)
        recommendations << QStringLiteral("Recommendation %1").arg(i);
    store->applyReport(report(QStringLiteral("A bakery."), {}, recommendations), QStringLiteral("Page text"),
                       QStringLiteral("qwen3:8b"), projectID, pageID);
    PageView& shown = openView();
    // A small window makes the content taller than the scroll area, so there is room to scroll.
    shown.resize(700, 400);
    loadModels();
    settle();
    const PageRecord before = page();
    QScrollBar* bar = shown.scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    // The sixth task's status picker and the model picker are each tried from the middle of the
    // scroll range.
    for (QComboBox* picker : {shown.taskCards().value(5)->statusPicker(), shown.modelPicker()}) {
        bar->setValue(bar->maximum() / 2);
        const int scrolled = bar->value();
        const QPoint centre = picker->rect().center();
        for (int notch = 0; notch < 2; ++notch) {
            // A delta of -120 is one notch downward in Qt's wheel units, sent straight to the
            // unfocused picker.
            QWheelEvent wheel(centre, picker->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(picker, &wheel);
        }
        EXPECT_GT(bar->value(), scrolled) << picker->objectName().toStdString();
        EXPECT_FALSE(picker->hasFocus());
    }
    settle();
    // No task status, model choice or other field of the page changed.
    EXPECT_EQ(page(), before);
    EXPECT_EQ(worker->selectedModel(), QStringLiteral("qwen3:8b"));
    EXPECT_EQ(shown.taskCards().value(5)->statusPicker()->currentText(), QStringLiteral("To Do"));
}

// The disabled Run button used to hand its focus to a widget far down, and the view scrolled there.
TEST_F(PageViewTest, StartingARunKeepsTheViewWhereItIs)
{
    // Nothing listens on port 9: every stage fails at once, without leaving the machine.
    pageID = store->addPage(projectID, QStringLiteral("http://127.0.0.1:9/")).value();
    // Twenty tasks make the scroll range exceed 600 pixels, leaving a widget far down to scroll
    // to.
    QStringList recommendations;
    for (int i = 0; i < 20; ++i)
        recommendations << QStringLiteral("Recommendation %1").arg(i);
    store->applyReport(report(QStringLiteral("A bakery."), {}, recommendations), QStringLiteral("Page text"),
                       QStringLiteral("qwen3:8b"), projectID, pageID);
    PageView& shown = openView();
    shown.resize(700, 450);
    shown.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    loadModels();
    settle();
    QScrollBar* bar = shown.scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 600);
    // The scroll position is set near the top and must stay at 40 both while the run starts and
    // after it fails.
    bar->setValue(40);

    QTest::mouseClick(shown.runButton(), Qt::LeftButton);
    EXPECT_TRUE(worker->fullAnalysisRunning());
    settle();
    EXPECT_EQ(bar->value(), 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !worker->fullAnalysisRunning(); }, 30000));
    settle();
    EXPECT_EQ(bar->value(), 40);
    // The run ending in errors confirms it really went through its stages.
    EXPECT_FALSE(worker->analysisErrors().isEmpty());
}

// A model can write a megabyte: the view shows the start, and the whole text behind a disclosure.
TEST_F(PageViewTest, OverlongModelTextIsShownCutWithTheWholeTextOnRequest)
{
    // A single 250,000-character word with nothing to wrap at serves as the summary and as a
    // recommendation.
    const QString word(250000, QLatin1Char('w'));
    store->applyReport(report(word, {}, {word}), QStringLiteral("Page text"), QStringLiteral("qwen3:8b"), projectID,
                       pageID);
    PageView& shown = openView();
    settle();
    const QString shownTask = shown.taskCards().value(0)->textLabel()->text();
    // The task card shows fewer than 5,000 characters, ending in an ellipsis.
    EXPECT_LT(shownTask.size(), 5000);
    EXPECT_TRUE(shownTask.endsWith(QStringLiteral("…")));
    // The whole text sits in a disclosure named fullTextGroup inside the review box, in a
    // plain-text editor holding every character.
    auto* whole = shown.reviewBox()->findChild<viewkit::Disclosure*>(QStringLiteral("fullTextGroup"));
    ASSERT_NE(whole, nullptr);
    whole->setOpen(true);
    auto* field = whole->content()->findChild<QPlainTextEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->toPlainText(), word);
}

// A page too long for the model says, beside each AI result, how much of it the model read.
TEST_F(PageViewTest, HowMuchTheModelReadStandsBesideItsResult)
{
    const QString reviewRead = QStringLiteral("The model read the first 15,200 of 22,000 characters of this page.");
    const QString schemaRead = QStringLiteral("The model read the first 6,100 of 18,000 characters of this page.");
    store->applyReport(report(QStringLiteral("A bakery."), {}, {}), QStringLiteral("Page text"),
                       QStringLiteral("qwen3:8b"), projectID, pageID);
    // A saved schema review gives its note a place; with no modelRead saved, neither note exists
    // at all.
    editPage([](PageRecord& page) { page.schemaReview = SchemaReview(); });
    PageView& shown = openView();
    EXPECT_EQ(shown.findChild<QLabel*>(QStringLiteral("reviewReadNote")), nullptr);
    EXPECT_EQ(shown.findChild<QLabel*>(QStringLiteral("schemaReadNote")), nullptr);

    // Setting modelRead on the page and on its schema review creates both notes, each showing the
    // saved sentence as it is.
    editPage([&](PageRecord& page) {
        page.modelRead = reviewRead;
        page.schemaReview->modelRead = schemaRead;
    });
    settle();
    for (const auto& [name, text] :
         {std::pair{"reviewReadNote", reviewRead}, std::pair{"schemaReadNote", schemaRead}}) {
        const QLabel* note = shown.findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(note, nullptr) << name;
        EXPECT_EQ(note->text(), text);
        EXPECT_TRUE(note->isVisibleTo(&shown)) << name;
    }
}

// A stage and a model's progress longer than the row leaves beside Cancel are cut, never hidden
// under the button, and read whole in the tooltip.
TEST_F(PageViewTest, ALongProgressLineIsCutBeforeCancelAndWholeInItsTooltip)
{
    // The row is tested on its own in a 360-pixel window, narrower than the stage and detail
    // together.
    QWidget window;
    RunProgressRow row(QStringLiteral("2 of 3 \u2014 AI content and content gaps"), &window);
    row.setDetail(QStringLiteral("Reading the page\u2026 (about 5,500 tokens)"));
    window.resize(360, 40);
    row.resize(360, 40);
    window.show();
    settle();
    const int cancelLeft = row.cancelButton()->geometry().left();
    EXPECT_LE(row.cancelButton()->geometry().right(), row.width());
    // Both labels end left of Cancel, and each carries the same tooltip: stage and detail joined
    // by a middle dot.
    for (QLabel* label : {row.textLabel(), row.detailLabel()}) {
        EXPECT_LE(label->geometry().right(), cancelLeft) << label->objectName().toStdString();
        EXPECT_EQ(label->toolTip(),
                  QStringLiteral(
                      "2 of 3 \u2014 AI content and content gaps \u00b7 Reading the page\u2026 (about 5,500 tokens)"));
    }
}

TEST_F(PageViewTest, ARunAndItsErrorsShowOnlyOnTheirOwnPage)
{
    TestServer site("127.0.0.1");
    ASSERT_TRUE(site.ok());
    Gate slowSite; // the page answers (404) once the test has looked at the running state
    site.onHandler("/about/", [gate = slowSite.pass()](const httplib::Request&, httplib::Response& response) {
        gate.wait();
        response.status = 404;
        response.set_content("", "text/html; charset=utf-8");
    });
    const QUuid about = store->addPage(projectID, site.url("/about/")).value();
    worker->setSelectedModel(QStringLiteral("qwen3:8b"));
    PageView& shown = openView(); // the project's first page, not /about/

    // The run for /about/ is started on the worker directly, while the view shows another page.
    worker->runFullAnalysis(*store, projectID, store->page(projectID, about).value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return slowSite.held() == 1; }, 30000));
    // The view disables Run but keeps its own progress hidden, and names the other run by its
    // path.
    EXPECT_EQ(shown.runButton()->text(), QStringLiteral("Run Full Analysis"));
    EXPECT_FALSE(shown.runButton()->isEnabled());
    EXPECT_FALSE(shown.progressIndicator()->isVisibleTo(&shown));
    EXPECT_TRUE(shown.otherRunLabel()->isVisibleTo(&shown));
    EXPECT_EQ(shown.otherRunLabel()->text(), QStringLiteral("Full analysis of /about/ running…"));
    slowSite.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !worker->fullAnalysisRunning(); }, 60000));
    ASSERT_FALSE(worker->analysisErrors().isEmpty());

    const auto errorLines = [&] {
        QStringList lines;
        for (const QString& text : shownTexts(&shown)) {
            if (text.startsWith(QStringLiteral("AI content: "))
                || text.startsWith(QStringLiteral("Schema detection: ")))
                lines << text;
        }
        return lines;
    };
    // The /about/ run's errors do not show on the other page; after switching to /about/, one line
    // for each of the two stages appears.
    EXPECT_TRUE(errorLines().isEmpty());
    EXPECT_FALSE(shown.otherRunLabel()->isVisibleTo(&shown));
    shown.showPage(projectID, about);
    EXPECT_EQ(errorLines().size(), 2);

    // Its own run shows its progress with a Cancel button that ends the run at once.
    slowSite.close();
    auto cancelled = worker->runFullAnalysis(*store, projectID, store->page(projectID, about).value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return slowSite.held() == 1; }, 30000));
    ASSERT_TRUE(shown.progressIndicator()->isVisibleTo(&shown));
    ASSERT_TRUE(shown.analysisProgressRow()->cancelButton()->isVisibleTo(&shown));
    shown.analysisProgressRow()->cancelButton()->click();
    // Cancel ends the run for the worker at once, before the held request returns.
    EXPECT_FALSE(worker->fullAnalysisRunning());
    settle();
    EXPECT_FALSE(shown.progressIndicator()->isVisibleTo(&shown));
    EXPECT_TRUE(shown.runButton()->isEnabled());
    // One calm line in the normal text colour says what was kept and what was not run.
    const QString calm = QStringLiteral("Cancelled — nothing was saved; the technical audit, the AI review and the "
                                        "schema comparison were not run.");
    EXPECT_TRUE(shownTexts(&shown).contains(calm));
    EXPECT_EQ(shown.analysisNoticeLabel()->palette().color(QPalette::WindowText),
              shown.palette().color(QPalette::WindowText));
    slowSite.open();
    runSync(std::move(cancelled)); // the abandoned audit winds down before the workspace goes
    // After the cancel the worker reports no errors and keeps the cancel line as its notice.
    EXPECT_EQ(worker->analysisErrors(), QStringList());
    EXPECT_EQ(worker->analysisNotice(), calm);
}

} // namespace
} // namespace larkspire::test
