/*
 * Implements the project-review command. It finds one project in a projects folder and picks the
 * pages to review. It then runs the workspace's combined analysis synchronously, with progress on
 * one terminal line and an interrupt that cancels it, and prints the combined review as JSON. The
 * workspace writes through the same store, so success is judged only after the run: first the AI
 * error, then the last save, then the project as reread from the store.
 */
#include "Cli.h"
#include "ProjectLookup.h"

#include "ai/LocalAIError.h"
#include "core/PageAddress.h"
#include "core/Sync.h"
#include "projects/FindByID.h"
#include "projects/ProjectStore.h"
#include "workflow/WorkspaceModel.h"

#include <nlohmann/json.hpp>

using namespace larkspire;
using namespace larkspire::cli;

namespace {

// Used for the failures this file detects itself; AI and storage errors are printed as they come.
const QString failurePrefix = QStringLiteral("Project review failed; previous results are safe. ");

int runProjectReview(const Args& args)
{
    args.expectPositional(0);
    const QString folder = args.required(QStringLiteral("folder"));
    const QString name = args.required(QStringLiteral("project"));
    const QString model = args.required(QStringLiteral("model"));
    // An empty model name is a usage error, which main answers with the usage line and exit code
    // 2.
    if (model.isEmpty())
        throw UsageError(QStringLiteral("--model needs a model name."));
    const QUrl ollama = ollamaAddress(args);

    const auto opened = openProjectsFolder(folder);
    ProjectStore& store = *opened;
    const QUuid projectID = requireProject(store, name);
    // requireProject has already thrown when nothing matched; the id is used again to reach the
    // project record itself.
    const WebsiteProject* project = findByID(store.projects(), projectID);

    // The pages named, or every page with saved text.
    QSet<QUuid> selected;
    if (args.has(QStringLiteral("page"))) {
        // Each --page must match, and one unknown address stops the command before any review. Two
        // spellings of one page land on one id in the set and count once toward the minimum of
        // two.
        for (const QString& typed : args.values(QStringLiteral("page"))) {
            const PageRecord* match = findPage(*project, typed);
            if (!match)
                throw MessageError(
                    QStringLiteral("No page “%1” in project “%2”.").arg(withoutCredentials(typed), name));
            selected.insert(match->id);
        }
    } else {
        for (const PageRecord& page : project->pages) {
            // Pages with no source text, or an empty one, are left out.
            if (page.sourceText && !page.sourceText->isEmpty())
                selected.insert(page.id);
        }
    }
    // The workspace refuses fewer than two pages without a word; here that must not pass for success.
    if (selected.size() < 2)
        throw MessageError(failurePrefix
                           + QStringLiteral("A project review needs at least two pages with saved page text."));

    WorkspaceModel workspace(ollama);
    workspace.setSelectedModel(model);
    TerminalProgress line;
    // The workspace is the connection's context, so the connection lasts no longer than the
    // workspace.
    QObject::connect(&workspace, &WorkspaceModel::reviewProgressChanged, &workspace,
                     [&] { line.show(workspace.reviewProgress()); });
    {
        // The braces end interrupt's lifetime right after the run, before the line is cleared and
        // the results are read.
        const InterruptCancels interrupt([&workspace] { workspace.cancelProjectReview(); });
        runSync(workspace.analyseCombined(store, *project, selected));
    }
    // Cleared before anything else is printed.
    line.clear();

    // The AI error is checked before the save result.
    if (workspace.aiError()) {
        printError(*workspace.aiError());
        return 1;
    }
    if (!store.lastSaveSucceeded()) {
        printError(store.storageError().value_or(QStringLiteral("Could not save projects.")));
        return 1;
    }
    // The project is looked up again by id because the store may have changed during the run. What
    // is printed is the review the store now holds.
    if (const WebsiteProject* saved = findByID(store.projects(), projectID); saved && saved->combinedReview) {
        printJson(saved->combinedReview->toJson());
        return 0;
    }
    printError(failurePrefix + QStringLiteral("The project is no longer in the projects folder."));
    return 1;
}

const CommandRegistration registration({
    QStringLiteral("project-review"),
    QStringLiteral("project-review --folder DIR --project NAME --model M [--ollama URL] [--page URL]..."),
    QStringLiteral("Reviews several saved pages of a project together and saves the combined review."),
    {folderOption(),
     projectOption(),
     modelOption(QStringLiteral("M")),
     ollamaOption(),
     {QStringLiteral("page"), QStringLiteral("URL"),
      QStringLiteral("A saved page to include; every page with saved text when not given.")}},
    runProjectReview,
});

} // namespace
