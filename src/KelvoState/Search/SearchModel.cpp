/*
 * Keeps the search index in step with the tasks, the notes and the linked files, and answers
 * queries from it. Changes gather as identifiers and flags until update() turns them into a Write,
 * a set of plain values that a single background thread applies without touching the records. The
 * end of each write comes back through the event loop, where the next batch of waiting records is
 * queued or writeFinished() is emitted. A failed write makes the next update() compare everything,
 * which is why the gathered changes can be cleared as soon as a write is built.
 */
#include "KelvoState/Search/SearchModel.h"

#include "FileAccessKit/CoordinatedFile.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/PrivateFiles.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"
#include "SearchIndex/SearchIndex.h"
#include "SearchIndex/SearchText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QSet>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QtConcurrent>
#include <algorithm>
#include <sys/stat.h>

namespace kelvo {

namespace {

// A note row's content as a reader of the note sees it (no markup, no task
// markers): made on the writer's thread, since it reads every line of every
// note written.
void makeNotesReadable(QList<IndexEntry> &rows)
{
    for (IndexEntry &row : rows) {
        if (row.kind == SearchKind::note)
            row.content = SearchText::readableText(row.content);
    }
}

// The text cut after `limit` user-perceived characters.
QString cutAfterCharacters(const QString &text, qsizetype limit)
{
    // A cluster is at least one UTF-16 unit: a text no longer than the limit
    // in units holds no more clusters.
    if (text.size() <= limit)
        return text;
    // With a limit of 2, the text "e", combining acute accent, "a", "b" has boundaries at 2 and 3,
    // so the cut falls after 3 units and the accent stays with its letter. A text with fewer
    // clusters than the limit runs out of boundaries and is returned whole.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype count = 0; count < limit; ++count) {
        if (clusters.toNextBoundary() < 0)
            return text;
    }
    return text.first(clusters.position());
}

// Walks the folder tree depth first. `seen` is shared by all folders of one collection, so a file
// reachable through two of them gets one row, under the folder that comes first.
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
    // Without a cache location, or when makeFolder() returns an error, indexPath keeps the value
    // Environment starts with.
    if (!caches.isEmpty() && !PrivateFiles::makeFolder(caches))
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
    // A clock that was passed in stays the caller's and must outlive the model; only the fallback
    // is owned here.
    if (!m_clock) {
        m_ownClock = std::make_unique<SystemServiceClock>();
        m_clock = m_ownClock.get();
    }
    // When the index cannot be opened, m_index stays null: update() and rebuild() then do nothing
    // and search() finds nothing.
    StoreResult<std::unique_ptr<SearchIndex>> opened = SearchIndex::open(environment.indexPath);
    if (opened)
        m_index = opened.take();
    // One thread makes the writes run in the order they were queued. With more, an older row of a
    // record could land after a newer one.
    m_writePool.setMaxThreadCount(1);
    m_writePool.setThreadPriority(QThread::LowPriority);
    connect(&m_context, &ModelContext::objectsDidChange, this, &SearchModel::recordsChanged);
}

SearchModel::~SearchModel()
{
    // The pending update goes first so that it queues nothing more. The flag then makes waiting
    // jobs return at once and running ones end early, which keeps the wait for the pool short.
    m_updateTask.reset();
    m_stopping->store(true);
    m_writePool.waitForDone();
}

LinkedFoldersState *SearchModel::linkedFolders() const
{
    return m_linkedFolders.data();
}

void SearchModel::setLinkedFolders(LinkedFoldersState *folders)
{
    // Only marks the files as changed; they are collected at the next update(), whatever sets it
    // off.
    m_linkedFolders = folders;
    m_filesChanged = true;
}

void SearchModel::setFolderSource(FolderSource source)
{
    m_folderSource = std::move(source);
    m_filesChanged = true;
}

// Each call starts the wait anew, so a burst of changes ends in one update(), updateDelay after
// the last of them.
void SearchModel::scheduleUpdate()
{
    // Replacing the handle cancels the pending wait.
    m_updateTask.reset();
    m_updateTask = m_clock->callAfter(updateDelay, [this] { (void)update(); });
}

