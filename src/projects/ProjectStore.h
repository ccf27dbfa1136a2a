#pragma once

#include "ai/LocalAIReport.h"
#include "core/Error.h"
#include "projects/FolderCache.h"
#include "projects/RememberedFolder.h"
#include "projects/WebsiteProject.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace larkspire {

// Asks the user for a projects folder. The window answers with a folder dialog; tests and
// the command line answer with preset values.
class FolderChooser
{
public:
    virtual ~FolderChooser() = default;
    // Directories only, creating new ones allowed. `prompt` is the confirm button's title.
    // Returns the chosen folder's absolute path, or nothing when the user cancelled.
    virtual std::optional<QString> chooseFolder(const QString& prompt, const QString& message) = 0;
};

// The application's list of website projects, mirrored on every change into the projects
// folder that the user chose: one folder per project holding "project.json" and "Reports",
// plus ".detached-projects.json" listing projects removed from the list but kept on disk.
//
// Lives on the user-interface thread; every operation is synchronous and saves at once.
// Callers hold copies of records and hand changes back by project id and page id. A change
// whose project, page or task is not found changes nothing and saves nothing.
//
// Signals fire after the value has changed, and only when it really changed.
class ProjectStore : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 defaultMaximumFileBytes = 512LL * 1024 * 1024;

    // Where the store keeps what it remembers; the defaults are the application's own places.
    struct Environment
    {
        // Asked by chooseFolder(); without one, chooseFolder() does nothing.
        std::shared_ptr<FolderChooser> folderChooser;
        // The preferences file holding the remembered folder; empty = the application's
        // QSettings (organisation and application "Larkspire").
        QString settingsFile;
        // The older single-file store; empty = GenericDataLocation + "/Larkspire/projects-v03.json".
        QString legacyStoreFile;
        // Moves a folder to the Trash; unset = larkspire::moveToTrash. Throws larkspire::Error on failure.
        std::function<void(const QString& path)> moveToTrash;
        // When false, the store starts without a folder and never reads the remembered one
        // (the command line opens folders for itself only).
        bool reopenRememberedFolder = true;
        // The largest project file read or written; a project that would grow past it is not
        // saved (storageError says so), so that every file written can be read back.
        qint64 maximumFileBytes = defaultMaximumFileBytes;
        // How long a save waits for another program that is saving the same project.
        std::chrono::milliseconds lockTimeout{5000};
        // For listings that change nothing (the command line's `projects`): a project whose file
        // already holds exactly its file form keeps only its id, name and creation date in
        // memory, and fileData() reads the rest from the file. Such a project is never written.
        bool contentOnDemand = false;
        // The time stamped on reviews and tasks; unset = Date::now.
        std::function<Date()> clock;
    };

    static constexpr const char* bookmarkKey = RememberedFolder::bookmarkKey;
    static constexpr const char* projectFileName = FolderCache::projectFileName;
    static constexpr const char* reportsFolderName = "Reports";
    static constexpr const char* detachedListFileName = ".detached-projects.json";

    // Makes the store and reopens the remembered folder (problems go to storageError()).
    explicit ProjectStore(QObject* parent = nullptr);
    explicit ProjectStore(Environment environment, QObject* parent = nullptr);
    ~ProjectStore() override;

    // --- Observable state -------------------------------------------------------------

    // The projects of the open folder: sorted by name when the folder was opened, new
    // projects appended at the end.
    const QList<WebsiteProject>& projects() const { return projectList; }
    // The latest storage problem; cleared only by a successful chooseFolder().
    const std::optional<QString>& storageError() const { return storageErrorText; }
    // The open projects folder (absolute path / file URL), absent until one is opened.
    const std::optional<QString>& folderPath() const { return openFolderPath; }
    std::optional<QUrl> folderURL() const;
    // The preferences file the store was given (empty = the application's QSettings); the report export keeps
    // its own choices there too.
    const QString& settingsFile() const { return env.settingsFile; }
    // Ids of projects removed from the list in the open folder.
    const QSet<QUuid>& detachedProjectIDs() const { return detachedIDs; }

    using UnreadableProject = larkspire::UnreadableProject;
    // Those found when the folder was opened; they are also reported in storageError().
    const QList<UnreadableProject>& unreadableProjects() const { return unreadable; }

    // Copies of one project or page, or nothing when not found.
    std::optional<WebsiteProject> project(const QUuid& projectID) const;
    std::optional<PageRecord> page(const QUuid& projectID, const QUuid& pageID) const;

    // The project's file form (WebsiteProject::toFileData): the bytes of its file when that file
    // is known to hold exactly them, so that a folder's projects are printed without writing
    // each one anew. Empty when the project is unknown. Throws Error when a project kept without
    // its content (contentOnDemand) can no longer be read from its file.
    QByteArray fileData(const QUuid& projectID) const;

    // --- Folder -------------------------------------------------------------------------

    // Asks the folder chooser for a projects folder, opens it and remembers it for the next
    // start. Cancelling changes nothing. Failures set storageError() to "Unable to use folder: …".
    void chooseFolder();
    // Opens `folder` (created when missing) and remembers it, as a folder chosen in the chooser is.
    void useFolder(const QString& folder);
    // Opens `folder` as the projects folder without remembering it (creates it when missing,
    // loads every readable project, copies in projects of the older store, renames folders of
    // the older naming scheme, sorts by name, saves). Throws larkspire::Error and leaves the
    // store as it was when the folder cannot be created, listed or migrated.
    void openFolder(const QString& folder);
    // Reopens the remembered folder now, for a store made with reopenRememberedFolder false
    // (the window reads it after its first paint). Problems go to storageError().
    void reopenRememberedFolder() { start(); }

    // The project's "Reports" folder, created when missing. Throws FileError when no folder
    // is open or it cannot be created.
    QString reportsDirectory(const WebsiteProject& project);
    QString reportsDirectory(const QUuid& projectID);

    // --- Project operations -------------------------------------------------------------

    // A new project with one page at the normalised address, appended and saved. A blank
    // name gives the host of the address. Nothing when the address is not acceptable.
    std::optional<QUuid> create(const QString& name, const QString& url);
    // The id of the project's page with that normalised address, added when new. Nothing
    // when the address is not acceptable or the project is unknown.
    std::optional<QUuid> addPage(const QUuid& projectID, const QString& url);
    // Many pages at once, in the given order, with one save: each address as addPage takes it.
    struct AddedPage
    {
        QString url; // normalised
        QUuid id;
        bool added = false; // false: the project had it already
    };
    // One entry per acceptable address (an address given twice once); nothing when the project is unknown.
    std::optional<QList<AddedPage>> addPages(const QUuid& projectID, const QStringList& urls);
    // Trims the name (blank does nothing), moves the project's folder to the new name first;
    // a failed move sets storageError() to "Could not rename project folder: …" and keeps the name.
    void rename(const QUuid& projectID, const QString& newName);
    // Removes the project from the list and records it in the detached list; with
    // `deleteFolder` its folder goes to the Trash. Throws larkspire::Error (the window shows
    // "Could not remove project: " + description); a safety or file-check failure changes nothing.
    void removeProject(const QUuid& projectID, bool deleteFolder);

    // A removed project whose folder is still in the open projects folder.
    struct DetachedProject
    {
        WebsiteProject project;
        QString folder; // absolute path of its folder
        QDateTime changed; // when its "project.json" last changed
    };
    // The detached projects still on disk, by name.
    QList<DetachedProject> detachedProjects();
    // Brings a detached project still on disk back into the list with everything saved in its
    // folder, and drops it from the detached list. Throws larkspire::Error (nothing changes)
    // when it is not detached, its folder is gone or unreadable, or the detached list cannot be written.
    WebsiteProject restoreProject(const QUuid& projectID);

    // Applies `change` to the page in place and saves; does nothing when not found.
    void updatePage(const QUuid& projectID, const QUuid& pageID, const std::function<void(PageRecord&)>& change);
    // Stores a page review with its page text, model and how much of a long page the model read, and
    // merges its recommendations into the page's tasks. The audit and structured-data results are left alone.
    void applyReport(const LocalAIReport& report, const QString& sourceText, const QString& model,
                     const QUuid& projectID, const QUuid& pageID,
                     const std::optional<QString>& modelRead = std::nullopt);
    // Replaces the project-wide review; its tasks carry over and are merged.
    void applyCombinedReport(const LocalAIReport& report, const QUuid& projectID, const QList<QUuid>& pageIDs,
                             const QString& model, const std::optional<QString>& modelRead = std::nullopt);
    // Applies `change` to a project-wide task in place and saves; does nothing when not found.
    void updateCombinedItem(const QUuid& projectID, const QUuid& itemID, const std::function<void(WorkItem&)>& change);

    // Task edits of the window, by the rules of WorkItem::setStatus and notes kept as typed.
    void setPageItemStatus(const QUuid& projectID, const QUuid& pageID, const QUuid& itemID, WorkItem::Status status);
    void setPageItemNotes(const QUuid& projectID, const QUuid& pageID, const QUuid& itemID, const QString& notes);
    void setCombinedItemStatus(const QUuid& projectID, const QUuid& itemID, WorkItem::Status status);
    void setCombinedItemNotes(const QUuid& projectID, const QUuid& itemID, const QString& notes);

    // Takes in what other programs saved in the open folder since this store last looked: a
    // project whose file changed replaces the list's copy, a project that appeared is appended.
    // The window calls it when the folder changes on disk; every save does the same for the
    // project it writes, under the project's lock.
    void takeInOutsideChanges();

    // Whether the latest save wrote everything (false after a failure until a save succeeds).
    bool lastSaveSucceeded() const { return lastSaveOK; }

    // --- Names and folders ----------------------------------------------

    // The name a project made from this normalised address gets when no name is given: the
    // host as typed.
    static QString nameForAddress(const QString& address);

    // The folder inside root whose "project.json" holds this project's id, if any.
    std::optional<QString> ownedDirectory(const WebsiteProject& project, const QString& root);
