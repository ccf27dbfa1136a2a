// larkspire-cli analyse-all: the full analysis of every page of a project, one after another.

#include "Cli.h"
#include "ProjectLookup.h"

#include "core/Sync.h"
#include "core/Uuid.h"
#include "projects/ProjectStore.h"
#include "workflow/AnalysisQueue.h"
#include "workflow/WorkspaceModel.h"

#include <nlohmann/json.hpp>

using namespace larkspire;
using namespace larkspire::cli;

namespace {

// Builds the JSON line for one finished page. "error" is null when the page has no errors;
// otherwise the errors are joined by newlines, so errors "a" and "b" give "a\nb".
Json outcomeLine(const AnalysisQueue::PageOutcome& outcome)
{
    Json line = Json::object();
    line["url"] = outcome.url.toStdString();
    line["pageID"] = json::uuidText(outcome.pageID).toStdString();
    Json stages = Json::array();
    for (const QString& stage : outcome.stagesDone)
        stages.push_back(stage.toStdString());
    line["stagesDone"] = stages;
    line["error"] = outcome.errors.isEmpty() ? Json() : Json(outcome.errors.join(QLatin1Char('\n')).toStdString());
    return line;
}

// Exits 0 without printing anything when the project has no pages to analyse.
int runAnalyseAll(const Args& args)
{
    args.expectPositional(0);
    const QUrl ollama = ollamaAddress(args);
    const auto store = openProjectsFolder(args.required(QStringLiteral("folder")));
    const QUuid projectID = requireProject(*store, args.required(QStringLiteral("project")));
    const auto project = store->project(projectID);
    // With --only-unanalysed set, pagesToAnalyse receives true.
    const QList<QUuid> pages = AnalysisQueue::pagesToAnalyse(*project, args.has(QStringLiteral("only-unanalysed")));
    if (pages.isEmpty())
        return 0;

    WorkspaceModel workspace(ollama);
    chooseModel(workspace, args); // without a model, each page says so

    AnalysisQueue queue(workspace);
    TerminalProgress line;
    // Draws the queue status, with the workspace detail after an em dash when there is one. An
    // empty detail shows the status alone.
    const auto showProgress = [&] {
        const QString& detail = workspace.analysisProgress();
        const QString status = queue.statusLine();
        line.show(detail.isEmpty() ? status : status + QStringLiteral(" \u2014 ") + detail);
    };
    // Both the queue's and the workspace's change signals redraw the same progress line.
    QObject::connect(&queue, &AnalysisQueue::changed, &queue, showProgress);
    QObject::connect(&workspace, &WorkspaceModel::analysisProgressChanged, &queue, showProgress);
    // The progress line is erased before each JSON line is printed, so a terminal never shows the
    // two mixed on one row.
    QObject::connect(&queue, &AnalysisQueue::pageFinished, &queue, [&](const AnalysisQueue::PageOutcome& outcome) {
        line.clear();
        printJson(outcomeLine(outcome));
    });
    {
        // Ctrl+C cancels the running stage (nothing of it is saved) and starts no further page.
        const InterruptCancels interrupt([&queue] { queue.cancel(); });
        runSync(queue.start(*store, projectID, pages));
    }
    line.clear();
    printError(queue.closingLine());
    // A failed save makes the run fail whatever the pages reported.
    if (!store->lastSaveSucceeded()) {
        printError(store->storageError().value_or(QStringLiteral("Could not save projects.")));
        return 1;
    }
    // Success needs every listed page finished with no cancel and no failed outcome. For example,
    // 5 pages with 4 done gives 1.
    const bool allSucceeded = !queue.wasCancelled() && queue.pagesDone() == int(pages.size())
        && std::all_of(queue.outcomes().begin(), queue.outcomes().end(),
                       [](const AnalysisQueue::PageOutcome& outcome) { return outcome.succeeded(); });
    return allSucceeded ? 0 : 1;
}

const CommandRegistration registration({
    QStringLiteral("analyse-all"),
    QStringLiteral("analyse-all --folder DIR --project NAME [--model M] [--ollama URL] [--only-unanalysed]"),
    QStringLiteral("Runs the full analysis of every page of a project in list order, printing one JSON line per "
                   "page as it finishes."),
    {folderOption(),
     projectOption(),
     modelOption(QStringLiteral("M")),
     ollamaOption(),
     {QStringLiteral("only-unanalysed"), QString(), QStringLiteral("Skip the pages that have an AI review.")}},
    runAnalyseAll,
});

} // namespace
