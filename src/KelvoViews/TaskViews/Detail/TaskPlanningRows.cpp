/*
 * Fills a column of rows that show and edit one task's planning fields. Edits go out through the
 * workspace's task commands or a TaskDetailActions helper, and refresh() reads the task back into
 * the controls. The reminder and repeat handlers that set or clear a value call refresh()
 * themselves; those of My Day, the due date and the list do not, so their rows change at the next
 * refresh() from elsewhere. Handlers read m_task when they run, which lets setTask() redirect them
 * without connecting anything again. The rows are built once, the menus and the calendar popover
 * anew for an opening.
 */
#include "KelvoViews/TaskViews/Detail/TaskPlanningRows.h"

#include "DesignSystem/DSCalendarStyle.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSTextLabel.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/TaskViews/Detail/TaskDetailActions.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/AI/AITaskTagSuggestions.h"
#include "KelvoViews/TaskViews/Detail/DetailIconRow.h"
#include "KelvoViews/TaskViews/Detail/InsetSeparator.h"
#include "KelvoViews/ViewKit/DetailLabelButton.h"
#include "KelvoViews/ViewKit/FocusHandOver.h"
#include "KelvoViews/ViewKit/PopoverFrame.h"
#include "KelvoViews/ViewKit/ReminderDateField.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

#include <QActionGroup>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace kelvo {

namespace {

// Gives the buttons of all five rows the same starting colour. refresh() recolours those of My
// Day, the due date and the repeat rule by their value; the reminder's and the list's stay as made
// here.
DetailLabelButton *makeButton(const QString &title, QWidget *parent)
{
    auto *button = new DetailLabelButton(title, parent);
    button->setTitleColor(DSColor::textSecondary());
    return button;
}

} // namespace

