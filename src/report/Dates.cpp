/*
 * Formats dates and times by taking the locale's own long date, short date or short time pattern,
 * cutting out the weekday name or the seconds with a regular expression, and formatting with what
 * is left. The overloads that take a stored Date convert it to local time first, then hand its
 * date and time parts to the same formatters with the system locale.
 */
#include "report/Dates.h"

#include <QRegularExpression>

namespace larkspire::dates {

namespace {

// A weekday name ("dddd", "ddd") with the separator around it, wherever the locale puts it.
QString withoutWeekday(QString format)
{
    // For "dddd, d MMMM yyyy" the match is "dddd, ", which becomes one space and is trimmed away,
    // leaving "d MMMM yyyy"; "d" and "dd" day numbers are never matched.
    static const QRegularExpression weekday(QStringLiteral("\\s*,?\\s*\\bd{3,4}\\b\\.?,?\\s*"));
    format.replace(weekday, QStringLiteral(" "));
    return format.trimmed();
}

// Seconds ("ss", "s") with the separator before them, and what is left of an empty pair.
QString withoutSeconds(QString format)
{
    // "HH:mm:ss" loses ":ss" and becomes "HH:mm"; any fractional seconds after them go too.
    static const QRegularExpression seconds(QStringLiteral("[:.]s{1,2}(\\.z+)?"));
    format.remove(seconds);
    return format.trimmed();
}

} // namespace

QString longDate(const QDate& date, const QLocale& locale)
{
    return locale.toString(date, withoutWeekday(locale.dateFormat(QLocale::LongFormat)));
}

QString abbreviatedDate(const QDate& date, const QLocale& locale)
{
    QString format = withoutWeekday(locale.dateFormat(QLocale::LongFormat));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format);
}

QString shortTime(const QTime& time, const QLocale& locale)
{
    return locale.toString(time, withoutSeconds(locale.timeFormat(QLocale::ShortFormat)));
}

QString shortDate(const QDate& date, const QLocale& locale)
{
    return locale.toString(date, withoutWeekday(locale.dateFormat(QLocale::ShortFormat)));
}

QDateTime local(Date date)
{
    return date.toDateTime().toLocalTime();
}

QString abbreviatedDate(Date date)
{
    return abbreviatedDate(local(date).date());
}

QString abbreviatedDateTime(Date date)
{
    const QDateTime moment = local(date);
    return abbreviatedDate(moment.date()) + QStringLiteral(", ") + shortTime(moment.time());
}

QString defaultDateTime(Date date)
{
    const QDateTime moment = local(date);
    return shortDate(moment.date()) + u' ' + shortTime(moment.time());
}

} // namespace larkspire::dates
