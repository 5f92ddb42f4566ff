#pragma once

#include <QDate>
#include <QPointer>
#include <QWidget>

class QCalendarWidget;
class QDateTimeEdit;
class QLabel;
class QMenu;

namespace kelvo {

class AITaskTagSuggestions;
class AppSettings;
class DetailIconRow;
class DetailLabelButton;
class PopoverFrame;
class ReminderDateField;
class TodoTask;
class WorkspaceState;

// The planning rows of the task detail panel, one under the other with
// hairlines between them: My Day, the reminder, the due date, the repeat
// rule and the list.
//
// - My Day counts plannedFor only (a due date of today does not): "Add to My
//   Day" plans the task for today, Clear takes it out; both stamp and save.
// - "Remind me" sets today at the settings' default reminder time (also
//   when that time has passed); then a date-and-time field edits it, and
//   under the row says when a text typed into it was not read. Reminder
//   and repeat edits set the field only, without a stamp or a save: the
//   store's automatic saving keeps them.
// - The due-date menu offers Today, Tomorrow, Next Week (the next Monday)
//   and "Choose a Date…", a month calendar that stays open while days are
//   picked. Clear empties the due date.
// - The list menu offers "Tasks" (no list) and every list the task may move
//   to, in the sidebar's order; a move between local and Microsoft storage
//   waits for the window's confirmation (TaskCommands::moveTask).
//
// While an AI service is configured the block ends, after a hairline, with
// the AI tag suggestions for the task (AITaskTagSuggestions). Main thread
// only; the workspace and the settings must outlive the rows.
class TaskPlanningRows final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskPlanningRows)

public:
    TaskPlanningRows(TodoTask &task, WorkspaceState &workspace, AppSettings &settings, QWidget *parent = nullptr);
    ~TaskPlanningRows() override;

    void setTask(TodoTask &task);
    void refresh();

    DetailIconRow *myDayRow() const { return m_myDayRow; }
    DetailIconRow *reminderRow() const { return m_reminderRow; }
    DetailIconRow *dueDateRow() const { return m_dueRow; }
    DetailIconRow *repeatRow() const { return m_repeatRow; }
    DetailIconRow *listRow() const { return m_listRow; }
    DetailLabelButton *myDayButton() const { return m_myDay; }
    DetailLabelButton *reminderButton() const { return m_remind; }
    QDateTimeEdit *reminderField() const;
    // Under the reminder row: what the field says of a text it could not read.
    QLabel *reminderNotice() const { return m_reminderNotice; }
    DetailLabelButton *dueDateButton() const { return m_due; }
    DetailLabelButton *repeatButton() const { return m_repeat; }
    DetailLabelButton *listButton() const { return m_list; }
    AITaskTagSuggestions *tagSuggestions() const { return m_tagSuggestions; }
    // The menus as they are about to open (made anew each time).
    QMenu *makeDueDateMenu();
    QMenu *makeRepeatMenu();
    QMenu *makeListMenu();
    // "Choose a Date…": the calendar popover, open until dismissed. It opens
    // with the keyboard on the day it shows; Return or Space sets that day
    // and closes it, Escape closes it.
    void showDueDatePicker();
    QCalendarWidget *dueDatePicker() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseDueDateByKey(QDate day);
    void addSeparator();
    void popUp(DetailLabelButton *button, QMenu *menu);

    TodoTask *m_task;
    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    DetailIconRow *m_myDayRow = nullptr;
    DetailLabelButton *m_myDay = nullptr;
    DetailIconRow *m_reminderRow = nullptr;
    DetailLabelButton *m_remind = nullptr;
    ReminderDateField *m_reminderField = nullptr;
    QLabel *m_reminderNotice = nullptr;
    DetailIconRow *m_dueRow = nullptr;
    DetailLabelButton *m_due = nullptr;
    DetailIconRow *m_repeatRow = nullptr;
    DetailLabelButton *m_repeat = nullptr;
    DetailIconRow *m_listRow = nullptr;
    DetailLabelButton *m_list = nullptr;
    QWidget *m_aiBlock = nullptr;
    AITaskTagSuggestions *m_tagSuggestions = nullptr;
    QPointer<PopoverFrame> m_duePopover;
    QPointer<QCalendarWidget> m_calendar;
};

} // namespace kelvo
