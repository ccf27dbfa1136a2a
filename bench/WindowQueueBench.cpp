// The window while a queue of 40 pages runs and saves, against the local page server and the fake Ollama: the
// longest stretch the event loop was kept from a 1 ms heartbeat, in wall time and in the window thread's own CPU
// time (the first also counts waiting for the disk and for other processes on a busy machine). Budget: under 50 ms
// per event.
#include "projects/ProjectStore.h"
#include "support/FakeOllamaServer.h"
#include "support/TestServer.h"
#include "ui/MainWindow.h"
#include "workflow/AnalysisQueue.h"
#include "workflow/WorkspaceModel.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace larkspire;

namespace {

constexpr int pageCount = 40;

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

const char* report = R"({"businessUnderstanding":"A bakery in Leeds.","contentGaps":["No opening hours"],)"
                     R"("entityObservations":["Acme Bakery"],"questions":[],"recommendations":["Add opening hours"]})";

void BM_WindowWhileTheQueueRuns(benchmark::State& state)
{
    test::TestServer site;
    test::FakeOllamaServer ollama;
    QTemporaryDir folder;
    QTemporaryDir home;
    ollama.setModels({"qwen3:8b"});
    ollama.replyWith(report);
    ProjectStore::Environment environment;
    environment.reopenRememberedFolder = false;
    environment.settingsFile = home.filePath(QStringLiteral("settings.conf"));
    environment.legacyStoreFile = home.filePath(QStringLiteral("projects-v03.json"));
    QUuid projectID;
    {
        ProjectStore seed(environment);
        seed.openFolder(folder.path());
        QStringList urls;
        for (int i = 0; i < pageCount; ++i) {
            const std::string path = "/page-" + std::to_string(i) + "/";
            site.on(path,
                    {.body = "<html><head><title>Page " + std::to_string(i)
                         + "</title></head><body><h1>Bread</h1><p>Sourdough baked daily in Leeds.</p></body></html>"});
            urls.append(site.url(path));
        }
        projectID = *seed.create(QStringLiteral("Bench"), urls.first());
        seed.addPages(projectID, urls);
    }
    MainWindow window(MainWindow::Options{environment, ollama.baseURL()});
    window.show();
    window.store().openFolder(folder.path());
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
