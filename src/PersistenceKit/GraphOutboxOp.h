#pragma once

#include "PersistenceKit/RawValue.h"
#include "PersistenceKit/Record.h"

#include <QDateTime>
#include <QObject>
#include <QUuid>
#include <array>

namespace kelvo {

namespace GraphOutboxKindEnum {
Q_NAMESPACE

// What a queued change does, stored by its name ("createTask", "updateTask",
// "deleteTask", "createList", "updateList", "deleteList").
enum class GraphOutboxKind { createTask, updateTask, deleteTask, createList, updateList, deleteList };
Q_ENUM_NS(GraphOutboxKind)

} // namespace GraphOutboxKindEnum

using GraphOutboxKindEnum::GraphOutboxKind;

// The persistent record of one queued change for Microsoft Graph
// (device-local part). Read oldest first (ascending createdAt).
//
// A change Graph did not take for a reason of its own waits here with what
// the wait needs across a restart: when it is tried next, why it waits, when
// a read of its item first answered 404, and what Graph last had of its task
// (the sync's record of it; opaque here). A list's deletion keeps the list's
// name, for the list record goes at once; records of older versions have
// none.
class GraphOutboxOp final : public Record
{
public:
    using Kind = GraphOutboxKind;
    static constexpr std::array<Kind, 6> allKinds { Kind::createTask, Kind::updateTask, Kind::deleteTask,
        Kind::createList, Kind::updateList, Kind::deleteList };

    // A new operation, not yet inserted: no ids, no attempts, created now.
    explicit GraphOutboxOp(const QString &accountID = QString(), Kind kind = Kind::updateTask);
    explicit GraphOutboxOp(LoadingRecord);

    QUuid id() const { return m_id; }
    void setId(const QUuid &id) { assign(m_id, id); }
    QString accountID() const { return m_accountID; }
    void setAccountID(const QString &id) { assign(m_accountID, id); }
    QString kindRaw() const { return m_kindRaw; }
    void setKindRaw(const QString &raw) { assign(m_kindRaw, raw); }
    // A raw value that is none of the six reads as updateTask.
    Kind kind() const;
    void setKind(Kind kind);
    std::optional<QUuid> taskID() const { return m_taskID; }
    void setTaskID(const std::optional<QUuid> &id) { assign(m_taskID, id); }
    std::optional<QUuid> listID() const { return m_listID; }
    void setListID(const std::optional<QUuid> &id) { assign(m_listID, id); }
    std::optional<QString> graphListID() const { return m_graphListID; }
    void setGraphListID(const std::optional<QString> &id) { assign(m_graphListID, id); }
    std::optional<QString> graphTaskID() const { return m_graphTaskID; }
    void setGraphTaskID(const std::optional<QString> &id) { assign(m_graphTaskID, id); }
    qint64 attempts() const { return m_attempts; }
    void setAttempts(qint64 attempts) { assign(m_attempts, attempts); }
    QDateTime createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime &at) { assign(m_createdAt, at); }
    std::optional<QDateTime> nextTryAt() const { return m_nextTryAt; }
    void setNextTryAt(const std::optional<QDateTime> &at) { assign(m_nextTryAt, at); }
    std::optional<QString> waitReason() const { return m_waitReason; }
    void setWaitReason(const std::optional<QString> &reason) { assign(m_waitReason, reason); }
    std::optional<QDateTime> notFoundSince() const { return m_notFoundSince; }
    void setNotFoundSince(const std::optional<QDateTime> &at) { assign(m_notFoundSince, at); }
    std::optional<QByteArray> syncedData() const { return m_syncedData; }
    void setSyncedData(const std::optional<QByteArray> &data) { assign(m_syncedData, data); }
    std::optional<QString> listName() const { return m_listName; }
    void setListName(const std::optional<QString> &name) { assign(m_listName, name); }

private:
    friend class SchemaBuilder;

    QUuid m_id;
    QString m_accountID;
    QString m_kindRaw;
    std::optional<QUuid> m_taskID;
    std::optional<QUuid> m_listID;
    std::optional<QString> m_graphListID;
    std::optional<QString> m_graphTaskID;
    qint64 m_attempts = 0;
    QDateTime m_createdAt;
    std::optional<QDateTime> m_nextTryAt;
    std::optional<QString> m_waitReason;
    std::optional<QDateTime> m_notFoundSince;
    std::optional<QByteArray> m_syncedData;
    std::optional<QString> m_listName;
};

// Exact, case-sensitive match of the whole string.
inline std::optional<GraphOutboxKind> graphOutboxKindFromRaw(QStringView raw)
{
    return enumFromRawValue<GraphOutboxKind>(raw);
}

} // namespace kelvo
