#pragma once

#include "AIKit/ExtractedTask.h"
#include "AIKit/MyDaySnapshot.h"
#include "AIKit/TaskActionPlan.h"
#include "AIKit/TaskActionSnapshot.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <utility>

namespace kelvo {

class Calendar;
class Note;
class TaskList;
class TodoTask;
class WorkspaceState;
struct TaskCaptureDraft;

// What AI requests are told about the workspace's store and open note, and
// what their confirmed results change there: tasks, the open note, new
// notes. The context readers change nothing and save nothing; the writers
// go through the workspace's commands and end with its save().
//
// Held by the AIController (AIController::workspaceBridge()), over the
// workspace the controller was made with; main thread only.
class AIWorkspaceBridge final
{
    Q_DECLARE_TR_FUNCTIONS(AIWorkspaceBridge)

public:
    explicit AIWorkspaceBridge(WorkspaceState &workspace);
    AIWorkspaceBridge(const AIWorkspaceBridge &) = delete;
    AIWorkspaceBridge &operator=(const AIWorkspaceBridge &) = delete;

    // ---- What AI requests are told ----------------------------------------

    // Every tag of the tasks (completed ones too) and notes not in the Trash,
    // lower-cased, sorted as the tag index sorts.
    QStringList knownTags() const;
    // The tasks the assistant sees: at most 300 not in the Trash, the open
    // ones first, then the completed ones, each newest change first.
    QList<TodoTask *> assistantTaskSnapshots() const;
    // The names of every list, in the store's order, duplicates kept.
    QStringList listNames() const;
    // The 200 most recently changed notes not in the Trash, as title and
    // notebook name.
    QList<NoteSnapshot> recentNoteTitles() const;
    // The open note's title and the editor's current text (saved or not);
    // none when no note is open (a linked file gives none).
    std::optional<OpenNoteContext> openNoteText() const;
    // The most recently changed notes not in the Trash, at most `limit`.
    QList<Note *> recentNotes(qsizetype limit) const;

    // The My Day briefing's tasks of one day group, each with the title of
    // its related note (MyDayBriefing::briefingNote among `candidates`).
    // With `collect` set, each related note not collected yet joins
    // `collected` while it holds fewer than four.
    static QList<MyDayTask> briefingTasks(const QList<TodoTask *> &group, const QList<Note *> &candidates,
        const QStringList &foldedTexts, bool collect, QList<Note *> &collected);
    // What the My Day briefing is told about the day that holds `now`: the
    // day groups of every task not in the Trash, with the related notes of
    // the 300 most recently changed notes (at most four of them, from the
    // overdue, due-today and carried-over tasks).
    MyDaySnapshot makeMyDaySnapshot(const QDateTime &now, const Calendar &calendar) const;

    // The list a captured task goes to: the named list unless it is unknown
    // or the flagged-e-mail list, else the list shown in the content pane
    // (not the flagged-e-mail list); null for the Inbox.
    TaskList *captureTargetList(const std::optional<QString> &listName) const;
    // The first list whose name equals `name` ignoring case; null when none.
    TaskList *listNamed(const QString &name) const;

    // ---- What their results change ----------------------------------------

    // A note of a dictated transcript, trimmed, titled "Voice note — " with
    // the date and time, in the default notebook; none for a blank
    // transcript. Saves; the selection stays.
    Note *createVoiceNote(const QString &transcript);
    // A note of a structured dictation (title, or "Voice note"; Markdown
    // trimmed) with one task line per ticked task, each bound to a new task
    // of the note; saves and shows the note.
    void createVoiceNoteWithTasks(const QString &title, const QString &markdown, const QList<ExtractedTask> &tasks);

    // The ticked change rows of an assistant proposal, each the id of its
    // task and the change, in order. Each task is fetched again by its id:
    // one deleted or in the Trash meanwhile is skipped. A list that is
    // unknown, or whose move would cross between local and Microsoft storage,
    // leaves the task's list alone; the other fields still apply. A change of
    // completion goes through TaskCommands::setTaskCompleted() (next
    // occurrence, task line). Saves.
    void applyTaskChanges(const QList<std::pair<QUuid, TaskActionChange>> &changes);
    // The ticked new tasks of a proposal: blank titles skipped, local tasks
    // in the named list (none for an unknown or flagged-e-mail list). Saves.
    void createPlannedTasks(const QList<TaskActionCreate> &creates);
    // The confirmed capture card: a task titled with the draft's title
    // (line breaks made blanks, blanks and tabs trimmed; nothing for a blank
    // one) followed by " #tag"
    // for each draft tag the title does not carry yet, in the named list
    // (none for an unknown or flagged-e-mail list). Saves, and takes `sent`
    // (the text the draft was made from) out of the workspace's
    // newTaskTitle: a title that still begins with it keeps what the user
    // typed after it (leading blanks dropped); one changed otherwise stays.
    void createCapturedTask(const TaskCaptureDraft &draft, const QString &sent);

    // Results written into the open note. `targetNoteID` is the note that was
    // open when the request started: when it is set and another note (or
    // none) is open now, the workspace's lastErrorMessage says so and
    // nothing is written. The text reaches the document through the editor
    // that shows it (one undoable edit, saved like typing), else straight
    // into the document, which is saved at once.
    //
    // One task line per task at the end of the open note, each bound to a
    // new task with the task's due day; nothing without an open note or
    // tasks.
    void insertExtractedTasks(const QList<ExtractedTask> &tasks, const std::optional<QUuid> &targetNoteID);
    // One line "#a #b" at the end of the open note or file; nothing without
    // an open document or tags.
    void insertSuggestedTags(const QStringList &tags, const std::optional<QUuid> &targetNoteID);
    // The reviewed text of a drawing and one task line per ticked task
    // appended to the open note after a blank line, each line bound to a new
    // task; the note is saved. Nothing without an open note.
    void appendDrawingConversion(
        const QString &markdown, const QList<ExtractedTask> &tasks, const std::optional<QUuid> &targetNoteID);
    static QString switchedNotesMessage();

private:
    bool isStaleTarget(const std::optional<QUuid> &targetNoteID);
    void appendToOpenDocument(const QString &block);
    // A new task bound to a task line of the note; returns the line.
    QString insertNoteTask(const ExtractedTask &extracted, const QUuid &noteID);

    WorkspaceState &m_workspace;
};

} // namespace kelvo
