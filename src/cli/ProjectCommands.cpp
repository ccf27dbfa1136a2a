// The window's project operations from a terminal: each prints the changed record as the
// project file holds it, after the store has saved it.

#include "Cli.h"
#include "ProjectLookup.h"

#include "core/Error.h"
#include "core/PageAddress.h"
#include "projects/FindByID.h"

#include <nlohmann/json.hpp>

using namespace larkspire;
using namespace larkspire::cli;

namespace {

QString requiredFolder(const Args& args)
{
    return args.required(QStringLiteral("folder"));
}

// Reads the store's current list, so the printed record is the saved state; a project gone from
// the list is an error.
const WebsiteProject& listed(const ProjectStore& store, const QUuid& id)
{
    if (const WebsiteProject* project = findByID(store.projects(), id))
        return *project;
    throw MessageError(QStringLiteral("The project is no longer in the projects folder."));
}

// Returns the error rather than throwing it, so callers can write throw at the point of failure.
MessageError notAcceptable(const QString& typed)
{
    return MessageError(QStringLiteral("“%1” is not an acceptable page address.").arg(typed));
}

// Credentials in the address are refused before the projects folder is even opened.
int runNewProject(const Args& args)
{
    args.expectPositional(1);
    const QString typed = args.positional(0, "URL");
    refuseCredentials(typed);
    const auto store = openProjectsFolder(requiredFolder(args));
    // Without --name the name passed is empty; create gives no id when the address is not
    // acceptable.
    const auto id = store->create(args.value(QStringLiteral("name")), typed);
    if (!id)
        throw notAcceptable(typed);
    requireSaved(*store);
    printJson(listed(*store, *id).toJson());
    return 0;
}

int runAddPage(const Args& args)
{
    args.expectPositional(1);
    const QString typed = args.positional(0, "URL");
    refuseCredentials(typed);
    const auto store = openProjectsFolder(requiredFolder(args));
    const QUuid projectID = requireProject(*store, args.required(QStringLiteral("project")));
    const auto pageID = store->addPage(projectID, typed);
    // Nothing also comes back when the project could not be locked for the change.
    requireSaved(*store);
    // Checked only after requireSaved, so a storage failure is reported as such rather than as an
    // unacceptable address.
    if (!pageID)
        throw notAcceptable(typed);
    // An address the project already holds gives back that page's id, so the existing page is
    // printed.
    printJson(listed(*store, projectID).page(*pageID)->toJson());
    return 0;
}

int runRename(const Args& args)
{
    args.expectPositional(1);
    const QString newName = args.positional(0, "NEW-NAME");
    // The name is checked for blankness after trimming, e.g. "   " is refused before the folder is
    // opened.
    if (newName.trimmed().isEmpty())
        throw UsageError(QStringLiteral("The new name is blank."));
    const auto store = openProjectsFolder(requiredFolder(args));
    const QUuid projectID = requireProject(*store, args.required(QStringLiteral("project")));
    // Success is judged by comparing the stored name with the trimmed new name, e.g. " Blog " must
    // read back as "Blog".
    store->rename(projectID, newName);
    // A failed folder move keeps the name and says so only in the storage error.
    if (listed(*store, projectID).name != newName.trimmed())
        throw MessageError(store->storageError().value_or(QStringLiteral("Could not rename the project.")));
    requireSaved(*store);
    printJson(listed(*store, projectID).toJson());
    return 0;
}

int runRemove(const Args& args)
{
    args.expectPositional(0);
    const auto store = openProjectsFolder(requiredFolder(args));
    const QUuid projectID = requireProject(*store, args.required(QStringLiteral("project")));
    // A copy is taken before removal because the project leaves the list; that copy is what gets
    // printed.
    const WebsiteProject removed = listed(*store, projectID);
    try {
        // With --trash the folder is moved to the Trash, else kept on disk; store errors become
        // one message.
        store->removeProject(projectID, args.has(QStringLiteral("trash")));
    } catch (const Error& error) {
        throw MessageError(QStringLiteral("Could not remove project: ") + error.description());
    }
    requireSaved(*store);
    printJson(removed.toJson());
    return 0;
}

int runRestore(const Args& args)
{
    args.expectPositional(0);
    const auto store = openProjectsFolder(requiredFolder(args));
    const QString wanted = args.required(QStringLiteral("project"));
    // The same rule as for listed projects, over the removed ones still on disk.
    const auto detached = store->detachedProjects();
    // The pointers refer into detached, which lives until the end of this function, past the use
    // in pickProject.
    QList<const WebsiteProject*> candidates;
    for (const auto& entry : detached)
        candidates.append(&entry.project);
    const auto id = pickProject(candidates, wanted, QStringLiteral("removed projects"));
    if (!id)
        throw MessageError(QStringLiteral("No removed project named “%1” is in %2.").arg(wanted, *store->folderPath()));
    // After restoring, the project is read back from the listed projects, so a failed restore
    // surfaces through listed or requireSaved.
    store->restoreProject(*id);
    requireSaved(*store);
    printJson(listed(*store, *id).toJson());
    return 0;
}

// Each of the five commands in this file registers through its own static instance.
const CommandRegistration newProjectCommand{Command{
    QStringLiteral("new-project"),
    QStringLiteral("new-project URL --folder DIR [--name NAME]"),
    QStringLiteral("Create a project with its first page (named after the host when no name is given)."),
    {folderOption(),
     {QStringLiteral("name"), QStringLiteral("NAME"),
      QStringLiteral("The project's name; the page's host when not given.")}},
    runNewProject,
}};

const CommandRegistration addPageCommand{Command{
    QStringLiteral("add-page"),
    QStringLiteral("add-page URL --folder DIR --project NAME"),
    QStringLiteral("Add a page to a project, or find the one with that address; prints the page."),
    {folderOption(), projectOption()},
    runAddPage,
}};

const CommandRegistration renameCommand{Command{
    QStringLiteral("rename"),
    QStringLiteral("rename NEW-NAME --folder DIR --project NAME"),
    QStringLiteral("Rename a project and its folder."),
    {folderOption(), projectOption()},
    runRename,
}};

const CommandRegistration removeCommand{Command{
    QStringLiteral("remove"),
    QStringLiteral("remove --folder DIR --project NAME [--trash]"),
    QStringLiteral("Remove a project from the list, keeping its folder on disk or moving it to the Trash."),
    {folderOption(),
     projectOption(),
     {QStringLiteral("trash"), {}, QStringLiteral("Move the project's folder to the Trash.")}},
    runRemove,
}};

// Restore replaces the shared project option with its own description, since it matches among the
// removed projects.
const CommandRegistration restoreCommand{Command{
    QStringLiteral("restore"),
    QStringLiteral("restore --folder DIR --project NAME"),
    QStringLiteral("Bring back a removed project whose folder is still in the projects folder."),
    {folderOption(),
     {QStringLiteral("project"), QStringLiteral("NAME"),
      QStringLiteral("The removed project, by its exact name or its id.")}},
    runRestore,
}};

} // namespace
