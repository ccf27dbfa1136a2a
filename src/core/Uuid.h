#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace larkspire::json {

// The text form of identifiers in project files, folder names and the command line:
// canonical 36-character upper-case UUID text.
QString uuidText(const QUuid& id);
// Accepts the canonical form in either letter case; an empty optional otherwise.
std::optional<QUuid> parseUuid(const QString& text);

} // namespace larkspire::json