// Builds the rows from top to bottom, since addWidget() and addSeparator() append to the column in
// call order. The refresh() at the end touches the controls of all five rows, so it must not run
// before the last of them exists.
TaskPlanningRows::TaskPlanningRows(TodoTask &task, WorkspaceState &workspace, AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_task(&task)
    , m_workspace(workspace)
    , m_settings(settings)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // My Day.
    m_myDay = makeButton(tr("Add to My Day"), this);
    m_myDayRow = new DetailIconRow(QStringLiteral("sun.max"), m_myDay, this);
    // Set once, as for the reminder below: for these two rows refresh() only switches the active
    // state. The due date and repeat rows have both flags switched there, as their values come and
    // go.
    m_myDayRow->setClearable(true);
    column->addWidget(m_myDayRow);
    connect(m_myDay, &QAbstractButton::clicked, this, [this] { m_workspace.taskCommands().setMyDay(*m_task, true); });
    connect(m_myDayRow, &DetailIconRow::clearClicked, this, [this] { m_workspace.taskCommands().setMyDay(*m_task, false); });
    addSeparator();

    // The reminder: a button while none is set, then a date and time field.
    auto *reminder = new QWidget(this);
    // Button and field share this container because the row takes a single widget. refresh() shows
    // one and hides the other, and the layout gives the space to the visible one.
    auto *reminderLayout = new QVBoxLayout(reminder);
    reminderLayout->setContentsMargins(0, 0, 0, 0);
    m_remind = makeButton(QStringLiteral("Remind me"), reminder);
    reminderLayout->addWidget(m_remind);
    m_reminderField = new ReminderDateField(reminder);
    m_reminderField->setAccessibleName(QStringLiteral("Remind me"));
    reminderLayout->addWidget(m_reminderField, 0, Qt::AlignLeft);
    m_reminderRow = new DetailIconRow(QStringLiteral("bell"), reminder, this);
    m_reminderRow->setClearable(true);
    column->addWidget(m_reminderRow);
    // Lined up with the row's text: 6 px of row padding, the 16 px icon
    // column and 9 px of spacing.
    m_reminderNotice = m_reminderField->makeNoticeLabel(this);
    m_reminderNotice->setContentsMargins(31, 0, 6, 9);
    column->addWidget(m_reminderNotice);
    connect(m_remind, &QAbstractButton::clicked, this, [this] {
        m_workspace.taskCommands().editReminderDate(*m_task,
            TaskDetailActions::defaultReminderDate(
                m_workspace.now(), m_settings.defaultReminderMinutes(), Calendar::current()));
        // Has to come before the focus step: it loads the new date and shows the field, which is
        // hidden until then, and the isVisible() test would otherwise skip the focus.
        refresh();
        // Opened by a click too (the button takes no focus from the
        // pointer), the field takes the keyboard: what is typed next is the
        // reminder's date and time.
        if (m_reminderField->isVisible())
            m_reminderField->setFocus(Qt::OtherFocusReason);
    });
    // Each change of the value goes straight to the task, without refresh(), since the field
    // already shows it. Values that refresh() puts in do not arrive here, because it blocks the
    // field's signals.
    connect(m_reminderField, &QDateTimeEdit::dateTimeChanged, this,
        [this](const QDateTime &value) { m_workspace.taskCommands().editReminderDate(*m_task, value); });
    connect(m_reminderRow, &DetailIconRow::clearClicked, this, [this] {
        m_workspace.taskCommands().editReminderDate(*m_task, std::nullopt);
        refresh();
    });
    addSeparator();

    // The due date.
    m_due = makeButton(tr("Add due date"), this);
    m_dueRow = new DetailIconRow(QStringLiteral("calendar"), m_due, this);
    column->addWidget(m_dueRow);
    connect(m_due, &QAbstractButton::clicked, this, [this] { popUp(m_due, makeDueDateMenu()); });
    connect(m_dueRow, &DetailIconRow::clearClicked, this, [this] { m_workspace.taskCommands().setDueDate(*m_task, std::nullopt); });
    addSeparator();

    // The repeat rule.
    m_repeat = makeButton(rawValue(RepeatRule::never), this);
    m_repeat->setTitleFont(DSFont::caption());
    m_repeat->setTrailingSymbol(QStringLiteral("chevron.down"));
    // The title shows only the current value, so the description tells a screen reader which
    // setting that value belongs to.
    m_repeat->setAccessibleDescription(tr("Repeat"));
    m_repeatRow = new DetailIconRow(QStringLiteral("repeat"), m_repeat, this);
    column->addWidget(m_repeatRow);
    connect(m_repeat, &QAbstractButton::clicked, this, [this] { popUp(m_repeat, makeRepeatMenu()); });
    // The rule has no empty state: clearing it means writing RepeatRule::never, which refresh()
    // shows as an inactive row without Clear.
    connect(m_repeatRow, &DetailIconRow::clearClicked, this, [this] {
        m_workspace.taskCommands().editRepeatRule(*m_task, RepeatRule::never);
        refresh();
    });
    addSeparator();

    // The list.
    m_list = makeButton(tr("Tasks"), this);
    m_list->setTitleFont(DSFont::caption());
    m_list->setTrailingSymbol(QStringLiteral("chevron.down"));
    m_list->setAccessibleDescription(tr("List"));
    // No clearClicked handler for this row: a task leaves its list through the "Tasks" entry of
    // the menu.
    m_listRow = new DetailIconRow(QStringLiteral("list.bullet"), m_list, this);
    column->addWidget(m_listRow);
    connect(m_list, &QAbstractButton::clicked, this, [this] { popUp(m_list, makeListMenu()); });

    // The AI tag suggestions, after a hairline, while an AI service is
    // configured.
    m_aiBlock = new QWidget(this);
    // Hairline and suggestions share one parent, so hiding the block takes the separator along and
    // the column then ends with the list row.
    auto *aiLayout = new QVBoxLayout(m_aiBlock);
    aiLayout->setContentsMargins(0, 0, 0, 0);
    aiLayout->setSpacing(0);
    aiLayout->addWidget(new InsetSeparator(m_aiBlock));
    m_tagSuggestions = new AITaskTagSuggestions(task, m_workspace, m_settings, m_aiBlock);
    m_tagSuggestions->setContentsMargins(6, 0, 6, 0);
    aiLayout->addWidget(m_tagSuggestions);
    column->addWidget(m_aiBlock);
    connect(&m_settings, &AppSettings::aiServiceInputsChanged, this,
        [this] { m_aiBlock->setVisible(m_settings.aiService() != nullptr); });
    // The signal tells of later changes only, so the state at construction is set here.
    m_aiBlock->setVisible(m_settings.aiService() != nullptr);

    refresh();
}

