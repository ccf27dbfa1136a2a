// Runs with a QApplication: the window's views, built offscreen (larkspire_bench(View WIDGETS)).
#include "projects/ProjectStore.h"
#include "ui/MainWindow.h"
#include "ui/PageView.h"
#include "ui/ProjectsColumn.h"
#include "ui/ProjectReviewView.h"
#include "ui/WindowState.h"
#include "workflow/WorkspaceModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QScrollArea>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace larkspire;

namespace {

// Tasks pile up over re-analyses: long recommendation texts with the consultant's notes.
QString longText(int seed, int words)
{
    // Split once into 30 words and kept for every call.
    static const QStringList vocabulary
        = QStringLiteral(
              "add a clear answer to the question customers ask most about pricing delivery areas opening hours and "
              "guarantees so that search engines and assistants can quote the page with confidence")
              .split(QLatin1Char(' '));
    QStringList out;
    for (int i = 0; i < words; ++i)
        out << vocabulary[(seed * 7 + i * 13) % vocabulary.size()];
    return out.join(QLatin1Char(' '));
}

// Besides the requested number of recommendations, each prefixed "Task N: ", every report has 8
// content gaps, 5 entity observations and 5 questions of three texts each. The sections draw on
// distinct seed offsets so their texts differ.
LocalAIReport sampleReport(int recommendations, const QString& understanding)
{
    LocalAIReport report;
    report.businessUnderstanding = understanding;
    for (int i = 0; i < 8; ++i)
        report.contentGaps << longText(i, 25);
    for (int i = 0; i < 5; ++i)
        report.entityObservations << longText(i + 50, 20);
    for (int i = 0; i < 5; ++i)
        report.questions.append(
            {longText(i + 80, 12) + QStringLiteral("?"), longText(i + 90, 60), longText(i + 99, 30)});
    for (int i = 0; i < recommendations; ++i)
        report.recommendations << QStringLiteral("Task %1: ").arg(i) + longText(i, 45);
    return report;
}

// Item i gets notes when i is a multiple of 3, is not current when i is a multiple of 4, and is
// completed when i is a multiple of 5. Item 0 has all three.
QList<WorkItem> sampleItems(int count)
{
    QList<WorkItem> items;
    for (int i = 0; i < count; ++i) {
        WorkItem item;
        item.text = QStringLiteral("Task %1: ").arg(i) + longText(i, 45);
        item.notes = i % 3 == 0 ? longText(i + 7, 30) : QString();
        item.isCurrent = i % 4 != 0;
        if (i % 5 == 0)
            item.setStatus(WorkItem::Status::completed);
        items.append(item);
    }
    return items;
}

// Every path the store is given lies inside these two temporary directories, which are removed
// together with the Folder.
struct Folder
{
    QTemporaryDir folder;
    QTemporaryDir settings;

    ProjectStore::Environment environment(bool reopen = false) const
    {
        ProjectStore::Environment result;
        result.reopenRememberedFolder = reopen;
        result.settingsFile = QDir(settings.path()).filePath(QStringLiteral("settings.ini"));
        result.legacyStoreFile = QDir(settings.path()).filePath(QStringLiteral("projects-v03.json"));
        return result;
    }
};

// Plain processEvents calls made here do not run deleteLater deletions, so they are flushed
// explicitly. The second pass then handles whatever those deletions posted.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// What the user waits for: the layout settled and the visible part of the view painted.
void paintVisible(DetailView& view)
{
    settle();
    // grab renders the viewport into a pixmap, forcing a paint of only the visible part.
    benchmark::DoNotOptimize(view.scrollArea()->viewport()->grab());
}

// Member order matters. folder must be built before store, which takes its environment. view is
// declared after the store, worker and state it refers to, so it is destroyed before them. The
// project's first page stays empty and fullPage receives the data.
struct PageFixture
{
    Folder folder;
    ProjectStore store{folder.environment()};
    WorkspaceModel worker;
    WindowState state;
    std::unique_ptr<PageView> view;
    QUuid project;
    QUuid emptyPage;
    QUuid fullPage;

    PageFixture()
    {
        store.openFolder(folder.folder.path());
        project = store.create(QStringLiteral("Acme"), QStringLiteral("https://www.example.com/")).value();
        // A new project already has one page, which serves as the empty page.
        emptyPage = store.project(project)->pages.front().id;
        fullPage = store.addPage(project, QStringLiteral("https://www.example.com/service/")).value();
        view = std::make_unique<PageView>(store, worker, state);
        view->resize(1050 - 460, 720);
        view->show();
        // Starting on the empty page makes the first timed showPage of fullPage a real switch.
        view->showPage(project, emptyPage);
        paintVisible(*view);
    }

    // The report carries no recommendations, so the page's tasks come only from the tasks items
    // given here.
    void fill(int tasks, const QString& understanding)
    {
        const LocalAIReport report = sampleReport(0, understanding);
        const QList<WorkItem> items = sampleItems(tasks);
        store.updatePage(project, fullPage, [&](PageRecord& page) {
            page.aiReport = report;
            page.analysedAt = Date::now();
            page.analysedWith = QStringLiteral("qwen3:8b");
            page.sourceText = longText(1, 2000);
            page.items = items;
        });
    }

