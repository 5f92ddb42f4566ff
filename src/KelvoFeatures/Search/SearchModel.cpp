/*
 * Gathers tasks, notes and linked files into rows, writes them to the search index in the
 * background and passes queries on to it. scheduleRebuild() leads to rebuild(), which copies the
 * store's data on the calling thread and queues a write on a pool of one thread; the write then
 * reads the files and replaces the table. The pool thread shares only the index, a generation
 * counter and a stop flag with the model, all through shared pointers. search() bypasses the pool
 * and returns a future that the index's callback fulfils.
 */
#include "KelvoFeatures/Search/SearchModel.h"

#include "FileAccessKit/CoordinatedFile.h"
#include "KelvoFeatures/LinkedFolders/LinkedFoldersState.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"
#include "SearchIndex/SearchIndex.h"
#include "SearchIndex/SearchText.h"

#include <QDir>
#include <QPromise>
#include <QSet>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QtConcurrent>

namespace kelvo {

namespace {

// The text cut after `limit` user-perceived characters.
QString cutAfterCharacters(const QString &text, qsizetype limit)
{
    // A cluster is at least one UTF-16 unit: a text no longer than the limit
    // in units holds no more clusters.
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    // With a limit of 3, four letters that each carry a combining accent (8 units) are cut at
    // position 6, after three clusters. With a limit of 5 the fifth step finds no boundary and the
    // text stays whole. Cutting by units could split a surrogate pair or strip an accent from its
    // letter.
    for (qsizetype count = 0; count < limit; ++count) {
        if (clusters.toNextBoundary() < 0)
            return text;
    }
    return text.first(clusters.position());
}

// Walks the tree depth first; folders give no entry themselves. The caller passes one `seen` set
// for all linked folders, so a path met again under a later folder keeps the first folder's name
// and root.
void collectFiles(const QList<FolderItem> &items, const SearchModel::IndexedFolder &folder,
    QSet<QString> &seen, QList<SearchModel::FileSource> &out)
{
    for (const FolderItem &item : items) {
        if (item.kind == FolderItem::Kind::folder) {
            collectFiles(item.children, folder, seen, out);
        } else if (!seen.contains(item.path)) {
            seen.insert(item.path);
            out.append({ item.path, item.name, folder.displayName, folder.rootPath });
        }
    }
}

} // namespace

SearchModel::Environment SearchModel::Environment::standard()
{
    Environment environment;
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // A cache folder that cannot be created counts as none, and indexPath stays unset.
    if (!caches.isEmpty() && QDir().mkpath(caches))
        environment.indexPath = QDir(caches).filePath(QStringLiteral("SearchIndex/search.db"));
    return environment;
}

SearchModel::SearchModel(ModelContext &context, QObject *parent)
    : SearchModel(context, Environment::standard(), parent)
{ }

SearchModel::SearchModel(ModelContext &context, const Environment &environment, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_clock(environment.clock)
{
    if (!m_clock) {
        m_ownClock = std::make_unique<SystemServiceClock>();
        m_clock = m_ownClock.get();
    }
    StoreResult<std::unique_ptr<SearchIndex>> opened = SearchIndex::open(environment.indexPath);
    // On failure m_index stays null, which rebuild() and search() check before they use it.
    if (opened)
        m_index = opened.take();
    m_writePool.setMaxThreadCount(1);
    m_writePool.setThreadPriority(QThread::LowPriority);
}

SearchModel::~SearchModel()
{
    // The order matters: dropping the timer first means no further rebuild is queued, and raising
    // the flag before the wait lets queued and running writes give up early instead of being
    // waited for in full.
    m_rebuildTask.reset();
    m_stopping->store(true);
    m_writePool.waitForDone();
}

LinkedFoldersState *SearchModel::linkedFolders() const
{
    return m_linkedFolders.data();
}

void SearchModel::setLinkedFolders(LinkedFoldersState *folders)
{
    m_linkedFolders = folders;
}

void SearchModel::setFolderSource(FolderSource source)
{
    m_folderSource = std::move(source);
    Q_EMIT folderSourceChanged();
}

void SearchModel::scheduleRebuild()
{
    // Replacing the handle cancels the pending wait.
    m_rebuildTask.reset();
    m_rebuildTask = m_clock->callAfter(rebuildDelay, [this] { rebuild(); });
}

void SearchModel::rebuild()
{
    if (!m_index)
        return;
    QList<IndexEntry> rows = collectRecordRows();
    QList<FileSource> files = collectFileSources();
    // Numbers the writes. If write 1 is running while 2 and 3 are queued, the counter stands at 3:
    // write 2 finds 2 != 3 and returns, and write 3 does the work.
    const quint64 generation = ++*m_latestWrite;
    // The task captures its own lists and shared pointers but not `this`, since it runs off the
    // main thread. It is mutable because it appends the file rows to its own copy of the rows.
    QFuture<void> write = QtConcurrent::run(&m_writePool,
        [index = m_index, rows = std::move(rows), files = std::move(files), generation,
            latest = m_latestWrite, stopping = m_stopping]() mutable {
            // Every write replaces the whole table: one that a newer write
            // has overtaken while it waited would only be undone.
            if (generation != latest->load() || stopping->load())
                return;
            // Files are read only after the check above, so a skipped write costs no file access.
            // A stop during the reading leaves the list incomplete, hence the second check before
            // the table is replaced.
            rows.append(readFileRows(files, stopping.get()));
            if (stopping->load())
                return;
            // A failed write keeps the previous rows; nothing to report.
            (void)index->replaceAll(rows, stopping.get());
        });
    // With `this` as context the signal is emitted on the model's thread, and not at all once the
    // model is gone.
    write.then(this, [this] { Q_EMIT writeFinished(); });
}

QFuture<QList<SearchHit>> SearchModel::search(const QString &text)
{
    if (!m_index || SearchText::tokens(text).isEmpty())
        return QtFuture::makeReadyFuture(QList<SearchHit>());
    // Straight onto the index's own thread, whose queue orders queries and
    // writes: a thread of our own in between only added a hand-off each way.
    auto promise = std::make_shared<QPromise<QList<SearchHit>>>();
    promise->start();
    QFuture<QList<SearchHit>> future = promise->future();
    m_index->searchLater(text, searchLimit, [promise](StoreResult<QList<SearchHit>> hits) {
        // A failed query still adds an empty list, so a caller who takes the result finds one. The
        // result has to be added before finish(), as later ones are ignored.
        promise->addResult(hits ? hits.take() : QList<SearchHit>());
        promise->finish();
    });
    return future;
}

QString SearchModel::notebookPath(const Note &note)
{
    QStringList names;
    QSet<const Notebook *> seen;
    // Climbs from the innermost notebook and prepends each name: a note in Q3 inside Plans inside
    // Work gives "Work › Plans › Q3". `seen` ends the walk if the parent links form a loop.
    for (const Notebook *notebook = note.notebook(); notebook && !seen.contains(notebook);
         notebook = notebook->parent()) {
        seen.insert(notebook);
        names.prepend(notebook->name());
    }
    return names.join(QStringLiteral(" › "));
}

// Copies the values into plain rows, so the background write needs no access to the store's
// objects.
QList<IndexEntry> SearchModel::collectRecordRows() const
{
    QList<IndexEntry> rows;
    const QList<TodoTask *> tasks
        = m_context.fetch<TodoTask>({ .predicate = [](const TodoTask &task) { return !task.deletedAt(); } });
    const QList<Note *> notes
        = m_context.fetch<Note>({ .predicate = [](const Note &note) { return !note.deletedAt(); } });
    rows.reserve(tasks.size() + notes.size());
    for (const TodoTask *task : tasks) {
        rows.append(IndexEntry { SearchKind::task, uuidString(task->id()), task->title(),
            task->list() ? task->list()->name() : tr("Tasks"), task->noteText() });
    }
    for (const Note *note : notes) {
        rows.append(IndexEntry { SearchKind::note, uuidString(note->id()),
            note->title().isEmpty() ? tr("Untitled") : note->title(), notebookPath(*note), note->content() });
    }
    return rows;
}

QList<SearchModel::FileSource> SearchModel::collectFileSources() const
{
    QList<IndexedFolder> folders;
    // The linked-folders state takes precedence over the folder source. The weak pointer turns
    // null when that state is destroyed, and from then on the source is asked.
    if (m_linkedFolders) {
        for (const LinkedFolder &folder : m_linkedFolders->folders()) {
            // A folder without a root path is left out, since its files could not be confined to a
            // root when they are read.
            if (folder.rootPath)
                folders.append(IndexedFolder { folder.displayName, *folder.rootPath, folder.items });
        }
    } else if (m_folderSource) {
        folders = m_folderSource();
    }
    QList<FileSource> files;
    QSet<QString> seen;
    for (const IndexedFolder &folder : std::as_const(folders))
        collectFiles(folder.items, folder, seen, files);
    return files;
}

QList<IndexEntry> SearchModel::readFileRows(const QList<FileSource> &files, const std::atomic<bool> *cancelled)
{
    QList<IndexEntry> rows;
    rows.reserve(files.size());
    for (const FileSource &file : files) {
        // Relaxed order is enough: the flag guards no other data, and seeing it one file late only
        // costs one more read.
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            break;
        CoordinatedFile::Options options;
        options.within = file.rootPath;
        FileResult<CoordinatedFile::FileText> read = CoordinatedFile::read(file.path, options);
        // A file that cannot be read keeps its place with empty content instead of ending the
        // loop.
        rows.append(IndexEntry { SearchKind::file, file.path, file.name, file.folderName,
            read ? cutAfterCharacters(read->text, maxFileCharacters) : QString() });
    }
    return rows;
}

} // namespace kelvo
