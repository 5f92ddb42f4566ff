#pragma once

#include "KelvoFeatures/SystemServices/ServiceClock.h"
#include "NotesEngine/FolderItem.h"
#include "SearchIndex/IndexEntry.h"
#include "SearchIndex/SearchHit.h"

#include <QFuture>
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
class SearchIndex;

// The owner of the program's search index: decides what is searchable, keeps
// the index current and answers the command palette without blocking the
// window.
//
// Searchable are the tasks and notes that are not in the Trash and the
// Markdown files of the linked folders. The index is never updated row by
// row: every change anywhere calls scheduleRebuild(), and 2 s after the last
// call the model collects the task and note rows (on the main thread, where
// the store lives) and the list of linked files, and hands both to a
// background write that reads the files and replaces the whole table. Writes
// run one after another on one low-priority thread, never side by side; a
// write that a newer one has overtaken before it started is skipped, so the
// table always ends with the newest rows. Queries are queued on the index's
// own thread and wait there for a running write.
//
// Each linked Markdown file gives one row (key: its path, title: its name
// without the extension, subtitle: the display name of the linked folder,
// content: its first 100,000 characters). A file that two nested linked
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
    static constexpr std::chrono::milliseconds rebuildDelay { 2000 };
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

    // Restarts the 2-second wait for the next rebuild.
    void scheduleRebuild();
    // Collects the rows now and queues their write; the wait of
    // scheduleRebuild() ends here.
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
    // The linked Markdown files, each path once, in the folders' order and
    // each tree depth first.
    QList<FileSource> collectFileSources() const;
    // The rows of the files: read through coordinated file access, the text
    // cut after maxFileCharacters user-perceived characters, empty when
    // unreadable. Stops early (with the rows so far) once `cancelled` is set.
    static QList<IndexEntry> readFileRows(const QList<FileSource> &files, const std::atomic<bool> *cancelled);

Q_SIGNALS:
    void folderSourceChanged();
    // A write of the index ended (written, failed or skipped); main thread.
    void writeFinished();

private:
    ModelContext &m_context;
    std::shared_ptr<SearchIndex> m_index;
    QPointer<LinkedFoldersState> m_linkedFolders;
    FolderSource m_folderSource;

    std::unique_ptr<ServiceClock> m_ownClock;
    ServiceClock *m_clock = nullptr;
    std::unique_ptr<ServiceClock::Timer> m_rebuildTask;

    // Writes: one thread, so they never overlap; queries go to the index.
    QThreadPool m_writePool;
    std::shared_ptr<std::atomic<quint64>> m_latestWrite = std::make_shared<std::atomic<quint64>>(0);
    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
};

} // namespace kelvo
