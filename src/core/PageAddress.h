#pragma once

#include "core/Error.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace larkspire {

// The page address rule: turns a typed address into the one normalised text under which a
// page is stored, compared and fetched, or rejects it. The same input always gives the same
// result, and a result passed through the rule again comes back unchanged.
std::optional<QString> validURL(const QString& text);

// Page addresses never carry credentials: an address whose authority names a user or a password
// (even an empty one, "https://@host/") is refused everywhere one is taken, with this error, so
// that a password is never sent, stored or printed.
class CredentialsError : public MessageError
{
public:
    CredentialsError();
};

// True when the typed address, read as validURL reads it, has a user part or a password part.
bool hasCredentials(QStringView typed);

// Throws CredentialsError when hasCredentials(typed).
void refuseCredentials(QStringView typed);

// The typed text with its user and password parts removed, for messages that repeat an address.
QString withoutCredentials(QStringView typed);

} // namespace larkspire
