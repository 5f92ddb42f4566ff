/*
 * Drives a SyncMonitor by direct handleEvent() calls and through the signal of a SyncEventSource,
 * and checks the status it reports. A table of short event scripts is replayed one step at a time,
 * with the status compared after each step. The other tests emit payloads built by notification():
 * one at a monitor constructed with false, which has to stay local-only, and one from a worker
 * thread, where the changes may show up only once the main thread processes its events.
 */
#include "PersistenceKit/SyncMonitor.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVariantMap>

using namespace kelvo;

namespace {

using Kind = SyncMonitor::Status::Kind;

// Builds the payload that the source emits, one SyncEvent stored under eventKey. An event counts
// as running while it has no endDate, so running = false stamps the current UTC time. An empty
// error leaves errorDescription unset.
QVariantMap notification(const QUuid &id, bool running, const QString &error = QString())
{
    SyncEvent event;
    event.identifier = id;
    if (!running)
        event.endDate = QDateTime::currentDateTimeUtc();
    if (!error.isEmpty())
        event.errorDescription = error;
    return { { SyncEventSource::eventKey, QVariant::fromValue(event) } };
}

} // namespace

class TestSyncMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void disabledStaysLocalOnly()
    {
        SyncEventSource source;
        SyncMonitor monitor(false, &source);
        QSignalSpy changed(&monitor, &SyncMonitor::statusChanged);
        QCOMPARE(monitor.status().kind, Kind::localOnly);
        Q_EMIT source.eventChanged(notification(QUuid::createUuid(), true));
        monitor.handleEvent(QUuid::createUuid(), false, QStringLiteral("boom"));
        // Gives a queued delivery its chance to arrive. Without this the checks below could pass
        // merely because the emitted event was still waiting.
        QCoreApplication::processEvents();
        QCOMPARE(monitor.status().kind, Kind::localOnly);
        QCOMPARE(changed.size(), 0);
    }

    // Each row is a sequence of events "<event>:<run|end>[:<error>]" and the
    // status after each one.
    void stateMachine_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("statuses");

        QTest::newRow("no event yet") << QStringList() << QStringList();
        QTest::newRow("begins and ends")
            << QStringList { "a:run", "a:end" } << QStringList { "syncing", "idle" };
        QTest::newRow("two overlap") << QStringList { "a:run", "b:run", "a:end", "b:end" }
                                     << QStringList { "syncing", "syncing", "syncing", "idle" };
        // The error shows although b is still running, and b's clean end then replaces it with
        // idle.
        QTest::newRow("error while another runs") << QStringList { "a:run", "b:run", "a:end:Network lost",
            "b:end" } << QStringList { "syncing", "syncing", "error:Network lost", "idle" };
        QTest::newRow("running event with an error") << QStringList { "a:run:Quota exceeded", "a:end" }
                                                     << QStringList { "error:Quota exceeded", "idle" };
        QTest::newRow("end without a start") << QStringList { "a:end" } << QStringList { "idle" };
    }

    void stateMachine()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, statuses);

        SyncMonitor monitor(true);
        QCOMPARE(monitor.status().kind, Kind::idle);
        QHash<QString, QUuid> ids;
        for (qsizetype i = 0; i < events.size(); ++i) {
            const QStringList parts = events[i].split(u':');
            // A letter gets its UUID on first use and keeps it for the rest of the row, so "a:end"
            // ends the event that "a:run" began.
            if (!ids.contains(parts[0]))
                ids.insert(parts[0], QUuid::createUuid());
            // "a:end" splits into two parts and passes no error; "a:end:Network lost" splits into
            // three and passes the text. An error text in the table therefore can't contain a
            // colon itself.
            monitor.handleEvent(ids.value(parts[0]), parts[1] == u"run",
                parts.size() > 2 ? std::optional<QString>(parts[2]) : std::nullopt);
            const SyncMonitor::Status status = monitor.status();
            QString text = status.kind == Kind::error ? QStringLiteral("error:") + status.message
                : status.kind == Kind::syncing        ? QStringLiteral("syncing")
                : status.kind == Kind::idle           ? QStringLiteral("idle")
                                                      : QStringLiteral("localOnly");
            QCOMPARE(text, statuses[i]);
        }
    }

    void eventsFromAnotherThreadReachTheMainThread()
    {
        SyncEventSource source;
        SyncMonitor monitor(true, &source);
        QSignalSpy changed(&monitor, &SyncMonitor::statusChanged);
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();

        std::unique_ptr<QThread> poster(QThread::create([&] {
            Q_EMIT source.eventChanged(notification(a, true));
            Q_EMIT source.eventChanged(notification(b, true)); // same status: no second signal
            Q_EMIT source.eventChanged({}); // no event: ignored
            Q_EMIT source.eventChanged({ { SyncEventSource::eventKey, 42 } }); // not an event: ignored
            Q_EMIT source.eventChanged(notification(a, false));
            Q_EMIT source.eventChanged(notification(b, false));
        }));
        poster->start();
        // wait() blocks the main thread without running its event loop, so the count on the next
        // line is taken before a queued event can be handled.
        QVERIFY(poster->wait(5000));
        QCOMPARE(changed.size(), 0); // nothing before the main thread runs
        // Six emissions come down to two signals: a's start gives syncing and b's end gives idle.
        // The end of a changes nothing, because b is still running then.
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(changed[0][0].value<SyncMonitor::Status>().kind, Kind::syncing);
        QCOMPARE(changed[1][0].value<SyncMonitor::Status>().kind, Kind::idle);
    }
};

QTEST_GUILESS_MAIN(TestSyncMonitor)
#include "tst_syncmonitor.moc"
