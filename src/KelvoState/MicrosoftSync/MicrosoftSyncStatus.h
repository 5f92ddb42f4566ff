#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

namespace kelvo {

class TodoTask;

// What the views read of Microsoft sync: each account's last known status,
// the accounts whose tasks are hidden, and the progress and error of a
// connection. MicrosoftSyncState writes it; the views and the task boards
// read it and follow its signals. Main thread only.
class MicrosoftSyncStatus final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrosoftSyncStatus)

public:
    // The last known state of an account.
    struct SyncStatus
    {
        enum class Kind { upToDate, error, idle, syncing, needsSignIn };
        Kind kind = Kind::idle;
        QDateTime time; // upToDate: when the last run succeeded
        // error: why the last run failed, what waits to be sent or read
        // again (a task To Do lists but cannot show), or what To Do kept of a
        // deletion it refused, in the user's terms; syncing and needsSignIn:
        // what waits, if anything.
        QString message;

        static SyncStatus upToDate(const QDateTime &at) { return { Kind::upToDate, at, {} }; }
        static SyncStatus error(const QString &text) { return { Kind::error, {}, text }; }
        static SyncStatus syncing(const QString &waiting = {}) { return { Kind::syncing, {}, waiting }; }
        static SyncStatus needsSignIn(const QString &waiting = {})
        {
            return { Kind::needsSignIn, {}, waiting };
        }
        friend bool operator==(const SyncStatus &, const SyncStatus &) = default;
    };

    explicit MicrosoftSyncStatus(QObject *parent = nullptr);
    ~MicrosoftSyncStatus() override;

    const QHash<QString, SyncStatus> &statuses() const { return m_statuses; }
    const QSet<QString> &hiddenAccountIDs() const { return m_hiddenAccountIDs; }
    bool isTaskHidden(const TodoTask &task) const;
    // The tasks minus those of hidden accounts, in the same order.
    QList<TodoTask *> withoutHiddenTasks(const QList<TodoTask *> &tasks) const;

    bool isConnecting() const { return m_isConnecting; }
    const std::optional<QString> &connectError() const { return m_connectError; }
    // The view has shown the error.
    void clearConnectError() { setConnectError(std::nullopt); }

Q_SIGNALS:
    void statusesChanged();
    void hiddenAccountIDsChanged();
    void isConnectingChanged();
    void connectErrorChanged();

private:
    // Only the engine writes.
    friend class MicrosoftSyncState;
    void setStatus(const QString &accountID, const SyncStatus &status);
    void removeStatus(const QString &accountID);
    void setHiddenAccountIDs(QSet<QString> accountIDs);
    void setIsConnecting(bool connecting);
    void setConnectError(std::optional<QString> error);

    QHash<QString, SyncStatus> m_statuses;
    QSet<QString> m_hiddenAccountIDs;
    bool m_isConnecting = false;
    std::optional<QString> m_connectError;
};

} // namespace kelvo
