/*
 * Checks the number of open tasks shown on the launcher icon, first as plain text computed from a
 * list of tasks, then end to end. In the second kind of test the store, the settings and a
 * hand-moved clock feed a DockBadgeUpdater, whose LauncherBadge sends signals over the session
 * bus, and a listener on a second connection collects them. The listener must be connected before
 * an updater is built, because the updater sends its first value without waiting for a change. The
 * tests compare the whole history of received values, so a superfluous signal fails just as a
 * wrong one does.
 */
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/SystemServices/DockBadgeUpdater.h"
#include "KelvoState/SystemServices/LauncherBadge.h"
#include "ManualClock.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UserDefaults.h"
#include "../../support/TestStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvo;
using namespace std::chrono_literals;

namespace {

// Mid-afternoon, so that the fixture's "today", one hour earlier, still falls on 10 March.
const QDateTime now(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC);

enum class Day { none, yesterday, today, tomorrow };

// One open task of a fixture.
struct BadgeTask
{
    Day due = Day::none;
    Day planned = Day::none;
    // True leaves the task without a list, which puts it in the Inbox; otherwise insertTask files
    // it under m_list.
    bool inbox = false;
};

// Yesterday and tomorrow lie exactly one day away, at 15:00 on 9 and 11 March. Today is 14:00,
// already past at now, so the tests also require that an earlier hour of the same day counts as
// today.
std::optional<QDateTime> dayOf(Day day)
{
    switch (day) {
    case Day::none:
        return std::nullopt;
    case Day::yesterday:
        return now.addDays(-1);
    case Day::today:
        return now.addSecs(-3600);
    case Day::tomorrow:
        return now.addDays(1);
    }
    return std::nullopt;
}

// What the launcher saw: the count, or none when the badge is hidden.
using Badge = std::optional<qint64>;

} // namespace

// These stand outside the unnamed namespace because the macro specialises a Qt template and works
// only at global scope. Without them the types could not be used as columns of a data table.
Q_DECLARE_METATYPE(BadgeTask)
Q_DECLARE_METATYPE(BadgeMode)
Q_DECLARE_METATYPE(Badge)

// Listens on its own connection for the launcher-entry signals of the bus.
class LauncherListener final : public QObject
{
    Q_OBJECT

public:
    // Entries here and in applications share an index, one pair per signal, the marker included;
    // settle relies on that to remove both halves of a pair.
    QList<Badge> badges;
    QStringList applications;

    LauncherListener()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("launcher")))
    {
        // The empty service and path match any sender and any object, so only interface and signal
        // name select. That lets the marker of settle arrive here too, although it comes from a
        // path of its own.
        m_bus.connect(QString(), QString(), LauncherBadge::interfaceName, QStringLiteral("Update"), this,
            SLOT(update(QString, QVariantMap)));
    }
    // Connection names are global to the process. Without this, the listener of the next test
    // would be handed the old connection instead of opening a new one.
    ~LauncherListener() override { QDBusConnection::disconnectFromBus(QStringLiteral("launcher")); }

private Q_SLOTS:
    void update(const QString &application, const QVariantMap &properties)
    {
        applications.append(application);
        // The marker carries an empty map, so it has to leave before the type check of the count.
        if (application == u"marker") {
            badges.append(Badge());
            return;
        }
        const QVariant count = properties.value(QStringLiteral("count"));
        // The type is checked on its own because toLongLong below would also accept a narrower
        // integer. It comes before count-visible is read, so a signal that hides the badge must
        // carry a 64-bit count as well.
        QCOMPARE(count.typeId(), QMetaType::LongLong);
        badges.append(
            properties.value(QStringLiteral("count-visible")).toBool() ? Badge(count.toLongLong()) : Badge());
    }

private:
    QDBusConnection m_bus;
};

