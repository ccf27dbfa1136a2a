/*
 * Keeps an in-memory list of website projects mirrored to a chosen root folder. Each project lives
 * in its own folder with a "project.json". The root also holds a detached list of hidden project
 * ids, and an older single-file store is merged in when the folder is opened. openFolder builds a
 * FolderCache index of folder entries, owners and file stamps (written, seen, compactForm) plus a
 * dirty set. Every change goes through changeProject or commit, which marks projects dirty and
 * calls save. save writes only projects whose file does not already match, each under its folder's
 * ProjectLock. Before a change or a write, takeInProject reads any file whose stamp differs from
 * the last one seen, so another program's save is taken in instead of overwritten.
 */
#include "projects/ProjectStore.h"

#include "core/PageAddress.h"
#include "projects/FileIO.h"
#include "projects/FindByID.h"
#include "projects/FolderNames.h"
#include "projects/ProjectLock.h"
#include "projects/RememberedFolder.h"
#include "projects/Trash.h"
#include "core/JsonReader.h"
#include "core/JsonWriter.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace larkspire {

using namespace fileio;

namespace {

// The descriptions follow the platform's wording for file errors.
FileError noPermissionError(const QString& path)
{
    return FileError(QStringLiteral("The file “%1” couldn’t be opened because you don’t have permission to view it.")
                         .arg(QFileInfo(path).fileName()));
}

FileError corruptFileError(const QString& path)
{
    return FileError(QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct format.")
                         .arg(QFileInfo(path).fileName()));
}

FileError noSuchFileError(const QString& path)
{
    return FileError(QStringLiteral("The file “%1” couldn’t be opened because there is no such file.")
                         .arg(QFileInfo(path).fileName()));
}

QString projectFileIn(const QString& folder)
{
    return childPath(folder, QString::fromLatin1(ProjectStore::projectFileName));
}

// The project in a folder's "project.json", or nothing when it cannot be read or decoded.
std::optional<WebsiteProject> projectIn(const QString& folder, qint64 limit)
{
    // A failed read and a failed decode both come back as nothing; callers cannot tell them apart.
    const auto data = readFile(projectFileIn(folder), limit);
    if (!data)
        return std::nullopt;
    try {
        return WebsiteProject::fromFileData(data.value());
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The host of a normalised address as it was typed: QUrl would lower-case it.
QString typedHost(const QString& address)
{
    const qsizetype start = address.indexOf(QLatin1String("://"));
    if (start < 0)
        return QUrl(address).host();
    qsizetype end = start + 3;
    while (end < address.size() && address.at(end) != u'/' && address.at(end) != u'?' && address.at(end) != u'#')
        ++end;
    QString authority = address.mid(start + 3, end - start - 3);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        return close > 0 ? authority.mid(1, close - 1) : authority;
    }
    if (const qsizetype colon = authority.lastIndexOf(u':'); colon >= 0)
        authority.truncate(colon);
    return authority;
}

// The detached list of a projects folder; nothing when it is missing, unreadable or undecodable.
std::optional<QSet<QUuid>> readDetachedList(const QString& root)
{
    // A single element that fails to decode as a UUID makes the whole list read as absent, just
    // like a file that is not an array.
    const auto data = readFile(childPath(root, QString::fromLatin1(ProjectStore::detachedListFileName)),
                               ProjectStore::defaultMaximumFileBytes);
    if (!data)
        return std::nullopt;
    try {
        const Json list = json::parse(data.value());
        if (!list.is_array())
            return std::nullopt;
        QSet<QUuid> ids;
        for (const Json& element : list)
            ids.insert(json::asUuid(element, "detached"));
        return ids;
    } catch (const Error&) {
        return std::nullopt;
    }
}

qsizetype indexOfID(const QList<WebsiteProject>& list, const QUuid& id)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id)
            return i;
    }
    // -1 means no project in the list has that id.
    return -1;
}

// A save that was killed leaves its temporary file behind. One older than a minute in a folder
// whose lock is free belongs to no running save, since every save holds the lock while it writes.
void removeStaleTemporaries(const QString& root, const QStringList& names)
{
    constexpr qint64 staleAfterSeconds = 60;
    const QString target = QString::fromLatin1(ProjectStore::projectFileName);
    for (const QString& name : names) {
        const QString folder = childPath(root, name);
        // A cheap first look without the lock, so folders with no stale files are never locked.
        if (staleTemporaries(folder, target, staleAfterSeconds).isEmpty())
            continue;
        // A held lock means a save is running, so its folder is left alone for now.
        const auto lock = ProjectLock::tryLock(folder);
        if (!lock)
            continue;
        // The list is taken again under the lock, since a save may have finished or started
        // between the two looks.
        for (const QString& file : staleTemporaries(folder, target, staleAfterSeconds))
            removeFile(file);
    }
}

} // namespace

ProjectStore::ProjectStore(QObject* parent)
    : ProjectStore(Environment{}, parent)
{ }

ProjectStore::ProjectStore(Environment environment, QObject* parent)
    : QObject(parent)
    , env(std::move(environment))
{
    // An empty legacy path is filled with the default location under the platform's generic data
    // folder.
    if (env.legacyStoreFile.isEmpty())
        env.legacyStoreFile = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Larkspire/projects-v03.json");
    // The remembered folder is opened at construction only when the environment asks for it.
    if (env.reopenRememberedFolder)
        start();
}

ProjectStore::~ProjectStore() = default;

