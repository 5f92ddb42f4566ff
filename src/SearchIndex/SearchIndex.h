#pragma once

#include "PersistenceKit/StoreError.h"
#include "SearchIndex/IndexEntry.h"
#include "SearchIndex/SearchHit.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

// The search database: one SQLite FTS5 table, `search`, with one row per
// task, note or linked Markdown file, and a substring index over its folded
// columns (the words of each row, and a trigram index over all words) for the
// fallback. Its content changes in transactions, so a reader sees the rows
// before or after a change and never a mix: as a whole (replaceAll), or row by
// row (update, which leaves exactly what a replaceAll with the resulting rows
// would). It is read by search(). There is at most one row for each kind and
// key; beside each row the index keeps a fingerprint of its text, so that an
// update writes only what differs.
//
// A search runs a full-text query first (every token a word prefix, all
// tokens required, ranked with the title weighted ten times the content);
// when that leaves room under the limit, a substring fallback over folded
// copies of title and content fills it with hits the first query did not
// find, so a fragment from inside a word is found too. Both ignore case and
// diacritics. The fallback looks up the words that hold each token and reads
// only the rows that hold such words; only when every token is held by very
// many words does it read every row.
//
// Threading: the writing connection belongs to a worker thread that the
// index owns; every write is handed to that thread and runs there, one at a
// time in the order they were asked for, while the caller waits. Searches of
// a database file run on a second thread with a read connection of its own
// and do not wait for writes of single rows (update): in write-ahead-log mode
// they read the rows of the last commit, so a search asked for after an
// update has returned sees it, and one asked for during it sees the rows from
// before. A search asked for during a replaceAll waits for it and sees its
// rows. The in-memory index has the one connection and thread for both. So
// the operations are blocking (searchLater() excepted) and may be called from
// any thread except the index's own. The owner must keep the index alive
// while calls are in progress (the search model shares it with its background
// work); the destructor closes the connections after the running operations.
//
// Values are always bound as parameters, never spliced into SQL text.
// Nothing is logged; failures come back to the caller.
class SearchIndex final
{
public:
    // Opens the database file at `path`, creating its folder and the file
    // when missing; without a path, a private in-memory database that is gone
    // with the index. The tables of an older layout (a file whose schema
    // version is not this one's) are dropped with their rows and made anew. Fails when the folder cannot be
    // made, the database cannot be opened or the table cannot be set up.
    static StoreResult<std::unique_ptr<SearchIndex>> open(const std::optional<QString> &path);

    ~SearchIndex();
    SearchIndex(const SearchIndex &) = delete;
    SearchIndex &operator=(const SearchIndex &) = delete;

    // Whether open() found no index it could use (no file, a damaged one, an
    // older layout) and made an empty one, which only a replaceAll fills.
    bool wasCreated() const { return m_wasCreated; }

    // Makes the table hold exactly `entries` in one transaction, in the order
    // of their positions (see IndexEntry::position); of several entries with
    // one kind and key only the first is kept. On failure the table keeps its
    // previous rows. When `cancelled` is given and becomes true while the rows
    // are written, the transaction is rolled back and the call fails
    // (Kind::io, "cancelled").
    std::optional<StoreError> replaceAll(
        const QList<IndexEntry> &entries, const std::atomic<bool> *cancelled = nullptr);

    // Brings single rows up to date in one transaction: each of `rows` is
    // written where the index has no row of its kind and key or one with
    // another title, subtitle or content (only its stamp is stored when that
    // alone differs), and the rows of `removed` go. A new row takes its
    // position; a rewritten one keeps the place it had. The work grows with
    // the rows given and their words, not with the size of the index.
    // Failure and `cancelled` as for replaceAll: nothing changes.
    std::optional<StoreError> update(const QList<IndexEntry> &rows, const QList<IndexKey> &removed,
        const std::atomic<bool> *cancelled = nullptr);

    // The key and stamp of every row of `kind`.
    StoreResult<QHash<QString, QString>> stamps(SearchKind kind);

    // At most `limit` hits for `query`, best first. A query without a letter,
    // mark or number gives no hits without touching the database. Fails with
    // the database's error; there is no partial result.
    StoreResult<QList<SearchHit>> search(const QString &query, int limit);
    // search() without waiting: queued on the thread that runs it (see
    // Threading) behind the operations asked for there before it, and `done`
    // is called on that thread with the result. The index runs every queued operation before its destructor
    // returns, so `done` is always called; it must not call into the index.
    void searchLater(
        const QString &query, int limit, std::function<void(StoreResult<QList<SearchHit>>)> done);

    // The statement that makes the table (CREATE ... IF NOT EXISTS).
    static QString schemaStatement();
    // The statements that make the substring index's tables (CREATE ... IF
    // NOT EXISTS).
    static QStringList substringIndexStatements();
    // The statements that make the tables of row fingerprints and word ids
    // (CREATE ... IF NOT EXISTS).
    static QStringList bookkeepingStatements();

private:
    class Worker;
    SearchIndex(std::unique_ptr<Worker> worker, std::unique_ptr<Worker> reader, bool wasCreated);
    // Where a search asked for now runs.
    Worker &queryWorker();

    std::unique_ptr<Worker> m_worker;
    std::unique_ptr<Worker> m_reader; // none: searches run on m_worker
    std::atomic<int> m_wholeWrites { 0 }; // replaceAll calls asked for and not ended
    bool m_wasCreated = false;
};

} // namespace kelvo
