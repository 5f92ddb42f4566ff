/*
 * Builds every control once in the constructor; refresh() then decides which of them show, from
 * the store's note and the mirror's link. Handlers that need the link look it up again by task id
 * instead of keeping a pointer, and skip their action when there is no link or the mirror is gone.
 * Removing and recreating refresh the card themselves; other changes show only once the owner
 * calls refresh() or setTask().
 */
#include "KelvoViews/TaskViews/Detail/LinkedNoteCard.h"

#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbol.h"
#include "KelvoState/LinkedFolders/ExternalTaskMirror.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoViews/ViewKit/DetailLabelButton.h"
#include "KelvoViews/ViewKit/DetailPalette.h"
#include "KelvoState/TaskViews/Detail/TaskDetailActions.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TodoTask.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {

namespace {

QPushButton *smallButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(DSFont::caption());
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// The platform's orange, as the warning texts of the desktop use it.
const DSDynamicColor &warningOrange()
{
    static const DSDynamicColor orange(QColor(0xC9, 0x6A, 0x00), QColor(0xFF, 0x9F, 0x0A));
    return orange;
}

} // namespace

LinkedNoteCard::LinkedNoteCard(TodoTask &task, WorkspaceState &workspace, ExternalTaskMirror *mirror, QWidget *parent)
    : QWidget(parent)
    , m_task(&task)
    , m_workspace(workspace)
    , m_mirror(mirror)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_caption = new QLabel(tr("Linked note"), this);
    m_caption->setFont(DSFont::body());
    column->addWidget(m_caption);

    const DetailLabelButton::Symbol document { QStringLiteral("doc.text"), 12, 0, {} };
    m_note = new DetailLabelButton(QString(), this);
    m_note->setSymbol(document);
    m_note->setTitleColor(dsAccent(this).textAccent());
    column->addWidget(m_note);
    connect(m_note, &QAbstractButton::clicked, this,
        [this] { TaskDetailActions::openLinkedNote(m_workspace, *m_task); });

    m_file = new DetailLabelButton(QString(), this);
    m_file->setSymbol(document);
    column->addWidget(m_file);
    connect(m_file, &QAbstractButton::clicked, this, [this] {
        // The QPointer is null when no mirror was given and also once the mirror has been
        // destroyed.
        if (!m_mirror)
            return;
        if (const TaskNoteLink *link = m_mirror->linkForTask(m_task->id()))
            m_workspace.setSelection(WorkspaceSelection::file(link->filePath()));
    });

    m_warning = new DetailLabelButton(tr("Marker missing from the file"), this);
    m_warning->setSymbol({ QStringLiteral("exclamationmark.triangle"), 10, 0, {} });
    m_warning->setTitleFont(DSFont::system(10));
    m_warning->setTitleColor(warningOrange());
    // The warning borrows the label button for its looks only: it takes no keyboard focus, and
    // mouse events pass through it.
    m_warning->setFocusPolicy(Qt::NoFocus);
    m_warning->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_warning);

    // The three repair buttons share one container, so refresh() shows or hides them with a single
    // call.
    m_repair = new QWidget(this);
    auto *repair = new QHBoxLayout(m_repair);
    repair->setContentsMargins(0, 0, 0, 0);
    repair->setSpacing(6);
    m_relink = smallButton(tr("Relink…"), m_repair);
    m_recreate = smallButton(tr("Recreate"), m_repair);
    m_removeLink = smallButton(tr("Remove Link"), m_repair);
    repair->addWidget(m_relink);
    repair->addWidget(m_recreate);
    repair->addWidget(m_removeLink);
    repair->addStretch(1);
    column->addWidget(m_repair);
    connect(m_relink, &QAbstractButton::clicked, this, [this] {
        if (!m_mirror)
            return;
        if (const TaskNoteLink *link = m_mirror->linkForTask(m_task->id()))
            TaskDetailActions::requestRelink(m_workspace, *m_mirror, *link);
    });
    connect(m_recreate, &QAbstractButton::clicked, this, &LinkedNoteCard::askToRecreate);
    // Queued, so the button's own click handling is over before the link goes and refresh() hides
    // the row the button sits in.
    connect(
        m_removeLink, &QAbstractButton::clicked, this,
        [this] {
            if (!m_mirror)
                return;
            if (TaskNoteLink *link = m_mirror->linkForTask(m_task->id()))
                TaskDetailActions::removeLink(*m_mirror, *link);
            refresh();
        },
        Qt::QueuedConnection);
    refresh();
}

LinkedNoteCard::~LinkedNoteCard()
{
    // The question is a child of the window, not of this card, so it would otherwise stay open
    // after the card is gone. Once it has closed, the pointer is null and the delete does nothing.
    delete m_confirmation;
}

DSAlert *LinkedNoteCard::recreateConfirmation() const
{
    return m_confirmation;
}

void LinkedNoteCard::setTask(TodoTask &task)
{
    m_task = &task;
    // An open question shows the previous task's link, but its handler reads m_task when answered.
    // Left open, it would append the line of the new task.
    delete m_confirmation;
    refresh();
}

void LinkedNoteCard::askToRecreate()
{
    // One question at a time: a second click while it is open does nothing.
    if (m_confirmation || !m_mirror)
        return;
    const TaskNoteLink *link = m_mirror->linkForTask(m_task->id());
    if (!link)
        return;
    auto *box = new DSAlert(tr("Recreate the task marker?"), TaskDetailActions::recreateMessage(*link), window());
    // Deleting on close also clears m_confirmation, which lets askToRecreate() ask again later.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *recreate = box->addButton(tr("Recreate Marker"), DSAlert::Role::action);
    box->addCancelButton();
    box->setFocusFallback(this);
    connect(box, &DSAlert::buttonClicked, this, [this, recreate](QPushButton *button) {
        // The link as it is now: a pass may have replaced it meanwhile.
        if (button != recreate || !m_mirror)
            return;
        if (TaskNoteLink *current = m_mirror->linkForTask(m_task->id()))
            m_mirror->appendTaskLine(*current);
        refresh();
    });
    m_confirmation = box;
    box->open();
}

// Brings the card in line with the current note and link, and updates hasContent() for the host,
// which has to read it again afterwards.
void LinkedNoteCard::refresh()
{
    setDetailTextColor(m_caption, DSColor::textMuted());
    const Note *note = TaskDetailActions::linkedNote(m_workspace, *m_task);
    // The note wins: the mirror is asked only when there is no note, so the note and file buttons
    // do not show together.
    const TaskNoteLink *link = !note && m_mirror ? m_mirror->linkForTask(m_task->id()) : nullptr;
    m_hasContent = note || link;
    m_note->setVisible(note != nullptr);
    if (note)
        m_note->setTitle(TaskDetailActions::noteTitle(*note));
    m_file->setVisible(link != nullptr);
    // Without a link this is false, which also hides the warning and the repair row.
    const bool broken = link && link->state() == TaskNoteLinkState::broken;
    if (link) {
        m_file->setTitle(TaskDetailActions::linkFileTitle(*link));
        m_file->setTitleColor(broken ? DSColor::textMuted() : dsAccent(this).textAccent());
        // A broken link keeps its file name on show, muted, but the disabled button no longer
        // opens it. The else case matters as well: a repaired link enables the button again.
        m_file->setEnabled(!broken);
    }
    m_warning->setVisible(broken);
    m_repair->setVisible(broken);
}

} // namespace kelvo
