// The analysis queue's own cost: 40 pages analysed through the queue against the same 40 run one after another
// by hand, both against the local page server and the fake Ollama. Budget: the queue adds under 10 ms of CPU
// per page. "queue_ms_per_page" is the difference per page; time is CPU time of this process (servers included).
#include "FortyPageProject.h"
#include "core/Sync.h"
#include "workflow/AnalysisQueue.h"
#include "workflow/WorkspaceModel.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace larkspire;

namespace {

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_FortyPagesThroughTheQueue(benchmark::State& state)
{
    FortyPageProject stand;
    ProjectStore store(stand.environment);
    store.openFolder(stand.folder.path());
    WorkspaceModel workspace(stand.ollama.baseURL());
    workspace.setSelectedModel(QStringLiteral("qwen3:8b"));
    const QList<QUuid> pages = AnalysisQueue::pagesToAnalyse(*store.project(stand.projectID), false);
    double queueCpu = 0;
    double handCpu = 0;
    for (auto _ : state) {
        double start = cpuSeconds();
        AnalysisQueue queue(workspace);
        queue.setResumeFile(AnalysisQueue::resumeFileIn(stand.folder.path()));
        runSync(queue.start(store, stand.projectID, pages));
        queueCpu += cpuSeconds() - start;
        if (queue.closingLine() != QStringLiteral("All 40 pages analysed."))
            state.SkipWithError(queue.closingLine().toStdString().c_str());

        start = cpuSeconds();
        for (const QUuid& id : pages)
            runSync(workspace.runFullAnalysis(store, stand.projectID, *store.page(stand.projectID, id)));
        handCpu += cpuSeconds() - start;
    }
    state.counters["queue_cpu_s_per_run"] = queueCpu / double(state.iterations());
    state.counters["by_hand_cpu_s_per_run"] = handCpu / double(state.iterations());
    state.counters["queue_ms_per_page"]
        = (queueCpu - handCpu) * 1000 / double(state.iterations()) / FortyPageProject::pageCount;
}
BENCHMARK(BM_FortyPagesThroughTheQueue)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