class TestDockBadge : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<KelvoStore> m_store;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<LauncherListener> m_listener;
    std::unique_ptr<LauncherBadge> m_badge;
    // Points into the context of the current store, so it is valid only from init to cleanup.
    TaskList *m_list = nullptr;

    ModelContext &context() const { return m_store->mainContext(); }

    // Nothing is saved here: the task stays a pending change of the context, which is what the
    // updater tests want to see counted.
    TodoTask *insertTask(const BadgeTask &spec)
    {
        TodoTask *task = context().insert(std::make_shared<TodoTask>(QStringLiteral("Task")));
        task->setDueDate(dayOf(spec.due));
        task->setPlannedFor(dayOf(spec.planned));
        task->setList(spec.inbox ? nullptr : m_list);
        return task;
    }

    // The signals sent so far have arrived once a signal sent after them has.
    void settle()
    {
        QDBusMessage marker = QDBusMessage::createSignal(
            QStringLiteral("/marker"), LauncherBadge::interfaceName, QStringLiteral("Update"));
        marker.setArguments({ QStringLiteral("marker"), QVariantMap {} });
        // This must be the connection the badge was given in init. D-Bus keeps the order of
        // messages sent over one connection, and that order is what makes the marker a proof.
        QDBusConnection::sessionBus().send(marker);
        QTRY_VERIFY(m_listener->applications.contains(QStringLiteral("marker")));
        // Taking the marker out again leaves the pure badge history for the comparisons, and makes
        // a later settle wait for its own marker.
        const qsizetype index = m_listener->applications.indexOf(QStringLiteral("marker"));
        m_listener->applications.removeAt(index);
        m_listener->badges.removeAt(index);
    }

