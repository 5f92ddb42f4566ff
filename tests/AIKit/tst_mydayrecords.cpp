#include "AIKit/AIService.h"
#include "AIKit/MyDaySnapshot.h"
#include "AIKit/MyDaySummary.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace kelvo;

Q_DECLARE_METATYPE(std::optional<MyDayGroup>)

namespace {

const QTimeZone kZone("Europe/Bratislava");
const Calendar kCalendar(kZone, QLocale::c());
// Tuesday 10 March 2026, 15:00 local.
const QDateTime kNow(QDate(2026, 3, 10), QTime(15, 0), kZone);

QDateTime day(int offset, int hour = 12, int minute = 0)
{
    return QDateTime(kNow.date().addDays(offset), QTime(hour, minute), kZone);
}

} // namespace

class TestMyDayRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void grouping_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("due");
        QTest::addColumn<std::optional<QDateTime>>("planned");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<std::optional<QDateTime>>("completedAt");
        QTest::addColumn<bool>("trashed");
        QTest::addColumn<std::optional<MyDayGroup>>("group");
        const std::optional<QDateTime> none;
        const std::optional<MyDayGroup> nowhere;
        QTest::newRow("due yesterday, planned today")
            << std::optional(day(-1)) << std::optional(day(0)) << false << none << false
            << std::optional(MyDayGroup::overdue);
        QTest::newRow("due tomorrow, planned today")
            << std::optional(day(1)) << std::optional(day(0)) << false << none << false
            << std::optional(MyDayGroup::dueToday);
        QTest::newRow("due tomorrow, planned earlier")
            << std::optional(day(1)) << std::optional(day(-3)) << false << none << false
            << std::optional(MyDayGroup::dueTomorrow);
        QTest::newRow("due today, planned earlier")
            << std::optional(day(0, 23, 59)) << std::optional(day(-2)) << false << none << false
            << std::optional(MyDayGroup::dueToday);
        QTest::newRow("planned earlier only") << none << std::optional(day(-2)) << false << none << false
                                              << std::optional(MyDayGroup::carriedOver);
        QTest::newRow("neither date") << none << none << false << none << false << nowhere;
        QTest::newRow("due in three days, planned today")
            << std::optional(day(3)) << std::optional(day(0)) << false << none << false
            << std::optional(MyDayGroup::dueToday);
        QTest::newRow("due in three days, planned tomorrow")
            << std::optional(day(3)) << std::optional(day(1)) << false << none << false << nowhere;
        QTest::newRow("completed yesterday 00:01") << none << none << true << std::optional(day(-1, 0, 1))
                                                   << false << std::optional(MyDayGroup::completedRecently);
        QTest::newRow("completed two days ago 23:59")
            << std::optional(day(-5)) << none << true << std::optional(day(-2, 23, 59)) << false << nowhere;
        QTest::newRow("completed without a time")
            << none << std::optional(day(0)) << true << none << false << nowhere;
        QTest::newRow("in the Trash")
            << std::optional(day(-1)) << std::optional(day(0)) << false << none << true << nowhere;
        QTest::newRow("due just before midnight today")
            << std::optional(day(-1, 23, 59)) << none << false << none << false
            << std::optional(MyDayGroup::overdue);
    }
    void grouping()
    {
        QFETCH(std::optional<QDateTime>, due);
        QFETCH(std::optional<QDateTime>, planned);
        QFETCH(bool, completed);
        QFETCH(std::optional<QDateTime>, completedAt);
        QFETCH(bool, trashed);
        QFETCH(std::optional<MyDayGroup>, group);
        TodoTask task(u"t"_qs);
        task.setDueDate(due);
        task.setPlannedFor(planned);
        task.setIsCompleted(completed);
        task.setCompletedAt(completedAt);
        if (trashed)
            task.setDeletedAt(kNow);
        QCOMPARE(myDayGroup(task, kNow, kCalendar), group);
    }

    void emptiness()
    {
        MyDaySnapshot snapshot;
        QVERIFY(snapshot.isEmpty());
        snapshot.notes.append(MyDayNote { u"n"_qs, u"t"_qs });
        QVERIFY(snapshot.isEmpty());
        snapshot.completedRecently.append(u"Done"_qs);
        QVERIFY(!snapshot.isEmpty());
    }

    void tasksAndNotesAsTheBriefingSeesThem()
    {
        TodoTask task(u" Pay rent #home "_qs);
        task.setNoteText(u"\n\n  \n"_qs);
        QCOMPARE(MyDayTask::from(task).details, std::nullopt);
        QVERIFY(MyDayTask::from(task).openSteps.isEmpty());
        QCOMPARE(MyDayTask::from(task).title, u" Pay rent #home "_qs);
        QCOMPARE(MyDayTask::from(task, QString()).noteTitle, u"Untitled"_qs);
        task.setNoteText(u"\n Cash only \n"_qs);
        QCOMPARE(MyDayTask::from(task).details, u"Cash only"_qs);

        const MyDayNote note = MyDayNote::from(QString(),
            u"- [ ] Pay <!-- kelvo:task:9B1C7D42-5E3A-4F0B-8C6D-2A1E0F3B4C5D -->\n<!-- a\nb --> kept\nx <!--c--> y <!--d-->"_qs);
        QCOMPARE(note.title, u"Untitled"_qs);
        QCOMPARE(note.text, u"- [ ] Pay \n<!-- a\nb --> kept\nx  y "_qs);
    }

    void summaries()
    {
        const auto decode = [](const char *json) {
            return MyDaySummary::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
        };
        QCOMPARE(decode(R"({"headline":"Taxes day","body":"- File VAT","mood":"calm"})"),
            (MyDaySummary { u"Taxes day"_qs, u"- File VAT"_qs }));
        QCOMPARE(decode(R"({"headline":"H"})"), std::nullopt);
        QCOMPARE(decode(R"({"headline":null,"body":"B"})"), std::nullopt);
        QCOMPARE(decode(R"({"headline":"H","body":7})"), std::nullopt);
        const MyDaySummary summary { u"Say \"hi\""_qs, u"line 1\nline 2"_qs };
        QCOMPARE(
            summary.toJson(), QByteArray("{\"headline\":\"Say \\\"hi\\\"\",\"body\":\"line 1\\nline 2\"}"));
        QCOMPARE(MyDaySummary::fromJson(QJsonDocument::fromJson(summary.toJson()).object()), summary);
    }
};

QTEST_GUILESS_MAIN(TestMyDayRecords)
#include "tst_mydayrecords.moc"
