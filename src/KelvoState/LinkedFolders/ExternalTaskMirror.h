#pragma once

#include "FileAccessKit/FolderWatcher.h"
#include "KelvoState/Common/DebounceSlot.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>

namespace kelvo {

class LinkedFoldersState;
class ModelContext;
class TaskMirrorEngine;
class TaskNoteLink;

// Keeps tasks in step with the task lines written in the Markdown files of
// the linked folders ("- [ ] Title <!-- kelvo:task:ID -->"); the pass itself
// is TaskMirrorEngine's (see there for what it changes and when).
//
// schedulePass() cancels a pending pass and starts one 0.4 s later, so a
// burst of changes gives one pass. Such a pass reads the files it needs
// anew on another thread first (a long file takes a tenth of a second and
// more to read and scan), then runs on the main thread. The folders come from linkedFolders, held
// weakly: without it no pass runs. Links are removed and their tasks trashed
// only once the folders have been loaded and every one of them was found.
// What the linked folders report changed (filesChanged) is gathered until
// the next pass, which reads only those files (and every file of a folder
// that is not watched); the first pass reads everything.
//
// changed() follows a pass that changed records, a task line written, a
// link resolved by relink() and a link removed; the application points it
// at a search rebuild.
//
// Created once at start-up with the store's main context, which must outlive
// it; main thread only. A pending pass dies with the object.
class ExternalTaskMirror final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExternalTaskMirror)

public:
    using Clock = std::function<QDateTime()>;

    explicit ExternalTaskMirror(ModelContext &context, QObject *parent = nullptr);
    ~ExternalTaskMirror() override;

    ModelContext &context() const { return m_context; }

    LinkedFoldersState *linkedFolders() const { return m_linkedFolders; }
    void setLinkedFolders(LinkedFoldersState *folders);

    void schedulePass();
    // A pass is waiting for its delay or for its files to be read.
    bool isPassScheduled() const { return m_passTask.isPending() || m_readingAhead; }
    // One pass now, reading what it needs on this thread (schedulePass()
    // reads ahead and runs it when the delay is over).
    void runPass();

    // The link of the task (for the task detail panel), or null.
    TaskNoteLink *linkForTask(const QUuid &taskID) const;
    // Points a link at a Markdown file the user picked, appending the task
    // line there unless the file carries the marker already. False when the
    // file is refused (no Markdown file, or in no linked folder) or the line
    // could not be written; see TaskMirrorEngine::relink.
    bool relink(TaskNoteLink &link, const QString &filePath);
    // Writes the link's task line at the end of its file. False when nothing
    // was written; see TaskMirrorEngine::appendTaskLine.
    bool appendTaskLine(TaskNoteLink &link);
    // Deletes the link (the task and its file stay as they are) and saves.
    void removeLink(TaskNoteLink &link);

    // The debounce of schedulePass(): 0.4 s; tests shorten it.
    std::chrono::milliseconds passDelay() const { return m_passDelay; }
    void setPassDelay(std::chrono::milliseconds delay) { m_passDelay = delay; }
    // The instant passes stamp their changes with: the system clock unless a
    // test installs another.
    void setClock(Clock clock);

Q_SIGNALS:
    void changed();

private:
    void noteChanges(const FolderWatcher::Changes &changes);
    // What the next pass takes as changed: what was reported, and every
    // folder that is not watched.
    FolderWatcher::Changes passChanges() const;
    // The scheduled pass: its files read on another thread, then the pass.
    void readAheadThenPass();

    ModelContext &m_context;
    std::unique_ptr<TaskMirrorEngine> m_engine;
    QPointer<LinkedFoldersState> m_linkedFolders;
    DebounceSlot m_passTask;
    std::chrono::milliseconds m_passDelay { 400 };
    Clock m_clock;
    // What may have changed since the last pass.
    FolderWatcher::Changes m_changes { {}, true };
    bool m_readingAhead = false;
    bool m_passAskedWhileReading = false;
};

} // namespace kelvo
