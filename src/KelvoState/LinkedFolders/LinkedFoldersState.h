#pragma once

#include "FileAccessKit/FolderWatcher.h"
#include "NotesEngine/FolderItem.h"
#include "NotesEngine/LinkEdit.h"
#include "NotesEngine/LinkedFolder.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTimer;

namespace kelvo {

class LinkedFolderRef;
class ModelContext;
class TaskNoteLink;
struct FileError;

// The one owner of the folders of Markdown files the user linked.
//
// It turns the stored LinkedFolderRef records into live folders: resolves
// each record's folder link, scans the folder into a tree of FolderItem
// values, watches it, and rescans it when something beneath it changes. It
// links and unlinks folders, keeps the user's order of them, stores the two
// per-folder settings (the Git indicator and the asset folder name), and
// carries out the file operations the sidebar offers inside a linked folder:
// new note, new folder, rename, move with Markdown link updates, and move to
// the Trash.
//
// A folder is active (root resolved, scanned, watched) or missing (its link
// did not resolve at load: no root, no tree, no watcher). A missing folder is
// looked for again at the place it was linked at every second
// (lookAgainInterval) and becomes active once it is there, as if rescanned;
// one whose link cannot be read stays missing. An active folder whose root
// goes away stays active, its tree empty, and its watcher sees it come back.
//
// Change reporting: every rescan raises treeVersion by one and then emits
// changed() (so does a missing folder found again), and so do linking and
// unlinking (without raising treeVersion);
// the application points changed() at a search rebuild and a mirror pass.
// The program's own file operations rescan at once; the watcher reports the
// same changes half a second later and they are rescanned once more. Before
// each rescan, filesChanged says which files may have changed, for readers
// that keep what they read (the task mirror).
//
// Failures of the file operations are logged on the "files" logger and left
// in lastError for the user; so are a folder that cannot be linked and a new
// note that cannot be written. Failed saves of the folder records are logged
// only (the context's autosave retries them).
//
// Signals: treeVersion, renamingPath, pendingUnlink and lastError notify only
// when their value changes; folders and pendingLinkUpdate on every
// assignment.
//
// One instance, created at start-up with the store's main context (which
// must outlive it); main thread only. Watcher events arrive on the main
// thread and do nothing once the object is gone or the folder unlinked.
class LinkedFoldersState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkedFoldersState)
    Q_PROPERTY(int treeVersion READ treeVersion NOTIFY treeVersionChanged)
    Q_PROPERTY(std::optional<QString> renamingPath READ renamingPath WRITE setRenamingPath NOTIFY
            renamingPathChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)