void SearchModel::scheduleFileUpdate()
{
    m_filesChanged = true;
    scheduleUpdate();
}

// Keeps identifiers, not pointers, because a record may be deleted before update() looks it up.
// Changes to other entities are passed over and schedule nothing.
void SearchModel::recordsChanged(const QSet<PersistentIdentifier> &changed)
{
    const QString taskEntity = entityOf<TodoTask>().name();
    const QString noteEntity = entityOf<Note>().name();
    const QString listEntity = entityOf<TaskList>().name();
    const QString notebookEntity = entityOf<Notebook>().name();
    bool relevant = false;
    for (const PersistentIdentifier &id : changed) {
        if (id.entityName == taskEntity) {
            m_changedTasks.insert(id);
        } else if (id.entityName == noteEntity) {
            m_changedNotes.insert(id);
        } else if (id.entityName == listEntity) {
            // Its name is the subtitle of its tasks.
            m_changedLists.insert(id);
        } else if (id.entityName == notebookEntity) {
            // Its name is in the notebook path of every note under it.
            m_changedNotebooks.insert(id);
        } else {
            continue;
        }
        relevant = true;
    }
    if (relevant)
        scheduleUpdate();
}

// Returns whether a write was queued, and so whether a writeFinished() is to be expected. The
// records are read here, on the caller's thread; the index is compared and written on the pool's.
bool SearchModel::update()
{
    m_updateTask.reset();
    if (!m_index)
        return false;
    if (m_index->wasCreated() && m_compareAll) {
        // A new index has nothing to compare with.
        rebuild();
        return true;
    }
    Write write;
    // Compares the whole library with an index that already has rows. The kept keys name all
    // current records although the rows are only the first batch; keys of that batch alone would
    // make runUpdate() remove the records still waiting.
    if (m_compareAll) {
        write.whole = true;
        write.rows = collectFirstRecordRows();
        write.keptKeys.insert(SearchKind::task, currentKeys(SearchKind::task));
        write.keptKeys.insert(SearchKind::note, currentKeys(SearchKind::note));
        write.files = collectFileSources();
    } else {
        // Tasks of a renamed list and notes under a renamed or moved
        // notebook. A deleted list or notebook changed its records itself.
        QSet<const TaskList *> lists;
        for (const PersistentIdentifier &id : std::as_const(m_changedLists)) {
            if (const TaskList *list = m_context.model<TaskList>(id))
                lists.insert(list);
        }
        if (!lists.isEmpty()) {
            for (const TodoTask *task : m_context.fetch<TodoTask>(
                     { .predicate = [&lists](const TodoTask &task) { return lists.contains(task.list()); } }))
                m_changedTasks.insert(task->persistentModelID());
        }
        QSet<const Notebook *> notebooks;
        for (const PersistentIdentifier &id : std::as_const(m_changedNotebooks)) {
            if (const Notebook *notebook = m_context.model<Notebook>(id))
                notebooks.insert(notebook);
        }
        if (!notebooks.isEmpty()) {
            // Walks from the note's notebook up through the parents, so that renaming an outer
            // notebook also reaches the notes of the inner ones. The set of seen notebooks ends
            // the walk if the parents form a ring.
            for (const Note *note : m_context.fetch<Note>({ .predicate = [&notebooks](const Note &note) {
                     QSet<const Notebook *> seen;
                     for (const Notebook *notebook = note.notebook(); notebook && !seen.contains(notebook);
                          notebook = notebook->parent()) {
                         if (notebooks.contains(notebook))
                             return true;
                         seen.insert(notebook);
                     }
                     return false;
                 } }))
                m_changedNotes.insert(note->persistentModelID());
        }
        // Has to follow the two steps above, which add the tasks of changed lists and the notes of
        // changed notebooks to these sets. Each identifier then becomes a new row, a removal by
        // key when the record is in the trash, or a comparison of the whole kind when it is gone.
        for (const PersistentIdentifier &id : std::as_const(m_changedTasks)) {
            const TodoTask *task = m_context.model<TodoTask>(id);
            if (!task) {
                // Deleted: its key is gone with it, so the keys are compared.
                m_kindsToCompare.insert(SearchKind::task);
            } else if (task->deletedAt()) {
                write.removed.append(IndexKey { SearchKind::task, uuidString(task->id()) });
            } else {
                write.rows.append(taskRow(*task));
            }
        }
        for (const PersistentIdentifier &id : std::as_const(m_changedNotes)) {
            const Note *note = m_context.model<Note>(id);
            if (!note)
                m_kindsToCompare.insert(SearchKind::note);
            else if (note->deletedAt())
                write.removed.append(IndexKey { SearchKind::note, uuidString(note->id()) });
            else
                write.rows.append(noteRow(*note));
        }
        for (const SearchKind kind : std::as_const(m_kindsToCompare))
            write.keptKeys.insert(kind, currentKeys(kind));
        if (m_filesChanged)
            write.files = collectFileSources();
    }
    m_changedTasks.clear();
    m_changedNotes.clear();
    m_changedLists.clear();
    m_changedNotebooks.clear();
    m_kindsToCompare.clear();
    m_filesChanged = false;
    m_compareAll = false;
    // keptKeys counts as work even when the set it holds for a kind is empty. After the last task
    // is deleted it maps tasks to no keys, and that write is what removes the leftover row.
    if (write.rows.isEmpty() && write.removed.isEmpty() && write.keptKeys.isEmpty() && !write.files)
        return false;
    queue(std::move(write));
    return true;
}