signals:
    void projectsChanged();
    void storageErrorChanged();
    void folderURLChanged();
    void detachedProjectIDsChanged();

private:
    void start();
    void setStorageError(const std::optional<QString>& text);
    // Replaces the list (marking the given projects changed) and saves.
    void commit(QList<WebsiteProject> list, const QList<QUuid>& changed);
    void save();
    // Adds `id` to the detached list of the open folder (or drops it from it) and writes the
    // list atomically, under the list's lock and starting from the list on disk, so that another
    // program's change to it is kept. Throws FileError; the set in memory then stays as it was.
    void saveDetachedChange(const QUuid& id, bool detach);
    // The detached list on disk; nothing when it is missing or unreadable.
    std::optional<QSet<QUuid>> readDetachedIDs() const;
    // Copies the list, lets `change` edit the project in the copy and commits the copy when
    // `change` returns true. False when the project is unknown or `change` declined.
    bool changeProject(const QUuid& projectID, const std::function<bool(WebsiteProject&)>& change);
    // The same for one page of the project.
    bool changePage(const QUuid& projectID, const QUuid& pageID, const std::function<bool(PageRecord&)>& change);
    // Moves the project's folder to the name; false (and storageError set) when the move failed.
    bool moveProjectFolder(const WebsiteProject& project, const QString& newName);
    // The owned folder, or the free folder for the project's name.
    QString projectDirectory(const WebsiteProject& project, const QString& root);
    void editPageItem(const QUuid& projectID, const QUuid& pageID, const QUuid& itemID,
                      const std::function<void(WorkItem&)>& change);
    void moveFolderToTrash(const QString& path);
    // Replaces the list's copy of the project with its file in `owner` when another program
    // changed that file since this store read or wrote it. True when the copy was replaced.
    bool takeInProject(qsizetype listIndex, const QString& owner);

    std::optional<QString> unreadableNotice() const;
    Date currentDate() const { return env.clock ? env.clock() : Date::now(); }

    Environment env;
    QList<WebsiteProject> projectList;
    std::optional<QString> storageErrorText;
    std::optional<QString> openFolderPath;
    QSet<QUuid> detachedIDs;
    // Projects of the older single-file store: a removed one stays in the detached list, or
    // the next opening would copy it back.
    QSet<QUuid> olderStoreIDs;
    QSet<QUuid> withoutContent; // projects held as id, name and date only (contentOnDemand)
    QList<UnreadableProject> unreadable;
    bool lastSaveOK = true;
    // What the store knows of the open folder's entries, so that a save reads and writes
    // only what changed; always checked against the disk before it is trusted.
    std::unique_ptr<FolderCache> index;
    // The entry whose lock the running change holds; its save takes no second lock.
    std::optional<QString> lockedEntry;
};

} // namespace larkspire