// The popover goes first, while this is still a whole TaskPlanningRows, because its calendar has
// this object as event filter and signal receiver. With no popover the QPointer is null and the
// delete does nothing.
TaskPlanningRows::~TaskPlanningRows()
{
    delete m_duePopover;
}

// Defined here because turning a ReminderDateField pointer into its base needs the full class,
// which the header only declares.
QDateTimeEdit *TaskPlanningRows::reminderField() const
{
    return m_reminderField;
}

void TaskPlanningRows::addSeparator()
{
    layout()->addWidget(new InsetSeparator(this));
}

// Turns all handlers to the new task at once. An open popover must go, since its calendar was
// opened for the old task while a click in it would now date the new one; the notice likewise
// speaks of text typed for the old task. refresh() comes last, to read the new task.
void TaskPlanningRows::setTask(TodoTask &task)
{
    m_task = &task;
    m_tagSuggestions->setTask(task);
    delete m_duePopover;
    m_reminderField->clearNotice();
    refresh();
}

// Takes the time and the calendar once for the whole pass, so that My Day and the due date are
// judged by the same day even when midnight falls in between.
void TaskPlanningRows::refresh()
{
    const TodoTask &task = *m_task;
    const QDateTime now = m_workspace.now();
    const Calendar calendar = Calendar::current();
    const DSAccent &accent = dsAccent(this);

    // Each row's control is made what it is to be before the row's Clear
    // goes, so that it can take the keyboard from it.
    const bool planned = TaskDetailActions::isPlannedForToday(task, now, calendar);
    m_myDayRow->setIcon(planned ? QStringLiteral("sun.max.fill") : QStringLiteral("sun.max"));
    m_myDay->setTitle(planned ? tr("Added to My Day") : tr("Add to My Day"));
    m_myDay->setTitleColor(planned ? accent.textAccent() : DSColor::textSecondary());
    // "Added to My Day" is a text, not a button.
    m_myDay->setEnabled(!planned);
    m_myDay->setFocusPolicy(planned ? Qt::NoFocus : Qt::TabFocus);
    m_myDayRow->setActive(planned);

    const std::optional<QDateTime> reminder = task.reminderDate();
    if (reminder) {
        // Without the blocker setDateTime() would send dateTimeChanged, and the handler would
        // write the value back to the task as if the user had edited it.
        const QSignalBlocker quiet(m_reminderField);
        // QDateTime compares moments, not clock readings: 09:00 UTC and 11:00 at UTC+2 are equal,
        // and the field is then left alone. This matters while the user is typing in it, as each
        // edit may lead to another refresh.
        if (m_reminderField->dateTime() != *reminder)
            m_reminderField->setDateTime(reminder->toLocalTime());
    }
    // The button and the field stand in each other's place: the one shown
    // takes the keyboard from the one hidden. The field holds its value by
    // then, so that it takes the keyboard on its first part, where typed
    // digits go.
    QWidget *shown = reminder ? static_cast<QWidget *>(m_reminderField) : m_remind;
    QWidget *hidden = reminder ? static_cast<QWidget *>(m_remind) : m_reminderField;
    // Comes before the other one is hidden, because a widget that is not visible cannot take over
    // the keyboard.
    shown->setVisible(true);
    setVisibleHandingOverFocus(hidden, false, shown);
    m_reminderRow->setActive(reminder.has_value());

    const std::optional<QDateTime> due = task.dueDate();
    m_due->setTitle(TaskDetailActions::dueDateLabel(task, now, calendar));
    m_due->setTitleColor(due ? accent.textAccent() : DSColor::textSecondary());
    m_dueRow->setActive(due.has_value());
    m_dueRow->setClearable(due.has_value());
    // While a calendar is open it follows the task's date, and goes to today when there is none,
    // as after Clear.
    if (m_calendar) {
        const QSignalBlocker quiet(m_calendar);
        m_calendar->setSelectedDate(calendar.localDate(due.value_or(now)));
    }

    const RepeatRule rule = task.repeatRule();
    const bool repeats = rule != RepeatRule::never;
    m_repeatRow->setActive(repeats);
    m_repeatRow->setClearable(repeats);
    m_repeat->setTitle(rawValue(rule));
    m_repeat->setTitleColor(repeats ? accent.color() : DSColor::textSecondary());

    m_listRow->setActive(task.list() != nullptr);
    m_list->setTitle(task.list() ? task.list()->name() : tr("Tasks"));
}