    // Selecting the page from another one, until its visible part is painted.
    void selectRepeatedly(benchmark::State& benchState)
    {
        // Where the time goes: building the widgets, laying them out, painting what shows.
        double build = 0, layout = 0, paint = 0;
        QElapsedTimer clock;
        for (auto _ : benchState) {
            // Switching back to the empty page and painting it are untimed, so each iteration
            // measures only the switch to fullPage.
            benchState.PauseTiming();
            view->showPage(project, emptyPage);
            paintVisible(*view);
            benchState.ResumeTiming();
            clock.start();
            view->showPage(project, fullPage);
            build += double(clock.nsecsElapsed());
            clock.start();
            settle();
            layout += double(clock.nsecsElapsed());
            clock.start();
            benchmark::DoNotOptimize(view->scrollArea()->viewport()->grab());
            paint += double(clock.nsecsElapsed());
        }
        // Totals are in nanoseconds, so dividing by iterations × 1e6 gives mean milliseconds per
        // iteration. Three iterations with 45,000,000 ns of building report build_ms = 15.
        const double n = double(benchState.iterations()) * 1e6;
        benchState.counters["build_ms"] = build / n;
        benchState.counters["layout_ms"] = layout / n;
        benchState.counters["paint_ms"] = paint / n;
    }
};

void BM_SelectPageWithTasks(benchmark::State& benchState)
{
    PageFixture fixture;
    // The argument is the number of tasks on the page: 0, 10, 50 or 200.
    fixture.fill(int(benchState.range(0)), longText(3, 120));
    fixture.selectRepeatedly(benchState);
}
BENCHMARK(BM_SelectPageWithTasks)->Arg(0)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// A model can write a megabyte of summary, or one word of a quarter of a million characters.
void BM_SelectPageWithLongSummary(benchmark::State& benchState)
{
    PageFixture fixture;
    // Argument 0 gives 1024 × 1024 / 6 = 174,762 vocabulary words. Argument 1 gives a single
    // 250,000-character run with no spaces.
    const QString understanding
        = benchState.range(0) == 0 ? longText(5, 1024 * 1024 / 6) : QString(250000, QLatin1Char('x'));
    fixture.fill(10, understanding);
    fixture.selectRepeatedly(benchState);
}
BENCHMARK(BM_SelectPageWithLongSummary)->ArgName("word")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A full analysis ends: its answer of N recommendations becomes N new cards on the shown page.
void BM_FinishedRunRedrawn(benchmark::State& benchState)
{
    PageFixture fixture;
    const LocalAIReport report = sampleReport(int(benchState.range(0)), longText(3, 120));
    // The page is shown before the loop, so each update and report lands on the visible page.
    fixture.view->showPage(fixture.project, fixture.fullPage);
    for (auto _ : benchState) {
        benchState.PauseTiming();
        // Clearing the report and tasks and repainting happen untimed. Only applying a report of N
        // recommendations and the repaint that follows are measured.
        fixture.store.updatePage(fixture.project, fixture.fullPage, [](PageRecord& page) {
            page.aiReport.reset();
            page.items.clear();
        });
        paintVisible(*fixture.view);
        benchState.ResumeTiming();
        fixture.store.applyReport(report, longText(1, 2000), QStringLiteral("qwen3:8b"), fixture.project,
                                  fixture.fullPage);
        paintVisible(*fixture.view);
    }
}
BENCHMARK(BM_FinishedRunRedrawn)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_ShowProjectReview(benchmark::State& benchState)
{
    Folder folder;
    ProjectStore store(folder.environment());
    store.openFolder(folder.folder.path());
    // The empty project is the one switched from, so each timed showProject of the full project is
    // a real switch.
    const QUuid empty = store.create(QStringLiteral("Empty"), QStringLiteral("https://www.example.org/")).value();
    const QUuid project = store.create(QStringLiteral("Acme"), QStringLiteral("https://www.example.com/")).value();
    QList<QUuid> pages;
    for (int i = 0; i < 12; ++i) {
        const QUuid page = store.addPage(project, QStringLiteral("https://www.example.com/page-%1/").arg(i)).value();
        store.updatePage(project, page, [&](PageRecord& record) { record.sourceText = longText(i, 300); });
        pages << page;
    }
    // The combined report covers all 12 pages, each with 300 words of source text.
    store.applyCombinedReport(sampleReport(int(benchState.range(0)), longText(3, 200)), project, pages,
                              QStringLiteral("qwen3:8b"));
    WorkspaceModel worker;
    WindowState state;
    ProjectReviewView view(store, worker, state);
    view.resize(590, 720);
    view.show();
    view.showProject(empty);
    paintVisible(view);
    for (auto _ : benchState) {
        benchState.PauseTiming();
        view.showProject(empty);
        paintVisible(view);
        benchState.ResumeTiming();
        view.showProject(project);
        paintVisible(view);
    }
}
BENCHMARK(BM_ShowProjectReview)->Arg(200)->Unit(benchmark::kMillisecond);

class OneFolder : public FolderChooser
{
public:
    explicit OneFolder(QString path)
        : path(std::move(path))
    { }
    // Ignores both arguments and always returns the given path, so chooseFolder proceeds without
    // asking.
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return path; }

private:
    QString path;
};

