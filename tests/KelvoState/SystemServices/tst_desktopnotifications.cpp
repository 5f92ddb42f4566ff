/*
 * Runs the real desktop notification centre against a fake server over the session bus, with a
 * clock that the tests move by hand. A request goes in through add(), the clock is advanced to its
 * trigger time, and the resulting Notify call is read from the server's list; clicks and closings
 * travel back as D-Bus signals. Time passes only through advance(), but bus traffic needs the
 * event loop, so results that cross the bus are awaited with QTRY_COMPARE. The last two tests put
 * the reminder state and a store on top, to follow a task from its saved date to the screen and
 * back.
 */
#include "FakeNotificationServer.h"
#include "KelvoState/SystemServices/FreedesktopNotificationCenter.h"
#include "KelvoState/SystemServices/ReminderNotificationsState.h"
#include "ManualClock.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "../../support/TestStore.h"

#include <QCoroTask>
#include <QDBusConnectionInterface>
#include <QHash>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvo;
using namespace std::chrono_literals;

namespace {

// Fixed and in UTC, so trigger times are plain offsets from it and don't depend on the machine's
// time zone.
const QDateTime start(QDate(2025, 3, 10), QTime(8, 0), Qt::UTC);

// The identifier doubles as the taskID in the user info, which lets the click test check that this
// data comes back with the response.
NotificationRequest request(const QString &identifier, const QDateTime &trigger,
    const QString &title = QStringLiteral("Water the plants"), const QString &body = QStringLiteral("Home"))
{
    return { identifier, title, body, { { QStringLiteral("taskID"), identifier } }, trigger };
}

} // namespace

class TestDesktopNotifications : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<FreedesktopNotificationCenter> m_center;

    QList<NotificationRequest> pending() { return QCoro::waitFor(m_center->pendingRequests()); }

    // Fits only the first delivery of a test: it advances by the distance from start, not from the
    // clock's present time, and waits for a count of exactly one. A trigger at start + 5 s
    // advances the clock by 5000 ms.
    void deliverOne(const NotificationRequest &r)
    {
        QVERIFY(QCoro::waitFor(m_center->add(r)));
        m_clock->advance(std::chrono::milliseconds(start.msecsTo(r.triggerDate)));
        QTRY_COMPARE(m_server->notifications.size(), 1);
    }

