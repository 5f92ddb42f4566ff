/*
 * Checks the translation between stored tasks and Microsoft Graph's To Do objects in both
 * directions: due days, reminders, recurrence, HTML notes, checklist steps, attachments, merging
 * of waiting local changes, and the content hash. Functions ending in _data fill a table, and Qt
 * Test runs the function of the same name once for each row, so a row is a case and its name shows
 * up in a failure. Tests that need records build them in a store opened before and destroyed after
 * each run, then pass them through a mapper whose time zone, clock and hash seed are fixed.
 * Expected values therefore do not depend on the machine's zone or on the current time.
 */
#include "GraphClient/GraphTaskMapper.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"

#include <QTest>

using namespace kelvo;

namespace {

// The mapper's clock. It shows up in results wherever the mapper falls back to the present: the
// start of a recurrence without a due date, an unreadable modification date, and a completion
// without any date. Changing it changes the weekday and day of month expected in those tests.
const QDateTime fixedNow(QDate(2024, 6, 5), QTime(12, 0), QTimeZone::utc()); // a Wednesday

// Locale and first weekday are pinned along with the clock, leaving the zone as the usual
// variable. The seed goes into contentHash; hashSensitivity passes 43 to show that the same task
// then hashes differently.
GraphTaskMapper mapperIn(const char *zone, quint64 seed = 42)
{
    return GraphTaskMapper(Calendar(QTimeZone(zone), QLocale::c(), Qt::Monday), [] { return fixedNow; }, seed);
}

// Fields are filled by position: Graph id, display name, checked state. The id is what pairs an
// item with a step that already exists, so two items in one list should not share one.
GraphChecklistItemDTO item(const QString &id, const QString &name, bool checked = false)
{
    return { id, name, checked };
}

GraphAttachmentDTO attachmentItem(const QString &id, const std::optional<QString> &name, const QString &type)
{
    return { id, name, type, std::nullopt };
}

} // namespace

// The helpers return raw pointers to records that belong to the store's object graph. They are
// good until the store is reset, or until a record is deleted and the deletion saved, so a test
// that needs something from a deleted record copies it first.
class TestGraphTaskMapper : public QObject
{
    Q_OBJECT

    std::unique_ptr<KelvoStore> m_store;

