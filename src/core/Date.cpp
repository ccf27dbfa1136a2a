/*
 * Converts between Qt date-times and seconds since the 2001 reference moment.
 */
#include "core/Date.h"

#include <QTimeZone>

namespace larkspire {

namespace {
// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 referenceEpochMs = 978307200000LL;
} // namespace

Date Date::now()
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    return Date{double(ms - referenceEpochMs) / 1000.0};
}

Date Date::fromDateTime(const QDateTime& dateTime)
{
    return Date{double(dateTime.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0};
}

QDateTime Date::toDateTime() const
{
    // The qint64 cast drops fractions of a millisecond: 0.0015 seconds becomes 1 ms after the
    // reference.
    const double ms = secondsSinceReference * 1000.0 + double(referenceEpochMs);
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), QTimeZone::utc());
}

} // namespace larkspire
