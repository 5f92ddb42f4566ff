#pragma once

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <optional>

namespace kelvo {

// One event of a sync service for the synced part of the store: an
// identifier, its end (absent while it runs) and its error, if any.
struct SyncEvent
{
    QUuid identifier;
    std::optional<QDateTime> endDate;
    std::optional<QString> errorDescription;
};

// Where sync events come from. Linux has no sync service, so nothing emits
// it in the program; a source may emit from any thread.
class SyncEventSource : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncEventSource)

public:
    using QObject::QObject;
    // The entry of the notification's user information under the event key.
    static inline const QString eventKey = QStringLiteral("event");

Q_SIGNALS:
    // `userInfo` should hold a SyncEvent under eventKey; anything else is
    // ignored by the monitor.
    void eventChanged(const QVariantMap &userInfo);
};

// The observable status of iCloud sync. Created once at start-up with
// whether the store uses CloudKit; on Linux it never does, so the status is
// localOnly for the whole run. Main thread only (events may arrive on any
// thread and are handed over).
class SyncMonitor final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncMonitor)

public:
    struct Status
    {
        enum class Kind { error, localOnly, idle, syncing };
        Kind kind = Kind::localOnly;
        // The error's description, for Kind::error.
        QString message;

        friend bool operator==(const Status &, const Status &) = default;
    };

    // With CloudKit enabled and a source, the monitor follows its events.
    explicit SyncMonitor(bool cloudKitEnabled, SyncEventSource *source = nullptr, QObject *parent = nullptr);

    Status status() const { return m_status; }

    // The update for one event, on the main thread.
    void handleEvent(const QUuid &identifier, bool running, const std::optional<QString> &errorText);

Q_SIGNALS:
    // Only when the status really changes.
    void statusChanged(const kelvo::SyncMonitor::Status &status);

private:
    void receive(const QVariantMap &userInfo);
    void setStatus(Status status);

    Status m_status;
    QSet<QUuid> m_runningEvents;
};

} // namespace kelvo

Q_DECLARE_METATYPE(kelvo::SyncEvent)
