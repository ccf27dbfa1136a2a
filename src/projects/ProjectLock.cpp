/*
 * Provides an exclusive lock on a hidden file beside a target file, using LockFileEx on a handle
 * on Windows and flock on a descriptor elsewhere. The waiting constructor keeps making
 * non-blocking attempts, sleeping 1, 2, 4, 8, 16 and then 25 ms between them until the timeout.
 * After that it throws a FileError that names the holder read from the lock file. tryLock makes a
 * single attempt. Whoever gets the lock writes its holder line into the file. release unlocks and
 * closes, and the move operations swap the handle or descriptor, so at most one object releases a
 * given lock.
 */
#include "projects/ProjectLock.h"

#include "core/Error.h"
#include "projects/FileIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace larkspire {

namespace {

// What a holder writes is one short line; anything longer is not ours and is cut.
constexpr qsizetype holderTextLimit = 200;

// Uses the executable's file name when a QCoreApplication exists, falls back to glibc's short
// invocation name, and otherwise uses a generic phrase.
QString programName()
{
    if (QCoreApplication::instance()) {
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        if (!name.isEmpty())
            return name;
    }
#if defined(__GLIBC__)
    return QFile::decodeName(program_invocation_short_name);
#else
    return QStringLiteral("another program");
#endif
}

// The holder's line as a held lock file names it, made safe to show: one line, printable.
QString shownHolder(const QByteArray& bytes)
{
    // At most 200 bytes are decoded. Trimming removes the newline the holder wrote, and any other
    // non-printable character, such as an inner line break, becomes a space.
    QString text = QString::fromUtf8(bytes.left(holderTextLimit)).trimmed();
    for (QChar& c : text) {
        if (!c.isPrint())
            c = u' ';
    }
    return text;
}

// When the holder text is empty or unreadable, the message simply leaves out the parenthesis.
FileError heldError(const QString& folder, const char* target, const QByteArray& holder)
{
    const QString file = QDir::toNativeSeparators(fileio::childPath(folder, QString::fromLatin1(target)));
    const QString who = shownHolder(holder);
    return FileError(
        who.isEmpty()
            ? QStringLiteral("The file “%1” couldn’t be saved: another program is saving it.").arg(file)
            : QStringLiteral("The file “%1” couldn’t be saved: another program is saving it (%2).").arg(file, who));
}

} // namespace

QString ProjectLock::lockFileName(const char* target)
{
    const QString name = QString::fromLatin1(target);
    // "project.json" becomes ".project.json.lock", while a target that already starts with a dot,
    // such as ".x", becomes ".x.lock" with no second dot.
    return (name.startsWith(u'.') ? name : u'.' + name) + QStringLiteral(".lock");
}

QString ProjectLock::holderText()
{
#ifdef _WIN32
    const auto pid = qint64(GetCurrentProcessId());
#else
    const auto pid = qint64(::getpid());
#endif
    return QStringLiteral("%1, process %2").arg(programName()).arg(pid);
}

// The members start out empty (null or -1) from their initialisers, so the release inside the
// assignment does nothing here.
ProjectLock::ProjectLock(ProjectLock&& other) noexcept
{
    *this = std::move(other);
}

ProjectLock& ProjectLock::operator=(ProjectLock&& other) noexcept
{
    if (this != &other) {
        // This object drops its own lock before taking the other's. After the swap, `other` holds
        // the emptied value and will not release anything.
        release();
#ifdef _WIN32
        std::swap(handle, other.handle);
#else
        std::swap(fd, other.fd);
#endif
    }
    return *this;
}

ProjectLock::~ProjectLock()
{
    release();
}

#ifdef _WIN32

void ProjectLock::release() noexcept
{
    // A null handle means no lock is held, which is the state after a move, a release or a failed
    // open.
    if (!handle)
        return;
    OVERLAPPED whole = {};
    UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(handle);
    handle = nullptr;
}

namespace {

HANDLE openLockFile(const QString& path)
{
    // OPEN_ALWAYS creates the file when it is missing. The share flags let other processes open
    // the same file to wait on it, and let the file be renamed or deleted while it is open.
    return CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                       GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
}

bool lockNow(HANDLE handle)
{
    OVERLAPPED whole = {};
    // An offset of 0 with a length of MAXDWORD twice covers the whole file. FAIL_IMMEDIATELY makes
    // this a single attempt.
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole);
}

void writeHolder(HANDLE handle)
{
    const QByteArray line = ProjectLock::holderText().toUtf8() + '\n';
    // Rewinds, writes, then cuts the file at the new end, so that no tail of a longer earlier line
    // remains. The results are ignored because the line is only informative.
    SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
    DWORD written = 0;
    WriteFile(handle, line.constData(), DWORD(line.size()), &written, nullptr);
    SetEndOfFile(handle);
}

