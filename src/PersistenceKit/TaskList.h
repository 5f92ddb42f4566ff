#pragma once

#include "PersistenceKit/Record.h"
#include "PersistenceKit/TaskSourceKind.h"

#include <QDateTime>
#include <QUuid>

namespace kelvo {

class ListGroup;
class TodoTask;

// The persistent record of one list of tasks, local or Microsoft (synced
// part). `tasks` cascades (deleting the list deletes its tasks); `group` is
// the inverse of ListGroup::lists.
class TaskList final : public Record
{
public:
    // A new local list, not yet inserted; the name is stored unchanged.
    explicit TaskList(const QString &name = QString(), qint64 manualOrder = 0);
    explicit TaskList(LoadingRecord);
    ~TaskList() override;

    QUuid id() const { return m_id; }
    void setId(const QUuid &id) { assign(m_id, id); }
    QString name() const { return m_name; }
    void setName(const QString &name) { assign(m_name, name); }
    qint64 manualOrder() const { return m_manualOrder; }
    void setManualOrder(qint64 order) { assign(m_manualOrder, order); }
    QString sourceRaw() const { return m_sourceRaw; }
    void setSourceRaw(const QString &raw) { assign(m_sourceRaw, raw); }
    // microsoft exactly when sourceRaw is "microsoft", else local.
    TaskSourceKind source() const;
    void setSource(TaskSourceKind kind) { setSourceRaw(rawValue(kind)); }
    std::optional<QString> graphAccountID() const { return m_graphAccountID; }
    void setGraphAccountID(const std::optional<QString> &id) { assign(m_graphAccountID, id); }
    std::optional<QString> graphID() const { return m_graphID; }
    void setGraphID(const std::optional<QString> &id) { assign(m_graphID, id); }
    std::optional<QString> graphWellKnownName() const { return m_graphWellKnownName; }
    void setGraphWellKnownName(const std::optional<QString> &name) { assign(m_graphWellKnownName, name); }
    // A built-in background id, or "photo:" and a BackgroundPhoto name.
    std::optional<QString> backgroundID() const { return m_backgroundID; }
    void setBackgroundID(const std::optional<QString> &id) { assign(m_backgroundID, id); }
    QDateTime createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime &at) { assign(m_createdAt, at); }

    ListGroup *group() const { return m_group; }
    void setGroup(ListGroup *group);
    const QList<TodoTask *> &tasks() const { return m_tasks; }

    // A Microsoft list whose well-known name is exactly "flaggedEmails".
    bool isFlaggedEmails() const;
    // A Microsoft list whose well-known name is exactly "defaultList".
    bool isDefaultList() const;

private:
    friend class SchemaBuilder;

    QUuid m_id;
    QString m_name;
    qint64 m_manualOrder = 0;
    QString m_sourceRaw;
    std::optional<QString> m_graphAccountID;
    std::optional<QString> m_graphID;
    std::optional<QString> m_graphWellKnownName;
    std::optional<QString> m_backgroundID;
    QDateTime m_createdAt;
    ListGroup *m_group = nullptr;
    QList<TodoTask *> m_tasks;
};

} // namespace kelvo