std::optional<QUrl> ProjectStore::folderURL() const
{
    if (!openFolderPath)
        return std::nullopt;
    return QUrl::fromLocalFile(*openFolderPath);
}

std::optional<WebsiteProject> ProjectStore::project(const QUuid& projectID) const
{
    if (const WebsiteProject* found = findByID(projectList, projectID))
        return *found;
    return std::nullopt;
}

std::optional<PageRecord> ProjectStore::page(const QUuid& projectID, const QUuid& pageID) const
{
    const WebsiteProject* project = findByID(projectList, projectID);
    if (const PageRecord* found = project ? project->page(pageID) : nullptr)
        return *found;
    return std::nullopt;
}

QByteArray ProjectStore::fileData(const QUuid& projectID) const
{
    const WebsiteProject* found = findByID(projectList, projectID);
    if (!found)
        return {};
    // Fast path: the file's bytes are returned unchanged when the project is not dirty and its
    // last written stamp equals the non-zero compactForm stamp, meaning the file holds exactly
    // what the writer produced.
    if (openFolderPath && index && !index->dirty.contains(projectID)) {
        const auto written = index->written.constFind(projectID);
        const auto compact = index->compactForm.constFind(projectID);
        if (written != index->written.constEnd() && compact != index->compactForm.constEnd() && *compact != FileStamp{}
            && written->stamp == *compact) {
            const QString file = projectFileIn(childPath(*openFolderPath, written->folder));
            // The stamp is looked at before and after reading: a file replaced meanwhile is not taken.
            QByteArray data;
            if (stampOf(file) == *compact && readFile(file, env.maximumFileBytes, data) && stampOf(file) == *compact)
                return data;
        }
    }
    // A project held without content is never served from memory. Its owning file is decoded, must
    // carry the same id, and is encoded again; otherwise the call throws.
    if (withoutContent.contains(projectID)) {
        // Its file changed since the folder was opened: what the file holds now is the project.
        const auto written = index->written.constFind(projectID);
        const QString folder
            = written != index->written.constEnd() ? childPath(*openFolderPath, written->folder) : *openFolderPath;
        const auto now = written != index->written.constEnd() ? projectIn(folder, env.maximumFileBytes) : std::nullopt;
        if (!now || now->id != projectID)
            throw corruptFileError(projectFileIn(folder));
        return now->toFileData();
    }
    return found->toFileData();
}

// --- Remembered folder -------------------------------------------------------------------

void ProjectStore::start()
{
    try {
        // No remembered folder means nothing is opened and no error is shown.
        const auto bookmark = RememberedFolder(env.settingsFile).resolve();
        if (!bookmark)
            return;
        const QString folder = QDir::cleanPath(bookmark->folder);
        openFolder(folder);
        // A stale bookmark is stored again only after the folder opened successfully, so the next
        // start resolves it freshly.
        if (bookmark->stale)
            RememberedFolder(env.settingsFile).remember(folder);
    } catch (const Error& error) {
        // Any Error along the way becomes a storage error that asks the user to choose the folder
        // again; no folder stays open from this call.
        setStorageError(QStringLiteral("Could not reopen project folder: ") + error.description()
                        + QStringLiteral(". Choose it again."));
    }
}

void ProjectStore::chooseFolder()
{
    if (!env.folderChooser)
        return;
    const auto chosen = env.folderChooser->chooseFolder(
        QStringLiteral("Use for SEO projects"),
        QStringLiteral("Choose a folder for your Larkspire projects. Existing v0.3 projects will be copied into it "
                       "if they are not already present."));
    // A cancelled or empty choice changes nothing.
    if (!chosen || chosen->isEmpty())
        return;
    useFolder(*chosen);
}

void ProjectStore::useFolder(const QString& chosen)
{
    const QString folder = standardised(chosen);
    try {
        openFolder(folder);
        // The folder is remembered only after it opened, so a folder that failed is not tried
        // again at the next start.
        RememberedFolder(env.settingsFile).remember(folder);
    } catch (const Error& error) {
        setStorageError(QStringLiteral("Unable to use folder: ") + error.description());
        return;
    }
    // A successful open replaces any earlier error with the unreadable-folder notice, or clears it
    // when there is none.
    setStorageError(unreadableNotice());
}

void ProjectStore::setStorageError(const std::optional<QString>& text)
{
    // Emits only on a real change, so repeated identical errors do not signal again.
    if (storageErrorText == text)
        return;
    storageErrorText = text;
    emit storageErrorChanged();
}

// --- Opening -------------------------------------------------------------------------------

