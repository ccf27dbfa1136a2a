#include "projects/ProjectStore.h"

#include "core/Text.h"
#include "projects/PageAddress.h"
#include "projects/Trash.h"
#include "core/JsonReader.h"
#include "core/JsonWriter.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace larkspire {

namespace {

// A project file larger than this is not read (it is skipped and kept, like any unreadable one).
constexpr qint64 maximumProjectFileBytes = ProjectStore::defaultMaximumFileBytes;
// Folder names stay well inside the 255-byte limit of common file systems, with room for a suffix.
constexpr qsizetype maximumFolderNameBytes = 200;
constexpr int bookmarkVersion = 1;

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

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

FileError systemError(const QString& what, const QString& path, int error)
{
    return FileError(QStringLiteral("%1 “%2”: %3.").arg(what, QDir::toNativeSeparators(path), systemErrorText(error)));
}

QByteArray encodePath(const QString& path)
{
    return QFile::encodeName(path);
}

// Creates the folder and every missing parent; succeeds when it is already a folder.
void makePath(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    struct stat info;
    if (::stat(encodePath(clean).constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return;
        throw systemError(QStringLiteral("Could not create the folder"), clean, EEXIST);
    }
    const QString parent = QFileInfo(clean).path();
    if (parent != clean)
        makePath(parent);
    if (::mkdir(encodePath(clean).constData(), 0777) != 0 && errno != EEXIST)
        throw systemError(QStringLiteral("Could not create the folder"), clean, errno);
}

// The non-hidden entries of a folder, in code-unit order so that "the first folder that
// holds a project" means the same thing on every run.
QStringList listEntries(const QString& folder)
{
    DIR* dir = ::opendir(encodePath(folder).constData());
    if (!dir)
        throw systemError(QStringLiteral("Could not list the folder"), folder, errno);
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool existsAt(const QString& path)
{
    struct stat info;
    return ::lstat(encodePath(path).constData(), &info) == 0;
}

// Identifies one version of a file, so a file that nobody touched is not read again.
struct FileStamp
{
    qint64 size = -1;
    qint64 modified = 0;
    qint64 changed = 0;
    quint64 inode = 0;
    quint64 device = 0;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat info;
    if (::stat(encodePath(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                     qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec, quint64(info.st_ino),
                     quint64(info.st_dev)};
}

bool isLink(const QString& path)
{
    struct stat info;
    return ::lstat(encodePath(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool isDirectory(const QString& path)
{
    struct stat info;
    return ::stat(encodePath(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024 * 1024), 'f', bytes < 10 * 1024 * 1024 ? 1 : 0);
}

QString tooLargeText(qint64 bytes, qint64 limit, const char* verb = "is")
{
    return QStringLiteral("it %1 %2 MB, more than the %3 MB a project file may hold")
        .arg(QLatin1String(verb), megabytes(bytes), megabytes(limit));
}

// Reads the whole file into `data`, reusing its capacity: opening a folder reads hundreds of
// large files one after the other. False when it cannot be read or is too large; `why` then
// says which.
bool readWholeFile(const QString& path, QByteArray& data, QString* why = nullptr,
                   qint64 limit = maximumProjectFileBytes)
{
    // Without O_NONBLOCK, opening a named pipe put in a file's place would wait for a writer for ever.
    const int fd = ::open(encodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (why)
            *why = systemErrorText(errno);
        return false;
    }
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit;
    if (!ok && why)
        *why = S_ISREG(info.st_mode) ? tooLargeText(info.st_size, limit) : QStringLiteral("it is not a regular file");
    if (ok) {
        // One byte more than the size tells a file that grew meanwhile from one that did not.
        data.resize(qsizetype(info.st_size) + 1);
        qsizetype filled = 0;
        for (;;) {
            if (filled == data.size()) {
                if (data.size() > limit) {
                    ok = false;
                    break;
                }
                data.resize(std::min<qsizetype>(data.size() * 2, limit + 1));
            }
            const ssize_t got = ::read(fd, data.data() + filled, size_t(data.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                ok = false;
                break;
            }
            if (got == 0)
                break;
            filled += got;
        }
        data.truncate(filled);
        if (ok && filled > limit && why)
            *why = tooLargeText(filled, limit);
        ok = ok && filled <= limit;
    }
    ::close(fd);
    return ok;
}

std::optional<QByteArray> readWholeFile(const QString& path, qint64 limit = maximumProjectFileBytes)
{
    QByteArray data;
    if (!readWholeFile(path, data, nullptr, limit))
        return std::nullopt;
    return data;
}

mode_t creationMode()
{
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// Flushes a folder's entries, so that a rename into it survives a power cut.
void syncFolder(const QString& folder)
{
    const int fd = ::open(encodePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Writes a temporary file beside the target, flushes it to disk and renames it over the target.
// The rename replaces a symbolic link at the target with the new file, so a link planted in the
// projects folder never carries a write to the place it points at.
void writeAtomically(const QString& path, const QByteArray& data)
{
    const QFileInfo target(path);
    const auto failure = [&](int error) {
        return FileError(QStringLiteral("The file “%1” couldn’t be saved: %2")
                             .arg(QDir::toNativeSeparators(path), systemErrorText(error)));
    };
    QByteArray temporary
        = encodePath(target.path() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw failure(errno);
    const auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return failure(error);
    };
    if (::fchmod(fd, creationMode()) != 0)
        throw abandon(errno);
    // Written until every byte is out: a full disk first takes part of the data and only the
    // next write reports why.
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t written = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw abandon(written < 0 ? errno : ENOSPC);
        done += qsizetype(written);
    }
    if (::fsync(fd) != 0)
        throw abandon(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw failure(error);
    }
    if (::rename(temporary.constData(), encodePath(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw failure(error);
    }
    syncFolder(target.path());
}

// Moves a folder without ever replacing something at the destination.
void moveItem(const QString& from, const QString& to)
{
    const QByteArray source = encodePath(from);
    const QByteArray target = encodePath(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        throw systemError(QStringLiteral("Could not move"), from, errno);
#endif
    if (existsAt(to))
        throw systemError(QStringLiteral("Could not move"), from, EEXIST);
    if (::rename(source.constData(), target.constData()) != 0)
        throw systemError(QStringLiteral("Could not move"), from, errno);
}

QString childPath(const QString& root, const QString& name)
{
    return root + u'/' + name;
}

// A folder's absolute path with ".", ".." and repeated slashes removed.
QString standardised(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// The path with symbolic links resolved, as far as it exists.
QString resolved(const QString& path)
{
    const QString clean = standardised(path);
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QFileInfo info(clean);
    if (info.path() == clean)
        return clean;
    return QDir::cleanPath(resolved(info.path()) + u'/' + info.fileName());
}

std::optional<WebsiteProject> decodeProject(const QByteArray& data)
{
    try {
        return WebsiteProject::fromFileData(data);
    } catch (const Error&) {
        return std::nullopt;
    }
}

bool isControlOrFormat(char32_t c)
{
    const auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

bool isWhiteSpaceOrLineBreak(QChar c)
{
    return c.isSpace();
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

} // namespace

// What the store knows of the open folder. Each entry's "project.json" is read again only
// when its stamp changed, and a project's file is written again only when the project
// changed or the file is no longer the one the store wrote.
struct ProjectStore::FolderIndex
{
    struct Entry
    {
        FileStamp stamp;
        std::optional<QUuid> id; // absent when the file cannot be read or decoded
    };
    struct Written
    {
        QString folder;
        FileStamp stamp;
    };

    QString root;
    qint64 limit = maximumProjectFileBytes;
    QHash<QString, Entry> entries; // by entry name
    QHash<QUuid, Written> written; // project id -> the file holding its saved content
    QSet<QUuid> dirty; // projects changed since their file was written
    QList<UnreadableProject> problems; // entries whose project could not be taken when the folder was opened

    // A project read while opening, and whether its file already holds exactly what the
    // writer would write for it (then it need not be written again).
    struct Loaded
    {
        WebsiteProject project;
        bool asWritten = false;
    };

    // Brings the entries up to date with the disk; returns the names in listing order.
    // `loaded` receives the projects decoded while doing so, by entry name.
    QStringList refresh(QHash<QString, Loaded>* loaded = nullptr)
    {
        QStringList names;
        try {
            names = listEntries(root);
        } catch (const Error&) {
            entries.clear();
            return {};
        }
        QHash<QString, Entry> fresh;
        fresh.reserve(names.size());
        // Reused from file to file: the files are large and fresh memory is slow to touch.
        QByteArray data;
        std::string rewritten;
        if (loaded)
            problems.clear();
        for (const QString& name : names) {
            const QString file = childPath(childPath(root, name), QString::fromLatin1(projectFileName));
            const auto before = stampOf(file);
            if (!before)
                continue;
            // A linked folder may lead anywhere, also outside the projects folder: its project
            // is not taken, so nothing of ours is ever written through the link.
            if (isLink(childPath(root, name))) {
                if (loaded)
                    problems.append(
                        {name, QStringLiteral("the folder is a link to another place; it is left as it is")});
                continue;
            }
            const auto known = entries.constFind(name);
            if (!loaded && known != entries.constEnd() && known->stamp == *before) {
                fresh.insert(name, *known);
                continue;
            }
            Entry entry;
            QString why;
            if (!readWholeFile(file, data, &why, limit)) {
                if (loaded)
                    problems.append({name, why});
            } else {
                std::optional<WebsiteProject> project;
                try {
                    project = WebsiteProject::fromFileData(data);
                } catch (const Error& error) {
                    if (loaded)
                        problems.append({name, error.description()});
                }
                if (project) {
                    entry.id = project->id;
                    if (loaded) {
                        rewritten.clear();
                        json::appendCompact(project->toJson(), rewritten);
                        const bool same
                            = std::string_view(rewritten) == std::string_view(data.constData(), size_t(data.size()));
                        loaded->insert(name, Loaded{std::move(*project), same});
                    }
                }
            }
            // A file that changed while it was read is read again next time.
            const auto after = stampOf(file);
            entry.stamp = after && *after == *before ? *before : FileStamp{};
            fresh.insert(name, entry);
        }
        entries = std::move(fresh);
        return names;
    }

    // The first entry, in listing order, whose file holds the id.
    QHash<QUuid, QString> owners(const QStringList& names) const
    {
        QHash<QUuid, QString> result;
        for (const QString& name : names) {
            const auto it = entries.constFind(name);
            if (it != entries.constEnd() && it->id && !result.contains(*it->id))
                result.insert(*it->id, name);
        }
        return result;
    }

    void renamed(const QString& from, const QString& to)
    {
        if (entries.contains(from))
            entries.insert(to, entries.take(from));
        for (auto& w : written) {
            if (w.folder == from)
                w.folder = to;
        }
    }
};

ProjectStore::ProjectStore(QObject* parent)
    : ProjectStore(Environment{}, parent)
{ }

ProjectStore::ProjectStore(Environment environment, QObject* parent)
    : QObject(parent)
    , env(std::move(environment))
{
    if (env.legacyStoreFile.isEmpty())
        env.legacyStoreFile = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Larkspire/projects-v03.json");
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
    for (const auto& p : projectList) {
        if (p.id == projectID)
            return p;
    }
    return std::nullopt;
}

std::optional<PageRecord> ProjectStore::page(const QUuid& projectID, const QUuid& pageID) const
{
    for (const auto& p : projectList) {
        if (p.id == projectID) {
            if (const PageRecord* found = p.page(pageID))
                return *found;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// --- Remembered folder -------------------------------------------------------------------

namespace {

std::unique_ptr<QSettings> openSettings(const QString& file)
{
    if (file.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("Larkspire"), QStringLiteral("Larkspire"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

struct ResolvedBookmark
{
    QString folder;
    bool stale = false;
};

// Our bookmark is a small JSON object naming the folder; a value in an older form, or a
// path not in its clean absolute form, still resolves but asks to be renewed.
ResolvedBookmark resolveBookmark(const QByteArray& data)
{
    Json object;
    try {
        object = json::parse(data);
    } catch (const Error&) {
        throw FileError(QStringLiteral("The bookmark of the projects folder isn’t in the correct format."));
    }
    if (!object.is_object() || !object.contains("path") || !object["path"].is_string())
        throw FileError(QStringLiteral("The bookmark of the projects folder isn’t in the correct format."));
    const QString path = json::toQString(object["path"].get<std::string>());
    if (path.isEmpty() || QDir::isRelativePath(path))
        throw FileError(QStringLiteral("The bookmark of the projects folder isn’t in the correct format."));
    if (!isDirectory(path))
        throw FileError(QStringLiteral("The folder “%1” couldn’t be opened because there is no such folder.")
                            .arg(QDir::toNativeSeparators(path)));
    ResolvedBookmark result;
    result.folder = path;
    const bool current = object.contains("version") && object["version"].is_number_integer()
        && object["version"].get<int>() >= bookmarkVersion;
    result.stale = !current || QDir::cleanPath(path) != path;
    return result;
}

} // namespace

void ProjectStore::start()
{
    const auto settings = openSettings(env.settingsFile);
    const QVariant stored = settings->value(QString::fromLatin1(bookmarkKey));
    if (!stored.isValid() || stored.toByteArray().isEmpty())
        return;
    try {
        const ResolvedBookmark bookmark = resolveBookmark(stored.toByteArray());
        const QString folder = QDir::cleanPath(bookmark.folder);
        openFolder(folder);
        if (bookmark.stale)
            rememberFolder(folder);
    } catch (const Error& error) {
        setStorageError(QStringLiteral("Could not reopen project folder: ") + error.description()
                        + QStringLiteral(". Choose it again."));
    }
}

void ProjectStore::rememberFolder(const QString& folder)
{
    Json bookmark = Json::object();
    bookmark["version"] = bookmarkVersion;
    bookmark["path"] = json::fromString(standardised(folder));
    const std::string text = json::dump(bookmark);
    const auto settings = openSettings(env.settingsFile);
    settings->setValue(QString::fromLatin1(bookmarkKey), QByteArray(text.data(), qsizetype(text.size())));
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw FileError(QStringLiteral("The preferences file “%1” couldn’t be saved.")
                            .arg(QDir::toNativeSeparators(settings->fileName())));
}

void ProjectStore::chooseFolder()
{
    if (!env.folderChooser)
        return;
    const auto chosen = env.folderChooser->chooseFolder(
        QStringLiteral("Use for SEO projects"),
        QStringLiteral("Choose a folder for your Larkspire projects. Existing v0.3 projects will be copied into it "
                       "if they are not already present."));
    if (!chosen || chosen->isEmpty())
        return;
    const QString folder = standardised(*chosen);
    try {
        openFolder(folder);
        rememberFolder(folder);
    } catch (const Error& error) {
        setStorageError(QStringLiteral("Unable to use folder: ") + error.description());
        return;
    }
    setStorageError(unreadableNotice());
}

void ProjectStore::setStorageError(const std::optional<QString>& text)
{
    if (storageErrorText == text)
        return;
    storageErrorText = text;
    emit storageErrorChanged();
}

// --- Opening -------------------------------------------------------------------------------

void ProjectStore::openFolder(const QString& folderPath)
{
    const QString root = standardised(folderPath);
    makePath(root);
    auto newIndex = std::make_unique<FolderIndex>();
    newIndex->root = root;
    newIndex->limit = env.maximumFileBytes;
    listEntries(root); // a folder that cannot be listed cannot be used

    QHash<QString, FolderIndex::Loaded> decoded;
    const QStringList names = newIndex->refresh(&decoded);

    // Two folders holding the same project: the first one owns it, the other is left alone.
    QList<WebsiteProject> loaded;
    QSet<QUuid> seen;
    QSet<QUuid> asWritten;
    for (const QString& name : names) {
        auto it = decoded.find(name);
        if (it == decoded.end() || seen.contains(it->project.id))
            continue;
        seen.insert(it->project.id);
        if (it->asWritten)
            asWritten.insert(it->project.id);
        loaded.append(std::move(it->project));
    }
    decoded.clear();

    if (const auto data = readWholeFile(env.legacyStoreFile)) {
        try {
            const Json list = json::parse(*data);
            if (!list.is_array())
                throw DecodingError::wrongType("projects");
            QList<WebsiteProject> older;
            for (const Json& element : list)
                older.append(WebsiteProject::fromJson(element));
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

    QSet<QUuid> detached;
    if (const auto data = readWholeFile(childPath(root, QString::fromLatin1(detachedListFileName)))) {
        try {
            const Json list = json::parse(*data);
            if (!list.is_array())
                throw DecodingError::wrongType("detached");
            QSet<QUuid> ids;
            for (const Json& element : list)
                ids.insert(json::asUuid(element, "detached"));
            detached = std::move(ids);
        } catch (const Error&) {
            // An unreadable detached list is treated as empty.
        }
    }
    loaded.erase(
        std::remove_if(loaded.begin(), loaded.end(), [&](const WebsiteProject& p) { return detached.contains(p.id); }),
        loaded.end());

    // Folders of the older naming scheme carry the project's id as their name.
    QStringList currentNames = names;
    for (const auto& project : loaded) {
        const auto owner = newIndex->owners(currentNames).value(project.id);
        if (owner.isEmpty() || owner != json::uuidText(project.id))
            continue;
        const QString ownedPath = childPath(root, owner);
        const QString target = availableDirectory(project.name, root, ownedPath);
        if (standardised(target) == standardised(ownedPath))
            continue;
        moveItem(ownedPath, target);
        const QString newName = QFileInfo(target).fileName();
        newIndex->renamed(owner, newName);
        currentNames.removeOne(owner);
        currentNames.append(newName);
        std::sort(currentNames.begin(), currentNames.end());
    }

    QCollator collator{QLocale::system()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(loaded.begin(), loaded.end(), [&](const WebsiteProject& a, const WebsiteProject& b) {
        return collator.compare(a.name, b.name) < 0;
    });

    // A file already holding exactly what the writer produces need not be written again.
    const QHash<QUuid, QString> owners = newIndex->owners(currentNames);
    for (const auto& project : loaded) {
        const QString owner = owners.value(project.id);
        const auto entry = newIndex->entries.constFind(owner);
        if (!owner.isEmpty() && entry != newIndex->entries.constEnd() && entry->stamp != FileStamp{}
            && asWritten.contains(project.id))
            newIndex->written.insert(project.id, FolderIndex::Written{owner, entry->stamp});
        else
            newIndex->dirty.insert(project.id);
    }

    unreadable = newIndex->problems;
    index = std::move(newIndex);
    const bool folderChanged = openFolderPath != root;
    const bool detachedChanged = detachedIDs != detached;
    detachedIDs = std::move(detached);
    openFolderPath = root;
    projectList = std::move(loaded);
    if (detachedChanged)
        emit detachedProjectIDsChanged();
    if (folderChanged)
        emit folderURLChanged();
    emit projectsChanged();
    if (const auto notice = unreadableNotice())
        setStorageError(notice);
    save();
}

std::optional<QString> ProjectStore::unreadableNotice() const
{
    if (unreadable.isEmpty())
        return std::nullopt;
    QStringList lines;
    for (const auto& problem : unreadable) {
        QString reason = problem.reason;
        while (reason.endsWith(u'.'))
            reason.chop(1);
        lines.append(QStringLiteral("Could not read project folder “%1”: %2.").arg(problem.folder, reason));
    }
    return lines.join(u'\n');
}

// --- Saving ----------------------------------------------------------------------------------

void ProjectStore::save()
{
    if (!openFolderPath || !index)
        return;
    const QString root = *openFolderPath;
    FolderIndex& idx = *index;
    idx.root = root;
    QStringList names = idx.refresh();
    QSet<QString> taken(names.begin(), names.end());
    QHash<QUuid, QString> owners = idx.owners(names);
    std::optional<QString> firstFailure;

    for (const auto& project : projectList) {
        try {
            QString folder = owners.value(project.id);
            if (folder.isEmpty()) {
                makePath(root);
                const QString base = safeFolderName(project.name);
                QString candidate = base;
                for (int n = 2;; ++n) {
                    if (!taken.contains(candidate)) {
                        const QString path = childPath(root, candidate);
                        if (::mkdir(encodePath(path).constData(), 0777) == 0)
                            break;
                        if (errno != EEXIST)
                            throw systemError(QStringLiteral("Could not create the folder"), path, errno);
                        // Taken under another spelling (a case-insensitive file system) or just now.
                        taken.insert(candidate);
                    }
                    candidate = base + u'-' + QString::number(n);
                }
                folder = candidate;
                taken.insert(folder);
                owners.insert(project.id, folder);
                idx.written.remove(project.id);
            }
            const QString folderPath = childPath(root, folder);
            const QString file = childPath(folderPath, QString::fromLatin1(projectFileName));
            const auto written = idx.written.constFind(project.id);
            const auto entry = idx.entries.constFind(folder);
            const bool upToDate = !idx.dirty.contains(project.id) && written != idx.written.constEnd()
                && written->folder == folder && entry != idx.entries.constEnd() && entry->stamp == written->stamp
                && entry->stamp != FileStamp{};
            if (!upToDate) {
                const QByteArray data = project.toFileData();
                // What could not be read back at the next start is not written.
                if (data.size() > env.maximumFileBytes)
                    throw FileError(QStringLiteral("The file “%1” couldn’t be saved: %2.")
                                        .arg(QDir::toNativeSeparators(file),
                                             tooLargeText(data.size(), env.maximumFileBytes, "would be")));
                writeAtomically(file, data);
                const FileStamp stamp = stampOf(file).value_or(FileStamp{});
                idx.entries.insert(folder, FolderIndex::Entry{stamp, project.id});
                idx.written.insert(project.id, FolderIndex::Written{folder, stamp});
                idx.dirty.remove(project.id);
            }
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
    lastSaveOK = !firstFailure;
    if (firstFailure)
        setStorageError(QStringLiteral("Could not save projects: ") + *firstFailure);
}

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

void ProjectStore::saveDetachedIDs()
{
    if (!openFolderPath)
        return;
    QList<QUuid> ids(detachedIDs.begin(), detachedIDs.end());
    std::sort(ids.begin(), ids.end(),
              [](const QUuid& a, const QUuid& b) { return json::uuidText(a) < json::uuidText(b); });
    Json list = Json::array();
    for (const auto& id : ids)
        list.push_back(json::fromUuid(id));
    const std::string text = json::writeCompact(list);
    writeAtomically(childPath(*openFolderPath, QString::fromLatin1(detachedListFileName)),
                    QByteArray(text.data(), qsizetype(text.size())));
}

QString ProjectStore::reportsDirectory(const WebsiteProject& project)
{
    if (!openFolderPath)
        throw noSuchFileError(QString::fromLatin1(reportsFolderName));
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

// --- Folder names -----------------------------------------------------------------------------

QString ProjectStore::safeFolderName(const QString& name)
{
    QString text = name.trimmed();
    QString replaced;
    replaced.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'/' || c == u':' || c == u'\\') {
            replaced += u'-';
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (isControlOrFormat(code))
                replaced += u'-';
            else
                replaced.append(text.constData() + i, 2);
            ++i;
        } else if (c.isSurrogate() || isControlOrFormat(c.unicode())) {
            // A lone surrogate cannot be written in a file name either.
            replaced += u'-';
        } else {
            replaced += c;
        }
    }
    qsizetype begin = 0;
    qsizetype end = replaced.size();
    const auto strippable = [](QChar c) { return c == u'.' || c == u' ' || isWhiteSpaceOrLineBreak(c); };
    while (begin < end && strippable(replaced.at(begin)))
        ++begin;
    while (end > begin && strippable(replaced.at(end - 1)))
        --end;
    QString result = text::firstCharacters(replaced.mid(begin, end - begin), 90);
    // Ninety characters of many code points each would not fit a file name.
    for (qsizetype count = text::characterCount(result); result.toUtf8().size() > maximumFolderNameBytes;)
        result = text::firstCharacters(result, --count);
    if (result.isEmpty())
        return QStringLiteral("Untitled Project");
    return result;
}

QString ProjectStore::availableDirectory(const QString& name, const QString& root,
                                         const std::optional<QString>& excluding)
{
    const QString base = safeFolderName(name);
    const QString excluded = excluding ? standardised(*excluding) : QString();
    QString candidate = childPath(root, base);
    for (int n = 2; existsAt(candidate) && (excluded.isEmpty() || standardised(candidate) != excluded); ++n)
        candidate = childPath(root, base + u'-' + QString::number(n));
    return candidate;
}

std::optional<QString> ProjectStore::ownedDirectory(const WebsiteProject& project, const QString& root)
{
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
    for (const QString& name : names) {
        if (isLink(childPath(root, name)))
            continue;
        const auto data = readWholeFile(childPath(childPath(root, name), QString::fromLatin1(projectFileName)),
                                        env.maximumFileBytes);
        if (!data)
            continue;
        const auto decoded = decodeProject(*data);
        if (decoded && decoded->id == project.id)
            return childPath(root, name);
    }
    return std::nullopt;
}

QString ProjectStore::projectDirectory(const WebsiteProject& project, const QString& root)
{
    if (auto owned = ownedDirectory(project, root))
        return *owned;
    return availableDirectory(project.name, root);
}

QString ProjectStore::nameForAddress(const QString& address)
{
    return typedHost(address);
}

std::optional<QString> ProjectStore::validURL(const QString& text)
{
    return validPageURL(text);
}

// --- Operations -------------------------------------------------------------------------------

WebsiteProject* ProjectStore::findProject(QList<WebsiteProject>& list, const QUuid& projectID)
{
    for (auto& p : list) {
        if (p.id == projectID)
            return &p;
    }
    return nullptr;
}

std::optional<QUuid> ProjectStore::create(const QString& name, const QString& url)
{
    const auto address = validURL(url);
    if (!address)
        return std::nullopt;
    WebsiteProject project;
    bool blank = true;
    for (QChar c : name) {
        if (!isWhiteSpaceOrLineBreak(c)) {
            blank = false;
            break;
        }
    }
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
    QList<WebsiteProject> list = projectList;
    WebsiteProject* project = findProject(list, projectID);
    if (!project)
        return std::nullopt;
    for (const auto& page : project->pages) {
        if (page.url == *address)
            return page.id;
    }
    PageRecord page;
    page.url = *address;
    const QUuid pageID = page.id;
    project->pages.append(std::move(page));
    commit(std::move(list), {projectID});
    return pageID;
}

void ProjectStore::rename(const QUuid& projectID, const QString& newName)
{
    QList<WebsiteProject> list = projectList;
    WebsiteProject* project = findProject(list, projectID);
    if (!project)
        return;
    const QString trimmed = newName.trimmed();
    if (trimmed.isEmpty())
        return;
    if (openFolderPath) {
        if (const auto owned = ownedDirectory(*project, *openFolderPath)) {
            const QString target = availableDirectory(trimmed, *openFolderPath, *owned);
            if (standardised(target) != standardised(*owned)) {
                try {
                    moveItem(*owned, target);
                } catch (const Error& error) {
                    setStorageError(QStringLiteral("Could not rename project folder: ") + error.description());
                    return;
                }
                if (index)
                    index->renamed(QFileInfo(*owned).fileName(), QFileInfo(target).fileName());
            }
        }
    }
    project->name = trimmed;
    commit(std::move(list), {projectID});
}

void ProjectStore::moveFolderToTrash(const QString& path)
{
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
    const QString folder = projectDirectory(*found, root);

    const QString resolvedRoot = resolved(root);
    const QString resolvedFolder = resolved(folder);
    // A link is never followed: trashing its target would leave the link dangling, and the
    // target may belong to another project or lie outside the projects folder.
    if (resolvedFolder == resolvedRoot || QFileInfo(resolvedFolder).path() != resolvedRoot || isLink(folder))
        throw noPermissionError(folder);
    const QString entry = childPath(resolvedRoot, QFileInfo(folder).fileName());

    if (deleteFolder && isDirectory(entry)) {
        const QString file = childPath(entry, QString::fromLatin1(projectFileName));
        const auto data = readWholeFile(file, env.maximumFileBytes);
        const auto decoded = data ? decodeProject(*data) : std::nullopt;
        if (!decoded || decoded->id != projectID)
            throw corruptFileError(file);
        moveFolderToTrash(entry);
    } else if (deleteFolder && existsAt(entry)) {
        // Something that is not a project folder sits where the folder would be.
        throw corruptFileError(childPath(entry, QString::fromLatin1(projectFileName)));
    }

    if (!detachedIDs.contains(projectID)) {
        detachedIDs.insert(projectID);
        emit detachedProjectIDsChanged();
    }
    saveDetachedIDs();

    QList<WebsiteProject> list = projectList;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const WebsiteProject& p) { return p.id == projectID; }),
               list.end());
    if (index) {
        index->dirty.remove(projectID);
        index->written.remove(projectID);
    }
    commit(std::move(list), {});
}

QList<ProjectStore::DetachedProject> ProjectStore::detachedProjects()
{
    QList<DetachedProject> found;
    if (!openFolderPath || !index || detachedIDs.isEmpty())
        return found;
    const QStringList names = index->refresh();
    const QHash<QUuid, QString> owners = index->owners(names);
    for (const QUuid& id : detachedIDs) {
        const QString owner = owners.value(id);
        if (owner.isEmpty())
            continue;
        const QString file = childPath(childPath(*openFolderPath, owner), QString::fromLatin1(projectFileName));
        const auto data = readWholeFile(file, env.maximumFileBytes);
        auto project = data ? decodeProject(*data) : std::nullopt;
        if (!project || project->id != id)
            continue;
        found.append(
            DetachedProject{std::move(*project), childPath(*openFolderPath, owner), QFileInfo(file).lastModified()});
    }
    QCollator collator{QLocale::system()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(found.begin(), found.end(), [&](const DetachedProject& a, const DetachedProject& b) {
        const int order = collator.compare(a.project.name, b.project.name);
        return order != 0 ? order < 0 : a.folder < b.folder;
    });
    return found;
}

WebsiteProject ProjectStore::restoreProject(const QUuid& projectID)
{
    if (!openFolderPath)
        throw noSuchFileError(QString::fromLatin1(projectFileName));
    std::optional<DetachedProject> chosen;
    if (detachedIDs.contains(projectID) && !project(projectID)) {
        for (auto& candidate : detachedProjects()) {
            if (candidate.project.id == projectID)
                chosen = std::move(candidate);
        }
    }
    if (!chosen)
        throw FileError(QStringLiteral("The removed project couldn’t be found in the projects folder."));

    detachedIDs.remove(projectID);
    try {
        saveDetachedIDs();
    } catch (const Error&) {
        detachedIDs.insert(projectID);
        throw;
    }
    emit detachedProjectIDsChanged();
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
    QList<WebsiteProject> list = projectList;
    WebsiteProject* project = findProject(list, projectID);
    if (!project)
        return;
    PageRecord* page = project->page(pageID);
    if (!page)
        return;
    change(*page);
    commit(std::move(list), {projectID});
}

void ProjectStore::mergeRecommendations(QList<WorkItem>& items, const QStringList& recommendations, Date now)
{
    QStringList keys;
    keys.reserve(recommendations.size());
    for (const auto& text : recommendations)
        keys.append(WorkItem::keyFor(text));
    const QSet<QString> current(keys.begin(), keys.end());

    QHash<QString, qsizetype> firstWithKey;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString key = items[i].key();
        items[i].isCurrent = current.contains(key);
        if (!firstWithKey.contains(key))
            firstWithKey.insert(key, i);
    }
    for (qsizetype r = 0; r < recommendations.size(); ++r) {
        const auto it = firstWithKey.constFind(keys[r]);
        if (it != firstWithKey.constEnd()) {
            items[*it].lastSeen = now;
            items[*it].isCurrent = true;
            continue;
        }
        WorkItem item;
        item.text = recommendations[r];
        item.lastSeen = now;
        firstWithKey.insert(keys[r], items.size());
        items.append(std::move(item));
    }
}

void ProjectStore::applyReport(const LocalAIReport& report, const QString& sourceText, const QString& model,
                               const QUuid& projectID, const QUuid& pageID)
{
    const Date now = Date::now();
    updatePage(projectID, pageID, [&](PageRecord& page) {
        page.aiReport = report;
        page.sourceText = sourceText;
        page.analysedAt = now;
        page.analysedWith = model;
        mergeRecommendations(page.items, report.recommendations, now);
    });
}

void ProjectStore::applyCombinedReport(const LocalAIReport& report, const QUuid& projectID, const QList<QUuid>& pageIDs,
                                       const QString& model)
{
    QList<WebsiteProject> list = projectList;
    WebsiteProject* project = findProject(list, projectID);
    if (!project)
        return;
    const Date now = Date::now();
    const QSet<QUuid> submitted(pageIDs.begin(), pageIDs.end());
    QStringList urls;
    for (const auto& page : project->pages) {
        if (submitted.contains(page.id))
            urls.append(page.url);
    }
    QList<WorkItem> items = project->combinedReview ? project->combinedReview->items : QList<WorkItem>{};
    mergeRecommendations(items, report.recommendations, now);
    CombinedReview review;
    review.report = report;
    review.pageIDs = pageIDs;
    review.pageURLs = urls;
    review.analysedAt = now;
    review.model = model;
    review.items = std::move(items);
    project->combinedReview = std::move(review);
    commit(std::move(list), {projectID});
}

void ProjectStore::updateCombinedItem(const QUuid& projectID, const QUuid& itemID,
                                      const std::function<void(WorkItem&)>& change)
{
    QList<WebsiteProject> list = projectList;
    WebsiteProject* project = findProject(list, projectID);
    if (!project || !project->combinedReview)
        return;
    for (auto& item : project->combinedReview->items) {
        if (item.id == itemID) {
            change(item);
            commit(std::move(list), {projectID});
            return;
        }
    }
}

void ProjectStore::editPageItem(const QUuid& projectID, const QUuid& pageID, const QUuid& itemID,
                                const std::function<void(WorkItem&)>& change)
{
    QList<WebsiteProject> list = projectList;
    WebsiteProject* project = findProject(list, projectID);
    if (!project)
        return;
    PageRecord* page = project->page(pageID);
    if (!page)
        return;
    for (auto& item : page->items) {
        if (item.id == itemID) {
            change(item);
            commit(std::move(list), {projectID});
            return;
        }
    }
}

void ProjectStore::setPageItemStatus(const QUuid& projectID, const QUuid& pageID, const QUuid& itemID,
                                     WorkItem::Status status)
{
    const Date now = Date::now();
    editPageItem(projectID, pageID, itemID, [&](WorkItem& item) { item.setStatus(status, now); });
}

void ProjectStore::setPageItemNotes(const QUuid& projectID, const QUuid& pageID, const QUuid& itemID,
                                    const QString& notes)
{
    editPageItem(projectID, pageID, itemID, [&](WorkItem& item) { item.notes = notes; });
}

void ProjectStore::setCombinedItemStatus(const QUuid& projectID, const QUuid& itemID, WorkItem::Status status)
{
    const Date now = Date::now();
    updateCombinedItem(projectID, itemID, [&](WorkItem& item) { item.setStatus(status, now); });
}

void ProjectStore::setCombinedItemNotes(const QUuid& projectID, const QUuid& itemID, const QString& notes)
{
    updateCombinedItem(projectID, itemID, [&](WorkItem& item) { item.notes = notes; });
}

} // namespace larkspire
