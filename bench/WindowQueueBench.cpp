// The window while a queue of 40 pages runs and saves, against the local page server and the fake Ollama: the
// longest stretch the event loop was kept from a 1 ms heartbeat, in wall time and in the window thread's own CPU
// time (the first also counts waiting for the disk and for other processes on a busy machine). Budget: under 50 ms
// per event.
#include "FortyPageProject.h"
#include "ui/MainWindow.h"
#include "workflow/AnalysisQueue.h"
#include "workflow/WorkspaceModel.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace larkspire;

namespace {

qint64 threadCpuNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(double(values.size() - 1) * share)];
}

void BM_WindowWhileTheQueueRuns(benchmark::State& state)
{
    FortyPageProject stand;
    const QUuid projectID = stand.projectID;
    MainWindow window(MainWindow::Options{stand.environment, stand.ollama.baseURL()});
    window.show();
    window.store().openFolder(stand.folder.path());
    window.state().setSelectedProject(projectID);
    {
        QEventLoop wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
            if (!window.worker().selectedModel().isEmpty())
                wait.quit();
        });
        poll.start(5);
        wait.exec();
    }

    std::vector<double> gaps;
    std::vector<double> cpuGaps;
    for (auto _ : state) {
        gaps.clear();
        cpuGaps.clear();
        QElapsedTimer clock;
        QEventLoop loop;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        qint64 last = 0;
        qint64 lastCpu = threadCpuNanoseconds();
        QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 nowCpu = threadCpuNanoseconds();
            gaps.push_back(double(now - last) / 1e6);
            cpuGaps.push_back(double(nowCpu - lastCpu) / 1e6);
            last = now;
            lastCpu = nowCpu;
            if (!window.queue().running())
                loop.quit();
        });
        clock.start();
        window.analyseAllPages(false);
        heartbeat.start(1);
        loop.exec();
        if (window.queue().closingLine() != QStringLiteral("All 40 pages analysed."))
            state.SkipWithError(window.queue().closingLine().toStdString().c_str());
    }
    state.counters["max_gap_ms"] = percentile(gaps, 1.0);
    state.counters["p99_gap_ms"] = percentile(gaps, 0.99);
    state.counters["max_cpu_gap_ms"] = percentile(cpuGaps, 1.0);
    state.counters["p99_cpu_gap_ms"] = percentile(cpuGaps, 0.99);
    state.counters["heartbeats"] = double(gaps.size());
}
BENCHMARK(BM_WindowWhileTheQueueRuns)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