void ProjectStore::openFolder(const QString& folderPath)
{
    // Everything is built in locals and a new index first, and the store's state is replaced only
    // near the end. An exception from makePath, listEntries or moveItem therefore leaves the
    // previous folder open.
    const QString root = standardised(folderPath);
    makePath(root);
    auto newIndex = std::make_unique<FolderCache>(root, env.maximumFileBytes);
    // The result is ignored; the call is made only so that an unlistable folder throws here.
    listEntries(root); // a folder that cannot be listed cannot be used

    QHash<QString, FolderCache::Loaded> decoded;
    const QStringList names = newIndex->refresh(&decoded, !env.contentOnDemand);

    // Two folders holding the same project: the first one owns it, the other is left alone.
    QList<WebsiteProject> loaded;
    QSet<QUuid> seen;
    QSet<QUuid> asWritten;
    QHash<QUuid, QString> contentIn; // projects held without their content, by the entry holding it
    for (const QString& name : names) {
        auto it = decoded.find(name);
        // Folders that failed to decode are skipped, and so is every later folder holding an id
        // already seen.
        if (it == decoded.end() || seen.contains(it->project.id))
            continue;
        seen.insert(it->project.id);
        if (it->asWritten)
            asWritten.insert(it->project.id);
        if (it->contentDropped)
            contentIn.insert(it->project.id, name);
        loaded.append(std::move(it->project));
    }
    decoded.clear();

    QSet<QUuid> olderIDs;
    // Older-store projects are added only after every element has decoded, so a single bad element
    // adds none of them. olderIDs also records ids that the folder already had.
    if (const auto data = readFile(env.legacyStoreFile, defaultMaximumFileBytes)) {
        try {
            const Json list = json::parse(data.value());
            if (!list.is_array())
                throw DecodingError::wrongType("projects");
            QList<WebsiteProject> older;
            for (const Json& element : list)
                older.append(WebsiteProject::fromJson(element));
            for (const auto& project : older)
                olderIDs.insert(project.id);
            for (auto& project : older) {
                if (!seen.contains(project.id)) {
                    seen.insert(project.id);
                    loaded.append(std::move(project));
                }
            }
        } catch (const Error&) {
            // An unreadable older store is treated as absent.
        }
    }

    QSet<QUuid> detached = readDetachedList(root).value_or(QSet<QUuid>{});
    // Detached ids are removed after the merge, so they also hide projects from the older store.
    loaded.erase(
        std::remove_if(loaded.begin(), loaded.end(), [&](const WebsiteProject& p) { return detached.contains(p.id); }),
        loaded.end());

    // Folders of the older naming scheme carry the project's id as their name.
    QStringList currentNames = names;
    // A folder named by its project's id text is moved to a name-based folder. For example, a
    // folder named after the id of project "Acme" becomes "Acme", or "Acme-2" when "Acme" exists.
    // owners is worked out again each pass because the names change.
    for (const auto& project : loaded) {
        const auto owner = newIndex->owners(currentNames).value(project.id);
        if (owner.isEmpty() || owner != json::uuidText(project.id))
            continue;
        const QString ownedPath = childPath(root, owner);
        const QString target = availableDirectory(project.name, root, ownedPath);
        if (standardised(target) == standardised(ownedPath))
            continue;
        // moveItem may throw, which aborts the open before any state has changed.
        moveItem(ownedPath, target);
        const QString newName = QFileInfo(target).fileName();
        newIndex->renamed(owner, newName);
        if (const auto c = contentIn.find(project.id); c != contentIn.end() && *c == owner)
            *c = newName;
        currentNames.removeOne(owner);
        currentNames.append(newName);
        // Re-sorted so the next owners call sees the names in sorted order.
        std::sort(currentNames.begin(), currentNames.end());
    }

    QCollator collator{QLocale::system()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort ignores case and uses the system locale, and it is stable, so equal names keep
    // their folder order.
    std::stable_sort(loaded.begin(), loaded.end(), [&](const WebsiteProject& a, const WebsiteProject& b) {
        return collator.compare(a.name, b.name) < 0;
    });

    // A file already holding exactly what the writer produces need not be written again.
    const QHash<QUuid, QString> owners = newIndex->owners(currentNames);
    QSet<QUuid> onDemand;
    for (auto& project : loaded) {
        const QString owner = owners.value(project.id);
        const auto entry = newIndex->entries.constFind(owner);
        if (!owner.isEmpty() && entry != newIndex->entries.constEnd())
            newIndex->seen.insert(project.id, entry->stamp);
        // Only a file that is owned, has a non-zero stamp and decoded as written counts as
        // written. Every other project is dirty and is written by the save at the end.
        if (!owner.isEmpty() && entry != newIndex->entries.constEnd() && entry->stamp != FileStamp{}
            && asWritten.contains(project.id)) {
            newIndex->written.insert(project.id, FolderCache::Written{owner, entry->stamp});
            newIndex->compactForm.insert(project.id, entry->stamp);
        } else
            newIndex->dirty.insert(project.id);
        // A project held without its content must find it in the very file it was read from.
        const auto dropped = contentIn.constFind(project.id);
        if (dropped == contentIn.constEnd())
            continue;
        std::optional<WebsiteProject> full;
        // When the dropped copy came from the owning folder and that file is as written, nothing
        // is read now, and fileData reads it when asked. Otherwise the full project is read at
        // once, and if that fails it is held by name only.
        if (*dropped != owner || newIndex->dirty.contains(project.id))
            full = projectIn(childPath(root, *dropped), env.maximumFileBytes);
        if (full && full->id == project.id)
            project = std::move(*full);
        else
            onDemand.insert(project.id); // never written, as only its name is known
    }

    // Runs after the renames, so it sees the current folder names.
    removeStaleTemporaries(root, currentNames);

    // From here on the new state is installed; nothing below throws before the signals.
    unreadable = newIndex->problems;
    index = std::move(newIndex);
    const bool folderChanged = openFolderPath != root;
    const bool detachedChanged = detachedIDs != detached;
    detachedIDs = std::move(detached);
    olderStoreIDs = std::move(olderIDs);
    openFolderPath = root;
    projectList = std::move(loaded);
    withoutContent = std::move(onDemand);
    if (detachedChanged)
        emit detachedProjectIDsChanged();
    if (folderChanged)
        emit folderURLChanged();
    emit projectsChanged();
    if (const auto notice = unreadableNotice())
        setStorageError(notice);
    // Writes the dirty projects, including older-store projects that have no folder yet.
    save();
}

std::optional<QString> ProjectStore::unreadableNotice() const
{
    if (unreadable.isEmpty())
        return std::nullopt;
    QStringList lines;
    for (const auto& problem : unreadable) {
        QString reason = problem.reason;
        // Trailing dots are dropped, so "Bad data." becomes "…: Bad data." instead of ending in
        // two dots.
        while (reason.endsWith(u'.'))
            reason.chop(1);
        lines.append(QStringLiteral("Could not read project folder “%1”: %2.").arg(problem.folder, reason));
    }
    return lines.join(u'\n');
}

// --- Saving ----------------------------------------------------------------------------------

void ProjectStore::save()
{
    // Without an open folder, save does nothing and leaves lastSaveOK as it was.
    if (!openFolderPath || !index)
        return;
    const QString root = *openFolderPath;
    FolderCache& idx = *index;
    idx.root = root;
    QStringList names = idx.refresh();
    // Existing entry names are taken, so createFolderNamed never reuses one.
    QSet<QString> taken(names.begin(), names.end());
    QHash<QUuid, QString> owners = idx.owners(names);
    std::optional<QString> firstFailure;

    bool takenIn = false;
    for (qsizetype i = 0; i < projectList.size(); ++i) {
        const QUuid id = projectList.at(i).id;
        try {
            QString folder = owners.value(id);
            if (folder.isEmpty()) {
                // A project with no owning folder gets a new one. Any written record is cleared
                // because it refers to another folder.
                folder = createFolderNamed(projectList.at(i).name, root, taken);
                owners.insert(id, folder);
                idx.written.remove(id);
            }
            const QString folderPath = childPath(root, folder);
            const QString file = childPath(folderPath, QString::fromLatin1(projectFileName));
            const auto written = idx.written.constFind(id);
            const auto entry = idx.entries.constFind(folder);
            // Up to date means: not dirty, last written to this same folder, and that folder's
            // current non-zero stamp equals the written stamp.
            const bool upToDate = !idx.dirty.contains(id) && written != idx.written.constEnd()
                && written->folder == folder && entry != idx.entries.constEnd() && entry->stamp == written->stamp
                && entry->stamp != FileStamp{};
            if (!upToDate) {
                // Another program saving this project meanwhile would lose its change or ours;
                // a change in progress holds the lock already and has taken in the file.
                std::optional<ProjectLock> lock;
                bool write = true;
                // changeProject already holds this folder's lock and has taken in the file. A
                // second ProjectLock on the same file from this process would wait on the first
                // until its timeout.
                if (lockedEntry != folder) {
                    // A lock that times out throws, and the catch below counts this project as
                    // failed.
                    lock.emplace(folderPath, env.lockTimeout);
                    // The file held newer, different content, which is now in the list. Writing it
                    // would throw that content away.
                    if (takeInProject(i, folder)) {
                        takenIn = true;
                        write = false;
                    } else {
                        // The file may hold this very content already, written by another program.
                        const auto settled = idx.written.constFind(id);
                        // Writes unless the file's stamp still equals the last settled write for
                        // this folder.
                        write = idx.dirty.contains(id) || settled == idx.written.constEnd() || settled->folder != folder
                            || settled->stamp == FileStamp{} || stampOf(file) != settled->stamp;
                    }
                }
                // A project held without its content is in its file only.
                if (write && !withoutContent.contains(id)) {
                    const QByteArray data = projectList.at(i).toFileData();
                    // What could not be read back at the next start is not written.
                    if (data.size() > env.maximumFileBytes)
                        throw FileError(QStringLiteral("The file “%1” couldn’t be saved: %2.")
                                            .arg(QDir::toNativeSeparators(file),
                                                 tooLargeText(data.size(), env.maximumFileBytes, "would be")));
                    saveToFile(file, data);
                    // A failed stamp gives zero, which never counts as up to date, so the next
                    // save writes the file again.
                    const FileStamp stamp = stampOf(file).value_or(FileStamp{});
                    idx.entries.insert(folder, FolderCache::Entry{stamp, id});
                    idx.written.insert(id, FolderCache::Written{folder, stamp});
                    idx.seen.insert(id, stamp);
                    idx.compactForm.insert(id, stamp);
                    idx.dirty.remove(id);
                }
            }
            // Made for every project, including ones that were up to date.
            const QString reports = childPath(folderPath, QString::fromLatin1(reportsFolderName));
            if (!isDirectory(reports))
                makePath(reports);
        } catch (const Error& error) {
            // The other projects are still saved: one folder that cannot be written must not
            // keep every later change of every other project from reaching the disk.
            if (!firstFailure)
                firstFailure = error.description();
        }
    }
    // Emitted once after the loop, because several projects may have been taken in.
    if (takenIn)
        emit projectsChanged();
    lastSaveOK = !firstFailure;
    const QString failurePrefix = QStringLiteral("Could not save projects: ");
    if (firstFailure)
        setStorageError(failurePrefix + *firstFailure);
    else if (storageErrorText && storageErrorText->startsWith(failurePrefix))
        setStorageError(unreadableNotice()); // everything is on disk again: the failure is past
}

// Only ids in `changed` are compared and marked dirty. A removal passes no ids and is noticed by
// the size change instead. save runs even when nothing differs.
void ProjectStore::commit(QList<WebsiteProject> list, const QList<QUuid>& changed)
{
    bool differs = false;
    for (const QUuid& id : changed) {
        const auto before = project(id);
        const auto after
            = std::find_if(list.cbegin(), list.cend(), [&](const WebsiteProject& p) { return p.id == id; });
        const bool same = before && after != list.cend() && *before == *after;
        if (!same) {
            differs = true;
            if (index)
                index->dirty.insert(id);
        }
    }
    if (list.size() != projectList.size())
        differs = true;
    projectList = std::move(list);
    if (differs)
        emit projectsChanged();
    save();
}

std::optional<QSet<QUuid>> ProjectStore::readDetachedIDs() const
{
    if (!openFolderPath)
        return std::nullopt;
    return readDetachedList(*openFolderPath);
}

void ProjectStore::saveDetachedChange(const QUuid& id, bool detach)
{
    if (!openFolderPath)
        return;
    // The lock is on the list file, and the file is read again under it, so changes from other
    // programs are merged. An unreadable file falls back to the in-memory set.
    const ProjectLock lock(*openFolderPath, env.lockTimeout, detachedListFileName);
    QSet<QUuid> ids = readDetachedIDs().value_or(detachedIDs);
    if (detach)
        ids.insert(id);
    else
        ids.remove(id);
    QList<QUuid> sorted(ids.begin(), ids.end());
    // Sorted by id text so the same set always gives the same file.
    std::sort(sorted.begin(), sorted.end(),
              [](const QUuid& a, const QUuid& b) { return json::uuidText(a) < json::uuidText(b); });
    Json list = Json::array();
    for (const auto& each : sorted)
        list.push_back(json::fromUuid(each));
    const std::string text = json::writeCompact(list);
    saveToFile(childPath(*openFolderPath, QString::fromLatin1(detachedListFileName)),
               QByteArray(text.data(), qsizetype(text.size())));
    if (detachedIDs != ids) {
        detachedIDs = std::move(ids);
        emit detachedProjectIDsChanged();
    }
}

// Returns true only when the list entry was replaced by different content from the file. When the
// stamp matches the last one seen, or the file fails to decode or carries another id, nothing
// changes.
bool ProjectStore::takeInProject(qsizetype listIndex, const QString& owner)
{
    if (!openFolderPath || !index || listIndex < 0 || listIndex >= projectList.size())
        return false;
    const QUuid id = projectList.at(listIndex).id;
    const QString folder = childPath(*openFolderPath, owner);
    const QString file = projectFileIn(folder);
    const auto before = stampOf(file);
    const auto known = index->seen.constFind(id);
    if (!before || (known != index->seen.constEnd() && *known == *before))
        return false;
    auto fresh = projectIn(folder, env.maximumFileBytes);
    if (!fresh || fresh->id != id)
        return false;
    // A file that changed while it was read is read again next time.
    const auto after = stampOf(file);
    // A file that changed while it was read is recorded with stamp zero, so the next call reads it
    // again.
    const FileStamp stamp = after && *after == *before ? *before : FileStamp{};
    index->seen.insert(id, stamp);
    index->entries.insert(owner, FolderCache::Entry{stamp, id});
    index->written.insert(id, FolderCache::Written{owner, stamp});
    // The file's version replaces the in-memory one, even when the project was dirty. compactForm
    // is dropped because the file is now another writer's form, which turns off fileData's
    // raw-bytes path.
    index->dirty.remove(id);
    index->compactForm.remove(id);
    withoutContent.remove(id);
    // Equal content still updates the index, but it reports no change.
    if (projectList.at(listIndex) == *fresh)
        return false;
    projectList[listIndex] = std::move(*fresh);
    return true;
}

void ProjectStore::takeInOutsideChanges()
{
    if (!openFolderPath || !index)
        return;
    const QStringList names = index->refresh();
    const QHash<QUuid, QString> owners = index->owners(names);
    bool changed = false;
    // Projects another program removed leave the list as they would at the next opening.
    if (auto detached = readDetachedIDs(); detached && *detached != detachedIDs) {
        detachedIDs = std::move(*detached);
        emit detachedProjectIDsChanged();
        const auto before = projectList.size();
        projectList.erase(std::remove_if(projectList.begin(), projectList.end(),
                                         [&](const WebsiteProject& p) { return detachedIDs.contains(p.id); }),
                          projectList.end());
        changed = projectList.size() != before;
    }
    QSet<QUuid> listed;
    for (qsizetype i = 0; i < projectList.size(); ++i) {
        listed.insert(projectList.at(i).id);
        const QString owner = owners.value(projectList.at(i).id);
        if (!owner.isEmpty() && takeInProject(i, owner))
            changed = true;
    }
    // Projects made by another program; the list order of new projects is the order they came in.
    for (const QString& name : names) {
        const auto entry = index->entries.constFind(name);
        // An entry is new only when it carries an id that is neither listed nor detached, and is
        // that id's owning entry, so duplicate folders are ignored.
        if (entry == index->entries.constEnd() || !entry->id || listed.contains(*entry->id)
            || detachedIDs.contains(*entry->id) || owners.value(*entry->id) != name)
            continue;
        auto project = projectIn(childPath(*openFolderPath, name), env.maximumFileBytes);
        if (!project || project->id != *entry->id)
            continue;
        listed.insert(project->id);
        // The new project is recorded as seen and written, but not in compactForm, so fileData
        // encodes it instead of returning raw bytes.
        index->seen.insert(project->id, entry->stamp);
        index->written.insert(project->id, FolderCache::Written{name, entry->stamp});
        projectList.append(std::move(*project));
        changed = true;
    }
    if (changed)
        emit projectsChanged();
}

QString ProjectStore::reportsDirectory(const WebsiteProject& project)
{
    if (!openFolderPath)
        throw noSuchFileError(QString::fromLatin1(reportsFolderName));
    // projectDirectory may return a folder that does not exist yet; makePath creates it.
    const QString reports
        = childPath(projectDirectory(project, *openFolderPath), QString::fromLatin1(reportsFolderName));
    makePath(reports);
    return reports;
}

QString ProjectStore::reportsDirectory(const QUuid& projectID)
{
    const auto found = project(projectID);
    if (!found)
        throw noSuchFileError(QString::fromLatin1(reportsFolderName));
    return reportsDirectory(*found);
}

// --- Project folders ---------------------------------------------------------------------------

std::optional<QString> ProjectStore::ownedDirectory(const WebsiteProject& project, const QString& root)
{
    // For the open root, the index answers which entry owns the project.
    if (index && openFolderPath && standardised(root) == *openFolderPath) {
        const QStringList names = index->refresh();
        const QString owner = index->owners(names).value(project.id);
        if (owner.isEmpty())
            return std::nullopt;
        return childPath(*openFolderPath, owner);
    }
    QStringList names;
    try {
        names = listEntries(root);
    } catch (const Error&) {
        return std::nullopt;
    }
    // For any other root, each entry except links is decoded, and the first one holding the
    // project's id wins.
    for (const QString& name : names) {
        if (isLink(childPath(root, name)))
            continue;
        const auto decoded = projectIn(childPath(root, name), env.maximumFileBytes);
        if (decoded && decoded->id == project.id)
            return childPath(root, name);
    }
    return std::nullopt;
}

QString ProjectStore::projectDirectory(const WebsiteProject& project, const QString& root)
{
    if (auto owned = ownedDirectory(project, root))
        return *owned;
    // With no owning folder, the result is the free name availableDirectory picks; it is not
    // created here.
    return availableDirectory(project.name, root);
}

QString ProjectStore::nameForAddress(const QString& address)
{
    return typedHost(address);
}

// --- Operations -------------------------------------------------------------------------------

bool ProjectStore::changeProject(const QUuid& projectID, const std::function<bool(WebsiteProject&)>& change)
{
    // Under the project's lock the change is made to what is on disk now, so that another
    // program's save made since this store read the file is kept.
    std::optional<ProjectLock> lock;
    // Clears lockedEntry on every return. It is destroyed before `lock`, so the lock is still held
    // while the name is cleared.
    const auto unlock = qScopeGuard([this] { lockedEntry.reset(); });
    if (openFolderPath && index) {
        const qsizetype at = indexOfID(projectList, projectID);
        QString owner;
        if (at >= 0) {
            // The folder last written is still the project's while its file is the one written
            // there: one look at that file instead of at every folder.
            const auto written = index->written.constFind(projectID);
            // The folder last written is reused while its file keeps that stamp; otherwise the
            // index is refreshed to find the owner.
            if (written != index->written.constEnd() && written->stamp != FileStamp{}
                && stampOf(projectFileIn(childPath(*openFolderPath, written->folder))) == written->stamp)
                owner = written->folder;
            else
                owner = index->owners(index->refresh()).value(projectID);
        }
        if (!owner.isEmpty()) {
            try {
                // A lock that cannot be had in time cancels the change, so nothing is applied or
                // saved.
                lock.emplace(childPath(*openFolderPath, owner), env.lockTimeout);
            } catch (const Error& error) {
                lastSaveOK = false;
                setStorageError(QStringLiteral("Could not save projects: ") + error.description());
                return false;
            }
            lockedEntry = owner;
            // The file is taken in before the change, so the change is made to what is on disk.
            if (takeInProject(at, owner))
                emit projectsChanged();
        }
    }
    QList<WebsiteProject> list = projectList;
    WebsiteProject* project = findByID(list, projectID);
    // A change that returns false saves nothing; the lock is released on return.
    if (!project || !change(*project))
        return false;
    // commit saves while the lock is still held, and save sees lockedEntry and does not lock
    // again.
    commit(std::move(list), {projectID});
    return true;
}

bool ProjectStore::changePage(const QUuid& projectID, const QUuid& pageID,
                              const std::function<bool(PageRecord&)>& change)
{
    return changeProject(projectID, [&](WebsiteProject& project) {
        PageRecord* page = project.page(pageID);
        return page && change(*page);
    });
}

std::optional<QUuid> ProjectStore::create(const QString& name, const QString& url)
{
    const auto address = validURL(url);
    if (!address)
        return std::nullopt;
    WebsiteProject project;
    // An empty or all-space name takes the address's host as the project name.
    const bool blank = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.isSpace(); });
    project.name = blank ? nameForAddress(*address) : name;
    PageRecord page;
    page.url = *address;
    project.pages.append(page);
    const QUuid id = project.id;
    QList<WebsiteProject> list = projectList;
    list.append(std::move(project));
    commit(std::move(list), {id});
    return id;
}

