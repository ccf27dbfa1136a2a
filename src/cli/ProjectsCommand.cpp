#include "Cli.h"

#include "projects/ProjectStore.h"

#include <nlohmann/json.hpp>

using namespace larkspire;
using namespace larkspire::cli;

namespace {

// Opens the folder for this run only: the folder the application remembers stays as it is.
int runProjects(const Args& args)
{
    args.expectPositional(0);
    const QString folder = args.required(QStringLiteral("folder"));
    if (folder.isEmpty())
        throw UsageError(QStringLiteral("--folder needs a folder."));

    ProjectStore::Environment environment;
    environment.reopenRememberedFolder = false;
    ProjectStore store(environment);
    store.openFolder(folder);

    Json list = Json::array();
    for (const auto& project : store.projects())
        list.push_back(project.toJson());
    printJson(list);
    if (store.storageError()) {
        printError(*store.storageError());
        return 1;
    }
    return 0;
}

const CommandRegistration registration{Command{
    QStringLiteral("projects"),
    QStringLiteral("projects --folder DIR"),
    QStringLiteral("Open DIR as a projects folder and print its projects as a JSON array in list order."),
    {folderOption()},
    runProjects,
}};

} // namespace
