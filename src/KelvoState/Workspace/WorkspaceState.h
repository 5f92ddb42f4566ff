#pragma once

#include "DrawingKit/Drawing.h"
#include "FileAccessKit/CoordinatedFile.h"
#include "FileAccessKit/FileError.h"
#include "KelvoState/Common/DebounceSlot.h"
#include "KelvoState/Workspace/WorkspaceSelection.h"
#include "MarkdownEditor/core/TaskBlockMetadata.h"
#include "PersistenceKit/StoreError.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QImage;

namespace kelvo {

class AIController;
class Calendar;
struct DocumentError;
class EditorController;
class ListGroup;
class MarkdownDocument;
class ModelContext;
class Note;
class Notebook;
class NoteTaskEngine;
class TaskAttachment;
class TaskCommands;
class TaskList;
class TodoTask;
class UserDefaults;
struct PersistentIdentifier;

// The one observable object behind the main window: what the content pane
// shows, the task in the detail panel, the confirmations and pickers that
// wait, the palette, the open note or file, the tag index, the last error,
// and the store's main context through which every workspace command reads
// and writes records. Every command ends with save().
//
// Notification: a property holding a comparable value (selection, ids,
// texts, flags, the tag index) emits its signal only when an assignment
// changes it; a property holding records, requests, sessions or the
// document emits on every assignment (the file picker's request, read when
// the picker opens, and the installed provider emit nothing). Assigning `selection` also writes
// it under "workspace.lastSelection" and closes the detail panel, even when
// the value is the same; assigning `isSidebarVisible` always writes
// "workspace.sidebarVisible".
//
// One instance, created at start-up after the store has been opened; main
// thread only. The context and the defaults must outlive it. The records the
// pending values point to belong to the context, which keeps them (deleted
// ones as tombstones) for its whole life.
class WorkspaceState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkspaceState)

    Q_PROPERTY(kelvo::WorkspaceSelection selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(std::optional<QUuid> selectedTaskID READ selectedTaskID WRITE setSelectedTaskID NOTIFY
            selectedTaskIDChanged)
    Q_PROPERTY(QString newTaskTitle READ newTaskTitle WRITE setNewTaskTitle NOTIFY newTaskTitleChanged)
    Q_PROPERTY(int newTaskFocusRequest READ newTaskFocusRequest WRITE setNewTaskFocusRequest NOTIFY
            newTaskFocusRequestChanged)
    Q_PROPERTY(std::optional<QUuid> renamingItemID READ renamingItemID WRITE setRenamingItemID NOTIFY
            renamingItemIDChanged)
    Q_PROPERTY(bool showsCompleted READ showsCompleted WRITE setShowsCompleted NOTIFY showsCompletedChanged)
    Q_PROPERTY(
        bool isPaletteVisible READ isPaletteVisible WRITE setPaletteVisible NOTIFY paletteVisibleChanged)
    Q_PROPERTY(kelvo::WorkspaceState::PaletteMode paletteMode READ paletteMode WRITE setPaletteMode NOTIFY
            paletteModeChanged)
    Q_PROPERTY(bool isFilePickerPresented READ isFilePickerPresented WRITE setFilePickerPresented NOTIFY
            filePickerPresentedChanged)
    Q_PROPERTY(
        bool isSidebarVisible READ isSidebarVisible WRITE setSidebarVisible NOTIFY sidebarVisibleChanged)
    Q_PROPERTY(std::optional<QUuid> openNoteID READ openNoteID WRITE setOpenNoteID NOTIFY openNoteIDChanged)
    Q_PROPERTY(std::optional<QString> openFilePath READ openFilePath WRITE setOpenFilePath NOTIFY
            openFilePathChanged)
    Q_PROPERTY(QStringList tagIndex READ tagIndex NOTIFY tagIndexChanged)
    Q_PROPERTY(std::optional<QString> lastErrorMessage READ lastErrorMessage WRITE setLastErrorMessage NOTIFY
            lastErrorMessageChanged)

public:
    using Selection = WorkspaceSelection;

    // What the command palette offers.
    enum class PaletteMode { all, ai };
    Q_ENUM(PaletteMode)

    // What the next file picker accepts (MIME type names, "image/*" for
    // every image type; empty accepts anything) and what it does with the
    // chosen file or folder. Whoever
    // wants a file sets the request, then sets isFilePickerPresented.
    struct FilePickerRequest
    {
        QStringList contentTypes;
        std::function<void(const QUrl &)> onPick;
        // Where the picker opens; empty: the user's home folder.
        QString directory;
    };

    // The open drawing canvas: a new drawing (no asset) or the drawing asset
    // being edited, with the drawing the canvas starts from (empty for a new
    // drawing). Every opening is a new session with a new id.
    struct DrawingSession
    {
        QUuid id;
        std::optional<QUuid> assetID;
        Drawing initialDrawing;
    };

    // A move of a task between a local and a Microsoft list that waits for
    // the user's confirmation; no target means the local Inbox.
    struct PendingSourceMove
    {
        QUuid id;
        TodoTask *task = nullptr;
        TaskList *target = nullptr;
    };

    // A deletion that waits for the user's confirmation.
    class PendingDeletion
    {
    public:
        using Target = std::variant<TodoTask *, TaskList *, Note *, Notebook *>;

        explicit PendingDeletion(Target target)
            : m_target(target)
        { }

        const Target &target() const { return m_target; }
        // "task-", "list-", "note-" or "notebook-" followed by the record's
        // UUID in upper case.
        QString id() const;
        // The confirmation's title: "Delete “name”?" with the task's title,
        // the list's name, the note's title ("Untitled" when empty) or the
        // notebook's name.
        QString title() const;
        // What the deletion does, by kind and, for tasks and lists, source.
        QString message() const;

    private:
        Target m_target;
    };

    // When the first tag index is built: in the constructor, or only when
    // the owner calls rebuildTagIndex() or buildTagIndexInBackground() (the
    // program does the latter once its first screen has painted: reading
    // every note's text from disk is no part of that screen). The index is
    // empty until then.
    enum class FirstTagIndex { atConstruction, onRequest };

    // Reads the sidebar visibility from `defaults` and builds the tag index
    // from the context (or leaves that to rebuildTagIndex(), see
    // FirstTagIndex). The selection is My Day until restoreSelection().
    explicit WorkspaceState(ModelContext &context, UserDefaults &defaults, QObject *parent = nullptr);
    WorkspaceState(ModelContext &context, UserDefaults &defaults, FirstTagIndex firstTagIndex,
        QObject *parent = nullptr);
    ~WorkspaceState() override;

    ModelContext &context() const { return m_context; }
    UserDefaults &defaults() const { return m_defaults; }

    // Saves the context. A failure is logged ("store") and reported in
    // lastErrorMessage until a save succeeds; the changes stay pending, and
    // the context's autosave tries them again by itself. Either
    // way dataChanged() then follows, and the tag index is rebuilt once the
    // saves have paused for tagIndexDelay().
    void save();
    // save(), telling how it went: the store's error, or none when it wrote
    // everything.
    std::optional<StoreError> trySave();

    // The record with this id, also when it is in the Trash; null when none.
    TodoTask *fetchTask(const QUuid &id) const;
    TaskList *fetchList(const QUuid &id) const;
    Note *fetchNote(const QUuid &id) const;
    ListGroup *fetchGroup(const QUuid &id) const;
    Notebook *fetchNotebook(const QUuid &id) const;

    // Cancels the slot's pending action and schedules `action` after `delay`.
    void restartDebounce(DebounceSlot &slot, std::chrono::milliseconds delay, std::function<void()> action);

    const Selection &selection() const { return m_selection; }
    void setSelection(const Selection &selection);
    static QString encodeSelection(const Selection &selection) { return selection.encoded(); }
    // Reads a stored selection against the store, the file system and the My
    // Week setting as they are now; none when it cannot be shown.
    std::optional<Selection> decodeSelection(const QString &stored) const;
    // Writes the current selection under "workspace.lastSelection".
    void persistSelection();
    // Once at launch: the stored selection when `restore` is set and it can
    // be shown, else the tasks of `fallback`. Either way the key then holds
    // what is shown.
    void restoreSelection(bool restore, const TaskScope &fallback);

    const std::optional<QUuid> &selectedTaskID() const { return m_selectedTaskID; }
    void setSelectedTaskID(const std::optional<QUuid> &id);

    const std::optional<PendingSourceMove> &pendingSourceMove() const { return m_pendingSourceMove; }
    void setPendingSourceMove(const std::optional<PendingSourceMove> &move);

    const QString &newTaskTitle() const { return m_newTaskTitle; }
    void setNewTaskTitle(const QString &title);

    int newTaskFocusRequest() const { return m_newTaskFocusRequest; }
    void setNewTaskFocusRequest(int request);
    // Asks the new-task field to take the keyboard focus (raises the counter).
    void requestNewTaskFocus() { setNewTaskFocusRequest(m_newTaskFocusRequest + 1); }
    // Asks the detail panel of the selected task to take the keyboard focus
    // (in its title), as a task opened from the command palette does.
    void requestTaskDetailFocus() { Q_EMIT taskDetailFocusRequested(); }
    // Asks the screen of the selection to take the keyboard focus on its
    // first control (a board's new-task field, a page's editor), as a place
    // opened from the command palette does.
    void requestScreenFocus() { Q_EMIT screenFocusRequested(); }

    const std::optional<QUuid> &renamingItemID() const { return m_renamingItemID; }
    void setRenamingItemID(const std::optional<QUuid> &id);

    bool showsCompleted() const { return m_showsCompleted; }
    void setShowsCompleted(bool shows);

    const std::optional<PendingDeletion> &pendingDeletion() const { return m_pendingDeletion; }
    void setPendingDeletion(const std::optional<PendingDeletion> &deletion);

    const std::optional<DrawingSession> &drawingSession() const { return m_drawingSession; }
    void setDrawingSession(const std::optional<DrawingSession> &session);

    bool isPaletteVisible() const { return m_paletteVisible; }
    void setPaletteVisible(bool visible);
    PaletteMode paletteMode() const { return m_paletteMode; }
    void setPaletteMode(PaletteMode mode);
    // Shows the palette in mode all (search and commands).
    void openPalette();
    // Shows the palette in mode ai (the AI actions).
    void openAIPalette();

    bool isFilePickerPresented() const { return m_filePickerPresented; }
    void setFilePickerPresented(bool presented);
    const std::optional<FilePickerRequest> &filePickerRequest() const { return m_filePickerRequest; }
    void setFilePickerRequest(const std::optional<FilePickerRequest> &request);

    bool isSidebarVisible() const { return m_sidebarVisible; }
    void setSidebarVisible(bool visible);
    void toggleSidebar();
    // toggleSidebar() for the menu command: the views animate the change
    // (a spring of response 0.22 s, damping 0.85) when sidebarVisibleChanged
    // arrives while isSidebarChangeAnimated() is true.
    void toggleSidebarAnimated();
    bool isSidebarChangeAnimated() const { return m_sidebarChangeAnimated; }

    // The handle through which commands and menus drive the open editor;
    // made with the workspace and kept for its whole life.
    EditorController *editor() const { return m_editor.get(); }
    // The AI controller of the main window, made by the application with
    // this workspace and handed over at once; kept for the workspace's whole
    // life. Null until handed over.
    AIController *ai() const { return m_ai.get(); }
    // A shared pointer so that the workspace can end the controller's life
    // without knowing its type: the controller works on the workspace and
    // sits above it.
    void setAI(std::shared_ptr<AIController> controller) { m_ai = std::move(controller); }

    // The open note's or file's document, owned by the workspace; null when
    // none is open. Replacing it destroys the previous one.
    MarkdownDocument *document() const { return m_document.get(); }
    void setDocument(std::unique_ptr<MarkdownDocument> document);

    const std::optional<QUuid> &openNoteID() const { return m_openNoteID; }
    void setOpenNoteID(const std::optional<QUuid> &id);
    const std::optional<QString> &openFilePath() const { return m_openFilePath; }
    void setOpenFilePath(const std::optional<QString> &path);

    // ---- Open documents ----------------------------------------------------
    // At most one note or linked file is open: document() with openNoteID()
    // or openFilePath(). Changing the selection leaves it open. Before
    // another one takes its place, a pending note-to-task pass over the
    // outgoing note runs and the outgoing document is saved. The outgoing
    // document never keeps the next one from opening, and its edits are
    // never dropped unasked: a linked file whose save fails (another program
    // changed, moved or deleted it, a question about it is open or was
    // closed unanswered, its bytes that are not UTF-8 wait for the user's
    // consent, the write failed) is kept aside with its edits and its
    // question (keptFilePaths()) until it is opened again; a failed write is
    // also reported in lastErrorMessage. Only an answer of the user's
    // ("Reload from Disk", "Discard Edits") drops edits.

    // Opens the note: the open document itself when the note is open
    // already; else a new document whose embed paths resolve in the note's
    // folder of the asset cache (none when its assets cannot be written
    // there) and whose saves store the text in the note. A save never
    // changes the note's title, and an unchanged text is not stamped. A
    // save succeeds only once the store has taken the text: while the store
    // refuses it (a full disk) the document stays unsaved, and save() has
    // reported why.
    MarkdownDocument *openNote(Note &note);
    // Opens a Markdown file of a linked folder: the open document itself
    // when it is open already; else the file read under its linked folder's
    // boundary. Null, and the slot as it was, when the file cannot be read
    // or lies in no linked folder. Saves write the whole file atomically and
    // then emit dataChanged(). Bytes that are not UTF-8 show as U+FFFD; such
    // a file saves only after MarkdownDocument::confirmStoredTextChange.
    // A file larger than MarkdownDocument::kLargestFileBytes is not read:
    // the editor could not hold it.
    // A save never writes over a change that another program made since the
    // file was read or last saved: it fails with DocumentError::ChangedOnDisk
    // and the file stays as the other program left it (keepOpenFileVersion
    // writes over it when the user says so). Nor does it create the file
    // again when another program moved, renamed or deleted it: it fails with
    // DocumentError::FileMissing (saveOpenFileAtItsPlace writes it when the
    // user says so). The editor's delayed save writes the file on another
    // thread under the same rules (MarkdownDocument::saveInBackground).
    // A linked file kept aside (see above) comes back as it was left: the
    // same document, its edits and its question.
    MarkdownDocument *openFile(const QString &path);
    // openFile for the page that shows the file, whose window must go on
    // answering while a long file is read: a file longer than
    // kBackgroundReadBytes that is neither open nor kept aside is read and
    // decoded on a background thread, and opens when that is done. The
    // document open before is saved at once as openFile saves it, but stays
    // open until the file is in: when the read fails, it is still the open
    // one. `opened` gets what openFile would return: at once for any other
    // file (a file too large to open is refused at once); never once
    // `context` is gone (the read is then dropped). A note or file asked to
    // open while the read is under way (the one open before included) wins:
    // the read is dropped, and `opened` gets the document open for the path
    // by then, else null.
    void openFileSoon(const QString &path, QObject *context, std::function<void(MarkdownDocument *)> opened);
    static constexpr qint64 kBackgroundReadBytes = qint64(4) * 1024 * 1024;
    // What the open file held when it was read or last saved (what a save
    // expects to find on disk); empty when no file is open.
    CoordinatedFile::Content openFileStoredContent() const;
    // The question the file page asks about the open linked file's edits:
    // another program changed the file, or moved, renamed or deleted it, or
    // the first edit would replace bytes that are not UTF-8. It belongs to
    // the open document, not to the page that shows it: set when the page
    // asks, back to none when the user answers, kept with the document when
    // another one opens, so that a page made for the file later asks it
    // again. None while no linked file is open.
    enum class FileQuestion { none, changedOnDisk, fileGone, storedTextChange };
    FileQuestion openFileQuestion() const;
    void setOpenFileQuestion(FileQuestion question);
    // The linked files kept aside with edits that could not be written when
    // another document opened, in the order they were left.
    QStringList keptFilePaths() const;
    // The linked files whose edits are not written: the open one while its
    // document holds unsaved edits, then the kept ones. The sidebar shows one
    // that is gone from the disk at its old place, so that the user can come
    // back to its edits.
    QStringList filesWithUnsavedEdits() const;
    // "Keep My Version": writes the open file's document over whatever the
    // file holds now, another program's change included, but does not create
    // it again when it is gone (DocumentError::FileMissing, for the file
    // page to ask about). False when nothing was written; lastErrorMessage
    // says why, except for a file that is gone (also when no file is open).
    bool keepOpenFileVersion();
    // The file page's answer to a file that another program moved, renamed
    // or deleted: the open file's document is written at the file's path
    // again. A file that is there again is written over only while it holds
    // what was last read or saved (else DocumentError::ChangedOnDisk, which
    // the file page asks about). False when nothing was written;
    // lastErrorMessage says why, except for that outside change.
    bool saveOpenFileAtItsPlace();
    // The file page's "Save Anyway": the user accepts the change of text the
    // open file's first edit asked about (bytes that are not UTF-8 stored as
    // U+FFFD), and the file is written now. False when nothing was written:
    // no file is open, or the write failed, which lastErrorMessage reports
    // unless another program changed the file since it was read (the file
    // page shows that change itself).
    bool saveOpenFileAnyway();
    // Why the last openFile gave null when the file itself could not be
    // read or was refused (Kind::tooLarge); none after a file opened.
    const std::optional<FileError> &openFileError() const { return m_openFileError; }
    // A linked folder was unlinked: a page that shows one of its files gives
    // way to My Day, and its open file closes as when another document opens
    // (its edits are stored, or kept aside with their question when they
    // cannot be). No save writes into the folder under its old link after.
    void closeFileIn(const QString &root);
    // Reads the open file again, dropping edits that were not saved; null,
    // with nothing open, when it cannot be read any more. Null and no change
    // when no file is open.
    MarkdownDocument *reloadOpenFile();
    // Menu "Save": saves the open document now; a failure is reported in
    // lastErrorMessage. An open linked file whose edits wait on a question
    // (openFileQuestion()), or whose save meets one now, is not saved: its
    // page is selected and asked to put that question to the user
    // (openFileQuestionRequested()).
    void saveDocument();
    // Stores every edit of the open document (a pending note-to-task pass
    // runs first); false, with lastErrorMessage set, when they could not be
    // written.
    bool storeOpenDocument();
    // Before the program ends: stores the edits of the open document and of
    // the linked files kept aside, and tries the store once more with what
    // it has not taken (a failed save of a task or a note's text). What
    // could not be stored, a line per thing that names it first (a file by
    // its name, a task or note by its title; at most eight of the store's,
    // then how many more) and says why; empty when everything was. The
    // caller asks the user about them; a store that refuses goes on being
    // tried again by itself.
    QStringList storeEditsBeforeQuit();
    // Menu "Export Notes…": asks for a folder through the file picker, then
    // exports into it.
    void exportNotes();
    // Writes the notes library into the folder; a failure is logged
    // ("files") and reported in lastErrorMessage.
    void exportLibrary(const QString &folder);
    // Once at launch, while the store holds no note at all (not even in the
    // Trash): imports "Kelvo/ClientProposal.md" of the data folder as a note
    // of the default notebook, binds the tasks whose markers its task lines
    // carry, and renames the file to "ClientProposal.md.imported". Any
    // failure ends the import quietly.
    void importLegacyProposal(const QString &dataFolder = defaultDataFolder());
    // The user's data folder (XDG data home) that holds "Kelvo/".
    static QString defaultDataFolder();
    // The root of the note asset cache; tests choose their own.
    QString noteAssetCacheRoot() const;
    void setNoteAssetCacheRoot(const QString &root) { m_noteAssetCacheRoot = root; }

    // ---- Note-task binding -------------------------------------------------
    // The binding between task lines and tasks (NoteTaskEngine), made with
    // the workspace and working on its open document; its failures are
    // reported in lastErrorMessage.
    NoteTaskEngine &noteTasks() const { return *m_noteTasks; }

    // Runs syncTasksFromOpenNote() once the note's edits have paused for
    // noteTaskSyncDelay().
    void scheduleNoteTaskSync();
    // The note-to-task pass over the open note (NoteTaskEngine::syncOpenNote)
    // now; a pending one is cancelled.
    void syncTasksFromOpenNote();
    std::chrono::milliseconds noteTaskSyncDelay() const { return m_noteTaskSyncDelay; }
    void setNoteTaskSyncDelay(std::chrono::milliseconds delay) { m_noteTaskSyncDelay = delay; }

    // The task's title into its task line (NoteTaskEngine::updateNoteTaskTitle).
    bool updateNoteTaskTitle(const TodoTask &task);
    // The card data of the task with this marker id (in the Trash too); none
    // when no task has it.
    std::optional<TaskBlockMetadata> markerTaskSummary(const QString &markerID) const;
    // Shows the task with this marker id in the detail panel, unless it is in
    // the Trash or there is none.
    void selectTaskByMarker(const QString &markerID);

    // Every tag of the open tasks and live notes, lower-cased, sorted by
    // code point.
    const QStringList &tagIndex() const { return m_tagIndex; }
    // The tags of the note's text (extractTags()). The store reads note
    // texts from disk, so they are kept per note until its text changes.
    QStringList noteTags(const Note &note) const;
    // Builds the index from the store now; assigns it only when it differs.
    void rebuildTagIndex();
    // Builds the index as rebuildTagIndex() does, with the note texts it
    // needs read and scanned on a background thread, so that the window's
    // thread is not held by reading them all. Once they are in, the window's
    // thread keeps the tags read for each note whose text is still the one
    // the store held when the build began (a note whose text was changed
    // since, saved or not, is read again), and puts the index together from
    // the tasks and notes as they are then: an edit made while the texts
    // were read counts. tagIndexBuilt() follows. While a build is under way
    // another one asked for joins it, and the rebuild that follows saves
    // waits for it. A store in memory, which no other thread can read,
    // builds at once.
    void buildTagIndexInBackground();
    bool isBuildingTagIndex() const { return m_tagIndexBuild != nullptr; }
    // The tags of the notes and tasks not in the Trash (completed tasks only
    // when asked), sorted as the tag index sorts.
    QStringList collectTags(bool withCompletedTasks) const;

    const std::optional<QString> &lastErrorMessage() const { return m_lastErrorMessage; }
    void setLastErrorMessage(const std::optional<QString> &message);
    // Reports in lastErrorMessage (and the log) that the open note or file,
    // named, could not be saved; `message` says why.
    void reportDocumentSaveFailure(const QString &message);

    // The folder the user picked to link: the workspace holds no linked
    // folders and hands it on through linkFolderRequested().
    void requestLinkFolder(const QUrl &url) { Q_EMIT linkFolderRequested(url); }
    // Asks the window for a folder picker, opened at linkFolderDirectory(),
    // whose choice goes to requestLinkFolder(); it replaces any pending
    // request.
    void pickFolderToLink();
    // Where a picker of a folder to link opens: the folder that holds the
    // folder linked last, while it can be reached; else the user's home.
    QString linkFolderDirectory() const;

    // Installed at launch; the workspace only stores and calls it.
    using NotebookIDProvider = std::function<std::optional<QUuid>()>;
    const NotebookIDProvider &preferredDefaultNotebookID() const { return m_preferredDefaultNotebookID; }
    void setPreferredDefaultNotebookID(NotebookIDProvider provider);

    // The pending note-to-task pass of the open note.
    DebounceSlot &noteTaskSyncTask() { return m_noteTaskSyncTask; }

    // The quiet time after the last save before the tag index is rebuilt:
    // 0.4 s; tests shorten it.
    std::chrono::milliseconds tagIndexDelay() const { return m_tagIndexDelay; }
    void setTagIndexDelay(std::chrono::milliseconds delay) { m_tagIndexDelay = delay; }

    // The instant every command stamps with and reads "today" from: the
    // system clock unless a test installs another.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock);
    QDateTime now() const;

    // ---- Task commands ---------------------------------------------------
    // Every command that changes a task (done, importance, My Day, dates,
    // lists, steps, attachments, the Trash, drops, new tasks); made with the
    // workspace and kept for its whole life.
    TaskCommands &taskCommands() const { return *m_taskCommands; }

    // Menu "New Task": shows the Inbox when no task view is shown, then asks
    // the new-task field for the focus.
    void newTask();
    // Menu "Quick Capture to Inbox": shows the Inbox, then asks the new-task
    // field for the focus.
    void quickCaptureToInbox();
    // Shows the task's list (the Inbox when it has none or is unknown) and
    // the task in the detail panel.
    void revealTask(const QUuid &taskID);

    // ---- Attachments -----------------------------------------------------
    // Attaches the clipboard's files, or else its picture as "Pasted image
    // <date, time>.png", to the task. False when it held neither.
    bool pasteAttachments(TodoTask &task);
    // Writes the attachment to its temporary file and opens that with the
    // desktop's default application. A file that could run a program (an
    // executable, a script, a launcher, an AppImage) is never opened: the
    // refusal is reported in lastErrorMessage.
    void openAttachment(const TaskAttachment &attachment);
    // The attachment's file in the private temporary folder (one subfolder
    // per attachment id), written when it is missing or its bytes differ
    // from the attachment's; none without data or when it cannot be written.
    std::optional<QUrl> temporaryAttachmentURL(const TaskAttachment &attachment);
    // Removes the default temporary attachment folder with everything in
    // it; once at launch, before any attachment is opened.
    static void removeTemporaryAttachments();
    // The folder temporary attachment files go to; tests choose their own.
    const QString &temporaryAttachmentsFolder() const { return m_temporaryAttachmentsFolder; }
    void setTemporaryAttachmentsFolder(const QString &folder) { m_temporaryAttachmentsFolder = folder; }

    // ---- Moves between local and Microsoft lists ------------------------
    // The confirmation's title and message for a pending move.
    static QString pendingSourceMoveTitle(const PendingSourceMove &move);
    static QString pendingSourceMoveMessage(const PendingSourceMove &move);
    // TaskCommands::confirmPendingSourceMove carries the move out.

    // ---- Lists, groups, notebooks and notes ------------------------------
    // Creating commands select what they made where it can be shown and put
    // it into inline rename (renamingItemID). Drops refuse a payload that is
    // not a UUID or names no record, a drop onto itself and a move into the
    // container that holds the item.

    // The order of a new list or group: above every list and every group of
    // the store (they share one counter); 0 for the first.
    qint64 nextSidebarOrder() const;
    // Menu "New List": a local list "Untitled list" outside every group.
    void createList();
    // Menu "New Group": a local group "Untitled group"; the selection stays.
    void createGroup();
    // A list in `group`; in a group of a Microsoft account the list belongs
    // to that account.
    void createListInGroup(ListGroup *group);
    void createMicrosoftList(const QString &accountID);
    // "New notebook" at the top level (ordered after the others), or "New
    // folder" under `parent`.
    void createNotebook(Notebook *parent);
    // Menu "New Note": in the notebook of the note that is shown, else in
    // the default notebook.
    void newNote();
    // A note "New note" in `notebook`, or in defaultNotebook() when none.
    void createNote(Notebook *notebook);
    // The notebook chosen in the settings when it exists; else the top-level
    // notebook whose name sorts first as file browsers sort names; else a new
    // top-level notebook "Notes". Never null.
    Notebook *defaultNotebook();
    // The notebooks without a parent, by manualOrder, then by name.
    QList<Notebook *> topLevelNotebooks() const;

    // Inline renames. Blank text keeps the old name. The rename field is
    // closed only while it still belongs to the renamed item, so a late
    // commit never closes the field of an item created meanwhile.
    void renameList(TaskList &list, const QString &text);
    void renameGroup(ListGroup &group, const QString &text);
    void renameNotebook(Notebook &notebook, const QString &text);
    void commitRename(
        const QUuid &itemID, const QString &text, const std::function<void(const QString &)> &setName);
    // Sets the note's title (not its text) and stamps it; saves nothing when
    // the title stays the same.
    void renameNote(Note &note, const QString &text);

    // Sidebar drops: reorders put the dragged item just before the target
    // and number the whole sequence from 0. A list never moves into a group
    // of another account, or of an account when it is local (nor the other
    // way round): such a list would show in no section of the sidebar.
    bool moveGroup(const QString &payload, const ListGroup &target);
    bool moveListIntoGroup(const QString &payload, ListGroup &group);
    bool moveList(const QString &payload, const TaskList &target);
    // Reorders top-level notebooks; never changes a parent.
    bool moveNotebook(const QString &payload, const Notebook &target);
    bool moveNote(const QString &payload, Notebook &notebook);

    // ---- Deletion and the Trash -------------------------------------------
    // Carries out pendingDeletion (a record deleted meanwhile is left alone)
    // and clears it.
    void confirmPendingDeletion();
    // Deletes the list with its tasks (not to the Trash). A Microsoft list
    // that exists at Microsoft is queued for deletion there. The list's
    // board, when shown, gives way to the Tasks board; so it does when the
    // list goes in any other way (deleted by the sync, its account signed
    // out).
    void deleteList(TaskList &list);
    // Moves the note and the tasks of its task lines to the Trash and closes
    // it when it is shown or open.
    void trashNote(Note &note);
    // Deletes the notebook with its subtree and notes; their open tasks go to
    // the Trash.
    void deleteNotebook(Notebook &notebook);
    // Whether the shown note lies in `notebook` or below it.
    bool selectionIsInNotebook(const Notebook &notebook) const;
    // The notebook's notes, then those of each child notebook, recursively.
    QList<QUuid> noteIDsInNotebook(const Notebook &notebook) const;

    // ---- Drawings and images in documents ---------------------------------
    // A picture in a note is an asset of the note (shown from the note asset
    // cache); in a linked file it is a file in the "assets" folder beside the
    // Markdown file. Embeds are inserted through the editor controller as
    // "![alt](assets/NAME)" on a line of their own. Nothing here reports a
    // failure: a picture that cannot be stored leaves the document as it was.

    // Whether the page shown is that of the open note or linked file (a
    // document stays open behind a task list until another one opens).
    bool showsOpenDocument() const;
    // Opens the canvas for a new drawing while a note or linked file is open
    // (the canvas shows on its page; a change of page ends the drawing).
    void startDrawing();
    // Opens the canvas on the open note's drawing asset at that embed path;
    // nothing when there is none or its drawing data does not decode.
    // Drawings in linked files keep no drawing data and cannot be reopened.
    void editDrawing(const QString &path);
    // Stores the canvas's result: the edited asset in place (then the editor
    // restyles), or a new "drawing-UUID.png" asset of the open note, or a new
    // "drawing.png" ("drawing 2.png", ...) beside the open linked file, with
    // its embed line (alt "Drawing"). The session stays; the canvas's host
    // ends it.
    void saveDrawing(const DrawingSession &session, const Drawing &drawing, const QImage &image);
    // Whether the picture at the embed path is a drawing: for the open note,
    // by its asset; otherwise by the name ("assets/drawing...").
    bool isDrawingImage(const QString &path) const;
    // Stores the bytes unchanged as a new image of the open note ("UUID.ext")
    // or beside the open linked file (unique name from the base name, or
    // "image"), and inserts the embed with the base name as its alt text.
    // Characters that would end the embed line early (brackets in the alt,
    // parentheses and line breaks in a file name) are left out or replaced.
    void insertImage(const QByteArray &data, const QString &ext, const QString &baseName);
    // Reads the picked file and inserts it: extension in lower case ("png"
    // when it has none), base name the file name without its extension.
    void insertPickedImage(const QUrl &url);
    // Asks the file picker for one image file, inserted by insertPickedImage.
    void pickImage();

Q_SIGNALS:
    void selectionChanged();
    void selectedTaskIDChanged();
    void pendingSourceMoveChanged();
    void newTaskTitleChanged();
    void newTaskFocusRequestChanged();
    void taskDetailFocusRequested();
    void screenFocusRequested();
    void renamingItemIDChanged();
    void showsCompletedChanged();
    void pendingDeletionChanged();
    void drawingSessionChanged();
    void paletteVisibleChanged();
    void paletteModeChanged();
    void filePickerPresentedChanged();
    void sidebarVisibleChanged();
    void documentChanged();
    void openNoteIDChanged();
    void openFilePathChanged();
    // keptFilePaths() changed.
    void keptFilesChanged();
    void tagIndexChanged();
    // A build of buildTagIndexInBackground() has put the index together.
    void tagIndexBuilt();
    void lastErrorMessageChanged();
    // The user asked to save the open linked file while its question is
    // unanswered: the file's page (selected by now) asks it, and the
    // question takes the keyboard.
    void openFileQuestionRequested();
    // A folder to link, from requestLinkFolder().
    void linkFolderRequested(const QUrl &url);
    // After every save(), and after each save of the open linked file: what
    // looks at the linked files looks again.
    void dataChanged();

private:
    template<typename T>
    void assign(T &field, const T &value, void (WorkspaceState::*changed)());
    // The Tasks board instead of the list's, when the list's is shown.
    void leaveList(const QUuid &listID);
    // A list went from the store: its board is not left on screen.
    void storeChanged(const QSet<PersistentIdentifier> &changed);
    // Open documents (WorkspaceStateDocuments.cpp).
    void openDocument(std::unique_ptr<MarkdownDocument> document, const std::optional<QUuid> &noteID,
        const std::optional<QString> &filePath);
    // Saves the outgoing document before another one opens; a failure is
    // reported (see openNote) and never stops the opening.
    void leaveOpenDocument();
    // What the open linked file's save handler knows between saves
    // (WorkspaceStateDocuments.cpp); shared with that handler.
    struct OpenFileBaseline;
    // A file's bytes as read, and decoded.
    struct ReadFile;
    // The rest of openFile, once the file at path (under root) is read.
    MarkdownDocument *openReadFile(const QString &path, const QString &root, ReadFile &&read);
    // A linked file's document left with edits it could not write, with its
    // baseline (WorkspaceStateDocuments.cpp).
    struct KeptFile;
    // Moves the open linked file's document aside with its edits and its
    // question; nothing is open afterwards.
    void keepOpenFile();
    // "Your changes to “name” couldn't be saved. why", and the log line.
    QString documentSaveFailure(const QString &name, const QString &message) const;
    // Lines of storeEditsBeforeQuit(): a document whose edits could not be
    // written (its file's name, then why), and the store's changes that it
    // refused (each named, then why).
    QString unsavedDocumentLine(const QString &path, const DocumentError &error) const;
    QStringList unsavedStoreLines(const StoreError &error) const;
    std::optional<QString> linkedFolderRootOf(const QString &path) const;
    // Writes a picture into the "assets" folder beside the open linked file
    // under a unique name from the base name and extension; its file name,
    // or none when it could not be written.
    std::optional<QString> writeBesideOpenFile(
        const QByteArray &data, const QString &baseName, const QString &extension);
    // The binding's view of the workspace (WorkspaceStateNoteTasks.cpp).
    class NoteTaskHost;
    void makeNoteTaskEngine();

    ModelContext &m_context;
    UserDefaults &m_defaults;

    Selection m_selection;
    std::optional<QUuid> m_selectedTaskID;
    std::optional<PendingSourceMove> m_pendingSourceMove;
    QString m_newTaskTitle;
    int m_newTaskFocusRequest = 0;
    std::optional<QUuid> m_renamingItemID;
    bool m_showsCompleted = false;
    std::optional<PendingDeletion> m_pendingDeletion;
    std::optional<DrawingSession> m_drawingSession;
    bool m_paletteVisible = false;
    PaletteMode m_paletteMode = PaletteMode::all;
    bool m_filePickerPresented = false;
    std::optional<FilePickerRequest> m_filePickerRequest;
    bool m_sidebarVisible = true;
    bool m_sidebarChangeAnimated = false;
    // Shared only so that it can stay an incomplete type here; nothing else
    // holds it.
    std::shared_ptr<EditorController> m_editor;
    std::shared_ptr<AIController> m_ai;
    std::unique_ptr<MarkdownDocument> m_document;
    std::optional<QUuid> m_openNoteID;
    std::optional<QString> m_openFilePath;
    std::shared_ptr<OpenFileBaseline> m_openFileBaseline; // of the open file, else null
    // The linked files kept aside, in the order they were left; shared so
    // that KeptFile can stay an incomplete type here.
    QList<std::shared_ptr<KeptFile>> m_keptFiles;
    std::optional<FileError> m_openFileError;
    // How many times a note or file was asked to open: a read for
    // openFileSoon that another open overtook is dropped.
    quint64 m_openRequests = 0;
    // Shared, like m_editor, so that it can stay an incomplete type here.
    std::shared_ptr<NoteTaskHost> m_noteTaskHost;
    std::unique_ptr<NoteTaskEngine> m_noteTasks; // works through m_noteTaskHost
    std::unique_ptr<TaskCommands> m_taskCommands;
    DebounceSlot m_noteTaskSyncTask;
    QStringList m_tagIndex;
    // noteTags(): the tags of each note's text at the content revision they
    // were read at.
    mutable QHash<const Note *, std::pair<quint32, QStringList>> m_noteTags;
    DebounceSlot m_tagIndexTask;
    // The background build under way (its watcher, a child of this object);
    // null when none is.
    QObject *m_tagIndexBuild = nullptr;
    // Set when the workspace goes: a background read stops at its next row.
    std::shared_ptr<std::atomic<bool>> m_tagIndexBuildStop = std::make_shared<std::atomic<bool>>(false);
    NotebookIDProvider m_preferredDefaultNotebookID;
    std::optional<QString> m_lastErrorMessage;
    // The message of a failed save(), shown until a save succeeds.
    std::optional<QString> m_saveFailureMessage;

    std::chrono::milliseconds m_tagIndexDelay { 400 };
    std::chrono::milliseconds m_noteTaskSyncDelay { 500 };
    QString m_noteAssetCacheRoot; // empty: NoteAssetCache::defaultRoot()

    Clock m_clock;
    QString m_temporaryAttachmentsFolder;
};

} // namespace kelvo
