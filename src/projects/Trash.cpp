// GIO first: its headers use "signals" as a field name, which Qt defines as a macro.
#ifdef LARKSPIRE_HAVE_GIO
#include <gio/gio.h>
#endif

#include "projects/Trash.h"

#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#ifdef LARKSPIRE_HAVE_GIO
#include <dlfcn.h>
#endif

namespace larkspire {

namespace {

FileError trashError(const QString& path, const QString& why)
{
    return FileError(QStringLiteral("“%1” couldn’t be moved to the Trash: %2").arg(QFileInfo(path).fileName(), why));
}

bool existsAt(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

#ifdef LARKSPIRE_HAVE_GIO

// GIO and GObject are loaded on the first move to the Trash, so that a program that never moves anything
// (most runs of the command line) starts without them and the libraries behind them.
struct Gio
{
    decltype(&g_file_new_for_path) fileForPath = nullptr;
    decltype(&g_file_trash) trash = nullptr;
    decltype(&g_object_unref) unref = nullptr;
    QString failure;
};

const Gio& gio()
{
    static const Gio loaded = [] {
        Gio gio;
        void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library) {
            gio.fileForPath = reinterpret_cast<decltype(gio.fileForPath)>(::dlsym(library, "g_file_new_for_path"));
            gio.trash = reinterpret_cast<decltype(gio.trash)>(::dlsym(library, "g_file_trash"));
            gio.unref = reinterpret_cast<decltype(gio.unref)>(::dlsym(library, "g_object_unref"));
        }
        if (!gio.fileForPath || !gio.trash || !gio.unref) {
            const char* why = ::dlerror();
            gio.failure = why ? QString::fromLocal8Bit(why) : QStringLiteral("libgio-2.0.so.0 has no Trash");
        }
        return gio;
    }();
    return loaded;
}

// The top folder of the mount that holds `path`: the last folder, walking up, on the same device.
QString mountTop(const QString& path)
{
    struct stat start;
    if (::stat(QFile::encodeName(path).constData(), &start) != 0)
        return {};
    QString top = path;
    for (;;) {
        const QString parent = QFileInfo(top).path();
        struct stat info;
        if (parent == top || ::stat(QFile::encodeName(parent).constData(), &info) != 0 || info.st_dev != start.st_dev)
            return top;
        top = parent;
    }
}

// True when the home trash or one of the mount's trash folders (.Trash/UID, .Trash-UID) holds an
// entry whose recorded original path is the item's.
bool arrivedInTrash(const QString& path, const QString& homeTrash, const QString& top)
{
    QStringList trashes{homeTrash};
    if (!top.isEmpty()) {
        const QString uid = QString::number(::getuid());
        trashes << top + QStringLiteral("/.Trash/") + uid << top + QStringLiteral("/.Trash-") + uid;
    }
    const QString name = QFileInfo(path).fileName();
    for (const QString& trash : trashes) {
        QDir info(trash + QStringLiteral("/info"));
        // Matched by hand: a folder name may hold "[" or "*", which a name filter reads as a pattern.
        const QStringList entries = info.entryList({QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden);
        for (const QString& entry : entries) {
            if (!entry.startsWith(name))
                continue;
            QFile file(info.filePath(entry));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.startsWith("Path="))
                    continue;
                const QString recorded = QUrl::fromPercentEncoding(line.mid(5).trimmed());
                const QString original = QDir::isAbsolutePath(recorded) ? recorded : top + u'/' + recorded;
                const QString stored = trash + QStringLiteral("/files/") + entry.chopped(int(qstrlen(".trashinfo")));
                if (QDir::cleanPath(original) == path && existsAt(stored))
                    return true;
            }
        }
    }
    return false;
}

#endif

} // namespace

void moveToTrash(const QString& itemPath)
{
    const QString path = QDir::cleanPath(QFileInfo(itemPath).absoluteFilePath());
    if (!existsAt(path))
        throw trashError(path, QStringLiteral("there is no such item."));
#ifdef LARKSPIRE_HAVE_GIO
    const QString top = mountTop(QFileInfo(path).path());
    const Gio& library = gio();
    if (!library.failure.isEmpty())
        throw trashError(path, QStringLiteral("GIO could not be loaded (%1).").arg(library.failure));
    GFile* file = library.fileForPath(QFile::encodeName(path).constData());
    GError* error = nullptr;
    const bool trashed = library.trash(file, nullptr, &error);
    library.unref(file);
    if (!trashed) {
        const QString why = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
        if (error)
            g_error_free(error);
        throw trashError(path, why.endsWith(u'.') ? why : why + u'.');
    }
    const QString homeTrash = QFile::decodeName(g_get_user_data_dir()) + QStringLiteral("/Trash");
    if (!arrivedInTrash(path, homeTrash, top))
        throw trashError(path,
                         existsAt(path) ? QStringLiteral("it is still in its place.")
                                        : QStringLiteral("it was moved away, but not found in the Trash."));
#else
    QFile item(path);
    QString placed;
    if (!item.moveToTrash(placed))
        throw trashError(path, item.errorString());
    // Qt 6.4 can fall back to a "files" folder beside the current directory and still report success.
    if (placed.isEmpty() || !existsAt(placed)
        || QFileInfo(placed).absoluteFilePath().startsWith(QDir::currentPath() + QStringLiteral("/files/")))
        throw trashError(path, QStringLiteral("it was moved to “%1”, which is not the Trash.").arg(placed));
#endif
}

} // namespace larkspire
