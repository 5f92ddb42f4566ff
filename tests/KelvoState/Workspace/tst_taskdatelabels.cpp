/*
 * Checks the short date texts of a task: the label of one day, the label chosen from a task's due,
 * reminder and planned dates, and a reusable labeler that has to agree with the plain function row
 * by row. Each slot ending in _data fills a table, and Qt Test then runs the slot of the same name
 * without that ending once per row. The current moment, time zone and locale are passed in
 * explicitly, so the results don't hang on the clock or settings of the machine.
 */
#include "KelvoState/Workspace/TaskDateLabels.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TodoTask.h"

#include <QTest>

using namespace kelvo;

namespace {

// Has to stay above the constant now, which is built through at() and so reads this zone; objects
// in one file are initialised in the order they are defined.
const QTimeZone berlin("Europe/Berlin");

QDateTime at(int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), berlin);
}

// Wednesday 11 March 2026, 10:00 in Berlin.
const QDateTime now = at(3, 11, 10);

// The tables write "no date" as a default-constructed QDateTime, which is invalid; the task
// setters get nullopt for it.
std::optional<QDateTime> optional(const QDateTime &date)
{
    return date.isValid() ? std::optional(date) : std::nullopt;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry this type; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestTaskDateLabels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dayLabel_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");

        // Calendar days count, not elapsed hours: 23:59 is almost 14 hours after now and still
        // today, while midnight one minute later is tomorrow.
        QTest::newRow("en: today") << "en_US" << at(3, 11, 23, 59) << now << "today";
        QTest::newRow("en: tomorrow") << "en_US" << at(3, 12, 0, 0) << now << "tomorrow";
        // Only 15 minutes lie between the two moments, but midnight falls in between.
        QTest::newRow("en: tomorrow shortly before midnight")
            << "en_US" << at(3, 12, 0, 10) << at(3, 11, 23, 55) << "tomorrow";
        QTest::newRow("en: two days ahead") << "en_US" << at(3, 13, 9) << now << "Fri, Mar 13";
        // Only today and tomorrow get a word; the day before is already written as a date.
        QTest::newRow("en: yesterday") << "en_US" << at(3, 10, 9) << now << "Tue, Mar 10";
        QTest::newRow("en: over the year end") << "en_US" << at(12, 31) << at(12, 29, 8) << "Thu, Dec 31";
        QTest::newRow("de: two days ahead") << "de_DE" << at(3, 13, 9) << now << u"Fr., 13. M\u00e4rz"_qs;
        QTest::newRow("de: yesterday") << "de_DE" << at(3, 10, 9) << now << "Di., 10. März";
        // The word stays English under a German locale: the calendar's locale shapes the dates,
        // not the words.
        QTest::newRow("de: today") << "de_DE" << now << now << "today";
        QTest::newRow("fr: two days ahead") << "fr_FR" << at(3, 13, 9) << now << "ven. 13 mars";
        QTest::newRow("hu: year first") << "hu_HU" << at(3, 13, 9) << now << u"márc. 13., P"_qs;
        QTest::newRow("ja: weekday in brackets") << "ja_JP" << at(3, 13, 9) << now << u"3月13日(金)"_qs;
        QTest::newRow("lv: no year words") << "lv_LV" << at(3, 13, 9) << now << u"piektd., 13. marts"_qs;
    }

    void dayLabel()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, date);
        // Hides the constant of the same name, so that a row can bring its own current moment.
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        QCOMPARE(taskDayLabel(date, now, Calendar(berlin, QLocale(locale))), expected);
    }

    void dateLabel_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("due");
        QTest::addColumn<QDateTime>("reminder");
        QTest::addColumn<QDateTime>("planned");
        QTest::addColumn<std::optional<QString>>("expected");

        const QDateTime none;
        const auto label = [](const QString &text) { return std::optional<QString>(text); };
        const std::optional<QString> noLabel;

        // The due date wins over the reminder, whichever of the two comes first.
        QTest::newRow("en: due today, reminder tomorrow")
            << "en_US" << at(3, 11, 18) << at(3, 12, 9) << none << label("today");
        QTest::newRow("en: due later, reminder earlier today")
            << "en_US" << at(3, 13, 18) << at(3, 11, 9) << none << label("Fri, Mar 13");
        // A reminder of today shows its time instead of the day; the space before AM is the narrow
        // no-break space U+202F.
        QTest::newRow("en: reminder today alone")
            << "en_US" << none << at(3, 11, 9, 30) << none << label(u"9:30\u202FAM"_qs);
        QTest::newRow("en: reminder later alone")
            << "en_US" << none << at(3, 20, 9, 30) << none << label("Fri, Mar 20");
        QTest::newRow("en: reminder tomorrow alone")
            << "en_US" << none << at(3, 12, 9, 30) << none << label("tomorrow");
        // A planned date gives a label only on its own day; the next two rows expect none for the
        // day before and after.
        QTest::newRow("en: planned today alone") << "en_US" << none << none << at(3, 11) << label("today");
        QTest::newRow("en: planned yesterday alone") << "en_US" << none << none << at(3, 10) << noLabel;
        QTest::newRow("en: planned tomorrow alone") << "en_US" << none << none << at(3, 12) << noLabel;
        QTest::newRow("en: no dates") << "en_US" << none << none << none << noLabel;
        QTest::newRow("de: reminder today alone")
            << "de_DE" << none << at(3, 11, 9, 30) << none << label("09:30");
        QTest::newRow("zh_TW: reminder today alone, with its day period")
            << "zh_TW" << none << at(3, 11, 21, 30) << none << label(u"下午9:30"_qs);
        // An overdue date still goes before a plan for today.
        QTest::newRow("de: due yesterday, planned today")
            << "de_DE" << at(3, 10, 18) << none << at(3, 11) << label("Di., 10. März");
    }

    void dateLabel()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, due);
        QFETCH(QDateTime, reminder);
        QFETCH(QDateTime, planned);
        QFETCH(std::optional<QString>, expected);

        auto task = std::make_shared<TodoTask>(QStringLiteral("t"));
        task->setDueDate(optional(due));
        task->setReminderDate(optional(reminder));
        task->setPlannedFor(optional(planned));
        QCOMPARE(taskDateLabel(*task, now, Calendar(berlin, QLocale(locale))), expected);
    }

    // One labeler over a board's rows gives each row what taskDateLabel
    // gives, also as the rows go on past midnight, into the day of a change
    // of clock, and back to an earlier day.
    void labelerOverManyRows()
    {
        const Calendar calendar(berlin, QLocale(u"en_US"_qs));
        std::vector<std::shared_ptr<TodoTask>> tasks;
        const auto add = [&tasks](const QDateTime &due, const QDateTime &reminder, const QDateTime &planned) {
            auto task = std::make_shared<TodoTask>(QStringLiteral("t"));
            task->setDueDate(optional(due));
            task->setReminderDate(optional(reminder));
            task->setPlannedFor(optional(planned));
            tasks.push_back(task);
        };
        const QDateTime none;
        // Due, reminder and planned dates at the first and last minute of
        // days around now and around the change of clock (29 March 2026).
        for (const int day : { 10, 11, 12, 13, 27, 28, 29, 30 }) {
            // Eight days with three times and three kinds of date make 72 tasks; the undated one
            // added after the loops is the 73rd.
            for (const auto &[hour, minute] : { std::pair(0, 0), std::pair(12, 0), std::pair(23, 59) }) {
                add(at(3, day, hour, minute), none, none);
                add(none, at(3, day, hour, minute), none);
                add(none, none, at(3, day, hour, minute));
            }
        }
        add(none, none, none);

        TaskDateLabeler labeler(calendar);
        // From noon on the 28th to 04:00 on the 29th is 15 hours, not 16, as Berlin skips an hour
        // that night. The last value repeats the first, so anything kept from a later day would
        // show up as a wrong label.
        for (const QDateTime &now : { at(3, 11, 10), at(3, 11, 23, 59), at(3, 12, 0, 1), at(3, 28, 12),
                 at(3, 29, 4), at(3, 11, 10) }) {
            for (const auto &task : tasks) {
                QCOMPARE(labeler.label(*task, now), taskDateLabel(*task, now, calendar));
            }
        }
    }
};

// Nothing here needs a window system, so a core application is enough. The include below brings in
// the meta-object code for the Q_OBJECT class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTaskDateLabels)
#include "tst_taskdatelabels.moc"
