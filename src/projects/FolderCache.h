#pragma once

#include "projects/FileIO.h"
#include "projects/WebsiteProject.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace larkspire {

// A folder of the projects folder that holds a "project.json" the store could not take:
// unreadable, undecodable, too large, or reached through a link. It is left untouched.
struct UnreadableProject
{
    QString folder; // the entry's name
    QString reason;
};

// What the store knows of the open projects folder, so that a save reads and writes only what
// changed. Each entry's "project.json" is read again only when its stamp changed, and a
// project's file is written again only when the project changed or the file is no longer the
// one the store wrote.
struct FolderCache
{
    static constexpr const char* projectFileName = "project.json";

    struct Entry
    {
        fileio::FileStamp stamp;
        std::optional<QUuid> id; // absent when the file cannot be read or decoded
    };
    struct Written
    {
        QString folder;
        fileio::FileStamp stamp;
    };
    // A project read while opening, and whether its file already holds exactly what the
    // writer would write for it (then it need not be written again).
    struct Loaded
    {
        WebsiteProject project;
        bool asWritten = false;
        bool contentDropped = false; // only id, name and creation date were kept
    };

    FolderCache(QString root, qint64 maximumFileBytes)
        : root(std::move(root))
        , limit(maximumFileBytes)
    { }

    // Brings the entries up to date with the disk; returns the names in listing order.
    // `loaded` receives the projects decoded while doing so, by entry name, and `problems`
    // is then filled afresh. With `keepContent` false, a project whose file holds exactly the
    // writer's form and did not change while read keeps only its id, name and creation date.
    QStringList refresh(QHash<QString, Loaded>* loaded = nullptr, bool keepContent = true);
    // The first entry, in listing order, whose file holds each id.
    QHash<QUuid, QString> owners(const QStringList& names) const;
    // An entry moved to another name.
    void renamed(const QString& from, const QString& to);

    QString root;
    qint64 limit;
    QHash<QString, Entry> entries; // by entry name
    QHash<QUuid, Written> written; // project id -> the file holding its saved content
    QSet<QUuid> dirty; // projects changed since their file was written
    // The version of each project's file that the list's copy was read from or written as: a
    // file with another stamp was changed by another program.
    QHash<QUuid, fileio::FileStamp> seen;
    // The version of each project's file known to hold exactly the writer's bytes for the list's
    // copy (checked when the folder was opened, or written by this store).
    QHash<QUuid, fileio::FileStamp> compactForm;
    QList<UnreadableProject> problems; // entries whose project could not be taken when the folder was opened
};

} // namespace larkspire
