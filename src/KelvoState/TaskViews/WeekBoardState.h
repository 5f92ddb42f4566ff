#pragma once

#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/LiveQuery.h"
#include "PersistenceKit/TaskWeekBoard.h"
#include "PersistenceKit/TodoTask.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class AppSettings;
class MicrosoftSyncState;
class WorkspaceState;

// What the My Week board shows, without widgets: the shown week (an offset
// in weeks from the week of today), its seven days, the day columns and the
// Suggested strip of the tasks outside the Trash, the day whose column shows
// the inline new-task field, and the fold of the Suggested strip, which is
// kept in the user defaults under "week.suggestedCollapsed".
//
// Nothing is cached: every call reads the workspace's clock and the calendar
// afresh, so today's column and the current week move on by themselves at
// midnight. The week begins on the calendar's first weekday (the locale's).
//
// changed() is emitted once per coalesced change of the store;
// rulesChanged() when a setting, showsCompleted or the hidden Microsoft
// accounts change what the columns show; weekChanged(), addingDayChanged()
// and suggestedCollapsedChanged() when their value changes. The workspace,
// settings and sync state must outlive this object; `microsoftSync` may be
// null (no account is hidden then). Main thread only.
class WeekBoardState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeekBoardState)

public:
    using CalendarSource = std::function<Calendar()>;

    WeekBoardState(WorkspaceState &workspace, AppSettings &settings, MicrosoftSyncState *microsoftSync,
        QObject *parent = nullptr);
    ~WeekBoardState() override;

    WorkspaceState &workspace() const { return m_workspace; }
    AppSettings &settings() const { return m_settings; }

    // The user's current calendar unless a test fixes one.
    Calendar calendar() const;
    void setCalendarSource(CalendarSource source);
    QDateTime now() const;

    // Every task outside the Trash (hidden accounts included), by manual order.
    const QList<TodoTask *> &tasks() const { return m_tasks->results(); }
    // The tasks minus those of hidden Microsoft accounts, in the same order.
    QList<TodoTask *> visibleTasks() const;

    int weekOffset() const { return m_weekOffset; }
    QDateTime weekStart() const;
    QList<QDateTime> weekDays() const;
    QList<TaskWeekColumn> columns() const;
    QList<TodoTask *> suggested() const;
    bool isToday(const QDateTime &day) const;
    // The shown week's range: "Dec 28 – Jan 3, 2027" in English; only the
    // end carries the year.
    QString weekRangeLabel() const;
    static QString weekRangeLabel(const QDateTime &weekStart, const Calendar &calendar);

    // Each closes an open new-task field first.
    void showPreviousWeek();
    void showNextWeek();
    void showThisWeek();

    // The selected task when it is a task outside the Trash (of any account).
    TodoTask *selectedTask() const;
    // Deselects the task (the detail panel closes) and closes the new-task field.
    void dismissSelection();

    // Whether the completed tasks of a day are listed under their header at
    // all (the completed-tasks setting).
    bool showsCompletedSections() const;

    // ---- The inline new-task field: one for the whole board ---------------
    const std::optional<QDateTime> &addingDay() const { return m_addingDay; }
    void setAddingDay(const std::optional<QDateTime> &day);
    bool isAdding(const QDateTime &day) const { return m_addingDay == day; }
    void startAdding(const QDateTime &day) { setAddingDay(day); }
    // Return in the field of `day`: adds the task due that day, and the
    // field stays open for the next one; a blank title adds nothing and
    // closes the field.
    void submitNewTask(const QDateTime &day, const QString &title);
    // Escape or focus lost: closes the field when it is still `day`'s.
    void cancelNewTask(const QDateTime &day);

    // A drop on the column of `day`: the first string names the task to move
    // there. Refused (false) without strings, for a string that names no
    // task, and for a task due that day already.
    bool handleDrop(const QStringList &strings, const QDateTime &day);

    bool isSuggestedCollapsed() const;
    void setSuggestedCollapsed(bool collapsed);
    void toggleSuggestedCollapsed() { setSuggestedCollapsed(!isSuggestedCollapsed()); }

    static inline const QString suggestedCollapsedKey = QStringLiteral("week.suggestedCollapsed");

Q_SIGNALS:
    void changed();
    void rulesChanged();
    void weekChanged();
    void addingDayChanged();
    void suggestedCollapsedChanged();

private:
    void setWeekOffset(int offset);

    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    MicrosoftSyncState *m_microsoftSync = nullptr; // not owned, may be null
    std::unique_ptr<LiveQuery<TodoTask>> m_tasks;
    CalendarSource m_calendar;
    int m_weekOffset = 0;
    std::optional<QDateTime> m_addingDay;
};

} // namespace kelvo