private Q_SLOTS:
    void init()
    {
        m_store = openTestStore(m_dir.path());
        m_list = context().insert(std::make_shared<TaskList>(QStringLiteral("Work")));
        // The directory outlives the single test, so settings written by one test would otherwise
        // be read by the next.
        QFile::remove(m_dir.filePath(QStringLiteral("settings.json")));
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("settings.json")));
        m_settings = std::make_unique<AppSettings>(*m_defaults, AppSettings::Services {});
        m_clock = std::make_unique<ManualClock>(now);
        m_listener = std::make_unique<LauncherListener>();
        m_badge = std::make_unique<LauncherBadge>(
            QDBusConnection::sessionBus(), QStringLiteral("app.kelvo.Kelvo"));
    }

    void cleanup()
    {
        // Reverse order of init: the settings, for one, were given a reference to the defaults and
        // must go before them.
        m_badge.reset();
        m_listener.reset();
        m_clock.reset();
        m_settings.reset();
        m_defaults.reset();
        m_store.reset();
    }

    void badgeText_data()
    {
        QTest::addColumn<BadgeMode>("mode");
        QTest::addColumn<QList<BadgeTask>>("tasks");
        QTest::addColumn<QString>("text");

        // Three tasks are in the Inbox. Two belong to today, the third by its planned date and the
        // fourth by its due date. So today gives 2, and Inbox and today give 3 + 2 = 5.
        const QList<BadgeTask> mixed {
            { Day::none, Day::none, true },
            { Day::none, Day::none, true },
            { Day::none, Day::today, true },
            { Day::today, Day::none, false },
            { Day::tomorrow, Day::none, false },
        };
        QTest::newRow("none") << BadgeMode::none << mixed << QString();
        QTest::newRow("today") << BadgeMode::today << mixed << QStringLiteral("2");
        // The Inbox task planned for today counts twice.
        QTest::newRow("inbox and today") << BadgeMode::inboxAndToday << mixed << QStringLiteral("5");
        // An overdue task does not belong to today unless it is also planned for today, as the
        // next row shows. A count of zero gives no text rather than "0".
        QTest::newRow("nothing today") << BadgeMode::today
                                       << QList<BadgeTask> { { Day::yesterday, Day::none, false },
                                              { Day::tomorrow, Day::tomorrow, false } }
                                       << QString();
        QTest::newRow("due yesterday, planned today")
            << BadgeMode::today << QList<BadgeTask> { { Day::yesterday, Day::today, false } }
            << QStringLiteral("1");
        QTest::newRow("empty Inbox") << BadgeMode::inboxAndToday << QList<BadgeTask> {} << QString();
        // A large count is written out in full, without a cap or a thousands separator.
        QTest::newRow("5000") << BadgeMode::today << QList<BadgeTask>(5000, { Day::today, Day::none, false })
                              << QStringLiteral("5000");
    }

    void badgeText()
    {
        QFETCH(BadgeMode, mode);
        QFETCH(QList<BadgeTask>, tasks);
        QFETCH(QString, text);

        QList<TodoTask *> records;
        for (const BadgeTask &spec : tasks)
            records.append(insertTask(spec));
        // A fixed zone and locale keep the day limits and the digits independent of the machine
        // that runs the test.
        const Calendar utc(QTimeZone::utc(), QLocale::c());
        QCOMPARE(DockBadgeUpdater::badgeText(mode, records, now, utc), text);
    }

    void followsTasksAndSetting()
    {
        TodoTask *dueToday = insertTask({ Day::today, Day::none, false });
        DockBadgeUpdater updater(context(), *m_settings, *m_badge, *m_clock);
        QTRY_COMPARE(m_listener->badges, QList<Badge> { 1 });
        QCOMPARE(m_listener->applications,
            QStringList { QStringLiteral("application://app.kelvo.Kelvo.desktop") });

        // Unsaved changes count: the query sees them.
        TodoTask *inbox = insertTask({ Day::none, Day::today, true });
        QTRY_COMPARE(m_listener->badges, (QList<Badge> { 1, 2 }));

        // The task without a list now counts twice and the one due today once, which makes 3. No
        // task changed, so the setting alone must trigger the signal.
        m_settings->setBadgeMode(BadgeMode::inboxAndToday);
        QTRY_COMPARE(m_listener->badges, (QList<Badge> { 1, 2, 3 }));

        // A change that leaves the count alone sends nothing.
        dueToday->setTitle(QStringLiteral("Renamed"));
        // An update still waiting in the event loop gets its chance to be sent before the marker;
        // one sent after it would go unnoticed.
        QCoreApplication::processEvents();
        settle();
        QCOMPARE(m_listener->badges.size(), 3);

        // Both changes are made before the event loop runs again and must arrive as one signal. A
        // separate signal after the completion would add a 2 to the history and break the
        // comparison.
        dueToday->setIsCompleted(true);
        inbox->setDeletedAt(now);
        QTRY_COMPARE(m_listener->badges, (QList<Badge> { 1, 2, 3, Badge() }));

        // The badge is already hidden, so neither the change of mode nor a further task may send
        // anything.
        m_settings->setBadgeMode(BadgeMode::none);
        insertTask({ Day::today, Day::none, true });
        QCoreApplication::processEvents();
        settle();
        QCOMPARE(m_listener->badges.size(), 4);
    }

    void emptyCountHidesTheBadgeFromTheStart()
    {
        DockBadgeUpdater updater(context(), *m_settings, *m_badge, *m_clock);
        QTRY_COMPARE(m_listener->badges, QList<Badge> { Badge() });
    }

    void newDayCountsAgain()
    {
        // Replaces the clock of init before the updater gets a reference to it. The task is due at
        // 14:00 on the same day: after 59 seconds it is 23:59:59 and the count stands, one second
        // later the day is over, the task is overdue and the badge hides.
        m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2025, 3, 10), QTime(23, 59), Qt::UTC));
        insertTask({ Day::today, Day::none, false });
        DockBadgeUpdater updater(context(), *m_settings, *m_badge, *m_clock);
        QTRY_COMPARE(m_listener->badges, QList<Badge> { 1 });
        m_clock->advance(59s);
        settle();
        QCOMPARE(m_listener->badges.size(), 1);
        m_clock->advance(1s);
        QTRY_COMPARE(m_listener->badges, (QList<Badge> { 1, Badge() }));
    }
};

QTEST_GUILESS_MAIN(TestDockBadge)
#include "tst_dockbadge.moc"
