#pragma once

#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/FetchDescriptor.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <optional>

namespace kelvo {

class TodoTask;

// One task view of the content pane: the Inbox, My Day, My Week, Upcoming,
// Important, one list or one tag. A plain value.
//
// Equality: same kind and, for a list, the same UUID, for a tag, the same text
// (no case folding; canonically equivalent Unicode texts are equal). A tag scope
// normally holds a lower-cased tag, because every tag the program extracts or
// reads from a link is lower-cased, but it keeps whatever it was given.
class TaskScope
{
public:
    // In the order of the scope's hash and of the sidebar's smart views.
    enum class Kind { inbox, today, week, upcoming, important, list, tag };

    // My Day, as a new workspace shows before the last selection is restored.
    TaskScope() = default;

    static TaskScope inbox() { return TaskScope(Kind::inbox); }
    static TaskScope today() { return TaskScope(Kind::today); }
    static TaskScope week() { return TaskScope(Kind::week); }
    static TaskScope upcoming() { return TaskScope(Kind::upcoming); }
    static TaskScope important() { return TaskScope(Kind::important); }
    static TaskScope list(const QUuid &listID);
    static TaskScope tag(const QString &tag);

    Kind kind() const { return m_kind; }
    // The list's id for a list scope, else null.
    QUuid listID() const { return m_listID; }
    // The tag as held for a tag scope, else empty.
    const QString &tag() const { return m_tag; }

    // Whether the task belongs to this view at `now`. A task in the Trash
    // belongs to none; completion is not looked at (the views decide whether
    // to show completed tasks).
    //   list       the task's list has this id
    //   tag        the title carries the tag (compared lower-cased)
    //   inbox      the task has no list
    //   today      due on now's day, else planned for it
    //   week       due within the calendar week of now, both ends included
    //   upcoming   the task has a due or reminder date, past ones too
    //   important  the task is important
    bool contains(const TodoTask &task, const QDateTime &now, const Calendar &calendar) const;
    // The same with the user's current calendar, read at each call.
    bool contains(const TodoTask &task, const QDateTime &now) const;

    // contains() for many tasks at one `now`: the day or week it compares
    // with is worked out once, not per task. `calendar` must outlive it.
    class Matcher
    {
    public:
        Matcher(const TaskScope &scope, const QDateTime &now, const Calendar &calendar);
        bool contains(const TodoTask &task) const;

    private:
        Kind m_kind;
        QUuid m_listID;
        QString m_tag; // lower-cased
        const Calendar &m_calendar;
        DayInterval m_today; // today's scope
        qint64 m_weekStart = 0; // the week's scope: both ends included
        qint64 m_weekEnd = 0;
    };

    // The store query of the view's candidate tasks, sorted by manual order:
    // the tasks outside the Trash that are in the list (list scope), in no
    // list (inbox) or important (important); for the other scopes every task
    // outside the Trash. Views keep of these the tasks that contains() accepts
    // at the moment they are shown.
    FetchDescriptor<TodoTask> taskQuery() const;

    // Where the view's background choice is stored: "inbox", "today", "week",
    // "upcoming", "important" or "tag:" followed by the tag as held. A list
    // keeps its background in its own record: none.
    std::optional<QString> backgroundKey() const;

    friend bool operator==(const TaskScope &a, const TaskScope &b);
    friend size_t qHash(const TaskScope &scope, size_t seed) noexcept;

private:
    explicit TaskScope(Kind kind)
        : m_kind(kind)
    { }

    Kind m_kind = Kind::today;
    QUuid m_listID;
    QString m_tag;
};

size_t qHash(const TaskScope &scope, size_t seed = 0) noexcept;

} // namespace kelvo

Q_DECLARE_METATYPE(kelvo::TaskScope)
