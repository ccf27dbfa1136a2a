#pragma once

#include <QString>

namespace larkspire {

// Moves a file or folder to the user's Trash (on Linux the freedesktop Trash: the home trash,
// made when missing, or the trash of the mount that holds the item) and checks that it arrived
// there. Throws FileError when the item could not be trashed or its place in the Trash cannot
// be confirmed; the item is then still where it was, or the error says that it is not.
void moveToTrash(const QString& path);

} // namespace larkspire
