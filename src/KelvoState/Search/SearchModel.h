#pragma once

#include "KelvoState/SystemServices/ServiceClock.h"
#include "NotesEngine/FolderItem.h"
#include "PersistenceKit/Record.h"
#include "SearchIndex/IndexEntry.h"
#include "SearchIndex/SearchHit.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class LinkedFoldersState;
class ModelContext;
class Note;
class Notebook;
class SearchIndex;
class TaskList;
class TodoTask;

// The owner of the program's search index: decides what is searchable, keeps
// the index current and answers the command palette without blocking the
// window.
//
// Searchable are the tasks and notes that are not in the Trash and the
// Markdown files of the linked folders. The index is kept current row by row:
// the model watches the store's changes and the linked folders, and 2 s after
// the last change (scheduleUpdate) it collects the rows of the records that
// changed (on the main thread, where the store lives) and hands them to a
// background write that writes those whose text differs and removes those
// that went. Linked files are looked at again when their folders report a
// change: a file whose size, modification time and folder are as indexed is
// not read again. The whole index is written anew (rebuild) only when it is
// new (no file, a damaged one, an older layout) or when asked to; the first
// update of a run compares every record and file with what the index holds,
// so a change made while the program did not run is not missed either way.
// Writes run one after another on one low-priority thread, never side by
// side; a full write that a newer one has overtaken before it started is
// skipped. Queries go to the index's own reading thread: they do not wait
// for a write of rows (they read the rows of the last commit) and wait only
// for a full write.
//
// Each row has a fixed place among the rows (IndexEntry::position): tasks in
// the order they were made, then notes likewise, then files in an order of
// their paths, so that updates leave the rows as a full write would.
//
// Each linked Markdown file gives one row (key: its path, title: its name
// without the extension, subtitle: the display name of the linked folder,
// content: its first 100,000 characters as a reader sees them). A note's
// content, too, is the text a reader sees (SearchText::readableText): no
// task marker comment and no markup is found or shown in a snippet. A file that two nested linked
// folders both hold is indexed once, under the first of them in the user's
// order, since a hit is identified by kind and path. An unreadable file is
// indexed with empty content, so it is still found by its name.
//
// Linked folders: the files come from the linked-folders state given to
// setLinkedFolders() (held weakly; its reachable folders, each tree as last
// scanned). Without one, setFolderSource() may name the folders instead (a
// function called on the main thread at each rebuild); with neither, no files
// are indexed.
//
// Nothing is logged or shown: without an index (it could not be opened)
// every search is empty and rebuilds do nothing; a failed write keeps the
// previous rows; a failed query is an empty result.
//
// One instance, created at start-up with the store's main context, which
// must outlive it; main thread only. The destructor stops a write in progress
// (the table keeps its rows) and waits for the background work to end.
class SearchModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchModel)

public:
    // Where the index lives and which clock times the rebuild.
    struct Environment
    {
        // The database file; none: a private in-memory index for this run.
        std::optional<QString> indexPath;
        // Times the rebuild's delay; null: the system clock. Must outlive
        // the model.
        ServiceClock *clock = nullptr;

        // The user's cache folder + "SearchIndex/search.db" (in memory when
        // there is no cache folder), on the system clock.
        static Environment standard();
    };

    // One linked folder as the index sees it.
    struct IndexedFolder
    {
        QString displayName;
        QString rootPath; // files are read only inside it
        QList<FolderItem> items;
    };
    using FolderSource = std::function<QList<IndexedFolder>()>;

    // A linked Markdown file to be read for the index.
    struct FileSource
    {
        QString path;
        QString name;
        QString folderName;
        QString rootPath;
    };

    static constexpr int searchLimit = 30;
    static constexpr std::chrono::milliseconds updateDelay { 2000 };
    // The room each kind of row has for its positions.
    static constexpr qint64 positionStride = qint64(1) << 48;
    static constexpr qsizetype maxFileCharacters = 100000;

    explicit SearchModel(ModelContext &context, QObject *parent = nullptr);
    SearchModel(ModelContext &context, const Environment &environment, QObject *parent = nullptr);
    ~SearchModel() override;

    ModelContext &context() const { return m_context; }
    // False when the index could not be opened.
    bool hasIndex() const { return m_index != nullptr; }

    LinkedFoldersState *linkedFolders() const;
    void setLinkedFolders(LinkedFoldersState *folders);

    const FolderSource &folderSource() const { return m_folderSource; }
    void setFolderSource(FolderSource source);

    // Restarts the 2-second wait for the next update. Changes of the store
    // schedule it by themselves.
    void scheduleUpdate();
    // The linked files are to be looked at again: schedules an update that
    // compares each file with what the index holds.
    void scheduleFileUpdate();
    // Collects the rows of what changed now and queues their write; the
    // wait of scheduleUpdate() ends here. False when there was nothing to
    // write (no writeFinished() follows).
    bool update();
    // Queues a write of the whole index, with every row as it is now. The
    // rows beyond the first batch of tasks follow in further writes (a note's
    // text is read from the store a batch at a time); writeFinished() comes
    // after the last.
    void rebuild();

    // At most 30 hits for the text, delivered off the main thread; an empty
    // list without an index, for a query without letters or digits, and when
    // the query fails. A query that started runs to its end.
    QFuture<QList<SearchHit>> search(const QString &text);

    // The names of the note's notebook and its ancestors, outermost first,
    // joined by " › "; empty without a notebook.
    static QString notebookPath(const Note &note);

    // The task and note rows of the store as it is now (tasks, then notes).
    QList<IndexEntry> collectRecordRows() const;
    // The place of a row among all rows: see IndexEntry::position.
    static qint64 recordPosition(SearchKind kind, qint64 storeKey);
    static qint64 filePosition(const QString &path);
    // What the index keeps of a file to tell whether it must be read again:
    // its size, modification time and linked folder; "" when it cannot be
    // looked at.
    static QString fileStamp(const FileSource &file);
    // The linked Markdown files, each path once, in the folders' order and
    // each tree depth first.
    QList<FileSource> collectFileSources() const;
    // The rows of the files: read through coordinated file access, the text
    // cut after maxFileCharacters user-perceived characters, empty when
    // unreadable. Stops early (with the rows so far) once `cancelled` is set.
    static QList<IndexEntry> readFileRows(const QList<FileSource> &files, const std::atomic<bool> *cancelled);

