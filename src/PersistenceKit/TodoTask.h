#pragma once

#include "PersistenceKit/Record.h"
#include "PersistenceKit/RepeatRule.h"
#include "PersistenceKit/TaskSourceKind.h"

#include <QDateTime>
#include <QUuid>

namespace kelvo {

class Calendar;
struct DayInterval;
class TaskAttachment;
class TaskList;
class TaskStep;

// The persistent record of one task (synced part of the store).
//
// Setters only store their value: none stamps `modifiedAt` or touches another
// field; the operation that changes a task stamps `modifiedAt` itself.
// Relationships: `list` (inverse TaskList::tasks), `steps` (cascade, inverse
// TaskStep::task), `attachments` (cascade, inverse TaskAttachment::task).
class TodoTask final : public Record
{
public:
    // A new task, not yet inserted: fresh id, empty note text, not completed,
    // not important, order 0, rule never, source "local", created and modified
    // now, every optional field absent; the title is stored unchanged.
    explicit TodoTask(const QString &title = QString());
    explicit TodoTask(LoadingRecord);
    ~TodoTask() override;

    QUuid id() const { return m_id; }
    void setId(const QUuid &id) { assign(m_id, id); }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { assign(m_title, title); }
    QString noteText() const { return m_noteText; }
    void setNoteText(const QString &text) { assign(m_noteText, text); }
    bool isCompleted() const { return m_isCompleted; }
    void setIsCompleted(bool completed) { assign(m_isCompleted, completed); }
    std::optional<QDateTime> completedAt() const { return m_completedAt; }
    void setCompletedAt(const std::optional<QDateTime> &at) { assign(m_completedAt, at); }
    std::optional<QDateTime> dueDate() const { return m_dueDate; }
    void setDueDate(const std::optional<QDateTime> &date) { assign(m_dueDate, date); }
    std::optional<QDateTime> reminderDate() const { return m_reminderDate; }
    void setReminderDate(const std::optional<QDateTime> &date) { assign(m_reminderDate, date); }
    std::optional<QDateTime> plannedFor() const { return m_plannedFor; }
    void setPlannedFor(const std::optional<QDateTime> &date) { assign(m_plannedFor, date); }
    bool isImportant() const { return m_isImportant; }
    void setIsImportant(bool important) { assign(m_isImportant, important); }
    qint64 manualOrder() const { return m_manualOrder; }
    void setManualOrder(qint64 order) { assign(m_manualOrder, order); }

    // The stored rule; a stored raw value that names no rule reads as never
    // and stays stored unchanged until the rule is written.
    RepeatRule repeatRule() const;
    void setRepeatRule(RepeatRule rule) { assign(m_repeatRuleRaw, rawValue(rule)); }
    QString repeatRuleRaw() const { return m_repeatRuleRaw; }

    QString sourceRaw() const { return m_sourceRaw; }
    void setSourceRaw(const QString &raw) { assign(m_sourceRaw, raw); }
    // microsoft exactly when sourceRaw is "microsoft", else local.
    TaskSourceKind source() const;
    void setSource(TaskSourceKind kind) { setSourceRaw(rawValue(kind)); }

    std::optional<QString> graphID() const { return m_graphID; }
    void setGraphID(const std::optional<QString> &id) { assign(m_graphID, id); }
    std::optional<QString> graphListID() const { return m_graphListID; }
    void setGraphListID(const std::optional<QString> &id) { assign(m_graphListID, id); }
    std::optional<QByteArray> graphRecurrenceData() const { return m_graphRecurrenceData; }
    void setGraphRecurrenceData(const std::optional<QByteArray> &data)
    {
        assign(m_graphRecurrenceData, data);
    }
    std::optional<QString> noteMarkerID() const { return m_noteMarkerID; }
    void setNoteMarkerID(const std::optional<QString> &markerID) { assign(m_noteMarkerID, markerID); }
    std::optional<QUuid> noteID() const { return m_noteID; }
    void setNoteID(const std::optional<QUuid> &noteID) { assign(m_noteID, noteID); }
    std::optional<QDateTime> deletedAt() const { return m_deletedAt; }
    void setDeletedAt(const std::optional<QDateTime> &at) { assign(m_deletedAt, at); }
    QDateTime createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime &at) { assign(m_createdAt, at); }
    QDateTime modifiedAt() const { return m_modifiedAt; }
    void setModifiedAt(const QDateTime &at) { assign(m_modifiedAt, at); }

    // Absent for a task of the Inbox.
    TaskList *list() const { return m_list; }
    void setList(TaskList *list);
    // Unordered; steps are shown by TaskStep::manualOrder.
    const QList<TaskStep *> &steps() const { return m_steps; }
    const QList<TaskAttachment *> &attachments() const { return m_attachments; }

    // Not in the Trash and not completed.
    bool isOpen() const { return !m_deletedAt && !m_isCompleted; }
    // The start of the day of the due date, else of the reminder; absent
    // when neither is set.
    std::optional<QDateTime> dueDay(const Calendar &calendar) const;
    // Due on the day of `date`, or else planned for it (My Day). Completion
    // and the Trash are not looked at.
    bool isInMyDay(const QDateTime &date, const Calendar &calendar) const;
    // The same for a day worked out ahead (Calendar::day).
    bool isInMyDay(const DayInterval &day) const;

private:
    friend class SchemaBuilder;

    // The flags beside the id, in the room the id leaves before the title:
    // a library holds tens of thousands of tasks.
    QUuid m_id;
    bool m_isCompleted = false;
    bool m_isImportant = false;
    QString m_title;
    QString m_noteText;
    std::optional<QDateTime> m_completedAt;
    std::optional<QDateTime> m_dueDate;
    std::optional<QDateTime> m_reminderDate;
    std::optional<QDateTime> m_plannedFor;
    qint64 m_manualOrder = 0;
    QString m_repeatRuleRaw;
    QString m_sourceRaw;
    std::optional<QString> m_graphID;
    std::optional<QString> m_graphListID;
    std::optional<QByteArray> m_graphRecurrenceData;
    std::optional<QString> m_noteMarkerID;
    std::optional<QUuid> m_noteID;
    std::optional<QDateTime> m_deletedAt;
    QDateTime m_createdAt;
    QDateTime m_modifiedAt;
    TaskList *m_list = nullptr;
    QList<TaskStep *> m_steps;
    QList<TaskAttachment *> m_attachments;
};

} // namespace kelvo
