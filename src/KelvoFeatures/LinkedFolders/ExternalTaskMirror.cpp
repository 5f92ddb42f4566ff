/*
 * Passes sync requests and single-link edits to the task mirror engine and reports success through
 * the change handler. scheduleSync() restarts one delayed task, so requests that come close
 * together end in a single sync(). sync(), relink() and appendTaskLine() give the engine the
 * folder list as it stands at that moment, and none of them reaches the engine without linked
 * folders.
 */
#include "KelvoFeatures/LinkedFolders/ExternalTaskMirror.h"

#include "KelvoFeatures/LinkedFolders/LinkedFoldersState.h"
#include "NotesEngine/TaskMirrorEngine.h"

namespace kelvo {

ExternalTaskMirror::ExternalTaskMirror(ModelContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_engine(std::make_unique<TaskMirrorEngine>(context))
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{ }

ExternalTaskMirror::~ExternalTaskMirror() = default;

void ExternalTaskMirror::setLinkedFolders(LinkedFoldersState *folders)
{
    m_linkedFolders = folders;
    Q_EMIT linkedFoldersChanged();
}

void ExternalTaskMirror::setOnChange(ChangeHandler handler)
{
    m_onChange = std::move(handler);
    Q_EMIT onChangeChanged();
}

void ExternalTaskMirror::setClock(Clock clock)
{
    // An empty function brings back the system UTC clock. sync() calls m_clock unchecked, and
    // calling an empty std::function would throw.
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
}

void ExternalTaskMirror::notifyChange()
{
    if (m_onChange)
        m_onChange();
}

void ExternalTaskMirror::scheduleSync()
{
    // The slot is a member: a pass pending when the mirror goes never runs.
    m_syncTask.restart(m_syncDelay, [this] { sync(); });
}

void ExternalTaskMirror::sync()
{
    if (!m_linkedFolders)
        return;
    if (m_engine->sync(m_linkedFolders->folders(), m_linkedFolders->isLoaded(), m_clock()))
        notifyChange();
}

TaskNoteLink *ExternalTaskMirror::linkForTask(const QUuid &taskID) const
{
    return m_engine->linkForTask(taskID);
}

bool ExternalTaskMirror::relink(TaskNoteLink &link, const QString &filePath)
{
    // The handler runs only after the engine accepted the change, so a false result means no
    // notification was sent.
    if (!m_linkedFolders || !m_engine->relink(link, filePath, m_linkedFolders->folders()))
        return false;
    notifyChange();
    return true;
}

bool ExternalTaskMirror::appendTaskLine(TaskNoteLink &link)
{
    if (!m_linkedFolders || !m_engine->appendTaskLine(link, m_linkedFolders->folders()))
        return false;
    notifyChange();
    return true;
}

} // namespace kelvo