public:
    using LinkedFolder = kelvo::LinkedFolder;

    // A move inside a linked folder that waits for the user's decision on
    // the links that point at the item. A value, fixed when it is made.
    struct PendingLinkUpdate
    {
        QString sourcePath; // where the item is now
        QString destinationPath; // where it is to go
        QString rootPath; // the root of the linked folder that holds both
        // One per other Markdown file whose links point at the item, as
        // computed when the move was requested; performMove() computes them
        // again before it writes, so what is written matches the files then.
        QList<LinkEdit> edits;
        bool isDirectory = false;

        friend bool operator==(const PendingLinkUpdate &, const PendingLinkUpdate &) = default;
    };

    // How the holder of an open linked file (the workspace's open document)
    // follows what the file operations do to files on disk, so that a later
    // save never writes the file back at its old place and no edit is lost.
    // Installed at start-up by the holder of open documents; without one the
    // operations go on by themselves.
    class OpenFileHooks
    {
    public:
        virtual ~OpenFileHooks() = default;
        // Called before the item at `path` (a file, or a folder with the
        // files below it) moves or goes to the Trash, and before link updates
        // rewrite files below `path`: save the open document when its file is
        // `path` or lies below it. Return false when it had changes that could
        // not be saved; the operation is then not carried out.
        virtual bool saveOpenFile(const QString &path) = 0;
        // After the item moved: an open file at `from` or below it is now at
        // `to` (or the same place below it).
        virtual void itemMoved(const QString &from, const QString &to) = 0;
        // After the item went to the Trash: an open file at `path` or below it
        // is gone; close it without saving.
        virtual void itemTrashed(const QString &path) = 0;
        // Before the linked folder at `root` is unlinked: close an open file
        // below it as when another document opens (its edits stored, or
        // kept with their question).
        virtual void folderUnlinking(const QString &root) = 0;
    };

    // What to ask before unlinking a folder, and what an answer to it
    // stands for.
    struct UnlinkConfirmation
    {
        QString title; // "Unlink “Name”?"
        QString message;
        // The tasks that unlinking moves to the Trash, sorted: those bound
        // to task lines in files that no other folder claims
        // (TaskMirrorEngine::linksOutside over the folders that stay) and
        // not in the Trash already.
        QList<QUuid> trashedTaskIDs;

        qsizetype trashedTaskCount() const { return trashedTaskIDs.size(); }
    };

    explicit LinkedFoldersState(ModelContext &context, QObject *parent = nullptr);
    ~LinkedFoldersState() override;

    ModelContext &context() const { return m_context; }

    // ---- Folders ---------------------------------------------------------

    // The linked folders in the user's order.
    const QList<LinkedFolder> &folders() const { return m_folders; }
    // The folder with this id; null when it is not linked.
    const LinkedFolder *folder(const QUuid &id) const;
    // The first folder whose root is `path` or holds it, comparing paths as
    // plain strings ("/x/doc" holds "/x/doc/a.md", not "/x/docs/a.md").
    const LinkedFolder *containingFolder(const QString &path) const;

    // Raised by one at the end of every rescan, so that views drawing a
    // folder tree can depend on one number.
    int treeVersion() const { return m_treeVersion; }

    // Fetches the folder records by their order and activates each: a
    // record whose link does not resolve is listed as a missing folder, a
    // link that resolved but was stale is made anew and saved. Once, at
    // start-up; it appends to folders and emits no changed().
    void loadFolders();
    // Whether loadFolders() has run: until then the list is not the user's.
    bool isLoaded() const { return m_loaded; }

    // Links the folder the user picked and emits changed(). A folder that is
    // linked already (the same path, after resolving symbolic links) changes
    // nothing. A new folder goes after the others. A folder that cannot be
    // linked sets lastError.
    void linkFolder(const QUrl &folderURL);
    // Every view asks before it unlinks a folder (the settings row itself,
    // the sidebar through pendingUnlink): what unlinking the folder now
    // moves to the Trash, and the texts that say so.
    UnlinkConfirmation unlinkConfirmation(const LinkedFolder &folder) const;
    // Unlinks the folder with this id as the user answered `asked` (made by
    // unlinkConfirmation()): closes its open file (OpenFileHooks), stops
    // watching the folder, deletes its record, removes the task links that
    // no folder left claims and moves their tasks to the Trash, removes the
    // folder from folders, saves, and emits changed(). Nothing on disk is
    // touched.
    //
    // Unlinking moves to the Trash exactly the tasks `asked` named: when it
    // would now move others (a task line added to one of its files, or
    // removed, while the question waited), nothing happens and the question
    // to ask in its place is returned. None once the folder was unlinked,
    // or when it is not linked.
    std::optional<UnlinkConfirmation> unlinkFolder(const QUuid &folderID, const UnlinkConfirmation &asked);
    // A folder whose unlinking waits for the user's answer to
    // unlinkConfirmation() (the sidebar's "Unlink Folder"); none when no
    // question waits.
    const std::optional<QUuid> &pendingUnlink() const { return m_pendingUnlink; }
    void setPendingUnlink(const std::optional<QUuid> &folderID);

    // Moves the folder named by `draggedID` (UUID text, the drag payload after
    // "linkedfolder:") just before `targetID` and stores every folder's
    // position as its order. False, with nothing changed, when the text is no
    // UUID, names the target or names no linked folder.
    bool reorderFolder(const QString &draggedID, const QUuid &targetID);

    // Per-folder settings, stored in the record and mirrored into folders.
    // Nothing happens for a folder that is not in folders. The asset folder
    // name is stored as given, then the folder is rescanned.
    void setShowsGitStatus(bool shows, const QUuid &folderID);
    void setAssetFolderName(const QString &name, const QUuid &folderID);

    // Scans the folder's tree and Git flag anew, raises treeVersion and
    // emits changed(); every file in it counts as changed (filesChanged).
    // Nothing for a missing or unknown folder.
    void rescan(const QUuid &folderID);
    // Whether changes in the folder are being watched (and so reported
    // through filesChanged). False for a missing folder, and for a folder
    // the system would not let the program watch.
    bool isWatched(const QUuid &folderID) const;

    // The folder's record; null when there is none.
    LinkedFolderRef *folderRef(const QUuid &folderID) const;

    // ---- File operations -------------------------------------------------
    // Paths are absolute paths inside a linked folder (the sidebar's item
    // paths); every operation stays inside the folder's root.

    // Creates "Untitled.md" (else "Untitled 2.md", ...) holding "# Untitled\n\n"
    // in the folder and returns its path; none, with lastError set, when it
    // cannot be written.
    std::optional<QString> newNote(const QString &folderPath);
    // Creates "New folder" (else "New folder 2", ...) in the folder. The scan
    // shows it only once a Markdown file is in it.
    void newFolder(const QString &folderPath);
    // Moves the file or folder to the Trash. Links that pointed at it stay.
    void moveToTrash(const QString &path);
    // Renames the item to the typed name (blanks and tabs trimmed; a Markdown
    // file keeps ".md"). Ends editing first. Nothing happens for an empty or
    // unchanged name, a missing folder or a name that is taken; a name that
    // cannot be a file name ("/", NUL, "." or "..") sets lastError.
    void rename(const FolderItem &item, const QString &typedName, const LinkedFolder &folder);
    // A Markdown file dropped on a folder of the same linked folder: requests
    // the move and returns true. False (the drop refused, nothing changed)
    // when the two are not in one linked folder, the file is no Markdown file,
    // it is in that folder already, or its name is taken there. Both paths
    // are resolved first, so ".." or a symbolic link cannot lead out.
    bool moveFile(const QString &draggedPath, const QString &destinationFolderPath);
    // Computes the link edits for moving the item; without any the move is
    // carried out at once, otherwise it waits in pendingLinkUpdate (a pending
    // move is replaced).
    void requestMove(const FolderItem &item, const QString &destinationPath, const QString &rootPath);
    // Carries out a move: saves the open file (OpenFileHooks), computes the
    // link edits again when they are to be written, moves the item, rebases a
    // moved file's own relative links when its folder changed, writes the
    // edits, and rescans. A failed move keeps pendingLinkUpdate.
    void performMove(const PendingLinkUpdate &move, bool updateLinks);

    // ---- Observable values -----------------------------------------------

    const std::optional<QString> &renamingPath() const { return m_renamingPath; }
    void setRenamingPath(const std::optional<QString> &path);
    const std::optional<PendingLinkUpdate> &pendingLinkUpdate() const { return m_pendingLinkUpdate; }
    void setPendingLinkUpdate(const std::optional<PendingLinkUpdate> &update);
    // The last failure message for the user; the view that shows it clears it.
    const std::optional<QString> &lastError() const { return m_lastError; }
    void setLastError(const std::optional<QString> &message);

    // Not owned; the hooks must outlive this state or be unset (null) first.
    void setOpenFileHooks(OpenFileHooks *hooks) { m_openFileHooks = hooks; }

    // The watchers' latency for folders activated from now on: 0.5 s; tests
    // shorten it.
    std::chrono::milliseconds watchLatency() const { return m_watchLatency; }
    void setWatchLatency(std::chrono::milliseconds latency) { m_watchLatency = latency; }
    // How often missing folders are looked for: every second; tests shorten
    // it.
    std::chrono::milliseconds lookAgainInterval() const;
    void setLookAgainInterval(std::chrono::milliseconds interval);

