#pragma once

#include "KelvoViews/ViewKit/ViewEnvironment.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kelvo {

class CompletionCircle;
class DetailCard;
class DetailSymbolButton;
class GrowingTextEdit;
class LinkedNoteCard;
class TaskAttachmentsSection;
class TaskPlanningRows;
class TaskStepsSection;
class TaskTitleWriteBack;
class TodoTask;

// The inspector of one task, shown right of a task view while the
// workspace's selectedTaskID names a task: 280 px wide, a rounded
// translucent panel with a soft shadow, 8 px clear of the host's top,
// bottom and trailing edges. Its scrolling column holds, on cards: the title
// row (completion, title, importance) with the steps; the planning rows (My
// Day, reminder, due date, repeat, list); the attachments; the note field;
// and the linked note when the task has one. The footer has Close, the
// creation date and Delete.
//
// Every control acts on the task at once; edits that no command saves (the
// title, the note, the reminder, the repeat rule, a step's title) reach the
// store through its automatic saving. A title change is copied into the
// task's line through the shared `titleWriteBack`. The panel redraws from
// the record whenever the store reports a change.
//
// While an AI service is configured the planning rows end with the AI tag
// suggestions for the task.
//
// closeRequested() asks the host to close the panel (the host sets the
// selected task to none). The environment's objects and `titleWriteBack`
// must outlive the panel; the task belongs to the store's context, which
// keeps it alive. Main thread only.
class TaskDetailPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskDetailPanel)

public:
    TaskDetailPanel(TodoTask &task, const ViewEnvironment &environment, TaskTitleWriteBack &titleWriteBack,
        QWidget *parent = nullptr);
    ~TaskDetailPanel() override;

    TodoTask &task() const { return *m_task; }
    // Shows another task in the same panel; what is typed in the new-step
    // field stays, and a title write-back still waiting for the previous
    // task is written at once.
    void setTask(TodoTask &task);

    // Reads the record again into every control.
    void refresh();

    static constexpr int panelWidth = 280;
    static constexpr int margin = 8;

    // Puts the keyboard into the title, after its last character.
    void focusTitle();

    // The controls, for tests and assistive checks.
    CompletionCircle *completionButton() const { return m_completion; }
    GrowingTextEdit *titleField() const { return m_title; }
    DetailSymbolButton *importanceButton() const { return m_star; }
    GrowingTextEdit *noteField() const { return m_note; }
    DetailSymbolButton *closeButton() const { return m_close; }
    DetailSymbolButton *deleteButton() const { return m_delete; }
    QLabel *createdLabel() const { return m_created; }
    TaskStepsSection *steps() const { return m_steps; }
    TaskPlanningRows *planning() const { return m_planning; }
    TaskAttachmentsSection *attachments() const { return m_attachments; }
    // Null while the task has neither a linked note nor a linked file.
    LinkedNoteCard *linkedNote() const;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *makeTitleRow(QWidget *parent);
    QWidget *makeFooter(QWidget *parent);
    void addCard(QWidget *card);
    void titleEdited();
    void noteEdited();
    QRectF bodyRect() const;

    TodoTask *m_task = nullptr; // not owned; see the class comment
    ViewEnvironment m_environment;
    TaskTitleWriteBack &m_titleWriteBack;

    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_sections = nullptr;
    CompletionCircle *m_completion = nullptr;
    GrowingTextEdit *m_title = nullptr;
    DetailSymbolButton *m_star = nullptr;
    TaskStepsSection *m_steps = nullptr;
    TaskPlanningRows *m_planning = nullptr;
    TaskAttachmentsSection *m_attachments = nullptr;
    GrowingTextEdit *m_note = nullptr;
    DetailCard *m_linkedNoteCard = nullptr;
    LinkedNoteCard *m_linkedNote = nullptr;
    DetailSymbolButton *m_close = nullptr;
    DetailSymbolButton *m_delete = nullptr;
    QLabel *m_created = nullptr;
};

} // namespace kelvo