// Replaces the whole table instead of comparing with it. The files are all read again, whatever
// their stamps.
void SearchModel::rebuild()
{
    m_updateTask.reset();
    if (!m_index)
        return;
    // Everything changed so far is in these rows.
    m_changedTasks.clear();
    m_changedNotes.clear();
    m_changedLists.clear();
    m_changedNotebooks.clear();
    m_kindsToCompare.clear();
    m_filesChanged = false;
    m_compareAll = false;
    Write write;
    write.whole = true;
    write.rows = collectFirstRecordRows();
    write.files = collectFileSources();
    // Two rebuilds queued in a row get, say, 1 and 2. When the first one starts, the latest is
    // already 2, so it returns without work; it returns true because a skipped write is no
    // failure.
    const quint64 generation = ++*m_latestWrite;
    QFuture<bool> done = QtConcurrent::run(&m_writePool,
        [index = m_index, write = std::move(write), generation, latest = m_latestWrite,
            stopping = m_stopping]() mutable {
            // A full write replaces the whole table: one that a newer full
            // write has overtaken while it waited would only be undone.
            if (generation != latest->load() || stopping->load())
                return true;
            makeNotesReadable(write.rows);
            QList<FileSource> files = std::move(*write.files);
            // Files are read here, on the pool's thread. A stop cuts the list short, and the check
            // after the loop keeps such a partial list from replacing the table.
            for (IndexEntry &row : readFileRows(files, stopping.get()))
                write.rows.append(std::move(row));
            if (stopping->load())
                return true;
            return !index->replaceAll(write.rows, stopping.get()).has_value();
        });
    reportWhenDone(std::move(done));
}

void SearchModel::queue(Write write)
{
    QFuture<bool> done = QtConcurrent::run(
        &m_writePool, [index = m_index, write = std::move(write), stopping = m_stopping]() mutable {
            if (stopping->load())
                return true;
            return runUpdate(*index, write, stopping.get());
        });
    reportWhenDone(std::move(done));
}

// Expects true for a write that was done or skipped and false for one that failed. The
// continuation is tied to this object, so the members it touches are used on the model's own
// thread.
void SearchModel::reportWhenDone(QFuture<bool> done)
{
    done.then(this, [this](bool written) {
        // Always from the event loop: a write that ends before its
        // continuation is attached runs the continuation inside the call that
        // queued it, which would report the end before the caller could wait.
        QMetaObject::invokeMethod(
            this,
            [this, written] {
                // The rows of a failed write are not in the index: the next
                // update compares everything.
                if (!written) {
                    m_compareAll = true;
                    // The full comparison collects these records again, so the rest of the
                    // interrupted pass is dropped.
                    m_recordsToWrite.clear();
                }
                // Each finished write queues the next batch, and the records of that batch are
                // only looked up now. A batch can come out empty when its records were trashed
                // meanwhile; it is queued all the same, since its end is what takes the following
                // one.
                if (!m_recordsToWrite.isEmpty()) {
                    Write next;
                    next.rows = takeBatch();
                    queue(std::move(next));
                    return;
                }
                Q_EMIT writeFinished();
            },
            Qt::QueuedConnection);
    });
}

