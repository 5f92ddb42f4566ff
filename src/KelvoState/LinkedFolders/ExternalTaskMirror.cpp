/*
 * Gathers what the linked folders report as changed and feeds it to the engine in passes. A
 * scheduled pass goes through the debounce, then a background read of the files the engine asks
 * for, then runPass() on the object's own thread; a direct runPass() skips the first two. The
 * gathered changes stay in m_changes until runPass() takes them, so both the read-ahead and the
 * pass see them. Two flags keep a single read-ahead going at a time and remember a request made
 * meanwhile.
 */
#include "KelvoState/LinkedFolders/ExternalTaskMirror.h"

#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "MarkdownEditor/core/BackgroundThreads.h"
#include "NotesEngine/TaskMirrorEngine.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskNoteLink.h"

#include <QFutureWatcher>
#include <QtConcurrent>
#include <utility>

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
    if (m_linkedFolders)
        disconnect(m_linkedFolders, nullptr, this, nullptr);
    m_linkedFolders = folders;
    // Whatever happened before is unknown.
    m_changes = { {}, true };
    if (folders)
        connect(folders, &LinkedFoldersState::filesChanged, this, &ExternalTaskMirror::noteChanges);
}

void ExternalTaskMirror::noteChanges(const FolderWatcher::Changes &changes)
{
    if (m_changes.everything)
        return;
    // A long list costs more to look up than reading the folders anew.
    if (changes.everything || m_changes.paths.size() + changes.paths.size() > 4096) {
        // Once everything counts as changed, single paths add nothing and are dropped. With 4000
        // paths gathered, 96 more are still kept, while 97 more make 4097 and switch to
        // everything.
        m_changes = { {}, true };
        return;
    }
    m_changes.paths += changes.paths;
}

void ExternalTaskMirror::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
}

void ExternalTaskMirror::schedulePass()
{
    // The slot is a member: a pass pending when the mirror goes never runs.
    m_passTask.restart(m_passDelay, [this] { readAheadThenPass(); });
}

// Needs m_linkedFolders to be set, which both callers check. A folder that is not watched reports
// nothing, so its root is added as a changed path at each pass; a missing folder has no root and
// is left out.
FolderWatcher::Changes ExternalTaskMirror::passChanges() const
{
    FolderWatcher::Changes changes = m_changes;
    for (const LinkedFolder &folder : m_linkedFolders->folders()) {
        if (folder.rootPath && !m_linkedFolders->isWatched(folder.refID))
            changes.paths.append(*folder.rootPath);
    }
    return changes;
}

void ExternalTaskMirror::readAheadThenPass()
{
    if (!m_linkedFolders)
        return;
    // A pass asked for while files are read ahead reads what changed
    // meanwhile ahead as well, once those are in.
    if (m_readingAhead) {
        m_passAskedWhileReading = true;
        return;
    }
    // A copy: m_changes is not cleared here, because runPass() still needs these changes along
    // with those reported during the read.
    const FolderWatcher::Changes changes = passChanges();
    QList<TaskMirrorEngine::FileToRead> files = m_engine->filesToRead(m_linkedFolders->folders(), &changes);
    if (files.isEmpty()) {
        runPass();
        return;
    }
    using Read = QHash<QString, TaskMirrorEngine::ReadAhead>;
    m_readingAhead = true;
    // A child: when the mirror goes first, the files are read for nothing
    // and no pass follows.
    auto *watcher = new QFutureWatcher<Read>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Cleared before the next step, or readAheadThenPass() would take the read as still going,
        // set the flag again and return without a pass.
        m_readingAhead = false;
        m_engine->takeReadAhead(watcher->result());
        if (std::exchange(m_passAskedWhileReading, false))
            readAheadThenPass();
        else
            runPass();
    });
    // The job owns its list of files and does not capture the mirror, so it can finish after the
    // mirror is gone.
    watcher->setFuture(QtConcurrent::run(&backgroundThreads(), [files = std::move(files)] {
        lowerThreadPriority();
        Read read;
        for (const TaskMirrorEngine::FileToRead &file : files) {
            // A file that yields nothing gets no entry in the result.
            if (std::optional<TaskMirrorEngine::ReadAhead> markers = TaskMirrorEngine::readAhead(file))
                read.insert(file.path, std::move(*markers));
        }
        return read;
    }));
}

void ExternalTaskMirror::runPass()
{
    if (!m_linkedFolders)
        return;
    FolderWatcher::Changes changes = passChanges();
    // Emptied before the engine runs, so a change reported during the pass is kept for the next
    // one. Without linked folders the function has returned by now and the changes stay gathered.
    m_changes = {};
    if (m_engine->runPass(m_linkedFolders->folders(), m_linkedFolders->isLoaded(), m_clock(), &changes))
        Q_EMIT changed();
}

TaskNoteLink *ExternalTaskMirror::linkForTask(const QUuid &taskID) const
{
    return m_engine->linkForTask(taskID);
}

bool ExternalTaskMirror::relink(TaskNoteLink &link, const QString &filePath)
{
    if (!m_linkedFolders || !m_engine->relink(link, filePath, m_linkedFolders->folders()))
        return false;
    Q_EMIT changed();
    return true;
}

bool ExternalTaskMirror::appendTaskLine(TaskNoteLink &link)
{
    if (!m_linkedFolders || !m_engine->appendTaskLine(link, m_linkedFolders->folders()))
        return false;
    Q_EMIT changed();
    return true;
}

void ExternalTaskMirror::removeLink(TaskNoteLink &link)
{
    m_context.deleteRecord(&link);
    (void)m_context.save();
    Q_EMIT changed();
}

} // namespace kelvo
