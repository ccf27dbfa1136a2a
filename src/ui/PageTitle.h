#pragma once

#include <QString>

namespace larkspire {

// The first line of a page row: the path of the stored address ("/" for a bare host with
// a slash), or "Homepage" when the address has no path or does not parse. Query and
// fragment are never shown.
QString pageTitle(const QString& storedURL);

} // namespace larkspire