private Q_SLOTS:
    // Each test gets a new clock, server and centre, so notification ids begin at 101 every time.
    // Registration fails if another program already owns the service name on this bus, and the
    // test stops there rather than talk to that one.
    void init()
    {
        m_clock = std::make_unique<ManualClock>(start);
        m_server = std::make_unique<FakeNotificationServer>();
        QVERIFY(m_server->isRegistered());
        m_center = std::make_unique<FreedesktopNotificationCenter>(QDBusConnection::sessionBus(),
            FreedesktopNotificationCenter::Identity { QStringLiteral("Kelvo"),
                QStringLiteral("app.kelvo.Kelvo"), QStringLiteral("app.kelvo.Kelvo") },
            *m_clock);
    }

    // The reverse of the order of creation: the centre works with the clock and its timers, and a
    // ManualClock timer reaches into its clock when destroyed, so the clock has to go last.
    void cleanup()
    {
        m_center.reset();
        m_server.reset();
        m_clock.reset();
    }

    void deliversAtItsTime()
    {
        QVERIFY(QCoro::waitFor(m_center->add(request(QStringLiteral("task-reminder-A"), start.addSecs(90)))));
        // A request without a valid trigger time is refused, and it leaves no timer behind: the
        // one call counted below belongs to the first request.
        QVERIFY(!QCoro::waitFor(m_center->add(request(QStringLiteral("no-time"), QDateTime()))));
        // Far reminders are looked at again at least every minute.
        QCOMPARE(m_clock->pendingCalls(), 1);
        m_clock->advance(89s);
        QCOMPARE(pending().size(), 1);
        // At 89 of 90 seconds the server hasn't even been asked what it can do; that waits until
        // there is something to show.
        QCOMPARE(m_server->capabilityQueries, 0);

        m_clock->advance(1s);
        QVERIFY(pending().isEmpty());
        QTRY_COMPARE(m_server->notifications.size(), 1);
        const FakeNotificationServer::Notification shown = m_server->notifications.constFirst();
        QCOMPARE(shown.appName, QStringLiteral("Kelvo"));
        QCOMPARE(shown.replacesID, 0u);
        QCOMPARE(shown.appIcon, QStringLiteral("app.kelvo.Kelvo"));
        QCOMPARE(shown.summary, QStringLiteral("Water the plants"));
        QCOMPARE(shown.body, QStringLiteral("Home"));
        QCOMPARE(shown.actions, (QStringList { QStringLiteral("default"), QStringLiteral("Open") }));
        QCOMPARE(
            shown.hints.value(QStringLiteral("desktop-entry")), QVariant(QStringLiteral("app.kelvo.Kelvo")));
        QCOMPARE(shown.expireTimeout, -1);
        // With nothing left to deliver, no timer may keep running.
        QCOMPARE(m_clock->pendingCalls(), 0);
    }

    void body_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("shown");

        QTest::newRow("plain-text server")
            << QStringList { QStringLiteral("body") } << QStringLiteral("R&D <2025>");
        // A server that announces body-markup would read the raw text as tags, so the body must
        // reach it escaped. The plain-text row expects the same body untouched.
        QTest::newRow("markup server")
            << QStringList { QStringLiteral("body"), QStringLiteral("body-markup") }
            << QStringLiteral("R&amp;D &lt;2025&gt;");
    }

    void body()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, shown);
        // Set before the delivery, because the centre asks for the capabilities only then.
        m_server->capabilities = capabilities;
        deliverOne(request(QStringLiteral("task-reminder-A"), start.addSecs(5), QStringLiteral("<b>Call</b>"),
            QStringLiteral("R&D <2025>")));
        QCOMPARE(m_server->notifications.constFirst().body, shown);
        // The summary stays unescaped in both rows, even when it looks like markup.
        QCOMPARE(m_server->notifications.constFirst().summary, QStringLiteral("<b>Call</b>"));
    }

    void replacedAndRemovedRequests()
    {
        QVERIFY(QCoro::waitFor(m_center->add(request(QStringLiteral("A"), start.addSecs(60)))));
        // The same identifier again replaces the waiting request, its time included: nothing is
        // due at 60 s any more, and the title shown at 120 s is the new one.
        QVERIFY(QCoro::waitFor(
            m_center->add(request(QStringLiteral("A"), start.addSecs(120), QStringLiteral("Later")))));
        QVERIFY(QCoro::waitFor(m_center->add(request(QStringLiteral("B"), start.addSecs(60)))));
        // An unknown identifier in the list must not disturb the removal of the others.
        m_center->removePendingRequests({ QStringLiteral("B"), QStringLiteral("unknown") });
        QCOMPARE(pending().size(), 1);

        m_clock->advance(60s);
        QCOMPARE(pending().size(), 1);
        m_clock->advance(60s);
        QTRY_COMPARE(m_server->notifications.size(), 1);
        // Had the first A or the removed B still been delivered at 60 s, it would stand first in
        // the list instead.
        QCOMPARE(m_server->notifications.constFirst().summary, QStringLiteral("Later"));
        QVERIFY(pending().isEmpty());
    }

    void clickReportsTheRequest()
    {
        QSignalSpy responses(m_center.get(), &NotificationCenter::responseReceived);
        deliverOne(request(QStringLiteral("task-reminder-A"), start.addSecs(5)));
        // The fake server answers Notify with the list's size plus 100, so the first notification
        // is 1 + 100 = 101 and the next one 102.
        const uint id = 101;

        // Clicks on notifications of other programs, then on ours: only ours
        // is reported (the server's signals arrive in order).
        m_server->click(7);
        m_server->click(id);
        QTRY_COMPARE(responses.size(), 1);
        const auto response = responses.constFirst().constFirst().value<NotificationResponse>();
        QCOMPARE(response.requestIdentifier, QStringLiteral("task-reminder-A"));
        QCOMPARE(response.actionIdentifier, QStringLiteral("default"));
        QCOMPARE(
            response.userInfo.value(QStringLiteral("taskID")), QVariant(QStringLiteral("task-reminder-A")));
        // This server gave no activation token.
        QCOMPARE(response.activationToken, QString());

        // Once closed, the notification is forgotten.
        m_server->close(id);
        // This click must go unreported. Signals keep their order, so a response to it would be
        // counted ahead of the one for B and upset the checks below.
        m_server->click(id);
        deliverOneMore();
        // The token comes just before the action, and goes with it.
        m_server->click(102, QStringLiteral("default"), QStringLiteral("activation-102"));
        QTRY_COMPARE(responses.size(), 2);
        QCOMPARE(responses.constLast().constFirst().value<NotificationResponse>().requestIdentifier,
            QStringLiteral("task-reminder-B"));
        QCOMPARE(responses.constLast().constFirst().value<NotificationResponse>().activationToken,
            QStringLiteral("activation-102"));
        // The token was used up by the click before: a second click without one reports an empty
        // token. It also shows that a click alone doesn't make the centre forget the notification.
        m_server->click(102);
        QTRY_COMPARE(responses.size(), 3);
        QCOMPARE(responses.constLast().constFirst().value<NotificationResponse>().activationToken, QString());
    }

    void signalsOfOtherPeersAreIgnored()
    {
        QSignalSpy responses(m_center.get(), &NotificationCenter::responseReceived);
        deliverOne(request(QStringLiteral("task-reminder-A"), start.addSecs(5)));

        // A peer that does not own the server's name claims a click.
        QDBusConnection impostor
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
        // Path, interface, member and the id 101 all match a genuine click; only the sending
        // connection differs.
        QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        forged.setArguments({ uint(101), QStringLiteral("forged") });
        QVERIFY(impostor.send(forged));
        // The bus has routed the forged signal once it answers the impostor.
        QVERIFY(impostor.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")));
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));

        // Sent after the forged signal, so if that one had been accepted it would be the first
        // response, with the action "forged" in place of "default".
        m_server->click(101);
        QTRY_COMPARE(responses.size(), 1);
        QCOMPARE(responses.constFirst().constFirst().value<NotificationResponse>().actionIdentifier,
            QStringLiteral("default"));
    }

    void authorization()
    {
        QCOMPARE(QCoro::waitFor(m_center->authorizationStatus()), NotificationAuthorization::authorized);
        QVERIFY(QCoro::waitFor(m_center->requestAuthorization()));
        // Where the bus can start a server on demand, giving up the name doesn't prove that none
        // is available, so the denied case can't be tested there.
        if (QDBusConnection::sessionBus().interface()->activatableServiceNames().value().contains(
                FreedesktopNotificationCenter::serviceName))
            QSKIP("This session bus starts a notification server of its own");
        // Destroying the server releases its bus name, and the centre then has to answer denied.
        m_server.reset();
        QCOMPARE(QCoro::waitFor(m_center->authorizationStatus()), NotificationAuthorization::denied);
    }

    // The whole way of a reminder: a task's reminder becomes a pending
    // request, the server shows it at its time, and the click opens the task.
    void reminderOpensItsTask()
    {
        // Declared first so that it is destroyed last: the reminder state goes before the store,
        // and the store before the folder that holds its files.
        QTemporaryDir dir;
        const std::unique_ptr<KelvoStore> store = openTestStore(dir.path());
        ModelContext &context = store->mainContext();
        TaskList *list = context.insert(std::make_shared<TaskList>(QStringLiteral("Home")));
        TodoTask *task = context.insert(std::make_shared<TodoTask>(QStringLiteral("Water the plants")));
        task->setList(list);
        task->setReminderDate(start.addSecs(60));
        // The save counts as successful when its result converts to false.
        QVERIFY(!context.save());

        ReminderNotificationsState reminders(context, *m_center, *m_clock);
        QSignalSpy opened_(&reminders, &ReminderNotificationsState::openTaskRequested);
        reminders.start();
        // The reminder state is given a second of clock time before the request is expected; the
        // 59 s below then complete the 60 s of the reminder.
        m_clock->advance(1s);
        QTRY_COMPARE(pending().size(), 1);

        m_clock->advance(59s);
        QTRY_COMPARE(m_server->notifications.size(), 1);
        QCOMPARE(m_server->notifications.constFirst().summary, QStringLiteral("Water the plants"));
        // The body is the name of the task's list.
        QCOMPARE(m_server->notifications.constFirst().body, QStringLiteral("Home"));
        m_server->click(101, QStringLiteral("default"), QStringLiteral("token-101"));
        // The id of the clicked task and the token of that same click arrive together in one
        // signal.
        QTRY_COMPARE(opened_, (QList<QVariantList> { { task->id(), QStringLiteral("token-101") } }));
    }

    // A reminder on screen is closed through the server once what it
    // announces no longer holds: its task opened from it, completed,
    // deleted, or reminding at another time. One left alone stays.
    void reminderGoesAwayWithItsReason()
    {
        QTemporaryDir dir;
        const std::unique_ptr<KelvoStore> store = openTestStore(dir.path());
        ModelContext &context = store->mainContext();
        const QStringList titles { QStringLiteral("Opened"), QStringLiteral("Completed"),
            QStringLiteral("Deleted"), QStringLiteral("Moved"), QStringLiteral("Left alone") };
        QHash<QString, TodoTask *> tasks;
        for (const QString &title : titles) {
            TodoTask *task = context.insert(std::make_shared<TodoTask>(title));
            // All five fall due at the same instant, so a single advance puts them all on screen.
            task->setReminderDate(start.addSecs(60));
            tasks.insert(title, task);
        }
        QVERIFY(!context.save());

        ReminderNotificationsState reminders(context, *m_center, *m_clock);
        QSignalSpy opened_(&reminders, &ReminderNotificationsState::openTaskRequested);
        reminders.start();
        m_clock->advance(1s);
        QTRY_COMPARE(pending().size(), 5);
        m_clock->advance(59s);
        QTRY_COMPARE(m_server->notifications.size(), 5);
        // The server's id of each task's notification.
        const auto shown = [this](const QString &title) {
            // Looks the notification up by title, so the test doesn't depend on the order in which
            // the five arrive. Index 0 is id 101; a title not found gives 0, an id this server
            // never hands out.
            for (qsizetype i = 0; i < m_server->notifications.size(); ++i) {
                if (m_server->notifications[i].summary == title)
                    return uint(i) + 101;
            }
            return 0u;
        };
        // The close requests expected so far. The whole list is compared after each step, so one
        // too many, a repeated one or a wrong order fails as well.
        QList<uint> closed;

        // Opening closes the notification without any advance of the clock; the changes to tasks
        // below are saved and then given one second.
        m_server->click(shown(QStringLiteral("Opened")));
        QTRY_COMPARE(opened_.size(), 1);
        closed << shown(QStringLiteral("Opened"));
        QTRY_COMPARE(m_server->closeRequests, closed);

        tasks[QStringLiteral("Completed")]->setIsCompleted(true);
        QVERIFY(!context.save());
        m_clock->advance(1s);
        closed << shown(QStringLiteral("Completed"));
        QTRY_COMPARE(m_server->closeRequests, closed);

        tasks[QStringLiteral("Deleted")]->setDeletedAt(m_clock->now());
        QVERIFY(!context.save());
        m_clock->advance(1s);
        closed << shown(QStringLiteral("Deleted"));
        QTRY_COMPARE(m_server->closeRequests, closed);

        // Moving the reminder has two effects: the notification on screen is closed, and a request
        // for the new time waits, which the last step counts.
        tasks[QStringLiteral("Moved")]->setReminderDate(start.addSecs(3600));
        QVERIFY(!context.save());
        m_clock->advance(1s);
        closed << shown(QStringLiteral("Moved"));
        QTRY_COMPARE(m_server->closeRequests, closed);

        // Another pass over the same tasks closes nothing more.
        tasks[QStringLiteral("Left alone")]->setIsImportant(true);
        QVERIFY(!context.save());
        m_clock->advance(1s);
        QTRY_COMPARE(pending().size(), 1); // "Moved", at its new time
        // Lets a stray close request that is already on its way arrive before the final
        // comparison, which doesn't wait.
        QCoreApplication::processEvents();
        QCOMPARE(m_server->closeRequests, closed);
    }

private:
    // Counts from the clock's present time, since earlier deliveries have moved it, and expects a
    // second notification in total, which therefore has the id 102.
    void deliverOneMore()
    {
        QVERIFY(QCoro::waitFor(
            m_center->add(request(QStringLiteral("task-reminder-B"), m_clock->now().addSecs(1)))));
        m_clock->advance(1s);
        QTRY_COMPARE(m_server->notifications.size(), 2);
    }
};

// Runs the tests under a QCoreApplication: its event loop is enough for D-Bus, and no display is
// needed.
QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_desktopnotifications.moc"