    ModelContext &context() { return m_store->mainContext(); }
    // The context takes a share in the new task, which is why the returned pointer outlives the
    // temporary shared_ptr.
    TodoTask *insertTask(const QString &title = QStringLiteral("Task"))
    {
        return context().insert(std::make_shared<TodoTask>(title));
    }
    // The step is not inserted into the context directly. Setting its task must make that task
    // hold on to it, because the local shared_ptr ends on return and the callers go on using the
    // pointer. A missing graphID marks a step that exists here but has not reached Graph.
    TaskStep *addStep(TodoTask *task, const QString &title, qint64 order, const std::optional<QString> &graphID)
    {
        auto step = std::make_shared<TaskStep>(title, order);
        step->setGraphID(graphID);
        step->setTask(task);
        return step.get();
    }
    // Works like addStep: the link to the task keeps the attachment alive after return. The
    // content is a filler, since tests that look at bytes supply their own through the contents
    // hash.
    TaskAttachment *addAttachment(TodoTask *task, const QString &name, const std::optional<QString> &graphID)
    {
        auto attachment = std::make_shared<TaskAttachment>(name, AssetKind::file, QByteArray("bytes"));
        attachment->setGraphID(graphID);
        attachment->setTask(task);
        return attachment.get();
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // records left by another.
    void init()
    {
        auto opened = KelvoStore::open(true);
        // A failed QVERIFY returns from init at once, so take() is reached only with a store to
        // take.
        QVERIFY(opened);
        m_store = opened.take();
        // With autosave off, changes and deletions stay pending until a test calls save() itself.
        // Tests can then look at isDeleted() on a record before the save removes it.
        context().setAutosaveEnabled(false);
    }

    // Destroys the store and with it the records of the finished run, before init opens the next
    // one.
    void cleanup() { m_store.reset(); }

    // The zones cover both ends of the offset range, and the days are those where simple date
    // arithmetic slips. In Kiritimati, for example, 31 December begins at 10:00 UTC on 30
    // December, so the UTC date, taken as it stands, is a day early. Berlin's 31 March lasts 23
    // hours and its 27 October 25 hours.
    void dueDayRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::newRow("UTC-10") << QByteArray("Pacific/Honolulu") << QDate(2024, 3, 10);
        QTest::newRow("UTC+14") << QByteArray("Pacific/Kiritimati") << QDate(2024, 12, 31);
        QTest::newRow("spring forward, Berlin") << QByteArray("Europe/Berlin") << QDate(2024, 3, 31);
        QTest::newRow("fall back, Berlin") << QByteArray("Europe/Berlin") << QDate(2024, 10, 27);
        // Clocks in Santiago jump from 00:00 to 01:00 on this day, so local midnight does not
        // exist and the day starts at 01:00. The text sent still says T00:00:00, and reading it
        // must give that 01:00 start and not fail.
        QTest::newRow("midnight gap, Santiago") << QByteArray("America/Santiago") << QDate(2024, 9, 8);
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2024, 2, 29);
    }

    // Sends a due day and reads it back in two forms: exactly as the mapper wrote it, and as a UTC
    // instant the way Graph answers.
    void dueDayRoundTrip()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        const GraphTaskMapper mapper = mapperIn(zone.constData());
        // The end of the day is found from the start of the next one, not by adding 86,399
        // seconds. On Berlin's 23-hour 31 March that sum would land on 1 April at 00:59:59 and
        // test the wrong day.
        const QDateTime localMidnight = mapper.calendar().startOfDay(day);
        // Any instant of the local day names the same day, on short and long days alike.
        const QDateTime lastSecond = mapper.calendar().startOfDay(day.addDays(1)).addSecs(-1);
        for (const QDateTime &due : { localMidnight, lastSecond }) {
            // The day at midnight in the user's zone, under its Windows name
            // (UTC has none: its midnight in "UTC").
            const GraphDateTimeTimeZone sent = mapper.graphDueDate(due);
            const QByteArray windowsID = QTimeZone::ianaIdToWindowsId(zone);
            // The text is built from the calendar day, so both instants of the loop, the first and
            // the last second, must produce the same string.
            QCOMPARE(sent.dateTime, day.toString(Qt::ISODate) + QStringLiteral("T00:00:00"));
            QCOMPARE(sent.timeZone, windowsID.isEmpty() ? QStringLiteral("UTC") : QString::fromLatin1(windowsID));
            // Reading returns the start of the day even when the last second was sent: the time of
            // day is dropped on purpose, and a due date is compared by its day's first instant.
            QCOMPARE(mapper.parseDueDay(sent), localMidnight);
        }
        // Graph's own form: the local midnight converted to UTC, with
        // fractional seconds.
        const GraphDateTimeTimeZone received {
            localMidnight.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QStringLiteral(".0000000"),
            QStringLiteral("UTC") };
        // For Honolulu on 10 March the text is 2024-03-10T10:00:00.0000000, and for Kiritimati on
        // 31 December it is 2024-12-30T10:00:00.0000000. Both must come back as the local day,
        // although the second carries the date before.
        QCOMPARE(mapper.parseDueDay(received), localMidnight);
    }

    // Every zone in the system's time zone data: a due day is sent under a
    // Windows name, and Graph keeps its date at midnight in the Windows zone
    // (its default IANA zone); read back in the user's zone, as sent and as
    // kept, it is the same day. Days in both halves of the year
    // and on the days Europe and Chile change their clocks.
    void dueDayRoundTripInEveryZone()
    {
        const QList<QByteArray> zones = QTimeZone::availableTimeZoneIds();
        // Guards against a system with little or no time zone data, where the loop would run over
        // almost nothing and the test would pass without proving anything.
        QVERIFY(zones.size() > 300);
        const QDate days[] = { QDate(2024, 10, 24), QDate(2025, 1, 15), QDate(2025, 3, 30), QDate(2025, 7, 1),
            QDate(2025, 9, 7) };
        // Failures are gathered instead of stopping at the first, so one run names each zone and
        // day that goes wrong.
        QStringList wrong;
        for (const QByteArray &zone : zones) {
            const GraphTaskMapper mapper = mapperIn(zone.constData());
            for (const QDate &day : days) {
                const QDateTime localMidnight = mapper.calendar().startOfDay(day);
                const GraphDateTimeTimeZone sent = mapper.graphDueDate(localMidnight);
                const QString where = QString::fromLatin1(zone) + u' ' + day.toString(Qt::ISODate) + u": "
                    + sent.dateTime + u' ' + sent.timeZone;
                // Many IANA zones share one Windows name, and the name leads back to a single
                // default zone. That zone can differ from the user's in offset or in clock
                // changes, which is the mismatch this test is after.
                const QTimeZone windowsZone(QTimeZone::windowsIdToDefaultIanaId(sent.timeZone.toLatin1()));
                const QDate written = QDate::fromString(sent.dateTime.left(10), Qt::ISODate);
                // Without a valid date and zone the next steps have nothing to work on, so the
                // case is recorded and the remaining checks for this day are skipped.
                if (!written.isValid() || !windowsZone.isValid()) {
                    wrong.append(where + u" is not a day under a Windows name");
                    continue;
                }
                // Imitates the service: the written date becomes the first instant of that day in
                // the Windows zone's default, whatever the user's own zone does.
                const QDateTime kept = Calendar(windowsZone, QLocale::c()).startOfDay(written);
                const GraphDateTimeTimeZone received {
                    kept.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QStringLiteral(".0000000"),
                    QStringLiteral("UTC") };
                // The kept instant need not be the user's midnight when the two zones disagree.
                // The mapper has to settle on the intended day all the same, and return the start
                // of that day in the user's zone.
                if (mapper.parseDueDay(received) != localMidnight)
                    wrong.append(where + u" comes back as " + received.dateTime);
                if (mapper.parseDueDay(sent) != localMidnight)
                    wrong.append(where + u" reads back as another day");
            }
        }
        // The collected cases are printed one to a line. An empty list is the pass condition.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    }

    // Due dates as Microsoft's apps leave them in Graph, read in the zone
    // where they were set: the day the apps show there.
    void dueDatesAsTheAppsWriteThem_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("timeZone");
        QTest::addColumn<QDate>("day");
        // Berlin is at UTC+2 in October until the clocks change, so 24 October begins at 22:00 UTC
        // on the 23rd. Cutting the date out of the text would give the 23rd; the rows for Lagos
        // and Kiritimati have the same trap, while New York and Honolulu carry the right date with
        // a later hour.
        QTest::newRow("24 October set in Berlin") << QByteArray("Europe/Berlin")
                                                  << QStringLiteral("2024-10-23T22:00:00.0000000")
                                                  << QStringLiteral("UTC") << QDate(2024, 10, 24);
        QTest::newRow("the documentation's New York midnight")
            << QByteArray("America/New_York") << QStringLiteral("2020-08-25T04:00:00.0000000") << QStringLiteral("UTC")
            << QDate(2020, 8, 25);
        QTest::newRow("UTC-10") << QByteArray("Pacific/Honolulu") << QStringLiteral("2024-10-24T10:00:00.0000000")
                                << QStringLiteral("UTC") << QDate(2024, 10, 24);
        QTest::newRow("UTC+1") << QByteArray("Africa/Lagos") << QStringLiteral("2024-10-23T23:00:00.0000000")
                               << QStringLiteral("UTC") << QDate(2024, 10, 24);
        QTest::newRow("UTC+14") << QByteArray("Pacific/Kiritimati") << QStringLiteral("2024-10-23T10:00:00.0000000")
                                << QStringLiteral("UTC") << QDate(2024, 10, 24);
        // Here the time is already local to the named zone. Reading it as UTC would put it at
        // 02:00 in Berlin, still the 24th, so this row shows that a Windows name is accepted, not
        // that its offset is applied; dateTimes checks the offset.
        QTest::newRow("answered in a Windows zone")
            << QByteArray("Europe/Berlin") << QStringLiteral("2024-10-24T00:00:00.0000000")
            << QStringLiteral("W. Europe Standard Time") << QDate(2024, 10, 24);
    }

    void dueDatesAsTheAppsWriteThem()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, dateTime);
        QFETCH(QString, timeZone);
        QFETCH(QDate, day);
        const GraphTaskMapper mapper = mapperIn(zone.constData());
        // The result is compared with the start of the day in the user's zone, so neither the hour
        // nor the zone of the received text may leak through.
        QCOMPARE(mapper.parseDueDay(GraphDateTimeTimeZone { dateTime, timeZone }), mapper.calendar().startOfDay(day));
    }

    void dateTimes_data()
    {
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("instant");
        // An invalid QDateTime in the table stands for text that must not parse; dateTimes reads
        // it that way.
        const QDateTime none;
        // The seven fractional digits are dropped, leaving the whole second.
        QTest::newRow("utc with fraction") << QStringLiteral("2024-03-10T23:00:00.1234567") << QStringLiteral("UTC")
                                           << QDateTime(QDate(2024, 3, 10), QTime(23, 0), QTimeZone::utc());
        QTest::newRow("iana zone") << QStringLiteral("2024-07-01T09:30:00") << QStringLiteral("America/New_York")
                                   << QDateTime(QDate(2024, 7, 1), QTime(13, 30), QTimeZone::utc());
        // Mountain time is UTC-6 in July, so 09:30 becomes 15:30 UTC. The word Standard in a
        // Windows name does not switch summer time off: a fixed UTC-7 would give 16:30.
        QTest::newRow("windows zone, summer time") << QStringLiteral("2024-07-01T09:30:00.0000000")
                                                   << QStringLiteral("Mountain Standard Time")
                                                   << QDateTime(QDate(2024, 7, 1), QTime(15, 30), QTimeZone::utc());
        QTest::newRow("windows zone, winter") << QStringLiteral("2024-01-15T09:30:00")
                                              << QStringLiteral("W. Europe Standard Time")
                                              << QDateTime(QDate(2024, 1, 15), QTime(8, 30), QTimeZone::utc());
        // An unknown zone name does not reject the value. The clock time is kept and taken as UTC,
        // so 09:30 stays 09:30.
        QTest::newRow("unknown zone reads as utc") << QStringLiteral("2024-07-01T09:30:00") << QStringLiteral("Nowhere Standard Time")
                                                   << QDateTime(QDate(2024, 7, 1), QTime(9, 30), QTimeZone::utc());
        // The seconds are required: this text has 16 characters where a full date and time has 19.
        QTest::newRow("too short") << QStringLiteral("2024-07-01T09:30") << QStringLiteral("UTC") << none;
        QTest::newRow("no T") << QStringLiteral("2024-07-01 09:30:00") << QStringLiteral("UTC") << none;
        QTest::newRow("no date") << QStringLiteral("2024-13-01T09:30:00") << QStringLiteral("UTC") << none;
    }

    void dateTimes()
    {
        QFETCH(QString, dateTime);
        QFETCH(QString, zone);
        QFETCH(QDateTime, instant);
        const std::optional<QDateTime> parsed = GraphTaskMapper::parseDateTime(GraphDateTimeTimeZone { dateTime, zone });
        // Checks first that parsing succeeds exactly when the row holds a valid instant. The value
        // is compared only after that, since an empty optional must not be dereferenced.
        QCOMPARE(parsed.has_value(), instant.isValid());
        if (parsed)
            QCOMPARE(parsed->toUTC(), instant);
    }

    // A reminder is a moment, not a day, so it keeps its time and is sent under the user's IANA
    // name, where a due date uses the Windows name.
    void reminderWithZone()
    {
        const GraphTaskMapper mapper = mapperIn("Europe/Berlin");
        // 01:30 UTC on the night the clocks go forward is 03:30 summer time.
        const QDateTime reminder(QDate(2024, 3, 31), QTime(1, 30), QTimeZone::utc());
        const GraphDateTimeTimeZone sent = mapper.graphReminderDate(reminder);
        QCOMPARE(sent.dateTime, QStringLiteral("2024-03-31T03:30:00"));
        QCOMPARE(sent.timeZone, QStringLiteral("Europe/Berlin"));
        // 03:30 on that night exists once, at UTC+2, so reading the sent value gives back the same
        // instant, 01:30 UTC.
        QCOMPARE(GraphTaskMapper::parseDateTime(sent), reminder);
    }

    // Modification dates carry their offset in the text instead of in a separate zone field.
    void modifiedDateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("instant");
        QTest::newRow("seven digits") << QStringLiteral("2024-03-10T12:34:56.1234567Z")
                                      << QDateTime(QDate(2024, 3, 10), QTime(12, 34, 56), QTimeZone::utc());
        QTest::newRow("no fraction") << QStringLiteral("2024-03-10T12:34:56Z")
                                     << QDateTime(QDate(2024, 3, 10), QTime(12, 34, 56), QTimeZone::utc());
        // 12:34:56 at +02:00 is 10:34:56 UTC, so the offset is applied and not merely skipped.
        QTest::newRow("offset") << QStringLiteral("2024-03-10T12:34:56+02:00")
                                << QDateTime(QDate(2024, 3, 10), QTime(10, 34, 56), QTimeZone::utc());
        // Text without Z or an offset is refused. parseDateTime takes the same shape, because
        // there the zone comes along separately.
        QTest::newRow("no zone") << QStringLiteral("2024-03-10T12:34:56") << QDateTime();
        QTest::newRow("garbage") << QStringLiteral("yesterday") << QDateTime();
    }

    void modifiedDateTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, instant);
        const std::optional<QDateTime> parsed = GraphTaskMapper::parseModifiedDateTime(text);
        QCOMPARE(parsed.has_value(), instant.isValid());
        if (parsed)
            QCOMPARE(*parsed, instant);
    }

    // Fills the fields that the payload carries, then clears two of them on the same task to see
    // the payload follow.
    void makePayload()
    {
        const GraphTaskMapper mapper = mapperIn("Pacific/Honolulu");
        TodoTask *task = insertTask(QStringLiteral("Pay rent"));
        task->setNoteText(QStringLiteral("by transfer"));
        task->setIsCompleted(true);
        task->setIsImportant(true);
        task->setDueDate(mapper.calendar().startOfDay(QDate(2024, 6, 7)));
        // 18:00 UTC is 08:00 in Honolulu, ten hours behind, which is the local time expected in
        // the payload below.
        task->setReminderDate(QDateTime(QDate(2024, 6, 7), QTime(18, 0), QTimeZone::utc()));
        const GraphTaskPayload payload = mapper.makePayload(*task);
        QCOMPARE(payload.title, QStringLiteral("Pay rent"));
        QCOMPARE(payload.bodyContent, std::optional<QString>(QStringLiteral("by transfer")));
        QCOMPARE(payload.status, QStringLiteral("completed"));
        QCOMPARE(payload.importance, QStringLiteral("high"));
        QCOMPARE(payload.dueDateTime->dateTime, QStringLiteral("2024-06-07T00:00:00"));
        QCOMPARE(payload.dueDateTime->timeZone, QStringLiteral("Hawaiian Standard Time"));
        QCOMPARE(payload.reminderDateTime->dateTime, QStringLiteral("2024-06-07T08:00:00"));
        QCOMPARE(payload.reminderDateTime->timeZone, QStringLiteral("Pacific/Honolulu"));
        QVERIFY(payload.isReminderOn);
        // No repeat rule was set on this task, so no recurrence is sent although it has a due
        // date.
        QVERIFY(!payload.recurrence);
        QVERIFY(payload.explicitNulls);

        // Removing the date must also switch isReminderOn off: the flag is derived from whether a
        // reminder exists.
        task->setReminderDate(std::nullopt);
        task->setIsCompleted(false);
        const GraphTaskPayload cleared = mapper.makePayload(*task);
        QVERIFY(!cleared.isReminderOn && !cleared.reminderDateTime);
        QCOMPARE(cleared.status, QStringLiteral("notStarted"));
    }

    // The local rule knows only daily, weekly, monthly, yearly and never, while Graph's pattern
    // can say more, such as every second month on the second Thursday until a date. The test shows
    // how long that detail is kept and when it is replaced.
    void recurrenceOutAndBack()
    {
        const GraphTaskMapper mapper = mapperIn("Europe/Berlin");
        TodoTask *task = insertTask();
        GraphTaskDTO dto { QStringLiteral("T=") };
        // Midnight UTC is 02:00 in Berlin, still Thursday 13 June. The weekday and date in the
        // rebuilt patterns below come from this day.
        dto.dueDateTime = GraphDateTimeTimeZone { QStringLiteral("2024-06-13T00:00:00.0000000"), QStringLiteral("UTC") };
        dto.recurrence = GraphRecurrence::decode(
            R"({"pattern":{"type":"relativeMonthly","interval":2,"daysOfWeek":["thursday"],"index":"second"},)"
            R"("range":{"type":"endDate","startDate":"2024-06-13","endDate":"2025-01-01"}})");
        QVERIFY(dto.recurrence);
        // The pattern is reduced to the monthly rule, and the whole recurrence is stored beside it
        // in encoded form, so that the interval of 2, the index and the end date are not lost.
        mapper.apply(dto, *task);
        QCOMPARE(task->repeatRule(), RepeatRule::monthly);
        QCOMPARE(GraphRecurrence::decode(*task->graphRecurrenceData()), dto.recurrence);
        // While the rule stays monthly, what Graph sent goes back unchanged.
        QCOMPARE(mapper.makePayload(*task).recurrence, dto.recurrence);

        // The stored recurrence is monthly and no longer fits the rule, so a new one is made from
        // the due date: each Thursday, interval 1, starting 13 June. The old interval and end date
        // are not carried over.
        task->setRepeatRule(RepeatRule::weekly);
        const std::optional<GraphRecurrence> weekly = mapper.makePayload(*task).recurrence;
        QVERIFY(weekly);
        QCOMPARE(weekly->encode(),
            QByteArray(R"({"pattern":{"type":"weekly","interval":1,"daysOfWeek":["thursday"]},)"
                       R"("range":{"type":"noEnd","startDate":"2024-06-13"}})"));

        task->setRepeatRule(RepeatRule::yearly);
        QCOMPARE(mapper.makePayload(*task).recurrence->encode(),
            QByteArray(R"({"pattern":{"type":"absoluteYearly","interval":1,"month":6,"dayOfMonth":13},)"
                       R"("range":{"type":"noEnd","startDate":"2024-06-13"}})"));
        // The rule decides: with never, no recurrence goes out, even though one received from
        // Graph was stored earlier.
        task->setRepeatRule(RepeatRule::never);
        QVERIFY(!mapper.makePayload(*task).recurrence);
    }

    // Without a due date the recurrence is anchored on the mapper's present day, and that day is
    // taken in the user's zone.
    void recurrenceWithoutDueDateStartsToday()
    {
        const GraphTaskMapper mapper = mapperIn("Pacific/Kiritimati");
        TodoTask *task = insertTask();
        task->setRepeatRule(RepeatRule::weekly);
        // Noon UTC on Wednesday 5 June is 02:00 on Thursday 6 June at UTC+14.
        QCOMPARE(mapper.makePayload(*task).recurrence->encode(),
            QByteArray(R"({"pattern":{"type":"weekly","interval":1,"daysOfWeek":["thursday"]},)"
                       R"("range":{"type":"noEnd","startDate":"2024-06-06"}})"));
        // The day of the month follows the local date as well: 6, where the UTC date would give 5.
        task->setRepeatRule(RepeatRule::monthly);
        QCOMPARE(mapper.makePayload(*task).recurrence->pattern->dayOfMonth, 6);
    }

    // Absolute and relative variants fall together into one local rule. The match is on exact
    // spelling, and a type that is not known gives never instead of an error.
    void repeatRules_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<RepeatRule>("rule");
        QTest::newRow("daily") << QStringLiteral("daily") << RepeatRule::daily;
        QTest::newRow("weekly") << QStringLiteral("weekly") << RepeatRule::weekly;
        QTest::newRow("absoluteMonthly") << QStringLiteral("absoluteMonthly") << RepeatRule::monthly;
        QTest::newRow("relativeYearly") << QStringLiteral("relativeYearly") << RepeatRule::yearly;
        QTest::newRow("case matters") << QStringLiteral("Daily") << RepeatRule::never;
        QTest::newRow("unknown") << QStringLiteral("hourly") << RepeatRule::never;
    }

    void repeatRules()
    {
        QFETCH(QString, type);
        GraphRecurrencePattern pattern;
        pattern.type = type;
        // QTEST compares with the row's rule column directly, so that column needs no QFETCH.
        QTEST(GraphTaskMapper::repeatRule(GraphRecurrence { pattern, std::nullopt }), "rule");
        // A recurrence without a pattern and no recurrence at all both count as never. These two
        // do not depend on the row and are simply repeated.
        QCOMPARE(GraphTaskMapper::repeatRule(GraphRecurrence {}), RepeatRule::never);
        QCOMPARE(GraphTaskMapper::repeatRule(std::nullopt), RepeatRule::never);
    }

    // Applies one DTO several times to the same task with a few fields changed in between. The
    // order matters: each step starts from what the one before left, above all for completedAt.
    void apply()
    {
        const GraphTaskMapper mapper = mapperIn("Europe/Berlin");
        TodoTask *task = insertTask(QStringLiteral("Old title"));
        // Gives the task a reminder, a planned day and a completion date beforehand, so the checks
        // can tell fields that are cleared from fields that are left alone.
        task->setReminderDate(fixedNow);
        task->setPlannedFor(fixedNow);
        const QDateTime earlier = fixedNow.addDays(-3);
        task->setCompletedAt(earlier);

        GraphTaskDTO dto { QStringLiteral("T-1=") };
        // Line endings become a single newline, the space at the end of a line goes, and blank
        // space around the whole note is trimmed, which leaves two lines.
        dto.body = GraphItemBody { QStringLiteral("  line one\r\nline two \r\n\r\n  "), QStringLiteral("text") };
        dto.status = QStringLiteral("completed");
        dto.importance = QStringLiteral("high");
        dto.isReminderOn = false;
        dto.reminderDateTime = GraphDateTimeTimeZone { QStringLiteral("2024-06-10T08:00:00"), QStringLiteral("UTC") };
        dto.lastModifiedDateTime = QStringLiteral("2024-06-01T10:11:12.9999999Z");
        mapper.apply(dto, *task);

        QCOMPARE(task->graphID(), QStringLiteral("T-1="));
        // The DTO has no title yet, and a missing title keeps the old one. An empty title, as set
        // further down, is a value and does replace it.
        QCOMPARE(task->title(), QStringLiteral("Old title"));
        QCOMPARE(task->noteText(), QStringLiteral("line one\nline two"));
        QVERIFY(task->isCompleted());
        QCOMPARE(task->completedAt(), earlier); // kept: Graph sent no completion date
        QVERIFY(task->isImportant());
        QVERIFY(!task->reminderDate()); // isReminderOn false wins over reminderDateTime
        // A missing due date means there is none. It is not read as unchanged.
        QVERIFY(!task->dueDate());
        // The fraction .9999999 is cut off, not rounded up to second 13.
        QCOMPARE(task->modifiedAt(), QDateTime(QDate(2024, 6, 1), QTime(10, 11, 12), QTimeZone::utc()));
        QCOMPARE(task->plannedFor(), fixedNow); // local-only fields stay
        QVERIFY(!task->graphRecurrenceData());
        QCOMPARE(task->repeatRule(), RepeatRule::never);

        dto.title = QString();
        // inProgress has no local counterpart: anything tested here other than completed leaves
        // the task open.
        dto.status = QStringLiteral("inProgress");
        // Unlike a missing title, a missing body empties the note.
        dto.body.reset();
        dto.isReminderOn = true;
        dto.lastModifiedDateTime = QStringLiteral("not a date");
        mapper.apply(dto, *task);
        QCOMPARE(task->title(), QString());
        QCOMPARE(task->noteText(), QString());
        QVERIFY(!task->isCompleted());
        // Reopening drops the completion date. The next step relies on this, as it needs a task
        // with no earlier date.
        QVERIFY(!task->completedAt());
        // The DTO carried this reminder time from the start; it takes effect now that isReminderOn
        // is true.
        QCOMPARE(task->reminderDate(), QDateTime(QDate(2024, 6, 10), QTime(8, 0), QTimeZone::utc()));
        // The modification date could not be read, so the mapper's clock supplies one.
        QCOMPARE(task->modifiedAt(), fixedNow);

        // Completed with neither a Graph date nor an earlier one: now.
        dto.status = QStringLiteral("completed");
        mapper.apply(dto, *task);
        QCOMPARE(task->completedAt(), fixedNow);
        // A date from Graph wins even over one the task already has. The order is Graph's date,
        // then the existing one, then the present.
        dto.completedDateTime = GraphDateTimeTimeZone { QStringLiteral("2024-05-30T07:00:00.0000000"), QStringLiteral("UTC") };
        mapper.apply(dto, *task);
        QCOMPARE(task->completedAt(), QDateTime(QDate(2024, 5, 30), QTime(7, 0), QTimeZone::utc()));
    }

    // A note Outlook or To Do kept as HTML becomes the text it shows.
    void htmlBodies_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("note");
        // The head, with its style rules, adds nothing to the note, and inline tags such as b
        // vanish without breaking the line.
        QTest::newRow("Outlook's document")
            << QStringLiteral("<html><head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                              "<style type=\"text/css\" style=\"display:none;\"> P {margin-top:0;margin-bottom:0;} "
                              "</style></head><body dir=\"ltr\"><p>Buy <b>milk</b></p>\r\n</body></html>")
            << QStringLiteral("html") << QStringLiteral("Buy milk");
        // The content type is matched without regard to case. A non-breaking space turns into an
        // ordinary one, and the paragraph that holds nothing else becomes the blank line between
        // third and one.
        QTest::newRow("paragraphs, breaks, an empty paragraph and a list")
            << QStringLiteral("<div>First&nbsp;line<br>second &amp; <i>third</i></div><p>&nbsp;</p>"
                              "<ul><li>one</li><li>two</li></ul>")
            << QStringLiteral("HTML") << QStringLiteral("First line\nsecond & third\n\none\ntwo");
        // Numeric references are decoded in decimal and hexadecimal. The named &eacute; stays as
        // written, so only some names are resolved. A < followed by a space cannot open a tag and
        // stays as text.
        QTest::newRow("references, comments, scripts and a stray <")
            << QStringLiteral("<!-- a comment --><script>alert(1)</script>5 &lt; 6 &#8212; &#x1F600; caf&eacute; a < b")
            << QStringLiteral("html") << QStringLiteral("5 < 6 \u2014 \U0001F600 caf&eacute; a < b");
        // The two spaces of indentation survive inside pre, while the line ending is still reduced
        // to a newline.
        QTest::newRow("preformatted text keeps its lines")
            << QStringLiteral("<pre>a\r\n  b</pre>") << QStringLiteral("html") << QStringLiteral("a\n  b");
        // A tag that never closes is dropped to the end of the text, and the space before it is
        // trimmed.
        QTest::newRow("unclosed tag") << QStringLiteral("Milk <b") << QStringLiteral("html") << QStringLiteral("Milk");
        QTest::newRow("text bodies keep their markup")
            << QStringLiteral("<b>not bold</b>") << QStringLiteral("text") << QStringLiteral("<b>not bold</b>");
    }

    void htmlBodies()
    {
        QFETCH(QString, content);
        QFETCH(QString, contentType);
        QFETCH(QString, note);
        TodoTask *task = insertTask();
        GraphTaskDTO dto { QStringLiteral("T=") };
        dto.body = GraphItemBody { content, contentType };
        mapperIn("UTC").apply(dto, *task);
        QCOMPARE(task->noteText(), note);
    }

    // This path makes the task's steps match Graph's list completely. A step that was never pushed
    // is removed too, where applyKeepingLocalChanges would keep it.
    void checklistItems()
    {
        const GraphTaskMapper mapper = mapperIn("UTC");
        TodoTask *task = insertTask();
        TaskStep *b = addStep(task, QStringLiteral("B"), 0, QStringLiteral("b="));
        TaskStep *a = addStep(task, QStringLiteral("A"), 1, QStringLiteral("a="));
        TaskStep *local = addStep(task, QStringLiteral("not pushed"), 2, std::nullopt);
        TaskStep *gone = addStep(task, QStringLiteral("gone"), 3, QStringLiteral("gone="));
        QVERIFY(!context().save());
        // The id is copied now because the later save removes the step, after which the pointer
        // may no longer be used.
        const QUuid localID = local->id();

        // The list puts a before b, the reverse of their stored order, ticks b and adds one new
        // item. Gone and the unpushed step are absent from it.
        const QList<GraphChecklistItemDTO> items { item(QStringLiteral("a="), QStringLiteral("A")),
            item(QStringLiteral("b="), QStringLiteral("B"), true), item(QStringLiteral("new="), QStringLiteral("C")) };
        // The return value says whether anything on the task changed.
        QVERIFY(mapper.applyChecklistItems(items, *task));
        // Order comes from the position in the list: a moves from 1 to 0, b from 0 to 1, and the
        // new item gets 2.
        QCOMPARE(a->manualOrder(), 0);
        QCOMPARE(b->manualOrder(), 1);
        QVERIFY(b->isCompleted());
        QCOMPARE(task->steps().size(), 3);
        // Looked at before the save, while both records still exist.
        QVERIFY(local->isDeleted() && gone->isDeleted());
        const auto created = std::find_if(task->steps().begin(), task->steps().end(),
            [](const TaskStep *step) { return step->graphID() == u"new="; });
        QVERIFY(created != task->steps().end());
        QCOMPARE((*created)->title(), QStringLiteral("C"));
        QCOMPARE((*created)->manualOrder(), 2);

        // Detached steps leave the store instead of staying behind as orphans.
        QVERIFY(!context().save());
        const QList<TaskStep *> stored = context().fetch<TaskStep>();
        QCOMPARE(stored.size(), 3);
        QVERIFY(std::none_of(stored.begin(), stored.end(), [&](const TaskStep *s) { return s->id() == localID; }));

        // Applying the same list again finds nothing to do and reports false, so a caller can tell
        // a real change from a repeat.
        QVERIFY(!mapper.applyChecklistItems(items, *task));
        // A missing name keeps the step's title.
        QVERIFY(!mapper.applyChecklistItems({ { QStringLiteral("a="), std::nullopt, false }, items[1], items[2] }, *task));
        QCOMPARE(a->title(), QStringLiteral("A"));
    }

    // Attachments are matched by Graph id as well, but one without an id stays here, in contrast
    // to the steps in checklistItems.
    void attachments()
    {
        const GraphTaskMapper mapper = mapperIn("UTC");
        TodoTask *task = insertTask();
        TaskAttachment *kept = addAttachment(task, QStringLiteral("kept.txt"), QStringLiteral("k="));
        TaskAttachment *notUploaded = addAttachment(task, QStringLiteral("draft.txt"), std::nullopt);
        TaskAttachment *gone = addAttachment(task, QStringLiteral("gone.txt"), QStringLiteral("g="));
        QVERIFY(!context().save());

        // Four cases: a known file under a new name, a name with a path in it, a name that is only
        // dots, and a file whose bytes are not in contents.
        const QList<GraphAttachmentDTO> items { attachmentItem(QStringLiteral("k="), QStringLiteral("renamed.txt"), QStringLiteral("text/plain")),
            attachmentItem(QStringLiteral("p="), QStringLiteral("../../photo.png"), QStringLiteral("image/png")),
            attachmentItem(QStringLiteral("d="), QStringLiteral(".."), QStringLiteral("application/pdf")),
            attachmentItem(QStringLiteral("x="), QStringLiteral("no bytes.txt"), QStringLiteral("text/plain")) };
        // Bytes are keyed by Graph id. The known file k= needs none, as it already has its content
        // here.
        const QHash<QString, QByteArray> contents { { QStringLiteral("p="), QByteArray("PNG") },
            { QStringLiteral("d="), QByteArray("PDF") } };
        QVERIFY(mapper.applyAttachments(items, contents, *task));

        QVERIFY(!kept->isDeleted());
        // A file that already exists keeps its local name: renaming in Graph is not taken over.
        QCOMPARE(kept->filename(), QStringLiteral("kept.txt"));
        QVERIFY(!notUploaded->isDeleted());
        QVERIFY(gone->isDeleted());
        // The four are kept.txt, draft.txt and the two new ones with bytes.
        QCOMPARE(task->attachments().size(), 4);
        auto byGraphID = [&](const QString &id) -> TaskAttachment * {
            for (TaskAttachment *attachment : task->attachments()) {
                if (attachment->graphID() == id)
                    return attachment;
            }
            return nullptr;
        };
        // Only the last part of the name is used, so ../../photo.png cannot point outside a folder
        // when the name serves as a file name. For .. nothing usable remains, and the name
        // Attachment stands in.
        QCOMPARE(byGraphID(QStringLiteral("p="))->filename(), QStringLiteral("photo.png"));
        QCOMPARE(byGraphID(QStringLiteral("p="))->kind(), AssetKind::image);
        QCOMPARE(byGraphID(QStringLiteral("p="))->data(), QByteArray("PNG"));
        QCOMPARE(byGraphID(QStringLiteral("d="))->filename(), QStringLiteral("Attachment"));
        QCOMPARE(byGraphID(QStringLiteral("d="))->kind(), AssetKind::file);
        // An item without bytes is passed over instead of leaving an empty file. It does not count
        // as a change either, so the repeated call at the end returns false.
        QVERIFY(!byGraphID(QStringLiteral("x=")));

        QVERIFY(!context().save());
        QCOMPARE(context().fetch<TaskAttachment>().size(), 4);
        QVERIFY(!mapper.applyAttachments(items, contents, *task));
    }

    // A task whose change waits meets Graph's copy of it: what differs from
    // the base (what Graph last had) is the user's and stays; the rest is
    // Graph's. Steps and files go by Graph id: made or changed here stays,
    // removed here is not brought back, added in Graph arrives, removed in
    // Graph goes when the user left it as it was.
    void applyKeepingLocalChanges_data()
    {
        // here and there name an edit that the test carries out on the task and on Graph's copy;
        // an empty string means no edit. The same word can mean different values, such as Oat milk
        // here and Soy milk there, which makes a conflict visible.
        QTest::addColumn<QString>("here");
        QTest::addColumn<QString>("there");
        QTest::addColumn<QString>("expected"); // title | ! | note | steps | files

        QTest::newRow("nothing changed") << ""
                                         << ""
                                         << "Milk |  |  | one,two | x.txt";
        QTest::newRow("a field here, another there") << "title"
                                                     << "star"
                                                     << "Oat milk | ! |  | one,two | x.txt";
        // Both sides changed the title away from Milk. The local one wins and Soy milk does not
        // reach the task.
        QTest::newRow("the same field both sides") << "title"
                                                   << "title"
                                                   << "Oat milk |  |  | one,two | x.txt";
        QTest::newRow("a field there only") << ""
                                            << "note"
                                            << "Milk |  | From the phone | one,two | x.txt";
        QTest::newRow("starred here, unstarred nowhere") << "star"
                                                         << "note"
                                                         << "Milk | ! | From the phone | one,two | x.txt";
        QTest::newRow("step made here") << "add step"
                                        << "add step"
                                        << "Milk |  |  | one,phone step,three,two | x.txt";
        QTest::newRow("step changed here") << "rename step"
                                           << "rename step"
                                           << "Milk |  |  | two,uno | x.txt";
        QTest::newRow("step changed there") << ""
                                            << "rename step"
                                            << "Milk |  |  | eins,two | x.txt";
        // The removal here outweighs the rename there: bringing the step back as eins would undo
        // what the user did.
        QTest::newRow("step removed here") << "remove step"
                                           << "rename step"
                                           << "Milk |  |  | two | x.txt";
        QTest::newRow("step removed there") << ""
                                            << "remove step"
                                            << "Milk |  |  | two | x.txt";
        // The opposite conflict: the step is gone from Graph but was edited here, so it stays
        // under its new title.
        QTest::newRow("step removed there, changed here") << "rename step"
                                                          << "remove step"
                                                          << "Milk |  |  | two,uno | x.txt";
        QTest::newRow("file made here, one added there") << "add file"
                                                         << "add file"
                                                         << "Milk |  |  | one,two | new.txt,phone.txt,x.txt";
        QTest::newRow("file removed here") << "remove file"
                                           << ""
                                           << "Milk |  |  | one,two | ";
        QTest::newRow("file removed there") << ""
                                            << "remove file"
                                            << "Milk |  |  | one,two | ";
    }

    void applyKeepingLocalChanges()
    {
        QFETCH(QString, here);
        QFETCH(QString, there);
        QFETCH(QString, expected);
        const GraphTaskMapper mapper = mapperIn("Europe/Berlin");
        TodoTask *task = insertTask(QStringLiteral("Milk"));
        task->setGraphID(QStringLiteral("t="));
        task->setDueDate(QDateTime(QDate(2024, 6, 7), QTime(0, 0), QTimeZone("Europe/Berlin")));
        TaskStep *one = addStep(task, QStringLiteral("one"), 0, QStringLiteral("a="));
        addStep(task, QStringLiteral("two"), 1, QStringLiteral("b="));
        TaskAttachment *file = addAttachment(task, QStringLiteral("x.txt"), QStringLiteral("x="));
        QVERIFY(!context().save());
        // The base is taken after the save and before the local edit, so it holds the state both
        // sides started from. Taken later, it would contain the edit, and the merge could no
        // longer tell that the user made it.
        const SyncedTask base = mapper.snapshot(*task);
        // The snapshot must survive being written as JSON and read back without loss, since a
        // difference would look like a change. A title of the wrong type yields no snapshot at
        // all.
        QCOMPARE(SyncedTask::fromJson(base.toJson()), std::optional(base));
        QVERIFY(!SyncedTask::fromJson("{\"title\": 1}"));

        // At most one local edit is made. It is not saved, so the merge also has to cope with a
        // pending deletion.
        if (here == u"title")
            task->setTitle(QStringLiteral("Oat milk"));
        else if (here == u"star")
            task->setIsImportant(true);
        else if (here == u"add step")
            addStep(task, QStringLiteral("three"), 2, std::nullopt);
        else if (here == u"rename step")
            one->setTitle(QStringLiteral("uno"));
        else if (here == u"remove step")
            context().deleteRecord(one);
        else if (here == u"add file")
            addAttachment(task, QStringLiteral("new.txt"), std::nullopt);
        else if (here == u"remove file")
            context().deleteRecord(file);

        // Graph's copy starts out equal to the base, so that the edit chosen by there is its only
        // difference.
        GraphTaskDTO dto { QStringLiteral("t="), QStringLiteral("Milk") };
        dto.status = QStringLiteral("notStarted");
        dto.importance = QStringLiteral("normal");
        // The date goes through the mapper's own outgoing form, so it is read back as the same day
        // and must not appear as a change.
        dto.dueDateTime = mapper.graphDueDate(*task->dueDate());
        QList<GraphChecklistItemDTO> items { item(QStringLiteral("a="), QStringLiteral("one")),
            item(QStringLiteral("b="), QStringLiteral("two")) };
        QList<GraphAttachmentDTO> files { attachmentItem(
            QStringLiteral("x="), QStringLiteral("x.txt"), QStringLiteral("text/plain")) };
        QHash<QString, QByteArray> contents;
        if (there == u"title")
            dto.title = QStringLiteral("Soy milk");
        else if (there == u"star")
            dto.importance = QStringLiteral("high");
        else if (there == u"note")
            dto.body = GraphItemBody { QStringLiteral("From the phone"), QStringLiteral("text") };
        else if (there == u"add step")
            items.append(item(QStringLiteral("c="), QStringLiteral("phone step")));
        else if (there == u"rename step")
            items[0].displayName = QStringLiteral("eins");
        else if (there == u"remove step")
            items.removeFirst();
        else if (there == u"add file") {
            // A new file needs both its entry and its bytes, for an item without bytes would be
            // skipped. x.txt has no bytes here because the task already holds it.
            files.append(attachmentItem(
                QStringLiteral("p="), QStringLiteral("phone.txt"), QStringLiteral("text/plain")));
            contents.insert(QStringLiteral("p="), QByteArray("from the phone"));
        } else if (there == u"remove file")
            files.clear();

        // The call changes the task in place and returns a snapshot of Graph's side, not of the
        // merged task.
        const SyncedTask remote = mapper.applyKeepingLocalChanges(dto, &items, &files, contents, *task, base);
        QStringList steps;
        for (const TaskStep *step : task->steps())
            steps.append(step->title());
        // Both lists are sorted, as the table describes which steps and files remain and not their
        // order.
        steps.sort();
        QStringList names;
        for (const TaskAttachment *attachment : task->attachments())
            names.append(attachment->filename());
        names.sort();
        QCOMPARE(QStringList({ task->title(), task->isImportant() ? u"!"_qs : QString(), task->noteText(),
                                 steps.join(u','), names.join(u',') })
                     .join(u" | "),
            expected);
        // The due date, changed nowhere, is the same day.
        QCOMPARE(task->dueDate(), base.due);
        // The new base is what Graph holds now.
        QCOMPARE(remote.title, *dto.title);
        QCOMPARE(remote.important, dto.importance == u"high");
        // The counts follow Graph's lists. After a step is removed here, the task has one step and
        // the snapshot two.
        QCOMPARE(remote.steps.size(), items.size());
        QCOMPARE(remote.attachmentGraphIDs.size(), files.size());
        QVERIFY(!context().save());
    }

    // Pins down which edits alter the content hash and which leave it alone. Each new value is
    // compared with the one just before it, so every edit has to make a difference by itself.
    void hashSensitivity()
    {
        const GraphTaskMapper mapper = mapperIn("UTC");
        TodoTask *task = insertTask();
        TaskStep *first = addStep(task, QStringLiteral("one"), 0, std::nullopt);
        addStep(task, QStringLiteral("two"), 1, std::nullopt);
        const qint64 base = mapper.contentHash(*task);
        QCOMPARE(mapper.contentHash(*task), base);
        QVERIFY(mapperIn("UTC", 43).contentHash(*task) != base);

        // The same steps in the other array order, same manualOrder values.
        TodoTask *twin = insertTask();
        // Id and creation date are copied so that the two tasks differ only in how their steps
        // were added and in one step's Graph id.
        twin->setId(task->id());
        twin->setCreatedAt(task->createdAt());
        addStep(twin, QStringLiteral("two"), 1, QStringLiteral("ignored="));
        addStep(twin, QStringLiteral("one"), 0, std::nullopt);
        // Steps are hashed by their manual order, not by their place in the array; otherwise the
        // same task could seem changed after its steps were loaded in another sequence.
        QCOMPARE(mapper.contentHash(*twin), base);

        first->setTitle(QStringLiteral("uno"));
        const qint64 renamed = mapper.contentHash(*task);
        QVERIFY(renamed != base);
        first->setIsCompleted(true);
        const qint64 ticked = mapper.contentHash(*task);
        QVERIFY(ticked != renamed);
        addAttachment(task, QStringLiteral("a.txt"), std::nullopt);
        const qint64 attached = mapper.contentHash(*task);
        QVERIFY(attached != ticked);
        auto list = std::make_shared<TaskList>(QStringLiteral("Work"));
        list->setGraphID(QStringLiteral("L="));
        task->setList(list.get());
        // The list and its Graph id are set together, so this shows that they count as a pair, not
        // which of them does.
        QVERIFY(mapper.contentHash(*task) != attached);
        // Graph ids of steps, the My Day date and the modification date do not count.
        const qint64 listed = mapper.contentHash(*task);
        first->setGraphID(QStringLiteral("s="));
        task->setPlannedFor(fixedNow);
        task->setModifiedAt(fixedNow);
        // Three fields are changed at once and the hash stays equal, so none of them marks the
        // task as changed.
        QCOMPARE(mapper.contentHash(*task), listed);
    }
};

// Supplies a main function that runs without a graphical session. The moc output is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGraphTaskMapper)
#include "tst_graphtaskmapper.moc"
