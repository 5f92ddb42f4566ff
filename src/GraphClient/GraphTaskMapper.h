#pragma once

#include "GraphClient/GraphRecords.h"
#include "GraphClient/GraphTaskPayload.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/RepeatRule.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <functional>

namespace kelvo {

class TodoTask;

// What Microsoft To Do held of a task when the sync last agreed with it,
// field by field: the base against which a pull tells what the user changed
// here from what another device changed there, while a change of the task
// waits to be sent. Steps and attachments are those Graph had, by Graph id.
struct SyncedTask
{
    struct Step
    {
        QString graphID;
        QString title;
        bool completed = false;
        friend bool operator==(const Step &, const Step &) = default;
    };

    QString title;
    QString note;
    bool completed = false;
    std::optional<QDateTime> due;
    std::optional<QDateTime> reminder;
    bool important = false;
    RepeatRule repeatRule = RepeatRule::never;
    std::optional<QString> listGraphID;
    QList<Step> steps;
    QStringList attachmentGraphIDs;

    // A compact JSON object; fromJson() gives none for anything else.
    QByteArray toJson() const;
    static std::optional<SyncedTask> fromJson(const QByteArray &json);
    friend bool operator==(const SyncedTask &, const SyncedTask &) = default;
};

// Translates between a local task (with its steps and attachments) and a
// Microsoft To Do task: builds the body of a create or update, applies a task
// received from Graph, brings steps and attachments in line with Graph, and
// computes the content hash by which the sync recognises the echo of its own
// writes.
//
// A due date travels as a local calendar day: Graph keeps it as the day's
// local midnight converted to UTC (a task due 24 October set in Berlin is
// "2024-10-23T22:00:00" in "UTC"), so the day is sent as midnight under the
// Windows name CLDR gives the user's zone (a zone without one, or whose name
// keeps other rules that day, goes out under a fixed-offset Windows zone whose
// midnight falls within the user's day) and read back as the day the instant
// falls on in the user's zone. A reminder is an instant, sent as local wall-clock time with the IANA
// name of the local zone. Received date-times are read in the zone they name,
// IANA or Windows ("Mountain Standard Time"), or in UTC when the name is
// unknown. An HTML body is read as the text it shows.
//
// Main thread only: the apply functions change store records. They need the
// task to be in a store's context: steps and attachments they create join it,
// and those they take away are deleted from it.
class GraphTaskMapper
{
public:
    // The user's calendar, the system clock and a hash seed drawn once per run
    // of the program.
    GraphTaskMapper();
    // For tests: a fixed calendar, clock and hash seed.
    GraphTaskMapper(Calendar calendar, std::function<QDateTime()> now, quint64 hashSeed);

    // Every field from the task, with explicitNulls set.
    GraphTaskPayload makePayload(const TodoTask &task) const;

    // Writes the received task into `task`: Graph id, title (when sent), note
    // text, completion, due date, importance, reminder, recurrence and repeat
    // rule, modification date. Steps, attachments, list and local-only fields
    // stay as they are.
    void apply(const GraphTaskDTO &dto, TodoTask &task) const;

    // Matches the task's steps to Graph's checklist items (by Graph id) in
    // Graph's order: updates matches, creates steps for new items and deletes
    // every other step, including steps not pushed yet. Returns whether any
    // step changed.
    bool applyChecklistItems(const QList<GraphChecklistItemDTO> &items, TodoTask &task) const;

    // Matches the task's uploaded attachments to Graph's (by Graph id): new
    // items become attachments when `contents` holds their bytes, attachments
    // whose item is gone are deleted, and attachments not uploaded yet stay.
    // A new attachment's file name is Graph's name reduced to one safe path
    // component ("Attachment" when nothing usable is left). Returns whether
    // any attachment was added or removed.
    bool applyAttachments(const QList<GraphAttachmentDTO> &items, const QHash<QString, QByteArray> &contents,
        TodoTask &task) const;

    // The task as it is now, as a base: its fields, and its steps and
    // attachments that have a Graph id.
    SyncedTask snapshot(const TodoTask &task) const;

    // Applies a task received from Graph to a local task whose change waits
    // to be sent, keeping what the user changed since `base`: a field that
    // differs from the base keeps its local value, any other takes Graph's.
    // Steps and attachments go by Graph id: one made here (no Graph id, or
    // one the base does not know) stays; one the user changed or removed
    // here stays as the user left it; one Graph added is added; one Graph
    // no longer lists (`items` / `attachments`, read whole) goes when the
    // user left it as it was. When `items` or `attachments` is null, the
    // steps or attachments stay as they are. New attachments take their bytes
    // from `contents`. Returns the new base: what Graph holds now.
    SyncedTask applyKeepingLocalChanges(const GraphTaskDTO &dto, const QList<GraphChecklistItemDTO> *items,
        const QList<GraphAttachmentDTO> *attachments, const QHash<QString, QByteArray> &contents,
        TodoTask &task, const SyncedTask &base) const;

    // A 64-bit hash of the task's synced content: title, note text, completion,
    // due date, reminder, importance, repeat rule, the list's Graph id, the
    // steps (by manualOrder) and the attachments (by creation date). Stable
    // within one run of the program for one seed; never store it.
    qint64 contentHash(const TodoTask &task) const;

    GraphDateTimeTimeZone graphDueDate(const QDateTime &date) const;
    GraphDateTimeTimeZone graphReminderDate(const QDateTime &date) const;
    static std::optional<QDateTime> parseDateTime(const std::optional<GraphDateTimeTimeZone> &value);
    // The local start of the day on which the instant `value` falls in the
    // user's zone.
    std::optional<QDateTime> parseDueDay(const std::optional<GraphDateTimeTimeZone> &value) const;
    // The instant of a lastModifiedDateTime ("2024-03-10T12:34:56.1234567Z"),
    // its fraction dropped; none when it is no ISO 8601 date-time with a zone.
    static std::optional<QDateTime> parseModifiedDateTime(const QString &text);
    static RepeatRule repeatRule(const std::optional<GraphRecurrence> &recurrence);
    std::optional<GraphRecurrence> makeRecurrence(RepeatRule rule, const QDateTime &start) const;
    // The recurrence Graph sent last while it still means the task's rule,
    // else one built from the rule.
    std::optional<GraphRecurrence> payloadRecurrence(const TodoTask &task) const;

    const Calendar &calendar() const { return m_calendar; }

private:
    Calendar m_calendar;
    std::function<QDateTime()> m_now;
    quint64 m_hashSeed;
};

} // namespace kelvo