// Works only on the index and the Write, as it runs on the pool's thread. Returns false when the
// index cannot be read or written, and true when it was stopped.
bool SearchModel::runUpdate(SearchIndex &index, Write &write, const std::atomic<bool> *stopping)
{
    makeNotesReadable(write.rows);
    // Only the files whose stamp changed are read again.
    if (write.files) {
        StoreResult<QHash<QString, QString>> stamps = index.stamps(SearchKind::file);
        if (!stamps)
            return false;
        const QHash<QString, QString> indexed = stamps.take();
        QList<FileSource> toRead;
        QSet<QString> kept;
        for (const FileSource &file : std::as_const(*write.files)) {
            kept.insert(file.path);
            const QString stamp = fileStamp(file);
            const auto known = indexed.constFind(file.path);
            // An empty stamp means the file could not be looked at. Such a file goes through
            // readFileRows() every time, even if the index holds an empty stamp for it as well.
            if (stamp.isEmpty() || known == indexed.cend() || *known != stamp)
                toRead.append(file);
        }
        // Holds every listed file, including the unchanged ones that are not read again; otherwise
        // the loop below would remove their rows.
        write.keptKeys.insert(SearchKind::file, kept);
        for (IndexEntry &row : readFileRows(toRead, stopping))
            write.rows.append(std::move(row));
    }
    // stamps() serves here as the list of keys the index holds. With a, b and c in the index and a
    // and c kept, b is removed. The keys of files were added just above, so this loop has to come
    // after that step.
    for (auto kept = write.keptKeys.cbegin(); kept != write.keptKeys.cend(); ++kept) {
        StoreResult<QHash<QString, QString>> stamps = index.stamps(kept.key());
        if (!stamps)
            return false;
        for (auto row = stamps->cbegin(); row != stamps->cend(); ++row) {
            if (!kept->contains(row.key()))
                write.removed.append(IndexKey { kept.key(), row.key() });
        }
    }
    // A stop may have cut the reading of files short, so nothing of this write is applied.
    if (stopping && stopping->load())
        return true;
    // A failed write keeps the previous rows.
    return !index.update(write.rows, write.removed, stopping).has_value();
}

// The future is always completed: at once with no hits when there is no index or the text has no
// tokens, otherwise from the index's callback. A failed query looks the same to the caller as one
// without hits.
QFuture<QList<SearchHit>> SearchModel::search(const QString &text)
{
    if (!m_index || SearchText::tokens(text).isEmpty())
        return QtFuture::makeReadyFuture(QList<SearchHit>());
    // Straight onto the index's own thread for queries: a thread of our own
    // in between only added a hand-off each way.
    auto promise = std::make_shared<QPromise<QList<SearchHit>>>();
    promise->start();
    QFuture<QList<SearchHit>> future = promise->future();
    m_index->searchLater(text, searchLimit, [promise](StoreResult<QList<SearchHit>> hits) {
        promise->addResult(hits ? hits.take() : QList<SearchHit>());
        promise->finish();
    });
    return future;
}

// Goes from the inside out and puts each name in front: a note in "Plans" under "Work" gives "Work
// › Plans". A note without a notebook gives an empty path, and a ring of parents ends at the first
// notebook met twice.
QString SearchModel::notebookPath(const Note &note)
{
    QStringList names;
    QSet<const Notebook *> seen;
    for (const Notebook *notebook = note.notebook(); notebook && !seen.contains(notebook);
         notebook = notebook->parent()) {
        seen.insert(notebook);
        names.prepend(notebook->name());
    }
    return names.join(QStringLiteral(" › "));
}

