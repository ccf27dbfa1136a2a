/*
 * Wraps the POSIX calls the projects folder needs, turning failures into FileError messages, false
 * returns or empty results carrying the system's error text. Reads use a non-blocking open and a
 * loop bounded by the size limit. Saves write a hidden temporary file beside the target, flush it,
 * rename it over the target and then flush the folder. Moves refuse to replace anything at the
 * destination. Every path is converted with QFile's name encoding before it reaches a system call.
 */
#include "projects/FileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace larkspire::fileio {

namespace {

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray encodePath(const QString& path)
{
    return QFile::encodeName(path);
}

QString megabytes(qint64 bytes)
{
    // Uses one decimal below 10 MiB and none above, so 3 MiB gives "3.0" and 25 MiB gives "25".
    return QString::number(double(bytes) / (1024 * 1024), 'f', bytes < 10 * 1024 * 1024 ? 1 : 0);
}

mode_t creationMode()
{
    // The umask can only be read by setting it, so it is set to 0 and then restored. Because the
    // result is static, this happens once. A umask of 022 gives 0644, the mode an ordinary file
    // creation would get.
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
    // A folder that cannot be opened is simply not flushed; the save has already succeeded.
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

QString tooLargeText(qint64 bytes, qint64 limit, const char* verb)
{
    return QStringLiteral("it %1 %2 MB, more than the %3 MB a project file may hold")
        .arg(QLatin1String(verb), megabytes(bytes), megabytes(limit));
}

FileError systemError(const QString& what, const QString& path, int error)
{
    return FileError(QStringLiteral("%1 “%2”: %3.").arg(what, QDir::toNativeSeparators(path), systemErrorText(error)));
}

bool readFile(const QString& path, qint64 maxSize, QByteArray& data, QString* why)
{
    // Without O_NONBLOCK, opening a named pipe put in a file's place would wait for a writer for ever.
    const int fd = ::open(encodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (why)
            *why = systemErrorText(errno);
        return false;
    }
    struct stat info;
    // Refuses anything that is not a regular file, and any file whose reported size is already
    // over the limit.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxSize;
    if (!ok && why)
        *why = S_ISREG(info.st_mode) ? tooLargeText(info.st_size, maxSize) : QStringLiteral("it is not a regular file");
    if (ok) {
        // One byte more than the size tells a file that grew meanwhile from one that did not.
        data.resize(qsizetype(info.st_size) + 1);
        qsizetype filled = 0;
        for (;;) {
            // When the buffer is full, a size above maxSize means the file is too large. Otherwise
            // the buffer doubles, capped at maxSize + 1. For example, with maxSize 100 and a
            // reported size of 40, the buffer grows from 41 to 82 to 101; filling all 101 bytes
            // proves the file is too large.
            if (filled == data.size()) {
                if (data.size() > maxSize) {
                    ok = false;
                    break;
                }
                data.resize(std::min<qsizetype>(data.size() * 2, maxSize + 1));
            }
            const ssize_t got = ::read(fd, data.data() + filled, size_t(data.size() - filled));
            // An interrupted read is simply retried.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                ok = false;
                break;
            }
            // End of file.
            if (got == 0)
                break;
            filled += got;
        }
        // Keeps only the bytes read, while the buffer's capacity stays available for the next
        // file.
        data.truncate(filled);
        if (ok && filled > maxSize && why)
            *why = tooLargeText(filled, maxSize);
        ok = ok && filled <= maxSize;
    }
    ::close(fd);
    return ok;
}

ReadResult readFile(const QString& path, qint64 maxSize)
{
    QByteArray data;
    QString why;
    if (!readFile(path, maxSize, data, &why))
        return ReadResult::failure(why);
    return ReadResult::success(std::move(data));
}

void saveToFile(const QString& path, const QByteArray& data)
{
    const QFileInfo target(path);
    const auto failure = [&](int error) {
        return FileError(QStringLiteral("The file “%1” couldn’t be saved: %2")
                             .arg(QDir::toNativeSeparators(path), systemErrorText(error)));
    };
    // For "/p/a/project.json" this gives "/p/a/.project.json.XXXXXX". The leading dot hides it
    // from listEntries, and staleTemporaries matches this exact shape.
    QByteArray temporary
        = encodePath(target.path() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    // mkostemp fills in the X's and creates the file exclusively, with mode 0600, which is why
    // fchmod follows.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw failure(errno);
    // Closes and deletes the temporary file, so a failed save leaves nothing behind.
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
        // A write of zero bytes sets no errno, so it is reported as a full disk.
        if (written <= 0)
            throw abandon(written < 0 ? errno : ENOSPC);
        done += qsizetype(written);
    }
    // Flushing before the rename ensures the name never points at a file whose data was lost in a
    // crash.
    if (::fsync(fd) != 0)
        throw abandon(errno);
    // Close can still report a delayed write error; the descriptor is gone either way, so only the
    // unlink remains.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw failure(error);
    }
    // The rename replaces the target atomically; a symbolic link at the target is itself replaced,
    // not followed.
    if (::rename(temporary.constData(), encodePath(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw failure(error);
    }
    syncFolder(target.path());
}

void moveItem(const QString& from, const QString& to)
{
    const QByteArray source = encodePath(from);
    const QByteArray target = encodePath(to);
#ifdef RENAME_NOREPLACE
    // With RENAME_NOREPLACE, the kernel refuses an existing destination in the same step as the
    // move. EINVAL or ENOSYS mean the file system or kernel lacks the flag, so the code falls back
    // to checking first and then renaming.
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

bool createFolder(const QString& path)
{
    // The 0777 mode is reduced by the process umask.
    if (::mkdir(encodePath(path).constData(), 0777) == 0)
        return true;
    if (errno != EEXIST)
        throw systemError(QStringLiteral("Could not create the folder"), path, errno);
    return false;
}

void makePath(const QString& path)
{
    // Recurses upward until it reaches a path that exists. The root is its own parent, which ends
    // the recursion. EEXIST after mkdir is accepted because the folder may have appeared in the
    // meantime.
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

QStringList listEntries(const QString& folder)
{
    DIR* dir = ::opendir(encodePath(folder).constData());
    if (!dir)
        throw systemError(QStringLiteral("Could not list the folder"), folder, errno);
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        // Skips ".", "..", hidden entries and the save temporaries.
        if (entry->d_name[0] == '.')
            continue;
        names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    // QString comparison orders by UTF-16 code units, independent of locale.
    std::sort(names.begin(), names.end());
    return names;
}

QStringList staleTemporaries(const QString& folder, const QString& target, qint64 ageSeconds)
{
    QStringList found;
    DIR* dir = ::opendir(encodePath(folder).constData());
    if (!dir)
        return found;
    // mkostemp() replaces exactly six X.
    const QByteArray prefix = encodePath(u'.' + target + u'.');
    // For a target of "project.json", the prefix ".project.json." is 14 bytes long, so a match
    // must be exactly 20 bytes.
    const size_t nameLength = size_t(prefix.size()) + 6;
    // Files changed at or after this moment are treated as possibly still in use by a save.
    const time_t before = ::time(nullptr) - time_t(ageSeconds);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strlen(entry->d_name) != nameLength
            || std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) != 0)
            continue;
        const QString path = childPath(folder, QFile::decodeName(entry->d_name));
        struct stat info;
        // lstat ensures a link with a matching name is never counted.
        if (::lstat(encodePath(path).constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_mtime < before)
            found.append(path);
    }
    ::closedir(dir);
    return found;
}

bool removeFile(const QString& path)
{
    return ::unlink(encodePath(path).constData()) == 0;
}

bool existsAt(const QString& path)
{
    struct stat info;
    return ::lstat(encodePath(path).constData(), &info) == 0;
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

std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat info;
    if (::stat(encodePath(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Times are combined into nanoseconds. The inode and device numbers tell a replaced file from
    // the original even when its size and times are equal.
    return FileStamp{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                     qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec, quint64(info.st_ino),
                     quint64(info.st_dev)};
}

QString childPath(const QString& root, const QString& name)
{
    // Plain concatenation, with no cleaning of the result.
    return root + u'/' + name;
}

QString standardised(const QString& path)
{
    // A relative path is made absolute against the current working folder first.
    return QDir::cleanPath(QDir(path).absolutePath());
}

QString resolved(const QString& path)
{
    const QString clean = standardised(path);
    // canonicalFilePath is empty when the path does not exist. In that case the parent is resolved
    // recursively and the last name is appended, so "/p/link/new" becomes the link's real target
    // plus "/new".
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QFileInfo info(clean);
    if (info.path() == clean)
        return clean;
    return QDir::cleanPath(resolved(info.path()) + u'/' + info.fileName());
}

} // namespace larkspire::fileio