// popup() returns at once, so no caller is left to free the menu: it deletes itself on closing,
// else each click would leave one more child behind. It opens 2 px under the button's lower left
// corner, so for a button 20 px high at y = 22 in the button's own coordinates.
void TaskPlanningRows::popUp(DetailLabelButton *button, QMenu *menu)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(button->mapToGlobal(QPoint(0, button->height() + 2)));
}

// The three fixed entries work out their date when chosen, not when the menu is built, so a menu
// left open over midnight counts from the new day.
QMenu *TaskPlanningRows::makeDueDateMenu()
{
    auto *menu = new QMenu(this);
    connect(menu->addAction(tr("Today")), &QAction::triggered, this,
        [this] { m_workspace.taskCommands().setDueDate(*m_task, m_workspace.now()); });
    connect(menu->addAction(tr("Tomorrow")), &QAction::triggered, this, [this] {
        m_workspace.taskCommands().setDueDate(*m_task, TaskDetailActions::tomorrow(m_workspace.now(), Calendar::current()));
    });
    connect(menu->addAction(tr("Next Week")), &QAction::triggered, this, [this] {
        m_workspace.taskCommands().setDueDate(*m_task, TaskDetailActions::nextWeekDueDate(m_workspace.now(), Calendar::current()));
    });
    menu->addSeparator();
    // Queued, so that the picker opens from the event loop once the menu's own handling is over.
    // Opened from within it, the popover would compete with the closing menu for the keyboard.
    connect(menu->addAction(tr("Choose a Date…")), &QAction::triggered, this, &TaskPlanningRows::showDueDatePicker,
        Qt::QueuedConnection);
    return menu;
}

QMenu *TaskPlanningRows::makeRepeatMenu()
{
    auto *menu = new QMenu(this);
    // Exclusive by default, so one rule is ticked at a time. The group belongs to the menu and is
    // deleted with it.
    auto *group = new QActionGroup(menu);
    for (const RepeatRule rule : allRepeatRules) {
        QAction *action = menu->addAction(rawValue(rule));
        action->setCheckable(true);
        action->setChecked(rule == m_task->repeatRule());
        group->addAction(action);
        // The rule is copied into the handler, as the loop is long over when an action is chosen.
        // Choosing the ticked rule again still triggers and writes the same rule.
        connect(action, &QAction::triggered, this, [this, rule] {
            m_workspace.taskCommands().editRepeatRule(*m_task, rule);
            refresh();
        });
    }
    return menu;
}