QByteArray readHolder(const QString& path)
{
    QFile file(path);
    // Reads through a fresh open of the path, because the constructor releases its own handle
    // before calling this.
    return file.open(QIODevice::ReadOnly) ? file.read(holderTextLimit) : QByteArray();
}

} // namespace

ProjectLock::ProjectLock(const QString& folder, std::chrono::milliseconds timeout, const char* target)
{
    const QString path = fileio::childPath(folder, lockFileName(target));
    handle = openLockFile(path);
    if (handle == INVALID_HANDLE_VALUE) {
        // Resets to null so the rule "non-null means open" holds for release.
        handle = nullptr;
        throw FileError(QStringLiteral("The file “%1” couldn’t be saved: the lock file cannot be made.")
                            .arg(QDir::toNativeSeparators(path)));
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    while (!lockNow(handle)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The handle is released by hand because a destructor does not run for an object whose
            // constructor throws.
            release();
            throw heldError(folder, target, readHolder(path));
        }
        std::this_thread::sleep_for(pause);
        // The pause doubles up to a ceiling of 25 ms, giving waits of 1, 2, 4, 8, 16, 25, 25… ms.
        pause = std::min(pause * 2, std::chrono::milliseconds(25));
    }
    writeHolder(handle);
}

std::optional<ProjectLock> ProjectLock::tryLock(const QString& folder, const char* target)
{
    ProjectLock lock;
    lock.handle = openLockFile(fileio::childPath(folder, lockFileName(target)));
    if (lock.handle == INVALID_HANDLE_VALUE) {
        lock.handle = nullptr;
        return std::nullopt;
    }
    // When the lock is held, the local object's destructor closes the handle as the function
    // returns.
    if (!lockNow(lock.handle))
        return std::nullopt;
    writeHolder(lock.handle);
    return lock;
}

#else

void ProjectLock::release() noexcept
{
    if (fd < 0)
        return;
    // Closing the descriptor drops the lock; the file stays for the next holder, so that two
    // programs never lock two different files of the same name.
    ::close(fd);
    fd = -1;
}

namespace {

// A link is never followed: the lock file must be the folder's own.
int openLockFile(const QString& path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO placed under that name. O_CLOEXEC keeps a
    // program started from this one from inheriting the descriptor and keeping the lock alive.
    // 0666 is reduced by the umask.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
}

bool lockNow(int fd)
{
    for (;;) {
        // Only EINTR is retried. On any other failure errno is left for the caller, which tells a
        // held lock (EWOULDBLOCK) from a real error.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void writeHolder(int fd)
{
    const QByteArray line = ProjectLock::holderText().toUtf8() + '\n';
    // Truncating first means a shorter line leaves no tail behind. pwrite at offset 0 does not
    // depend on the descriptor's position.
    if (::ftruncate(fd, 0) == 0) {
        // Only a hint for whoever waits: a failed write does not matter.
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, line.constData(), size_t(line.size()), 0);
    }
}

QByteArray readHolder(int fd)
{
    QByteArray text(holderTextLimit, Qt::Uninitialized);
    // A negative or zero result gives an empty holder, which heldError turns into the message
    // without a name.
    const ssize_t got = ::pread(fd, text.data(), size_t(text.size()), 0);
    text.truncate(got > 0 ? qsizetype(got) : 0);
    return text;
}

} // namespace

ProjectLock::ProjectLock(const QString& folder, std::chrono::milliseconds timeout, const char* target)
{
    const QString path = fileio::childPath(folder, lockFileName(target));
    fd = openLockFile(path);
    if (fd < 0)
        throw fileio::systemError(QStringLiteral("Could not lock the project in"), folder, errno);
    struct stat info;
    // Anything other than a regular file at the lock's name, such as a FIFO, is refused with
    // EINVAL.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        release();
        throw fileio::systemError(QStringLiteral("Could not lock the project in"), folder, EINVAL);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    while (!lockNow(fd)) {
        // errno is saved before release, because close may change it.
        if (errno != EWOULDBLOCK) {
            const int error = errno;
            release();
            throw fileio::systemError(QStringLiteral("Could not lock the project in"), folder, error);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // The holder is read while the descriptor is still open, because release closes it.
            const QByteArray holder = readHolder(fd);
            release();
            throw heldError(folder, target, holder);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(25));
    }
    writeHolder(fd);
}

std::optional<ProjectLock> ProjectLock::tryLock(const QString& folder, const char* target)
{
    ProjectLock lock;
    lock.fd = openLockFile(fileio::childPath(folder, lockFileName(target)));
    // On either failure the local object's destructor closes any descriptor that was opened.
    if (lock.fd < 0 || !lockNow(lock.fd))
        return std::nullopt;
    writeHolder(lock.fd);
    return lock;
}

#endif

} // namespace larkspire
