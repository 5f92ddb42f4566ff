/*
 * Turns a live query of tasks, the workspace's clock, a calendar function and a week offset into
 * the days, columns, suggestions and range label of a week board. The getters work these out anew
 * on each call through TaskWeekBoard, and the columns and suggestions start from the tasks left
 * after hidden accounts are taken out. New tasks and drops go to the workspace's TaskCommands, and
 * changes of the store come back as changed(). Moving to another week first closes the open
 * new-task field, so its day does not linger from the week before.
 */
#include "KelvoState/TaskViews/WeekBoardState.h"

#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/TaskViews/TaskRowActions.h"
#include "KelvoState/Common/TaskScope.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "PersistenceKit/UserDefaults.h"

#include <QRegularExpression>

namespace kelvo {

namespace {

// The locale's long date format without the weekday, with abbreviated month
// names: "MMM d, yyyy" in English, "d. MMM yyyy" in German.
QString dayMonthYearFormat(const QLocale &locale)
{
    // In English "dddd, MMMM d, yyyy" loses "dddd, " and then becomes "MMM d, yyyy". The character
    // classes stop at d, M, y and quotes, so the separator goes with the weekday while quoted text
    // of the locale stays.
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekdayFirst(QStringLiteral("d{4}[^dMy']*"));
    static const QRegularExpression weekdayLast(QStringLiteral("[^dMy']*d{4}"));
    static const QRegularExpression fullMonth(QStringLiteral("M{4}"));
    format.remove(weekdayFirst);
    format.remove(weekdayLast);
    format.replace(fullMonth, QStringLiteral("MMM"));
    return format.trimmed();
}

// The same without the year and the separator before it.
QString dayMonthFormat(const QLocale &locale)
{
    // The year goes with its separator at either end: "MMM d, yyyy" and "yyyy MMM d" both leave
    // "MMM d". A year between day and month matches neither branch and stays.
    static const QRegularExpression year(QStringLiteral("[^dMy']*y+[^dMy']*$|^y+[^dMy']*"));
    QString format = dayMonthYearFormat(locale);
    format.remove(year);
    return format.trimmed();
}

} // namespace

WeekBoardState::WeekBoardState(
    WorkspaceState &workspace, AppSettings &settings, MicrosoftSyncState *microsoftSync, QObject *parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_settings(settings)
    , m_microsoftSync(microsoftSync)
    , m_tasks(std::make_unique<LiveQuery<TodoTask>>(workspace.context(), TaskScope::week().taskQuery()))
    , m_calendar(&Calendar::current)
{
    // Connected after the query, so that it has been evaluated again when
    // the board hears of a change.
    connect(&workspace.context(), &ModelContext::objectsDidChange, this, &WeekBoardState::changed);
    // The query is fixed at construction, so these settings do not touch its results and are
    // announced by a signal of their own.
    connect(&settings, &AppSettings::completedTasksDisplayChanged, this, &WeekBoardState::rulesChanged);
    connect(&workspace, &WorkspaceState::showsCompletedChanged, this, &WeekBoardState::rulesChanged);
    if (microsoftSync)
        connect(&microsoftSync->status(), &MicrosoftSyncStatus::hiddenAccountIDsChanged, this,
            &WeekBoardState::rulesChanged);
}

WeekBoardState::~WeekBoardState() = default;

Calendar WeekBoardState::calendar() const
{
    return m_calendar();
}

// An empty source falls back to the current calendar, as calling an empty std::function would
// throw. The signal goes out although the offset is unchanged, since another calendar can begin
// the week on another day.
void WeekBoardState::setCalendarSource(CalendarSource source)
{
    m_calendar = source ? std::move(source) : CalendarSource(&Calendar::current);
    Q_EMIT weekChanged();
}

QDateTime WeekBoardState::now() const
{
    return m_workspace.now();
}

QList<TodoTask *> WeekBoardState::visibleTasks() const
{
    return m_microsoftSync ? m_microsoftSync->status().withoutHiddenTasks(tasks()) : tasks();
}

QDateTime WeekBoardState::weekStart() const
{
    return TaskWeekBoard::weekStart(now(), m_weekOffset, calendar());
}

QList<QDateTime> WeekBoardState::weekDays() const
{
    // Read once, so that the week's start and its days come from the same calendar even if the
    // source answers differently a moment later.
    const Calendar calendar = this->calendar();
    return TaskWeekBoard::days(TaskWeekBoard::weekStart(now(), m_weekOffset, calendar), calendar);
}

QList<TaskWeekColumn> WeekBoardState::columns() const
{
    const Calendar calendar = this->calendar();
    return TaskWeekBoard::columns(
        visibleTasks(), TaskWeekBoard::weekStart(now(), m_weekOffset, calendar), calendar);
}

QList<TodoTask *> WeekBoardState::suggested() const
{
    const Calendar calendar = this->calendar();
    // One reading of the clock serves both arguments; two could fall on either side of midnight
    // and pair one week's start with the next week's time.
    const QDateTime now = this->now();
    return TaskWeekBoard::suggestedTasks(
        visibleTasks(), TaskWeekBoard::weekStart(now, m_weekOffset, calendar), now, calendar);
}

bool WeekBoardState::isToday(const QDateTime &day) const
{
    return calendar().isSameDay(day, now());
}

QString WeekBoardState::weekRangeLabel() const
{
    const Calendar calendar = this->calendar();
    return weekRangeLabel(TaskWeekBoard::weekStart(now(), m_weekOffset, calendar), calendar);
}

QString WeekBoardState::weekRangeLabel(const QDateTime &weekStart, const Calendar &calendar)
{
    // Six days on is the seventh day: Dec 28, 2026 gives Jan 3, 2027. If the calendar cannot add
    // the days, both ends show the first day.
    const QDateTime end = calendar.addDays(weekStart, 6).value_or(weekStart);
    const QLocale &locale = calendar.locale();
    return locale.toString(calendar.localDate(weekStart), dayMonthFormat(locale)) + QStringLiteral(" \u2013 ")
        + locale.toString(calendar.localDate(end), dayMonthYearFormat(locale));
}

void WeekBoardState::setWeekOffset(int offset)
{
    // Comes before the comparison, so that asking for the week already shown still closes the
    // field.
    setAddingDay(std::nullopt);
    if (offset == m_weekOffset)
        return;
    m_weekOffset = offset;
    Q_EMIT weekChanged();
}

void WeekBoardState::showPreviousWeek()
{
    setWeekOffset(m_weekOffset - 1);
}

void WeekBoardState::showNextWeek()
{
    setWeekOffset(m_weekOffset + 1);
}

void WeekBoardState::showThisWeek()
{
    setWeekOffset(0);
}

TodoTask *WeekBoardState::selectedTask() const
{
    // Looks in tasks(), not visibleTasks(), so hiding an account does not by itself drop the
    // selection.
    return TaskRowActions::selectedTask(m_workspace, tasks());
}

void WeekBoardState::dismissSelection()
{
    m_workspace.setSelectedTaskID(std::nullopt);
    setAddingDay(std::nullopt);
}

bool WeekBoardState::showsCompletedSections() const
{
    return m_settings.completedTasksDisplay() == CompletedTasksDisplay::collapsedSection;
}

void WeekBoardState::setAddingDay(const std::optional<QDateTime> &day)
{
    if (day == m_addingDay)
        return;
    m_addingDay = day;
    Q_EMIT addingDayChanged();
}

void WeekBoardState::submitNewTask(const QDateTime &day, const QString &title)
{
    // Tasks are added one after another, as in the new-task bar; Return
    // with nothing typed is done adding.
    if (!chars::trimmedBlanksAndTabs(title).isEmpty()) {
        // The title is passed on as typed; the trimmed copy only decides whether it is blank.
        m_workspace.taskCommands().addTaskOnDay(title, day);
        return;
    }
    if (isAdding(day))
        setAddingDay(std::nullopt);
}

// Losing focus can be reported after another column has opened the field. The day is compared
// first, so that the late call leaves the other column's field open.
void WeekBoardState::cancelNewTask(const QDateTime &day)
{
    if (isAdding(day))
        setAddingDay(std::nullopt);
}

bool WeekBoardState::handleDrop(const QStringList &strings, const QDateTime &day)
{
    if (strings.isEmpty())
        return false;
    return m_workspace.taskCommands().dropTaskOnDay(strings.first(), day);
}

bool WeekBoardState::isSuggestedCollapsed() const
{
    return m_settings.defaults().boolValue(suggestedCollapsedKey).value_or(false);
}

void WeekBoardState::setSuggestedCollapsed(bool collapsed)
{
    // An unset key already reads as false, so equality alone is not enough to skip: the first call
    // with false still stores it, and later ones return here.
    if (collapsed == isSuggestedCollapsed() && m_settings.defaults().contains(suggestedCollapsedKey))
        return;
    m_settings.defaults().setBool(suggestedCollapsedKey, collapsed);
    Q_EMIT suggestedCollapsedChanged();
}

} // namespace kelvo
