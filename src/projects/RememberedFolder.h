#pragma once

#include <QString>

#include <optional>

namespace larkspire {

// The projects folder remembered in the preferences for the next start. The bookmark is a
// small JSON object of ours naming the folder; a value in an older form, or a path not in
// its clean absolute form, still resolves but asks to be renewed.
class RememberedFolder
{
public:
    static constexpr const char* bookmarkKey = "Larkspire.projectFolderBookmark.v04";

    // `settingsFile` empty = the application's QSettings (organisation and application "Larkspire").
    explicit RememberedFolder(QString settingsFile);

    struct Bookmark
    {
        QString folder;
        bool stale = false; // remember the folder again to renew the bookmark
    };
    // Nothing when no folder is remembered. Throws FileError when the bookmark is malformed
    // or its folder is gone.
    std::optional<Bookmark> resolve() const;
    // Throws FileError when the preferences cannot be written.
    void remember(const QString& folder) const;

private:
    QString settingsFile;
};

} // namespace larkspire
