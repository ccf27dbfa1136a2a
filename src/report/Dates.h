#pragma once

#include "core/Json.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

// Dates as the window and the client reports show them, in the user's locale and time zone.
// Locale formats are trimmed of what the reader does not need: the long date has no weekday
// and a time has no seconds, whatever the locale's own pattern holds (the C locale's short
// time is "HH:mm:ss").
namespace larkspire::dates {

QString longDate(const QDate& date, const QLocale& locale = QLocale::system()); // "14 December 2026"
QString abbreviatedDate(const QDate& date, const QLocale& locale = QLocale::system()); // "14 Dec 2026"
QString shortTime(const QTime& time, const QLocale& locale = QLocale::system()); // "14:05"
QString shortDate(const QDate& date, const QLocale& locale = QLocale::system()); // the locale's short date

// A stored date in local time.
QDateTime local(Date date);
QString abbreviatedDate(Date date); // "14 Dec 2026"
QString abbreviatedDateTime(Date date); // "14 Dec 2026, 14:05"
QString defaultDateTime(Date date); // the locale's short date and short time

} // namespace larkspire::dates