std::optional<QUuid> ProjectStore::addPage(const QUuid& projectID, const QString& url)
{
    const auto address = validURL(url);
    if (!address)
        return std::nullopt;
    std::optional<QUuid> pageID;
    changeProject(projectID, [&](WebsiteProject& project) {
        for (const auto& page : project.pages) {
            // A page with the same normalised address already exists: its id is returned and
            // nothing is saved.
            if (page.url == *address) {
                pageID = page.id;
                return false;
            }
        }
        PageRecord page;
        page.url = *address;
        pageID = page.id;
        project.pages.append(std::move(page));
        return true;
    });
    return pageID;
}

std::optional<QList<ProjectStore::AddedPage>> ProjectStore::addPages(const QUuid& projectID, const QStringList& urls)
{
    std::optional<QList<AddedPage>> result;
    changeProject(projectID, [&](WebsiteProject& project) {
        // `result` is set only inside the change. When the project is missing or its lock fails,
        // it stays empty.
        result.emplace();
        QHash<QString, QUuid> present;
        for (const auto& page : std::as_const(project.pages))
            present.insert(page.url, page.id);
        QSet<QString> given;
        bool changed = false;
        for (const QString& url : urls) {
            const auto address = validURL(url);
            // Invalid addresses are skipped, and so are repeats within the input after
            // normalisation.
            if (!address || given.contains(*address))
                continue;
            given.insert(*address);
            if (const auto existing = present.constFind(*address); existing != present.cend()) {
                // Pages already present are reported with false and change nothing.
                result->append({*address, *existing, false});
                continue;
            }
            PageRecord page;
            page.url = *address;
            result->append({*address, page.id, true});
            project.pages.append(std::move(page));
            changed = true;
        }
        // Returns true only when at least one new page was added, so a list of known addresses
        // saves nothing.
        return changed;
    });
    return result;
}