// The subtitle is the list's name, copied into the row, which is why update() writes the tasks of
// a renamed list again. A task without a list shows "Tasks".
IndexEntry SearchModel::taskRow(const TodoTask &task)
{
    IndexEntry row { SearchKind::task, uuidString(task.id()), task.title(),
        task.list() ? task.list()->name() : tr("Tasks"), task.noteText() };
    row.position = recordPosition(SearchKind::task, task.persistentModelID().storeKey);
    return row;
}

// The content is still the note's raw text; runUpdate() or the job of rebuild() makes it readable
// later, on the pool's thread.
IndexEntry SearchModel::noteRow(const Note &note)
{
    IndexEntry row { SearchKind::note, uuidString(note.id()), note.title().isEmpty() ? tr("Untitled") : note.title(),
        notebookPath(note), note.content() };
    row.position = recordPosition(SearchKind::note, note.persistentModelID().storeKey);
    return row;
}

// Starts a pass over all records that are not in the trash. Only their identifiers are stored, and
// rows are built batch by batch; whatever was left of an earlier pass is dropped, as this one
// covers it.
QList<IndexEntry> SearchModel::collectFirstRecordRows()
{
    m_recordsToWrite.clear();
    for (const TodoTask *task :
        m_context.fetch<TodoTask>({ .predicate = [](const TodoTask &task) { return !task.deletedAt(); } }))
        m_recordsToWrite.append(task->persistentModelID());
    for (const Note *note :
        m_context.fetch<Note>({ .predicate = [](const Note &note) { return !note.deletedAt(); } }))
        m_recordsToWrite.append(note->persistentModelID());
    return takeBatch();
}

// Takes from the front of the waiting list until one of the two limits is reached. Records that
// are gone or in the trash count towards the limits as well, so the number of lookups in one call
// stays bounded.
QList<IndexEntry> SearchModel::takeBatch()
{
    static const QString &taskEntity = entityOf<TodoTask>().name();
    QList<IndexEntry> rows;
    qsizetype tasks = 0;
    qsizetype notes = 0;
    // The records wait tasks first: a batch is of tasks, or of notes (a few
    // tasks before them excepted).
    while (!m_recordsToWrite.isEmpty() && tasks < taskBatchSize && notes < noteBatchSize) {
        // A record trashed or deleted since went through recordsChanged().
        const PersistentIdentifier id = m_recordsToWrite.takeFirst();
        if (id.entityName == taskEntity) {
            const TodoTask *task = m_context.model<TodoTask>(id);
            if (task && !task->deletedAt())
                rows.append(taskRow(*task));
            ++tasks;
        } else {
            const Note *note = m_context.model<Note>(id);
            if (note && !note->deletedAt())
                rows.append(noteRow(*note));
            ++notes;
        }
    }
    return rows;
}

// Builds all rows in a single call, with the notes already readable, and leaves the list of
// waiting records alone.
QList<IndexEntry> SearchModel::collectRecordRows() const
{
    QList<IndexEntry> rows;
    const QList<TodoTask *> tasks
        = m_context.fetch<TodoTask>({ .predicate = [](const TodoTask &task) { return !task.deletedAt(); } });
    const QList<Note *> notes
        = m_context.fetch<Note>({ .predicate = [](const Note &note) { return !note.deletedAt(); } });
    rows.reserve(tasks.size() + notes.size());
    for (const TodoTask *task : tasks)
        rows.append(taskRow(*task));
    for (const Note *note : notes)
        rows.append(noteRow(*note));
    makeNotesReadable(rows);
    return rows;
}

// Gives an empty set for files. Used as kept keys it would clear every file row, so the keys of
// files come from runUpdate() instead.
QSet<QString> SearchModel::currentKeys(SearchKind kind) const
{
    QSet<QString> keys;
    if (kind == SearchKind::task) {
        for (const TodoTask *task :
            m_context.fetch<TodoTask>({ .predicate = [](const TodoTask &task) { return !task.deletedAt(); } }))
            keys.insert(uuidString(task->id()));
    } else if (kind == SearchKind::note) {
        for (const Note *note : m_context.fetch<Note>({ .predicate = [](const Note &note) { return !note.deletedAt(); } }))
            keys.insert(uuidString(note->id()));
    }
    return keys;
}

