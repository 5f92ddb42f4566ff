/*
 * Keeps a column of attachment rows matched to one task and takes in what the user pastes. Rows
 * are built in refresh() alone, which compares the task's attachments with the present rows and
 * then either updates those rows or replaces the whole set. The constructor and setTask() end in
 * refresh(), while paste() hands the work to the workspace and rebuilds nothing, so the owner has
 * to call refresh() once the task has changed.
 */
#include "KelvoViews/TaskViews/Detail/TaskAttachmentsSection.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "KelvoState/TaskViews/Detail/TaskDetailActions.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/TaskViews/Detail/AttachmentRow.h"
#include "KelvoViews/TaskViews/Detail/HoverRow.h"
#include "KelvoViews/TaskViews/Detail/InsetSeparator.h"
#include "KelvoViews/ViewKit/DetailLabelButton.h"
#include "KelvoViews/ViewKit/DetailSymbolButton.h"
#include "KelvoViews/ViewKit/FocusHandOver.h"
#include "PersistenceKit/TaskAttachment.h"

#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

namespace kelvo {

TaskAttachmentsSection::TaskAttachmentsSection(TodoTask &task, WorkspaceState &workspace, QWidget *parent)
    : QWidget(parent)
    , m_task(&task)
    , m_workspace(workspace)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The rows have a layout of their own, so refresh() can append at its end and still stay above
    // the paste row.
    auto *rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addWidget(rows);

    auto *pasteRow = new HoverRow(this);
    pasteRow->items()->setContentsMargins(6, 9, 6, 9);
    m_paste = new DetailLabelButton(tr("Paste file or image"), pasteRow);
    m_paste->setSymbol({ QStringLiteral("paperclip"), 13, 16, DSColor::textMuted() });
    m_paste->setSpacing(9);
    m_paste->setTitleColor(DSColor::textSecondary());
    pasteRow->setToolTip(
        tr("Attaches what's on the clipboard (%1)").arg(QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)));
    pasteRow->items()->addWidget(m_paste);
    pasteRow->items()->addStretch(1);
    column->addWidget(pasteRow);
    connect(m_paste, &QAbstractButton::clicked, this, &TaskAttachmentsSection::paste);
    refresh();
}

void TaskAttachmentsSection::setTask(TodoTask &task)
{
    // Between two tasks without attachments refresh() finds nothing to rebuild. The paste row
    // needs no update, since paste() reads m_task when it runs.
    m_task = &task;
    refresh();
}

void TaskAttachmentsSection::installPasteShortcut(QWidget *card)
{
    // Lets a click on the card's empty space focus the card, because the shortcut below fires only
    // while the card or a widget inside it has the focus.
    card->setFocusPolicy(Qt::ClickFocus);
    auto *shortcut = new QShortcut(QKeySequence::Paste, card);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &TaskAttachmentsSection::paste);
}

void TaskAttachmentsSection::paste()
{
    // Nothing to attach is no error: the task stays as it is.
    (void)m_workspace.pasteAttachments(*m_task);
}

void TaskAttachmentsSection::refresh()
{
    const QList<TaskAttachment *> attachments = TaskDetailActions::sortedAttachments(*m_task);
    // Same means the same objects in the same order. Rows for A, B against attachments A, B, C
    // fail on the size; against B, A they fail at index 0. Equal sizes also keep at(index) in
    // range.
    bool same = attachments.size() == m_rows.size();
    for (qsizetype index = 0; same && index < attachments.size(); ++index)
        same = &m_rows.at(index)->attachment() == attachments.at(index);
    if (same) {
        for (AttachmentRow *row : std::as_const(m_rows))
            row->refresh();
        return;
    }
    // The row with the keyboard (its attachment removed by its button) hands
    // it to the row that takes its place, the one before it at the end, else
    // to "Paste file or image"; the section holds it meanwhile, so that it
    // does not run on down the window.
    qsizetype focused = -1;
    // This has to run before the rows are hidden, since Qt moves the focus on when the widget
    // holding it is hidden.
    for (qsizetype index = 0; index < m_rows.size(); ++index) {
        if (holdsWindowFocus(m_rows.at(index))) {
            focused = index;
            setFocus(Qt::OtherFocusReason);
        }
    }
    // Deletion waits for the event loop because this may be running inside a signal from one of
    // the row's own buttons; hiding takes the row off the screen at once.
    for (QWidget *widget : std::as_const(m_rows)) {
        widget->hide();
        widget->deleteLater();
    }
    for (QWidget *widget : std::as_const(m_separators)) {
        widget->hide();
        widget->deleteLater();
    }
    m_rows.clear();
    m_separators.clear();
    for (TaskAttachment *attachment : attachments) {
        auto *row = new AttachmentRow(*attachment, *m_task, m_workspace, this);
        auto *separator = new InsetSeparator(this);
        m_rowsLayout->addWidget(row);
        m_rowsLayout->addWidget(separator);
        m_rows.append(row);
        m_separators.append(separator);
    }
    // The focus is passed on only if the section still has it. With the middle of three rows
    // removed, min(1, 2 - 1) gives 1, the former third row; with the last removed, min(2, 2 - 1)
    // gives 1, the row before it.
    if (focused >= 0 && window()->focusWidget() == this) {
        if (m_rows.isEmpty())
            m_paste->setFocus(Qt::OtherFocusReason);
        else
            m_rows.at(std::min(focused, m_rows.size() - 1))->removeButton()->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace kelvo