void ProjectStore::rename(const QUuid& projectID, const QString& newName)
{
    const QString trimmed = newName.trimmed();
    // A blank new name is ignored.
    if (trimmed.isEmpty())
        return;
    changeProject(projectID, [&](WebsiteProject& project) {
        // A failed folder move keeps the old name.
        if (!moveProjectFolder(project, trimmed))
            return false;
        project.name = trimmed;
        return true;
    });
}

// The folder follows the name before the name changes, so a failed move keeps both as they were.
bool ProjectStore::moveProjectFolder(const WebsiteProject& project, const QString& newName)
{
    if (!openFolderPath)
        return true;
    const auto owned = ownedDirectory(project, *openFolderPath);
    if (!owned)
        return true;
    const QString target = availableDirectory(newName, *openFolderPath, *owned);
    if (standardised(target) == standardised(*owned))
        return true;
    try {
        moveItem(*owned, target);
    } catch (const Error& error) {
        setStorageError(QStringLiteral("Could not rename project folder: ") + error.description());
        return false;
    }
    if (index)
        index->renamed(QFileInfo(*owned).fileName(), QFileInfo(target).fileName());
    // The lock file moved with the folder: the lock held is the renamed folder's.
    if (lockedEntry == QFileInfo(*owned).fileName())
        lockedEntry = QFileInfo(target).fileName();
    return true;
}

