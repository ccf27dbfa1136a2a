#include "Cli.h"

#include "ai/LocalAIError.h"
#include "core/Sync.h"
#include "projects/ProjectStore.h"
#include "workflow/WorkspaceModel.h"

#include <QUrl>

using namespace larkspire;
using namespace larkspire::cli;

namespace {

int runAnalyse(const QStringList& arguments)
{
    const Args args(arguments, {QStringLiteral("folder"), QStringLiteral("project"), QStringLiteral("model"),
                                QStringLiteral("ollama")});
    args.expectPositional(1);
    const QString folder = args.required(QStringLiteral("folder"));
    const QUrl ollama = ollamaAddress(args);
    const std::optional<QString> address = ProjectStore::validURL(args.positional(0, "URL"));
    if (!address)
        throw LocalAIError(LocalAIError::Kind::invalidURL);

    // The folder given here, never the one the application remembers.
    ProjectStore::Environment environment;
    environment.reopenRememberedFolder = false;
    ProjectStore store(environment);
    store.openFolder(folder);

    // A project is found by its exact name; without --project the name is the one a new project
    // gets from its first page, the address's host.
    const QString name = args.has(QStringLiteral("project")) ? args.value(QStringLiteral("project"))
                                                             : QUrl(*address).host();
    std::optional<QUuid> projectID;
    for (const WebsiteProject& project : store.projects()) {
        if (project.name == name) {
            projectID = project.id;
            break;
        }
    }
    if (!projectID)
        projectID = store.create(name, *address);
    if (!projectID)
        throw LocalAIError(LocalAIError::Kind::invalidURL);
    const std::optional<QUuid> pageID = store.addPage(*projectID, *address);
    if (!pageID)
        throw LocalAIError(LocalAIError::Kind::invalidURL);
    if (store.storageError())
        throw MessageError(*store.storageError());

    WorkspaceModel workspace(ollama);
    if (args.has(QStringLiteral("model"))) {
        workspace.setSelectedModel(args.value(QStringLiteral("model")));
    } else {
        // As the window does: list the models and take the first; without any the run goes on.
        runSync(workspace.models());
        if (workspace.aiError())
            printError(*workspace.aiError());
    }

    const auto findPage = [&]() -> const PageRecord* {
        for (const WebsiteProject& project : store.projects()) {
            if (project.id == *projectID)
                return project.page(*pageID);
        }
        return nullptr;
    };
    const PageRecord* page = findPage();
    if (!page)
        throw MessageError(QStringLiteral("The page is no longer in the projects folder."));
    TerminalProgress line;
    const auto showProgress = [&] {
        const QString& detail = workspace.analysisProgress();
        line.show(detail.isEmpty() ? workspace.analysisStage() : workspace.analysisStage() + QStringLiteral(" \u2014 ") + detail);
    };
    QObject::connect(&workspace, &WorkspaceModel::analysisStageChanged, &workspace, showProgress);
    QObject::connect(&workspace, &WorkspaceModel::analysisProgressChanged, &workspace, showProgress);
    {
        // A cancelled run keeps the stages that had finished and saves nothing of the running one.
        const InterruptCancels interrupt([&workspace] { workspace.cancelFullAnalysis(); });
        runSync(workspace.runFullAnalysis(store, *projectID, *page));
    }
    line.clear();

    const PageRecord* saved = findPage();
    if (saved)
        printJson(saved->toJson());
    for (const QString& line : workspace.analysisErrors())
        printError(line);
    // Results that could not be written are not saved, whatever the stages did.
    if (store.storageError()) {
        printError(*store.storageError());
        return 1;
    }
    return workspace.analysisErrors().isEmpty() ? 0 : 1;
}

const CommandRegistration registration({
    QStringLiteral("analyse"),
    QStringLiteral("analyse URL --folder DIR [--project NAME] [--model M] [--ollama URL]"),
    QStringLiteral("Runs the full analysis of a page into a project of the projects folder DIR."),
    runAnalyse,
});

} // namespace
