#pragma once

#include "PersistenceKit/Record.h"

#include <QDateTime>
#include <QUuid>

namespace kelvo {

class ModelContext;
class TaskList;

// The persistent record of a named group of lists (synced part). Deleting a
// group leaves its lists in the store without a group (nullify).
class ListGroup final : public Record
{
public:
    // A new group, not yet inserted, with an empty icon name.
    explicit ListGroup(const QString &name = QString(), qint64 manualOrder = 0);
    explicit ListGroup(LoadingRecord);
    ~ListGroup() override;

    QUuid id() const { return m_id; }
    void setId(const QUuid &id) { assign(m_id, id); }
    QString name() const { return m_name; }
    void setName(const QString &name) { assign(m_name, name); }
    QString iconName() const { return m_iconName; }
    void setIconName(const QString &name) { assign(m_iconName, name); }
    qint64 manualOrder() const { return m_manualOrder; }
    void setManualOrder(qint64 order) { assign(m_manualOrder, order); }
    std::optional<QString> graphAccountID() const { return m_graphAccountID; }
    void setGraphAccountID(const std::optional<QString> &id) { assign(m_graphAccountID, id); }
    QDateTime createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime &at) { assign(m_createdAt, at); }

    const QList<TaskList *> &lists() const { return m_lists; }

private:
    friend class SchemaBuilder;

    QUuid m_id;
    QString m_name;
    QString m_iconName;
    qint64 m_manualOrder = 0;
    std::optional<QString> m_graphAccountID;
    QDateTime m_createdAt;
    QList<TaskList *> m_lists;
};

// The manual order of a new list or group: above every list and every group
// in `context` (they share one counter); 0 for the first.
qint64 nextSidebarOrder(const ModelContext &context);

} // namespace kelvo