void ProjectStore::moveFolderToTrash(const QString& path)
{
    // An injected trash function, when set, replaces the platform's.
    if (env.moveToTrash) {
        env.moveToTrash(path);
        return;
    }
    larkspire::moveToTrash(path);
}

void ProjectStore::removeProject(const QUuid& projectID, bool deleteFolder)
{
    if (!openFolderPath)
        return;
    const auto found = project(projectID);
    if (!found)
        return;
    const QString root = *openFolderPath;
    // projectDirectory may name a folder that does not exist, which the existence checks below
    // handle.
    const QString folder = projectDirectory(*found, root);

    const QString resolvedRoot = resolved(root);
    const QString resolvedFolder = resolved(folder);
    // A link is never followed: trashing its target would leave the link dangling, and the
    // target may belong to another project or lie outside the projects folder.
    if (resolvedFolder == resolvedRoot || QFileInfo(resolvedFolder).path() != resolvedRoot || isLink(folder))
        throw noPermissionError(folder);
    const QString entry = childPath(resolvedRoot, QFileInfo(folder).fileName());

    if (deleteFolder && isDirectory(entry)) {
        // The folder goes to the Trash only when its file decodes to this very project.
        const auto decoded = projectIn(entry, env.maximumFileBytes);
        if (!decoded || decoded->id != projectID)
            throw corruptFileError(projectFileIn(entry));
        moveFolderToTrash(entry);
    } else if (deleteFolder && existsAt(entry)) {
        // Something that is not a project folder sits where the folder would be.
        throw corruptFileError(projectFileIn(entry));
    }

    // A project whose folder went to the Trash has nothing left to hide; one of the older store
    // is kept hidden, or the next opening would copy it in again.
    if (!deleteFolder || olderStoreIDs.contains(projectID)) {
        if (!detachedIDs.contains(projectID)) {
            detachedIDs.insert(projectID);
            emit detachedProjectIDsChanged();
        }
        saveDetachedChange(projectID, true);
    }

    QList<WebsiteProject> list = projectList;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const WebsiteProject& p) { return p.id == projectID; }),
               list.end());
    // The index forgets the project, so a later folder holding it is treated as new.
    if (index) {
        index->dirty.remove(projectID);
        index->written.remove(projectID);
        index->seen.remove(projectID);
        index->compactForm.remove(projectID);
    }
    // No ids are passed, and the smaller list size makes commit emit the change.
    commit(std::move(list), {});
}

