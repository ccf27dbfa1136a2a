/*
 * Stores a projects folder as a small JSON bookmark in QSettings and reads it back, using either
 * the application's default settings or an INI file when a path is given. remember writes the
 * version and the standardised path under bookmarkKey, then syncs and fails on any write error.
 * resolve reads the value back, checks its shape and that the path is absolute, confirms the
 * folder exists, and marks the result stale when the version is older or the path is not clean.
 * Each call opens its own QSettings, so the two methods share state only through the stored value.
 */
#include "projects/RememberedFolder.h"

#include "core/Error.h"
#include "core/Json.h"
#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "projects/FileIO.h"

#include <QDir>
#include <QSettings>

#include <nlohmann/json.hpp>

#include <memory>

namespace larkspire {

namespace {

// The version remember writes; resolve marks a bookmark stale when it has no integer version at
// least this high.
constexpr int bookmarkVersion = 1;

std::unique_ptr<QSettings> openSettings(const QString& file)
{
    if (file.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("Larkspire"), QStringLiteral("Larkspire"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

FileError malformedBookmark()
{
    return FileError(QStringLiteral("The bookmark of the projects folder isn’t in the correct format."));
}

} // namespace

RememberedFolder::RememberedFolder(QString settingsFile)
    : settingsFile(std::move(settingsFile))
{ }

std::optional<RememberedFolder::Bookmark> RememberedFolder::resolve() const
{
    const QVariant stored = openSettings(settingsFile)->value(QString::fromLatin1(bookmarkKey));
    // An absent key and an empty value both mean nothing is remembered, not that the bookmark is
    // malformed.
    if (!stored.isValid() || stored.toByteArray().isEmpty())
        return std::nullopt;
    Json object;
    try {
        object = json::parse(stored.toByteArray());
    } catch (const Error&) {
        // A parse failure of type Error is reported as the bookmark's own format error rather than
        // as the parser's message.
        throw malformedBookmark();
    }
    if (!object.is_object() || !object.contains("path") || !object["path"].is_string())
        throw malformedBookmark();
    const QString path = json::toQString(object["path"].get<std::string>());
    // Only a non-empty absolute path is accepted; anything else counts as malformed, not merely
    // stale.
    if (path.isEmpty() || QDir::isRelativePath(path))
        throw malformedBookmark();
    // A well-formed bookmark whose folder no longer exists is a separate error that names the
    // folder.
    if (!fileio::isDirectory(path))
        throw FileError(QStringLiteral("The folder “%1” couldn’t be opened because there is no such folder.")
                            .arg(QDir::toNativeSeparators(path)));
    Bookmark result;
    result.folder = path;
    const bool current = object.contains("version") && object["version"].is_number_integer()
        && object["version"].get<int>() >= bookmarkVersion;
    // For example, version 1 with path "/home/a/../b" resolves to that folder but stale, because
    // cleanPath gives "/home/b". A missing version also makes the bookmark stale.
    result.stale = !current || QDir::cleanPath(path) != path;
    return result;
}

void RememberedFolder::remember(const QString& folder) const
{
    Json bookmark = Json::object();
    bookmark["version"] = bookmarkVersion;
    bookmark["path"] = json::fromString(fileio::standardised(folder));
    const std::string text = json::dump(bookmark);
    const auto settings = openSettings(settingsFile);
    // The JSON text is stored as bytes, which resolve reads back with toByteArray.
    settings->setValue(QString::fromLatin1(bookmarkKey), QByteArray(text.data(), qsizetype(text.size())));
    settings->sync();
    // sync flushes the value first, so a failed write shows up in status here.
    if (settings->status() != QSettings::NoError)
        throw FileError(QStringLiteral("The preferences file “%1” couldn’t be saved.")
                            .arg(QDir::toNativeSeparators(settings->fileName())));
}

} // namespace larkspire
