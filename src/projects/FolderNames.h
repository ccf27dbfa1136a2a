#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace larkspire {

// The folder name for a project name: separators and control characters replaced, dots and
// spaces stripped from the ends, at most 90 characters, "Untitled Project" when empty.
QString safeFolderName(const QString& name);
// The first free folder for a name inside root ("Acme", "Acme-2", …); `excluding` counts as free.
QString availableDirectory(const QString& name, const QString& root,
                           const std::optional<QString>& excluding = std::nullopt);

// Creates the first free folder for a name inside root (made when missing), passing over the
// names in `taken` and adding the new one to them; returns the new folder's name. Throws FileError.
QString createFolderNamed(const QString& name, const QString& root, QSet<QString>& taken);

} // namespace larkspire