// Gives each kind its own range of positions. A kind of value 0 with the store key 5 gets
// positionStride + 5, and one of value 1 gets 2 * positionStride + 5. The clamp keeps a key
// outside the stride from reaching into the range of another kind.
qint64 SearchModel::recordPosition(SearchKind kind, qint64 storeKey)
{
    return (qint64(kind) + 1) * positionStride + std::clamp<qint64>(storeKey, 0, positionStride - 1);
}

qint64 SearchModel::filePosition(const QString &path)
{
    // A fixed hash, so that the place does not change between runs.
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1);
    // Joins the first six bytes of the digest, highest first: 0x01 followed by 0x02 gives 0x0102,
    // or 258. Six bytes are 48 bits, so the value is never negative and the remainder stays within
    // the range for files. The cast stops a byte above 127 from being extended as a negative
    // number.
    qint64 value = 0;
    for (int i = 0; i < 6; ++i)
        value = (value << 8) | static_cast<unsigned char>(digest[i]);
    return (qint64(SearchKind::file) + 1) * positionStride + value % positionStride;
}

// A file of 12 bytes changed at 100 s and 5 ns, in the folder "b" with the root "/a", gives
// "12:100.5:2:/a1:b". The folder is part of the stamp because its name is the row's subtitle:
// renaming it has to write the row again although the file is the same.
QString SearchModel::fileStamp(const FileSource &file)
{
    struct stat status {};
    if (::stat(QFile::encodeName(file.path).constData(), &status) != 0)
        return QString();
    // Lengths first, so that no two folders give one text.
    return QStringLiteral("%1:%2.%3:%4:%5%6:%7")
        .arg(status.st_size)
        .arg(status.st_mtim.tv_sec)
        .arg(status.st_mtim.tv_nsec)
        .arg(file.rootPath.size())
        .arg(file.rootPath)
        .arg(file.folderName.size())
        .arg(file.folderName);
}

// Linked folders take precedence over the folder source. A folder without a root path is left out,
// so files listed through it alone count as gone and the next comparison removes their rows.
QList<SearchModel::FileSource> SearchModel::collectFileSources() const
{
    QList<IndexedFolder> folders;
    if (m_linkedFolders) {
        for (const LinkedFolder &folder : m_linkedFolders->folders()) {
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

// Gives a row for each file reached, even one that cannot be read: its content is then empty, but
// its name and folder are still there. When cancelled it returns the rows made so far, so callers
// check the flag before they use them.
QList<IndexEntry> SearchModel::readFileRows(const QList<FileSource> &files, const std::atomic<bool> *cancelled)
{
    QList<IndexEntry> rows;
    rows.reserve(files.size());
    for (const FileSource &file : files) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            break;
        // Looked at before it is read: a change in between leaves a stamp
        // that differs next time, never new text under an old stamp.
        const QString stamp = fileStamp(file);
        CoordinatedFile::Options options;
        options.within = file.rootPath;
        // Only the beginning is indexed, and only about that much is read (a
        // user-perceived character rarely takes more than a few bytes; where
        // the beginning read holds fewer characters, the whole file is).
        FileResult<CoordinatedFile::FileText> read
            = CoordinatedFile::readBeginning(file.path, maxFileCharacters * 16, options);
        QString indexed = read ? cutAfterCharacters(read->text, maxFileCharacters) : QString();
        // The cut removed nothing although the text is only the beginning of the file, so there
        // may be fewer characters than the limit allows.
        if (read && !read->complete && indexed.size() == read->text.size()) {
            read = CoordinatedFile::read(file.path, options);
            indexed = read ? cutAfterCharacters(read->text, maxFileCharacters) : QString();
        }
        // The text is made readable right here, since this already runs on the pool's thread;
        // makeNotesReadable() passes over rows of files.
        IndexEntry row { SearchKind::file, file.path, file.name, file.folderName,
            read ? SearchText::readableText(indexed) : QString() };
        row.position = filePosition(file.path);
        row.stamp = stamp;
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace kelvo