// A remembered folder of many projects, each with a page of 50 tasks.
struct ManyProjects
{
    Folder folder;

    // Names are padded to three digits, so i = 7 gives "Client 007". Every project's first page
    // gets a report without recommendations and the same 50 tasks.
    explicit ManyProjects(int count)
    {
        // Chosen through the chooser, so that the folder is remembered as the user's choice.
        ProjectStore::Environment environment = folder.environment();
        environment.folderChooser = std::make_shared<OneFolder>(folder.folder.path());
        // The store lives only inside this constructor. The window finds the projects later
        // through environment(true), which sets reopenRememberedFolder.
        ProjectStore store(environment);
        store.chooseFolder();
        const QList<WorkItem> items = sampleItems(50);
        for (int i = 0; i < count; ++i) {
            const QUuid project = store
                                      .create(QStringLiteral("Client %1").arg(i, 3, 10, QLatin1Char('0')),
                                              QStringLiteral("https://www.client%1.example/").arg(i))
                                      .value();
            const QUuid page = store.project(project)->pages.front().id;
            store.updatePage(project, page, [&](PageRecord& record) {
                record.aiReport = sampleReport(0, longText(i, 120));
                record.items = items;
            });
        }
    }

    MainWindow::Options options() const
    {
        MainWindow::Options result;
        result.store = folder.environment(true);
        // The benchmarks below wait, untimed, until the worker reports an AI error from this
        // address before they measure or tear down.
        result.ollamaAddress = QUrl(QStringLiteral("http://127.0.0.1:9"));
        return result;
    }
};

// Notes when a widget is first painted.
class FirstPaint : public QObject
{
public:
    // Keeps a reference only, so the clock must outlive the filter. In the benchmark the clock is
    // declared before the probe.
    explicit FirstPaint(const QElapsedTimer& clock)
        : clock(clock)
    { }
    // -1 means no paint has been seen yet.
    qint64 at = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && at < 0)
            at = clock.nsecsElapsed();
        // Returning false lets the paint event reach the widget, so observing it changes nothing.
        return false;
    }

private:
    const QElapsedTimer& clock;
};

// From making the window to the first paint of its projects column; the counter gives the time
// until the remembered folder's projects are listed.
void BM_WindowStartsWithManyProjects(benchmark::State& benchState)
{
    const int count = int(benchState.range(0));
    ManyProjects folder(count);
    double openedSeconds = 0;
    for (auto _ : benchState) {
        QElapsedTimer clock;
        clock.start();
        auto window = std::make_unique<MainWindow>(folder.options());
        FirstPaint probe(clock);
        // The filter is installed before show(), so the very first paint of the column is caught.
        window->projectsColumn()->installEventFilter(&probe);
        window->show();
        // Each wait is capped at 60,000 ms of wall time.
        while (probe.at < 0 && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // With UseManualTime, the reported time is the nanoseconds until first paint converted to
        // seconds.
        benchState.SetIterationTime(double(probe.at) / 1e9);
        while (window->store().projects().size() < count && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Accumulates the time until all count projects are listed. listed_ms is 1000 × the mean,
        // so 0.9 s over 3 iterations reports 300.
        openedSeconds += double(clock.nsecsElapsed()) / 1e9;
        window->projectsColumn()->removeEventFilter(&probe);
        // The model-list job resumes into the workspace: the window goes after its answer.
        while (!window->worker().aiError() && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The window is destroyed, and its deferred deletions flushed, before the next iteration
        // builds a new one.
        window.reset();
        settle();
    }
    benchState.counters["listed_ms"] = benchmark::Counter(1000 * openedSeconds / double(benchState.iterations()));
}
BENCHMARK(BM_WindowStartsWithManyProjects)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// One press of Down in the projects list, until the window has painted the next project.
void BM_ProjectListArrowDown(benchmark::State& benchState)
{
    ManyProjects folder(int(benchState.range(0)));
    MainWindow window(folder.options());
    window.show();
    QElapsedTimer opened;
    opened.start();
    // Loading, focusing and the AI-error wait happen before the loop, so only key handling and
    // painting are timed.
    while (window.store().projects().size() < benchState.range(0) && opened.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    settle();
    QListView* list = window.projectsColumn()->list();
    list->setFocus();
    while (!window.worker().aiError() && opened.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (auto _ : benchState) {
        // Down moves one row; at the last row Home wraps to the top. With 200 rows, row 199 sends
        // Home. With no current row, the row is -1, which sends Down.
        QKeyEvent down(QEvent::KeyPress,
                       list->currentIndex().row() + 1 < list->model()->rowCount() ? Qt::Key_Down : Qt::Key_Home,
                       Qt::NoModifier);
        // sendEvent delivers the key synchronously. processEvents then runs the queued follow-up
        // work, and grab paints the whole window.
        QCoreApplication::sendEvent(list, &down);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_ProjectListArrowDown)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