QList<ProjectStore::DetachedProject> ProjectStore::detachedProjects()
{
    QList<DetachedProject> found;
    if (!openFolderPath || !index || detachedIDs.isEmpty())
        return found;
    const QStringList names = index->refresh();
    const QHash<QUuid, QString> owners = index->owners(names);
    // Only detached ids whose owning folder still decodes to that project are listed.
    for (const QUuid& id : detachedIDs) {
        const QString owner = owners.value(id);
        if (owner.isEmpty())
            continue;
        const QString folder = childPath(*openFolderPath, owner);
        auto project = projectIn(folder, env.maximumFileBytes);
        if (!project || project->id != id)
            continue;
        found.append(DetachedProject{std::move(*project), folder, QFileInfo(projectFileIn(folder)).lastModified()});
    }
    QCollator collator{QLocale::system()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(found.begin(), found.end(), [&](const DetachedProject& a, const DetachedProject& b) {
        const int order = collator.compare(a.project.name, b.project.name);
        // Equal names are ordered by folder path, so the order is always the same.
        return order != 0 ? order < 0 : a.folder < b.folder;
    });
    return found;
}

WebsiteProject ProjectStore::restoreProject(const QUuid& projectID)
{
    if (!openFolderPath)
        throw noSuchFileError(QString::fromLatin1(projectFileName));
    std::optional<DetachedProject> chosen;
    // Only a detached project that is not in the list can be restored; if several folders match,
    // the last one found is used.
    if (detachedIDs.contains(projectID) && !project(projectID)) {
        for (auto& candidate : detachedProjects()) {
            if (candidate.project.id == projectID)
                chosen = std::move(candidate);
        }
    }
    if (!chosen)
        throw FileError(QStringLiteral("The removed project couldn’t be found in the projects folder."));

    // The detached list is updated first; if that throws, the list and memory stay unchanged.
    saveDetachedChange(projectID, false);
    if (index)
        index->dirty.insert(projectID);
    QList<WebsiteProject> list = projectList;
    list.append(chosen->project);
    commit(std::move(list), {projectID});
    return chosen->project;
}

void ProjectStore::updatePage(const QUuid& projectID, const QUuid& pageID,
                              const std::function<void(PageRecord&)>& change)
{
    changePage(projectID, pageID, [&](PageRecord& page) {
        change(page);
        return true;
    });
}

void ProjectStore::applyReport(const LocalAIReport& report, const QString& sourceText, const QString& model,
                               const QUuid& projectID, const QUuid& pageID, const std::optional<QString>& modelRead)
{
    // One date is shared by the report, the analysis time and the merged items.
    const Date now = currentDate();
    updatePage(projectID, pageID, [&](PageRecord& page) {
        page.aiReport = report;
        page.sourceText = sourceText;
        page.modelRead = modelRead;
        page.analysedAt = now;
        page.analysedWith = model;
        mergeRecommendations(page.items, report.recommendations, now);
    });
}

void ProjectStore::applyCombinedReport(const LocalAIReport& report, const QUuid& projectID, const QList<QUuid>& pageIDs,
                                       const QString& model, const std::optional<QString>& modelRead)
{
    const Date now = currentDate();
    const QSet<QUuid> submitted(pageIDs.begin(), pageIDs.end());
    changeProject(projectID, [&](WebsiteProject& project) {
        QStringList urls;
        // URLs follow the project's page order, and submitted ids with no page are left out of
        // them, while pageIDs is stored as it was given.
        for (const auto& page : project.pages) {
            if (submitted.contains(page.id))
                urls.append(page.url);
        }
        // The earlier combined items are kept, and the new recommendations are merged into them.
        QList<WorkItem> items = project.combinedReview ? project.combinedReview->items : QList<WorkItem>{};
        mergeRecommendations(items, report.recommendations, now);
        CombinedReview review;
        review.report = report;
        review.pageIDs = pageIDs;
        review.pageURLs = urls;
        review.analysedAt = now;
        review.model = model;
        review.modelRead = modelRead;
        review.items = std::move(items);
        project.combinedReview = std::move(review);
        return true;
    });
}

void ProjectStore::updateCombinedItem(const QUuid& projectID, const QUuid& itemID,
                                      const std::function<void(WorkItem&)>& change)
{
    changeProject(projectID, [&](WebsiteProject& project) {
        WorkItem* item = project.combinedReview ? findByID(project.combinedReview->items, itemID) : nullptr;
        if (item)
            change(*item);
        // A missing item makes the change return false, so nothing is saved.
        return item != nullptr;
    });
}

void ProjectStore::editPageItem(const QUuid& projectID, const QUuid& pageID, const QUuid& itemID,
                                const std::function<void(WorkItem&)>& change)
{
    changePage(projectID, pageID, [&](PageRecord& page) {
        WorkItem* item = findByID(page.items, itemID);
        if (item)
            change(*item);
        // A missing page or item saves nothing.
        return item != nullptr;
    });
}

void ProjectStore::setPageItemStatus(const QUuid& projectID, const QUuid& pageID, const QUuid& itemID,
                                     WorkItem::Status status)
{
    // The date is taken once, before the change runs under the lock.
    const Date now = currentDate();
    editPageItem(projectID, pageID, itemID, [&](WorkItem& item) { item.setStatus(status, now); });
}

void ProjectStore::setPageItemNotes(const QUuid& projectID, const QUuid& pageID, const QUuid& itemID,
                                    const QString& notes)
{
    editPageItem(projectID, pageID, itemID, [&](WorkItem& item) { item.notes = notes; });
}

void ProjectStore::setCombinedItemStatus(const QUuid& projectID, const QUuid& itemID, WorkItem::Status status)
{
    const Date now = currentDate();
    updateCombinedItem(projectID, itemID, [&](WorkItem& item) { item.setStatus(status, now); });
}

void ProjectStore::setCombinedItemNotes(const QUuid& projectID, const QUuid& itemID, const QString& notes)
{
    updateCombinedItem(projectID, itemID, [&](WorkItem& item) { item.notes = notes; });
}

} // namespace larkspire
