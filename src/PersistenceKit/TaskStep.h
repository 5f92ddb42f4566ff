#pragma once

#include "PersistenceKit/Record.h"

#include <QDateTime>
#include <QUuid>

namespace kelvo {

class TodoTask;

// The persistent record of one checklist step of a task (synced part).
// `task` is the inverse of TodoTask::steps.
class TaskStep final : public Record
{
public:
    // A new step, not yet inserted, with the given title and position.
    explicit TaskStep(const QString &title = QString(), qint64 manualOrder = 0);
    explicit TaskStep(LoadingRecord);
    ~TaskStep() override;

    QUuid id() const { return m_id; }
    void setId(const QUuid &id) { assign(m_id, id); }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { assign(m_title, title); }
    bool isCompleted() const { return m_isCompleted; }
    void setIsCompleted(bool completed) { assign(m_isCompleted, completed); }
    qint64 manualOrder() const { return m_manualOrder; }
    void setManualOrder(qint64 order) { assign(m_manualOrder, order); }
    QDateTime createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime &at) { assign(m_createdAt, at); }
    std::optional<QString> graphID() const { return m_graphID; }
    void setGraphID(const std::optional<QString> &id) { assign(m_graphID, id); }

    TodoTask *task() const { return m_task; }
    void setTask(TodoTask *task);

private:
    friend class SchemaBuilder;

    // The flag beside the id, in the room the id leaves before the title:
    // a library holds tens of thousands of steps.
    QUuid m_id;
    bool m_isCompleted = false;
    QString m_title;
    qint64 m_manualOrder = 0;
    QDateTime m_createdAt;
    std::optional<QString> m_graphID;
    TodoTask *m_task = nullptr;
};

} // namespace kelvo
