#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace kelvo {

class EditorController;
class MarkdownDocument;
class ModelContext;
class TodoTask;

// Keeps tasks in step with the task lines of notes, both ways; the twin of
// TaskMirrorEngine, which does the same for the Markdown files of linked
// folders. A task line ("- [ ] title <!-- kelvo:task:ID -->") in a note is
// bound to the task whose noteMarkerID is its marker id (stored upper-case,
// compared without regard to case) and whose noteID is the note.
//
// The engine works on the store and on the open document of its host (the
// workspace), which also says what time it is, numbers new tasks, saves the
// store and tells the user of failures.
//
// Main thread only, like the context; the context and the host must outlive
// the engine.
class NoteTaskEngine final
{
public:
    // What the engine reads of, and reports to, the holder of the open
    // document.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The open note's or file's document; null when none is open.
        virtual MarkdownDocument *openDocument() const = 0;
        // The open note, or the open linked file; none for the other kind.
        virtual std::optional<QUuid> openNoteID() const = 0;
        virtual std::optional<QString> openFilePath() const = 0;
        // The editor through which a write-back into the open document
        // becomes an edit that Undo takes back.
        virtual EditorController &editor() const = 0;
        // The instant changes are stamped with.
        virtual QDateTime now() const = 0;
        // The order of a new task.
        virtual qint64 nextTaskOrder() const = 0;
        // Saves the store; a failure is the host's to report.
        virtual void saveRecords() = 0;
        // The open document could not be saved (the message says why).
        virtual void reportDocumentSaveFailure(const QString &message) = 0;
        // A task line in the linked file at `path` could not be written.
        virtual void reportTaskLineWriteFailure(const QString &path, const QString &message) = 0;
        // The root of the linked folder that holds the path; none when no
        // linked folder does (or its link cannot be resolved).
        virtual std::optional<QString> linkedFolderRootOf(const QString &path) const = 0;
    };

    NoteTaskEngine(ModelContext &context, Host &host);
    ~NoteTaskEngine() = default;
    NoteTaskEngine(const NoteTaskEngine &) = delete;
    NoteTaskEngine &operator=(const NoteTaskEngine &) = delete;

    // The note-to-task pass over the open note's live text. Afterwards every
    // marker in the text has exactly one live task, bound to the note, with
    // the title and done state of its line (completedAt kept when it stays
    // done, set now when it becomes done, cleared when open); a line without
    // a task gets a new one (also with an empty title); tasks of the note
    // whose line is gone go to the Trash with all their fields, and come back
    // when the line does (undo). A marker whose task belongs to another note
    // that still shows it (a copied line) is given a new marker id in the
    // text and a task of its own, as is a second line with the same marker in
    // this note; a marker whose other note no longer shows it moves its task
    // here. Only title and done state travel from a line to its task. Saves
    // when anything changed. Files never take part; nothing happens while no
    // note is open.
    void syncOpenNote();

    // Write-backs into task lines. A note or file that is open goes through
    // the open document (an undoable edit of the editor when one shows it)
    // and is saved at once; a note that is not open has its stored text
    // rewritten and saved; a linked file that is not open is rewritten on
    // disk, only while its link is resolved. False when the rewritten line
    // could not be stored (a failed save of the open document, or a failed
    // write of the file): the host is told why, and an open document keeps
    // the line, unsaved, for its next save. A failed store save is the
    // host's to report, as always.
    bool updateNoteTaskLine(const QString &markerID, const std::optional<QUuid> &noteID, bool done);
    // The title into the note's line, or into the linked file when the task
    // has no marker id.
    bool updateNoteTaskTitle(const TodoTask &task);
    bool updateLinkedFileTaskLine(const TodoTask &task);
    bool updateLinkedFileTaskTitle(const TodoTask &task);

    // The text with the checkbox of every line carrying the marker set (also
    // where it already was); none when no line carries it.
    static std::optional<QString> rewriteTaskLineDone(
        const QString &text, const QString &markerID, bool done);
    // The text with every line carrying the marker rebuilt around the title
    // (line breaks and marker text taken out; the line's own id, done state
    // and a final carriage return kept); none when no line changed.
    static std::optional<QString> rewriteTaskLineTitle(
        const QString &text, const QString &markerID, const QString &title);

    // The task whose noteMarkerID is the marker id (any case), optionally
    // only outside the Trash; null when none.
    TodoTask *taskWithMarker(const QString &markerID, bool liveOnly) const;

private:
    using LineRewrite = std::function<std::optional<QString>(const QString &text)>;
    using MarkerRewrite = std::function<std::optional<QString>(const QString &text, const QString &markerID)>;

    bool rewriteOpenDocument(const LineRewrite &rewrite);
    // Saves the open document after a write-back; false, reported, when
    // that failed.
    bool saveRewrittenDocument();
    bool updateNote(const std::optional<QUuid> &noteID, const LineRewrite &rewrite);
    bool updateLinkedFile(const TodoTask &task, const MarkerRewrite &rewrite);

    ModelContext &m_context;
    Host &m_host;
};

} // namespace kelvo