QMenu *TaskPlanningRows::makeListMenu()
{
    auto *menu = new QMenu(this);
    auto *group = new QActionGroup(menu);
    // Captures by reference, which is fine only because it is called before this method returns.
    // The handler inside lives on with the menu, so it copies the list's ID, and an ID leaves no
    // dangling pointer if the list goes meanwhile.
    auto add = [&](const QString &title, const std::optional<QUuid> &listID) {
        QAction *action = menu->addAction(title);
        action->setCheckable(true);
        // For a task in a list the entry with that list's ID is ticked, and "Tasks" is not, since
        // an empty optional equals no ID. For a task without a list only the entry with no ID is
        // ticked.
        action->setChecked(m_task->list() ? listID == m_task->list()->id() : !listID);
        group->addAction(action);
        connect(action, &QAction::triggered, this,
            [this, listID] { TaskDetailActions::chooseList(m_workspace, *m_task, listID); });
    };
    add(tr("Tasks"), std::nullopt);
    FetchDescriptor<TaskList> query;
    query.sortBy = { SortDescriptor<TaskList>::by(&TaskList::manualOrder) };
    for (const TaskList *list : TaskDetailActions::offeredLists(m_workspace.context().fetch(query), *m_task))
        add(list->name(), list->id());
    return menu;
}

// One popover at a time: a call while one exists does nothing. Once it is destroyed the QPointer
// is null again, and the next call builds a new calendar from the task as it is then.
void TaskPlanningRows::showDueDatePicker()
{
    if (m_duePopover)
        return;
    auto *calendar = new QCalendarWidget;
    calendar->setAccessibleName(tr("Due date"));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    calendar->setContentsMargins(8, 8, 8, 8);
    const Calendar zone = Calendar::current();
    // Starts on the due date, or on today without one. Showing a day does not set it; only the
    // clicked and activated handlers below do.
    calendar->setSelectedDate(zone.localDate(m_task->dueDate().value_or(m_workspace.now())));
    DSCalendarStyle::apply(calendar, this, zone.localDate(m_workspace.now()));
    // Each click sets the day; the popover stays open until dismissed. By
    // key the arrows move over the days, and Return or Space sets the day
    // and closes.
    connect(calendar, &QCalendarWidget::clicked, this,
        [this](QDate day) { m_workspace.taskCommands().setDueDate(*m_task, Calendar::current().startOfDay(day)); });
    // Qt sends activated for Return and Enter and also for a double click on a day, which
    // therefore sets the day and closes the popover too.
    connect(calendar, &QCalendarWidget::activated, this, &TaskPlanningRows::chooseDueDateByKey);
    // The calendar passes its keyboard focus to an inner view, so the key presses arrive there and
    // the filter has to sit there as well.
    if (QWidget *days = calendar->focusProxy())
        days->installEventFilter(this);
    m_calendar = calendar;
    m_duePopover = new PopoverFrame(calendar, m_due);
    m_duePopover->popup();
}

// Stores the day as its start in the current calendar, then closes. The popover is tested after
// the command because the QPointer turns null if the command led to its deletion.
void TaskPlanningRows::chooseDueDateByKey(QDate day)
{
    m_workspace.taskCommands().setDueDate(*m_task, Calendar::current().startOfDay(day));
    if (m_duePopover)
        m_duePopover->close();
}

bool TaskPlanningRows::eventFilter(QObject *watched, QEvent *event)
{
    // The calendar's days take Return as their activation; Space does the
    // same here, as on any control that acts. The event's type comes first:
    // the days also report their focus while the calendar is being destroyed,
    // when it is no longer a calendar to ask.
    if (event->type() == QEvent::KeyPress && m_calendar && watched == m_calendar->focusProxy()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Space counts alone or with the keypad flag; with Shift, Ctrl or another modifier it goes
        // on to the view. Returning true ends the key press here, so the view does not handle it a
        // second time.
        if (key->key() == Qt::Key_Space && !(key->modifiers() & ~Qt::KeypadModifier)) {
            chooseDueDateByKey(m_calendar->selectedDate());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Null before the first opening and again once the calendar has been destroyed, so callers must
// test it.
QCalendarWidget *TaskPlanningRows::dueDatePicker() const
{
    return m_calendar;
}

} // namespace kelvo