Q_SIGNALS:
    // Files in linked folders that may have changed on disk: reported by a
    // watcher, written by a file operation, or all of a folder on rescan().
    // Emitted before the rescan that follows.
    void filesChanged(const kelvo::FolderWatcher::Changes &changes);
    void foldersChanged();
    void treeVersionChanged();
    void renamingPathChanged();
    void pendingLinkUpdateChanged();
    void pendingUnlinkChanged();
    void lastErrorChanged();
    // After each rescan, link and unlink.
    void changed();

private:
    void activate(LinkedFolderRef &record);
    // Looks for the folder where its record's link says it is. Found: its
    // root, Git flag and tree are set, a stale link is made anew, and it is
    // watched. Not found: it stays missing, its linked place set when the
    // link can be read.
    bool findRoot(LinkedFolder &folder, LinkedFolderRef &record);
    void watch(const QUuid &folderID, const QString &root);
    // A missing folder that is back where it was linked becomes active.
    void lookForMissingFolders();
    // The links that unlinking the folder removes (their tasks to the Trash).
    QList<TaskNoteLink *> linksTrashedByUnlinking(const QUuid &folderID) const;
    UnlinkConfirmation confirmation(
        const LinkedFolder &folder, const QList<TaskNoteLink *> &trashedLinks, bool askedAgain) const;
    void rescanFolder(const QUuid &folderID);
    void reportWritten(const QStringList &paths);
    LinkedFolder *mutableFolder(const QUuid &id);
    void saveRecords();
    // Logs "<logText>: <error>" on "files" and sets lastError to the message.
    void reportFailure(const char *logText, const FileError &error, const QString &message);
    // The root a new item in `folderPath` must stay in, or the refusal.
    std::optional<QString> rootHolding(const QString &path, FileError *refusal) const;
    bool saveOpenFile(const QString &path) const;
    QList<LinkEdit> linkEdits(const QString &rootPath, const QString &from, const QString &to) const;
    void rescanFolderHolding(const QString &path);

    ModelContext &m_context;
    QList<LinkedFolder> m_folders;
    int m_treeVersion = 0;
    std::optional<QString> m_renamingPath;
    std::optional<PendingLinkUpdate> m_pendingLinkUpdate;
    std::optional<QUuid> m_pendingUnlink;
    std::optional<QString> m_lastError;
    OpenFileHooks *m_openFileHooks = nullptr;
    // One per folder whose root resolved and could be watched.
    std::map<QUuid, std::unique_ptr<FolderWatcher>> m_watchers;
    std::chrono::milliseconds m_watchLatency { 500 };
    // Runs while a missing folder may come back.
    QTimer *m_lookAgain = nullptr; // child
    bool m_loaded = false;
};

} // namespace kelvo
