/*
 * Checks Calendar against real time zones: adding days, weeks, months and years, the bounds of a
 * day, the start of a week and the first weekday of a locale. Rows of dates feed the three
 * data-driven tests, while the others state their cases inline. Dates around clock changes and
 * year ends are used because there a day is not always 24 hours and a fixed number of seconds
 * would give wrong answers.
 */
#include "PersistenceKit/Calendar.h"

#include <QTest>

using namespace kelvo;

namespace {
// Reads the numbers as wall time in `zone`, an IANA id. The rows pass only wall times that exist
// there: a result next to a gap is given as the gap's end or in UTC.
QDateTime at(const char *zone, int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone(zone));
}
} // namespace

// Qt Test runs each private slot as a test and takes the rows for `x` from the slot `x_data`. The
// column names and types there must match the QFETCH lines, and each row gives its values in
// column order.
class TestCalendar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arithmetic_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<int>("amount");
        QTest::addColumn<QDateTime>("expected");

        QTest::newRow("day across year end") << "day" << at("UTC", 2026, 12, 31, 9) << 1 << at("UTC", 2027, 1, 1, 9);
        // A day the target month lacks becomes that month's last: 31 January plus one month is 28
        // February, or 29 in leap year 2028.
        QTest::newRow("month from 31 Jan") << "month" << at("UTC", 2027, 1, 31) << 1 << at("UTC", 2027, 2, 28);
        QTest::newRow("month from 31 Jan leap") << "month" << at("UTC", 2028, 1, 31) << 1 << at("UTC", 2028, 2, 29);
        QTest::newRow("year from 29 Feb") << "year" << at("UTC", 2028, 2, 29) << 1 << at("UTC", 2029, 2, 28);
        // Only 23 hours pass here: 08:30 is 07:30 UTC on the 28th and 06:30 UTC on the 29th.
        QTest::newRow("day over spring DST keeps wall time")
            << "day" << at("Europe/Berlin", 2026, 3, 28, 8, 30) << 1 << at("Europe/Berlin", 2026, 3, 29, 8, 30);
        QTest::newRow("week over autumn DST keeps wall time")
            << "week" << at("Europe/Berlin", 2026, 10, 20, 18) << 1 << at("Europe/Berlin", 2026, 10, 27, 18);
        // A wall time that a gap skips becomes the first instant after the gap.
        QTest::newRow("wall time in DST gap moves to its end")
            << "day" << at("Europe/Berlin", 2026, 3, 28, 2, 30) << 1 << at("Europe/Berlin", 2026, 3, 29, 3, 0);
        // On 30 March 2024 Nuuk's clocks go from 23:00 to midnight, so 23:30 is skipped and the
        // result is 00:00 on the 31st, which is 01:00 UTC.
        QTest::newRow("gap up to midnight ends on the next date")
            << "day" << at("America/Nuuk", 2024, 3, 29, 23, 30) << 1 << at("UTC", 2024, 3, 31, 1, 0);
        QTest::newRow("two-hour gap")
            << "day" << at("Antarctica/Troll", 2026, 3, 28, 1, 30) << 1 << at("UTC", 2026, 3, 29, 1, 0);
        // Clocks go from 02:00 to 02:30 on 4 October, so 02:10 becomes 02:30 at UTC+11, which is
        // 15:30 UTC on the 3rd.
        QTest::newRow("half-hour gap")
            << "day" << at("Australia/Lord_Howe", 2026, 10, 3, 2, 10) << 1 << at("UTC", 2026, 10, 3, 15, 30);
        QTest::newRow("year into a gap")
            << "year" << at("Europe/Berlin", 2025, 3, 29, 2, 15) << 1 << at("Europe/Berlin", 2026, 3, 29, 3, 0);
    }

    void arithmetic()
    {
        QFETCH(QString, unit);
        QFETCH(QDateTime, from);
        QFETCH(int, amount);
        QFETCH(QDateTime, expected);
        const Calendar cal(from.timeZone(), QLocale(QLocale::English, QLocale::UnitedStates));
        std::optional<QDateTime> result;
        // Any unit other than these three runs addYears, so a new unit needs its own branch.
        if (unit == u"day")
            result = cal.addDays(from, amount);
        else if (unit == u"week")
            result = cal.addWeeks(from, amount);
        else if (unit == u"month")
            result = cal.addMonths(from, amount);
        else
            result = cal.addYears(from, amount);
        QVERIFY(result.has_value());
        QCOMPARE(result->toUTC(), expected.toUTC());
    }

    void invalidInstantGivesNothing()
    {
        const Calendar cal(QTimeZone::utc(), QLocale::c(), Qt::Monday);
        QVERIFY(!cal.addDays(QDateTime(), 1).has_value());
        QVERIFY(!cal.isSameDay(QDateTime(), QDateTime()));
    }

    void dayBoundariesFollowTheZone()
    {
        const Calendar berlin(QTimeZone("Europe/Berlin"), QLocale(QLocale::German, QLocale::Germany));
        // 23:30 UTC is already 00:30 on the 15th in Berlin, so the day must come from the
        // calendar's zone, not from the instant's own.
        const QDateTime lateUtc(QDate(2026, 12, 14), QTime(23, 30), QTimeZone::utc());
        QCOMPARE(berlin.startOfDay(lateUtc), at("Europe/Berlin", 2026, 12, 15));
        QVERIFY(!berlin.isSameDay(lateUtc, at("Europe/Berlin", 2026, 12, 14, 12)));
        QVERIFY(berlin.isSameDay(lateUtc, at("Europe/Berlin", 2026, 12, 15, 23, 59)));
    }

    // A day's instants run from its first instant (after a gap at midnight,
    // the gap's end) to the next day's first: 23 or 25 hours across a change.
    void dayInterval_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("hours");
        QTest::newRow("plain day") << QByteArray("Europe/Berlin") << QDate(2026, 12, 14)
                                   << at("Europe/Berlin", 2026, 12, 14) << 24;
        QTest::newRow("spring forward") << QByteArray("Europe/Berlin") << QDate(2026, 3, 29)
                                        << at("Europe/Berlin", 2026, 3, 29) << 23;
        QTest::newRow("fall back") << QByteArray("Europe/Berlin") << QDate(2026, 10, 25)
                                   << at("Europe/Berlin", 2026, 10, 25) << 25;
        // Midnight skipped: the day begins at one o'clock.
        QTest::newRow("gap at midnight") << QByteArray("America/Sao_Paulo") << QDate(2018, 11, 4)
                                         << at("America/Sao_Paulo", 2018, 11, 4, 1) << 23;
    }
    void dayInterval()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, date);
        QFETCH(QDateTime, start);
        QFETCH(int, hours);
        const Calendar calendar(QTimeZone(zone), QLocale::c(), Qt::Monday);
        const DayInterval day = calendar.day(date);
        QCOMPARE(day.start, start.toMSecsSinceEpoch());
        QCOMPARE(day.end - day.start, qint64(hours) * 3600 * 1000);
        const QDateTime first = QDateTime::fromMSecsSinceEpoch(day.start, QTimeZone::utc());
        const QDateTime next = QDateTime::fromMSecsSinceEpoch(day.end, QTimeZone::utc());
        // The day's first and last milliseconds, then the ones just outside it. `end` is
        // exclusive: `next` is neither contained nor does the day lie after it, while for `first`
        // minus 1 ms isAfter() is true.
        for (const QDateTime &instant : { first, next.addMSecs(-1), first.addMSecs(-1), next }) {
            QCOMPARE(day.contains(instant), calendar.localDate(instant) == date);
            QCOMPARE(day.isAfter(instant), calendar.localDate(instant) < date);
        }
        // Both answers are false for an invalid instant, so two false answers alone don't prove
        // that an instant comes later than the day.
        QVERIFY(!day.contains(QDateTime()) && !day.isAfter(QDateTime()));
    }

    void weekStart_data()
    {
        QTest::addColumn<int>("firstDay");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("sunday, monday-first") << int(Qt::Monday) << QDate(2026, 12, 13) << QDate(2026, 12, 7);
        QTest::newRow("sunday, sunday-first") << int(Qt::Sunday) << QDate(2026, 12, 13) << QDate(2026, 12, 13);
        QTest::newRow("across year end") << int(Qt::Monday) << QDate(2027, 1, 1) << QDate(2026, 12, 28);
    }

    void weekStart()
    {
        QFETCH(int, firstDay);
        QFETCH(QDate, day);
        QFETCH(QDate, expected);
        const Calendar cal(QTimeZone("America/New_York"), QLocale::c(), Qt::DayOfWeek(firstDay));
        // Starts from 15:00 rather than midnight, so startOfWeek() must drop the time as well as
        // step back: Friday 1 January 2027 goes back four days to Monday 28 December.
        QCOMPARE(cal.startOfWeek(cal.startOfDay(day).addSecs(15 * 3600)), cal.startOfDay(expected));
    }

    void localeGivesFirstWeekday()
    {
        // Without a third argument the first weekday comes from the locale.
        QCOMPARE(Calendar(QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)).firstDayOfWeek(), Qt::Sunday);
        QCOMPARE(Calendar(QTimeZone::utc(), QLocale(QLocale::German, QLocale::Germany)).firstDayOfWeek(), Qt::Monday);
    }
};

QTEST_GUILESS_MAIN(TestCalendar)
#include "tst_calendar.moc"
