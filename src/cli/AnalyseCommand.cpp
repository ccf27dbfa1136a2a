#include "Cli.h"
#include "ProjectLookup.h"

#include "ai/LocalAIError.h"
#include "core/PageAddress.h"
#include "core/Sync.h"
#include "projects/FindByID.h"
#include "projects/ProjectStore.h"
#include "workflow/WorkspaceModel.h"

#include <QFile>
#include <QUrl>

#include <nlohmann/json.hpp>

using namespace larkspire;
using namespace larkspire::cli;

namespace {

// The page as the project's file on disk holds it, if it can be read.
std::optional<PageRecord> savedPage(ProjectStore& store, const QUuid& projectID, const QUuid& pageID)
{
    const auto project = store.project(projectID);
    if (!project || !store.folderPath())
        return std::nullopt;
    const auto folder = store.ownedDirectory(*project, *store.folderPath());
    if (!folder)
        return std::nullopt;
    QFile file(*folder + QStringLiteral("/") + QString::fromLatin1(ProjectStore::projectFileName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        const WebsiteProject onDisk = WebsiteProject::fromFileData(file.readAll());
        if (const PageRecord* page = onDisk.page(pageID))
            return *page;
    } catch (const Error&) { }
    return std::nullopt;
}

int runAnalyse(const Args& args)
{
    args.expectPositional(1);
    const QString folder = args.required(QStringLiteral("folder"));
    const QUrl ollama = ollamaAddress(args);
    refuseCredentials(args.positional(0, "URL"));
    const std::optional<QString> address = validURL(args.positional(0, "URL"));
    if (!address)
        throw LocalAIError(LocalAIError::Kind::invalidURL);

    const auto opened = openProjectsFolder(folder);
    ProjectStore& store = *opened;

    // Without --project the name is the one the window gives a project made from this page.
    const QString name = args.has(QStringLiteral("project")) ? args.value(QStringLiteral("project"))
                                                             : ProjectStore::nameForAddress(*address);
    std::optional<QUuid> projectID = lookupProject(store, name);
    if (!projectID)
        projectID = store.create(name, *address);
    if (!projectID)
        throw LocalAIError(LocalAIError::Kind::invalidURL);
    const std::optional<QUuid> pageID = store.addPage(*projectID, *address);
    // Nothing also comes back when the project could not be locked for the change.
    requireSaved(store);
    if (!pageID)
        throw LocalAIError(LocalAIError::Kind::invalidURL);

    WorkspaceModel workspace(ollama);
    chooseModel(workspace, args);

    const auto findPage = [&]() -> const PageRecord* {
        const WebsiteProject* project = findByID(store.projects(), projectID);
        return project ? project->page(*pageID) : nullptr;
    };
    const PageRecord* page = findPage();
    if (!page)
        throw MessageError(QStringLiteral("The page is no longer in the projects folder."));
    TerminalProgress line;
    const auto showProgress = [&] {
        const QString& detail = workspace.analysisProgress();
        line.show(detail.isEmpty() ? workspace.analysisStage()
                                   : workspace.analysisStage() + QStringLiteral(" \u2014 ") + detail);
    };
    QObject::connect(&workspace, &WorkspaceModel::analysisStageChanged, &workspace, showProgress);
    QObject::connect(&workspace, &WorkspaceModel::analysisProgressChanged, &workspace, showProgress);
    {
        // A cancelled run keeps the stages that had finished and saves nothing of the running one.
        const InterruptCancels interrupt([&workspace] { workspace.cancelFullAnalysis(); });
        runSync(workspace.runFullAnalysis(store, *projectID, *page));
    }
    line.clear();

    for (const QString& line : workspace.analysisErrors())
        printError(line);
    if (workspace.analysisNotice())
        printError(*workspace.analysisNotice());
    // Results that could not be written are not saved, whatever the stages did: what is printed
    // is the page as its file holds it.
    if (!store.lastSaveSucceeded()) {
        printError(store.storageError().value_or(QStringLiteral("Could not save projects.")));
        if (const auto saved = savedPage(store, *projectID, *pageID))
            printJson(saved->toJson());
        return 1;
    }
    if (const PageRecord* saved = findPage())
        printJson(saved->toJson());
    return workspace.analysisErrors().isEmpty() && !workspace.analysisNotice() ? 0 : 1;
}

const CommandRegistration registration({
    QStringLiteral("analyse"),
    QStringLiteral("analyse URL --folder DIR [--project NAME] [--model M] [--ollama URL]"),
    QStringLiteral("Runs the full analysis of a page into a project of the projects folder DIR."),
    {folderOption(), projectOption(), modelOption(QStringLiteral("M")), ollamaOption()},
    runAnalyse,
});

} // namespace
