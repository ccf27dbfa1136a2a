#pragma once

#include <QDateTime>

#include <compare>

namespace larkspire {

// A moment in time held as seconds (with fraction) since 2001-01-01 00:00:00 UTC, the
// form dates take in every JSON document of the system; kept as the number itself so that
// a date read from a file is written back unchanged.
struct Date
{
    double secondsSinceReference = 0;

    static Date now();
    static Date fromDateTime(const QDateTime& dateTime);
    QDateTime toDateTime() const; // UTC, millisecond resolution

    auto operator<=>(const Date&) const = default;
};

} // namespace larkspire
