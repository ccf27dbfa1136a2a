#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The file system calls of the projects folder, on POSIX directly: opens never block, writes
// are atomic and flushed, moves never replace what is at the destination, and a symbolic link
// is never written through.
namespace larkspire::fileio {

// What a read gave: the bytes, or why the file could not be read.
class ReadResult
{
public:
    static ReadResult success(QByteArray data) { return ReadResult(std::move(data), {}); }
    static ReadResult failure(QString reason) { return ReadResult(std::nullopt, std::move(reason)); }

    bool hasValue() const { return bytes.has_value(); }
    explicit operator bool() const { return hasValue(); }
    const QByteArray& value() const& { return *bytes; }
    QByteArray&& value() && { return std::move(*bytes); }
    // Empty on success.
    const QString& error() const { return reason; }

private:
    ReadResult(std::optional<QByteArray> data, QString why)
        : bytes(std::move(data))
        , reason(std::move(why))
    { }

    std::optional<QByteArray> bytes;
    QString reason;
};

// Reads a regular file of at most `maxSize` bytes. The open never blocks, so a named pipe put
// in a file's place is refused at once instead of waiting for a writer.
ReadResult readFile(const QString& path, qint64 maxSize);
// The same into `data`, reusing its capacity: opening a folder reads hundreds of large files
// one after the other. False when it cannot be read; `why` then says why.
bool readFile(const QString& path, qint64 maxSize, QByteArray& data, QString* why = nullptr);

// Writes a temporary file beside the target, flushes it to disk and renames it over the
// target, then flushes the folder. A symbolic link at the target is replaced by the new file,
// never followed. Throws FileError.
void saveToFile(const QString& path, const QByteArray& data);

// Moves a file or folder without ever replacing something at the destination. Throws FileError.
void moveItem(const QString& from, const QString& to);

// Creates one folder. False when something of that name exists already (perhaps under another
// spelling, on a case-insensitive file system); throws FileError for any other failure.
bool createFolder(const QString& path);
// Creates the folder and every missing parent; succeeds when it is already a folder. Throws FileError.
void makePath(const QString& path);
// The non-hidden entries of a folder, in code-unit order so that "the first folder that
// holds a project" means the same thing on every run. Throws FileError.
QStringList listEntries(const QString& folder);

// The temporary files that saveToFile() left beside `target` in `folder` when its program
// ended during a save (".project.json.XXXXXX"), last changed more than `ageSeconds` ago.
QStringList staleTemporaries(const QString& folder, const QString& target, qint64 ageSeconds);
// Removes a file, not a folder; false when it could not be removed.
bool removeFile(const QString& path);

bool existsAt(const QString& path); // anything, also a dangling link
bool isLink(const QString& path);
bool isDirectory(const QString& path); // following links

// Identifies one version of a regular file, so a file that nobody touched is not read again.
struct FileStamp
{
    qint64 size = -1;
    qint64 modified = 0;
    qint64 changed = 0;
    quint64 inode = 0;
    quint64 device = 0;
    bool operator==(const FileStamp&) const = default;
};
// Nothing when the path is not a regular file (links followed).
std::optional<FileStamp> stampOf(const QString& path);

QString childPath(const QString& root, const QString& name);
// A folder's absolute path with ".", ".." and repeated slashes removed.
QString standardised(const QString& path);
// The path with symbolic links resolved, as far as it exists.
QString resolved(const QString& path);

// "it is 3.0 MB, more than the 2.0 MB a project file may hold" (`verb` "would be" for a write).
QString tooLargeText(qint64 bytes, qint64 limit, const char* verb = "is");
// "<what> “<path>”: <system error text>."
FileError systemError(const QString& what, const QString& path, int error);

} // namespace larkspire::fileio
