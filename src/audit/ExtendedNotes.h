#pragma once

#include "audit/ExtendedChecks.h"
#include "audit/Finding.h"

#include <QList>
#include <QString>

#include <optional>

namespace larkspire::extendedNotes {

// What the extended checks add to a finding of the fixed audit, read from the two saved records, or nothing when
// they agree: the head ends before the title, description or canonical the audit found, so search engines ignore
// it; or search engines read a noindex the audit missed, or none where it saw one. The audit's own texts stay.
std::optional<QString> qualification(const Finding& finding, const ExtendedChecks& extended);

// The extended checks with a problem or a warning: problems first, then warnings, each in check order.
QList<ExtendedCheck> needingAttention(const ExtendedChecks& extended);

} // namespace larkspire::extendedNotes
