/*
 * Builds the row's icon, open button and remove button once, and fills in what depends on the
 * attachment in refresh(). Clicks go straight to the workspace or its task commands, and the fade
 * of HoverRow drives the remove button's opacity. The row holds plain pointers to the attachment
 * and the task, so both have to outlive it.
 */
#include "KelvoViews/TaskViews/Detail/AttachmentRow.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSymbolView.h"
#include "KelvoViews/ViewKit/DetailLabelButton.h"
#include "KelvoViews/ViewKit/DetailSymbolButton.h"
#include "KelvoState/TaskViews/Detail/TaskDetailActions.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/TaskAttachment.h"

#include <QHBoxLayout>

namespace kelvo {

AttachmentRow::AttachmentRow(TaskAttachment &attachment, TodoTask &task, WorkspaceState &workspace, QWidget *parent)
    : HoverRow(parent)
    , m_attachment(&attachment)
    , m_task(&task)
    , m_workspace(workspace)
{
    items()->setContentsMargins(6, 6, 6, 6);
    m_icon = new DSSymbolView(QStringLiteral("doc"), 13, dsAccent(this).textAccent(), this);
    m_icon->setFixedWidth(16);
    items()->addWidget(m_icon, 0, Qt::AlignVCenter);

    m_open = new DetailLabelButton(QString(), this);
    m_open->setTitleColor(DSColor::textPrimary());
    m_open->setElideMode(Qt::ElideMiddle);
    m_open->setToolTip(tr("Open attachment"));
    m_open->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    items()->addWidget(m_open, 0, Qt::AlignVCenter);
    connect(m_open, &QAbstractButton::clicked, this, [this] { m_workspace.openAttachment(*m_attachment); });
    // The stretch takes the spare width, which keeps the remove button at the trailing edge.
    items()->addStretch(1);

    m_remove = new DetailSymbolButton(QStringLiteral("xmark"), 9, DSColor::textMuted(), tr("Remove attachment"), this);
    // hoverChanged() comes only when the hover changes, so the hidden state at rest has to be set
    // here.
    m_remove->setOpacity(0);
    items()->addWidget(m_remove, 0, Qt::AlignVCenter);
    // The fade's progress, 0 to 1, is used directly as the opacity.
    connect(this, &HoverRow::hoverChanged, m_remove, &DetailSymbolButton::setOpacity);
    // Queued: the row goes with its attachment when the section redraws.
    connect(
        m_remove, &QAbstractButton::clicked, this,
        [this] { m_workspace.taskCommands().removeAttachment(*m_task, *m_attachment); },
        Qt::QueuedConnection);
    refresh();
}

QString AttachmentRow::icon() const
{
    return m_icon->symbol();
}

// Rereads the kind, name and size; call it after the attachment changes, as nothing here watches
// for that. The size follows the default locale.
void AttachmentRow::refresh()
{
    m_icon->setSymbol(
        m_attachment->kind() == AssetKind::image ? QStringLiteral("photo") : QStringLiteral("doc"));
    m_open->setTitle(TaskDetailActions::attachmentName(*m_attachment));
    m_open->setSubtitle(TaskDetailActions::attachmentSize(*m_attachment, QLocale()));
}

} // namespace kelvo
