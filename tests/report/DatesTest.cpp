#include "report/Dates.h"

#include <gtest/gtest.h>

namespace larkspire {
namespace {

// Locale patterns carry a weekday in their long date and seconds in their short time (the C
// locale's is "HH:mm:ss"); the window and the reports show neither.
TEST(Dates, LongDateHasNoWeekdayAndShortTimeNoSeconds)
{
    const QDate date(2026, 12, 14); // a Monday
    const QTime time(1, 13, 2);
    struct Case
    {
        const char* locale;
        QString longDate;
        QString abbreviated;
        QString time;
    };
    const QList<Case> cases{
        {"C", QStringLiteral("14 December 2026"), QStringLiteral("14 Dec 2026"), QStringLiteral("01:13")},
        {"en_GB", QStringLiteral("14 December 2026"), QStringLiteral("14 Dec 2026"), QStringLiteral("01:13")},
        {"en_US", QStringLiteral("December 14, 2026"), QStringLiteral("Dec 14, 2026"), QStringLiteral("1:13 AM")},
        {"de_DE", QStringLiteral("14. Dezember 2026"), QStringLiteral("14. Dez. 2026"), QStringLiteral("01:13")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.locale);
        const QLocale locale(QString::fromLatin1(each.locale));
        EXPECT_EQ(dates::longDate(date, locale), each.longDate);
        EXPECT_EQ(dates::abbreviatedDate(date, locale), each.abbreviated);
        EXPECT_EQ(dates::shortTime(time, locale), each.time);
        for (const QString& shown : {dates::longDate(date, locale), dates::shortDate(date, locale)})
            EXPECT_FALSE(shown.contains(locale.dayName(1, QLocale::LongFormat))
                         || shown.contains(locale.dayName(1, QLocale::ShortFormat)))
                << shown.toStdString();
    }
}

} // namespace
} // namespace larkspire
