#pragma once

#include <QString>

#include <optional>

namespace larkspire {

// The page address rule: turns a typed address into the one normalised text under which a
// page is stored, compared and fetched, or rejects it. The same input always gives the same
// result, and a result passed through the rule again comes back unchanged.
std::optional<QString> validURL(const QString& text);

} // namespace larkspire
