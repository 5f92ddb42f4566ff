#include "AIKit/AIDateFormatter.h"

#include <QTest>
#include <ctime>

using namespace kelvo;

namespace {

void setSystemZone(const char *zone)
{
    qputenv("TZ", zone);
    tzset();
}

} // namespace

// A program of its own: which zone the formatters capture depends on when
// they are first used in the process.
class TestAIDateFormatter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theZoneOfFirstUseStaysForTheProcess()
    {
        setSystemZone("America/New_York");
        QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("America/New_York"));
        const QDateTime newYorkMidnight(QDate(2026, 3, 5), QTime(5, 0), QTimeZone::utc());
        QCOMPARE(aiDayFormatter().read(u"2026-03-05"), newYorkMidnight);

        setSystemZone("Asia/Tokyo");
        QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Asia/Tokyo"));
        QCOMPARE(aiDayFormatter().timeZone().id(), QByteArray("America/New_York"));
        QCOMPARE(aiDayFormatter().read(u"2026-03-05"), newYorkMidnight);
        // The other format, first used only now, reads in the same captured zone.
        QCOMPARE(aiDateTimeFormatter().read(u"2026-03-05T09:30"),
            QDateTime(QDate(2026, 3, 5), QTime(14, 30), QTimeZone::utc()));
        QCOMPARE(aiDateTimeFormatter().write(QDateTime(QDate(2026, 7, 1), QTime(3, 15), QTimeZone::utc())),
            u"2026-06-30T23:15"_qs);
    }

    void daysStartAtMidnightAcrossDaylightSaving()
    {
        // 8 March 2026 is the day New York moves its clocks forward (at 2:00).
        QCOMPARE(aiDayFormatter().read(u"2026-03-08"),
            QDateTime(QDate(2026, 3, 8), QTime(5, 0), QTimeZone::utc()));
        QCOMPARE(aiDayFormatter().read(u"2026-03-09"),
            QDateTime(QDate(2026, 3, 9), QTime(4, 0), QTimeZone::utc()));
        // 2:30 does not exist that night.
        QCOMPARE(aiDateTimeFormatter().read(u"2026-03-08T02:30").has_value(), false);
    }
};

QTEST_GUILESS_MAIN(TestAIDateFormatter)
#include "tst_aidateformatter.moc"
