// The analysis queue's own cost: 40 pages analysed through the queue against the same 40 run one after another
// by hand, both against the local page server and the fake Ollama. Budget: the queue adds under 10 ms of CPU
// per page. "queue_ms_per_page" is the difference per page; time is CPU time of this process (servers included).
#include "core/Sync.h"
#include "projects/ProjectStore.h"
#include "support/FakeOllamaServer.h"
#include "support/TestServer.h"
#include "workflow/AnalysisQueue.h"
#include "workflow/WorkspaceModel.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace larkspire;

namespace {

constexpr int pageCount = 40;

const char* report = R"({"businessUnderstanding":"A bakery in Leeds.","contentGaps":["No opening hours"],)"
                     R"("entityObservations":["Acme Bakery"],"questions":[],"recommendations":["Add opening hours"]})";

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Stand
{
    test::TestServer site;
    test::FakeOllamaServer ollama;
    QTemporaryDir folder;
    QTemporaryDir home;
    std::unique_ptr<ProjectStore> store;
    QUuid projectID;

    Stand()
    {
        ollama.setModels({"qwen3:8b"});
        ollama.replyWith(report);
        ProjectStore::Environment environment;
        environment.reopenRememberedFolder = false;
        environment.settingsFile = home.filePath(QStringLiteral("settings.conf"));
        environment.legacyStoreFile = home.filePath(QStringLiteral("projects-v03.json"));
        store = std::make_unique<ProjectStore>(environment);
        store->openFolder(folder.path());
        QStringList urls;
        for (int i = 0; i < pageCount; ++i) {
            const std::string path = "/page-" + std::to_string(i) + "/";
            site.on(path,
                    {.body = "<html><head><title>Page " + std::to_string(i)
                         + "</title></head><body><h1>Bread</h1><p>Sourdough baked daily in Leeds.</p></body></html>"});
            urls.append(site.url(path));
        }
        projectID = *store->create(QStringLiteral("Bench"), urls.first());
        store->addPages(projectID, urls);
    }
};

void BM_FortyPagesThroughTheQueue(benchmark::State& state)
{
    Stand stand;
    WorkspaceModel workspace(stand.ollama.baseURL());
    workspace.setSelectedModel(QStringLiteral("qwen3:8b"));
    const QList<QUuid> pages = AnalysisQueue::pagesToAnalyse(*stand.store->project(stand.projectID), false);
    double queueCpu = 0;
    double handCpu = 0;
    for (auto _ : state) {
        double start = cpuSeconds();
        AnalysisQueue queue(workspace);
        queue.setResumeFile(AnalysisQueue::resumeFileIn(stand.folder.path()));
        runSync(queue.start(*stand.store, stand.projectID, pages));
        queueCpu += cpuSeconds() - start;
        if (queue.closingLine() != QStringLiteral("All 40 pages analysed."))
            state.SkipWithError(queue.closingLine().toStdString().c_str());

        start = cpuSeconds();
        for (const QUuid& id : pages)
            runSync(workspace.runFullAnalysis(*stand.store, stand.projectID, *stand.store->page(stand.projectID, id)));
        handCpu += cpuSeconds() - start;
    }
    state.counters["queue_cpu_s_per_run"] = queueCpu / double(state.iterations());
    state.counters["by_hand_cpu_s_per_run"] = handCpu / double(state.iterations());
    state.counters["queue_ms_per_page"] = (queueCpu - handCpu) * 1000 / double(state.iterations()) / pageCount;
}
BENCHMARK(BM_FortyPagesThroughTheQueue)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
