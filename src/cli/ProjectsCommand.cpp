#include "Cli.h"

#include "projects/ProjectStore.h"

#include <nlohmann/json.hpp>

#include <cstdio>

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
    // Each project is printed from its file where that already holds its file form.
    environment.contentOnDemand = true;
    ProjectStore store(environment);
    store.openFolder(folder);

    // One project at a time, each in its file form: the bytes of the whole array written at once.
    std::fputc('[', stdout);
    bool first = true;
    for (const auto& project : store.projects()) {
        if (!first)
            std::fputc(',', stdout);
        first = false;
        const QByteArray data = store.fileData(project.id);
        std::fwrite(data.constData(), 1, size_t(data.size()), stdout);
    }
    std::fputs("]\n", stdout);
    std::fflush(stdout);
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
