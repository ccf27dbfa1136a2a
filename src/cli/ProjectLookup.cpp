/*
 * Resolves the project and page names typed on the command line against a projects folder opened
 * for one run. openProjectsFolder builds the store. lookupProject passes the store's listed
 * projects to pickProject, then checks the folders that could not be read, so that a name matching
 * only such a folder fails with its reason. requireProject turns "no match" into an error.
 * Commands call findPage once they hold a project, and requireSaved after the store has saved.
 */
#include "ProjectLookup.h"

#include "Cli.h"

#include "core/Error.h"
#include "core/PageAddress.h"
#include "projects/FolderNames.h"

#include <QDir>

namespace larkspire::cli {

std::unique_ptr<ProjectStore> openProjectsFolder(const QString& folder)
{
    // An empty folder is a usage error, which main reports together with the command's usage line,
    // exiting with 2.
    if (folder.isEmpty())
        throw UsageError(QStringLiteral("--folder needs a folder."));
    ProjectStore::Environment environment;
    environment.reopenRememberedFolder = false;
    auto store = std::make_unique<ProjectStore>(environment);
    store->openFolder(folder);
    // A folder with unreadable projects does not stop the run: the error is printed and the store
    // is still returned.
    if (store->storageError())
        printError(*store->storageError());
    return store;
}

std::optional<QUuid> pickProject(const QList<const WebsiteProject*>& candidates, const QString& wanted,
                                 const QString& kind)
{
    QList<QUuid> found;
    for (const WebsiteProject* project : candidates) {
        // A name match and an id match count alike, so a project named with another project's id
        // text makes two matches and the ambiguity error.
        if (project->name == wanted || json::uuidText(project->id).compare(wanted, Qt::CaseInsensitive) == 0)
            found.append(project->id);
    }
    // Several matches are never settled by list order; the error lists every matching id so the
    // caller can retry with one.
    if (found.size() > 1) {
        QStringList ids;
        for (const QUuid& id : found)
            ids << json::uuidText(id);
        throw MessageError(QStringLiteral("Several %1 are named “%2”; give one of their ids instead: %3.")
                               .arg(kind, wanted, ids.join(QStringLiteral(", "))));
    }
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<QUuid> lookupProject(const ProjectStore& store, const QString& wanted)
{
    QList<const WebsiteProject*> listed;
    for (const WebsiteProject& project : store.projects())
        listed.append(&project);
    if (const auto id = pickProject(listed, wanted, QStringLiteral("projects")))
        return id;
    const QString folderName = safeFolderName(wanted);
    for (const auto& problem : store.unreadableProjects()) {
        // "Acme" and "Acme-2" both may be the folder of a project named "Acme".
        const qsizetype dash = problem.folder.lastIndexOf(u'-');
        bool numbered = false;
        if (dash > 0)
            problem.folder.mid(dash + 1).toUInt(&numbered);
        if (problem.folder == folderName || (numbered && problem.folder.left(dash) == folderName)) {
            QString reason = problem.reason;
            // Trailing full stops are dropped because the message adds its own: a reason "Bad
            // JSON." gives "…: Bad JSON.".
            while (reason.endsWith(u'.'))
                reason.chop(1);
            throw MessageError(
                QStringLiteral("The project in the folder “%1” could not be read: %2.").arg(problem.folder, reason));
        }
    }
    return std::nullopt;
}

QUuid requireProject(const ProjectStore& store, const QString& wanted)
{
    if (const auto id = lookupProject(store, wanted))
        return *id;
    // A store without a folder path shows an empty place in the message.
    throw MessageError(QStringLiteral("No project named “%1” in %2.")
                           .arg(wanted, QDir::toNativeSeparators(store.folderPath().value_or(QString()))));
}

const PageRecord* findPage(const WebsiteProject& project, const QString& typed)
{
    // When the typed text fails the address rule, normalised is the typed text itself, so only an
    // exact stored match can be found.
    const QString normalised = validURL(typed).value_or(typed);
    for (const PageRecord& page : project.pages) {
        if (page.url == typed || page.url == normalised)
            return &page;
    }
    return nullptr;
}

void requireSaved(const ProjectStore& store)
{
    if (!store.lastSaveSucceeded())
        throw MessageError(store.storageError().value_or(QStringLiteral("Could not save projects.")));
}

} // namespace larkspire::cli
