/*
 * Puts one step's circle, title field and delete button in a row and turns each user action into a
 * call on the workspace's TaskCommands. No handler updates the controls itself; they show the new
 * state when refresh() next reads the step.
 */
#include "KelvoViews/TaskViews/Detail/StepRow.h"

#include "DesignSystem/DSColor.h"
#include "KelvoViews/TaskViews/Detail/CompletionCircle.h"
#include "KelvoViews/ViewKit/DetailSymbolButton.h"
#include "KelvoViews/TaskViews/Detail/PlainLineEdit.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/TaskStep.h"

#include <QHBoxLayout>

namespace kelvo {

StepRow::StepRow(TaskStep &step, TodoTask &task, WorkspaceState &workspace, QWidget *parent)
    : HoverRow(parent)
    , m_step(&step)
    , m_task(&task)
    , m_workspace(workspace)
{
    items()->setContentsMargins(6, 5, 6, 5);
    m_circle = new CompletionCircle(CompletionCircle::step(), this);
    items()->addWidget(m_circle, 0, Qt::AlignVCenter);
    connect(m_circle, &QAbstractButton::clicked, this,
        [this] { m_workspace.taskCommands().toggleStep(*m_task, *m_step); });

    m_title = new PlainLineEdit(this);
    m_title->setPlaceholderText(tr("Step"));
    items()->addWidget(m_title, 1, Qt::AlignVCenter);
    // textEdited comes from the user's typing only, not from setText(), so a title written by
    // refresh() does not return as an edit.
    connect(m_title, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_workspace.taskCommands().editStepTitle(*m_step, text); });
    connect(m_title, &QLineEdit::returnPressed, this,
        [this] { m_workspace.taskCommands().commitStepTitle(*m_task); });

    m_delete = new DetailSymbolButton(QStringLiteral("xmark"), 9, DSColor::textMuted(), tr("Delete step"), this);
    // The row starts unhovered; from then on the value that hoverChanged carries is used directly
    // as the opacity.
    m_delete->setOpacity(0);
    items()->addWidget(m_delete, 0, Qt::AlignVCenter);
    connect(this, &HoverRow::hoverChanged, m_delete, &DetailSymbolButton::setOpacity);
    // Queued: the row goes with its step when the section redraws.
    connect(
        m_delete, &QAbstractButton::clicked, this,
        [this] { m_workspace.taskCommands().deleteStep(*m_task, *m_step); }, Qt::QueuedConnection);
    refresh();
}

// When the field already holds the step's title, setTextIfChanged() returns early, so a refresh in
// the middle of typing leaves the caret alone.
void StepRow::refresh()
{
    const bool done = m_step->isCompleted();
    m_circle->setDone(done, tr("Reopen step"), tr("Complete step"));
    m_title->setTextIfChanged(m_step->title());
    m_title->setTextColor(done ? DSColor::textMuted() : DSColor::textPrimary());
    m_title->setStrikeOut(done);
}

} // namespace kelvo