Q_SIGNALS:
    // A write of the index ended (written, failed or skipped); main thread.
    void writeFinished();

private:
    // What one background write is to do.
    struct Write
    {
        bool whole = false; // rows are every record row; files every file
        QList<IndexEntry> rows;
        QList<IndexKey> removed;
        // For each kind named: the keys of all its rows now; the index's
        // rows of that kind with another key go.
        QHash<SearchKind, QSet<QString>> keptKeys;
        std::optional<QList<FileSource>> files; // every file now, when they are to be compared
    };

    void recordsChanged(const QSet<PersistentIdentifier> &changed);
    // Emits writeFinished() from the event loop once `done` has ended.
    void reportWhenDone(QFuture<bool> done);
    void queue(Write write);
    // Runs on the write thread; false when the index could not be read or
    // written.
    static bool runUpdate(SearchIndex &index, Write &write, const std::atomic<bool> *stopping);
    static IndexEntry taskRow(const TodoTask &task);
    // A note's row with its stored text as it is; the writer makes it
    // readable (makeNotesReadable()).
    static IndexEntry noteRow(const Note &note);
    QSet<QString> currentKeys(SearchKind kind) const;
    // The rows of a write of everything: the first batch of task rows; the
    // other tasks, then the notes, wait in m_recordsToWrite.
    QList<IndexEntry> collectFirstRecordRows();
    // The rows of the next tasks or notes that wait, read from the store now.
    QList<IndexEntry> takeBatch();

    ModelContext &m_context;
    std::shared_ptr<SearchIndex> m_index;
    QPointer<LinkedFoldersState> m_linkedFolders;
    FolderSource m_folderSource;

    std::unique_ptr<ServiceClock> m_ownClock;
    ServiceClock *m_clock = nullptr;
    std::unique_ptr<ServiceClock::Timer> m_updateTask;

    // Writes: one thread, so they never overlap; queries go to the index.
    QThreadPool m_writePool;
    std::shared_ptr<std::atomic<quint64>> m_latestWrite = std::make_shared<std::atomic<quint64>>(0);

    // What changed since the last update was collected.
    QSet<PersistentIdentifier> m_changedTasks;
    QSet<PersistentIdentifier> m_changedNotes;
    QSet<PersistentIdentifier> m_changedLists;
    QSet<PersistentIdentifier> m_changedNotebooks;
    QSet<SearchKind> m_kindsToCompare; // a record of the kind was deleted: its keys are compared
    bool m_filesChanged = false;
    // The first update of a run, and the one after a failed write, compare
    // everything with what the index holds.
    bool m_compareAll = true;
    // Tasks and notes whose rows a write of everything still has to write.
    // The store keeps note texts on disk, so the texts of all notes are never
    // read at once, and the rows of tens of thousands of tasks are not held
    // at once beside the library either: each write that ends queues the rows
    // of the next batch, and writeFinished() waits for the last.
    QList<PersistentIdentifier> m_recordsToWrite;
    static constexpr qsizetype noteBatchSize = 256;
    static constexpr qsizetype taskBatchSize = 4096;
    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
};

} // namespace kelvo
