#include "SearchIndex/SearchIndex.h"

#include "PersistenceKit/PrivateFiles.h"
#include "PersistenceKit/SqliteDatabase.h"
#include "SearchIndex/SearchText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <condition_variable>
#include <numeric>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace kelvo {

namespace {

const QString schemaSql = QStringLiteral(
    "CREATE VIRTUAL TABLE IF NOT EXISTS search USING fts5(\n"
    "    kind UNINDEXED,\n"
    "    key UNINDEXED,\n"
    "    title,\n"
    "    subtitle UNINDEXED,\n"
    "    content,\n"
    "    -- Case/diacritic-folded copies for the substring LIKE\n"
    "    -- fallback (SQLite LIKE is only ASCII-case-insensitive, so\n"
    "    -- \"škola\" wouldn't match \"Škola\"). FTS MATCH already folds.\n"
    "    title_fold UNINDEXED,\n"
    "    content_fold UNINDEXED,\n"
    "    tokenize = 'unicode61 remove_diacritics 2'\n"
    ")");

// The substring index, in two tables. `search_words` holds, under the row id
// of each row of `search`, the words of its folded title and content, each
// once (no text of its own, no positions). `search_terms` holds every word of
// the whole index once, with a trigram index over it. A token of the fallback
// occurs in a row exactly when it occurs inside one of the row's words, so
// the fallback finds the words that hold the token and then the rows that
// hold those words. The 'ascii' tokenizer keeps each word whole: words hold
// letters, marks and numbers only, and no capital ASCII letter once folded.
const QString wordsSchemaSql = QStringLiteral(
    "CREATE VIRTUAL TABLE IF NOT EXISTS search_words USING fts5(\n"
    "    words,\n"
    "    content = '',\n"
    "    columnsize = 0,\n"
    "    detail = none,\n"
    "    tokenize = 'ascii'\n"
    ")");
const QString termsSchemaSql = QStringLiteral(
    "CREATE VIRTUAL TABLE IF NOT EXISTS search_terms USING fts5(\n"
    "    term,\n"
    "    columnsize = 0,\n"
    "    detail = none,\n"
    "    tokenize = 'trigram case_sensitive 1'\n"
    ")");

// Beside the rows: for each row its kind and key, where it stands (the row
// id in the tables above), a fingerprint of its title, subtitle and content,
// and its writer's stamp; for each word of `search_terms` its row id there, so
// that a word no row holds any more can be taken out.
const QString rowsSchemaSql = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS search_rows (\n"
    "    kind TEXT NOT NULL,\n"
    "    key TEXT NOT NULL,\n"
    "    row INTEGER NOT NULL UNIQUE,\n"
    "    fingerprint BLOB NOT NULL,\n"
    "    stamp TEXT NOT NULL,\n"
    "    PRIMARY KEY (kind, key)\n"
    ") WITHOUT ROWID");
const QString termIdsSchemaSql = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS search_term_ids (\n"
    "    term TEXT PRIMARY KEY NOT NULL,\n"
    "    id INTEGER NOT NULL\n"
    ") WITHOUT ROWID");

// A token held by more words than this does not narrow the fallback's rows;
// the LIKE check alone applies it.
constexpr int maxTermsPerToken = 500;

// The layout of the tables; a file of another version is emptied and set up
// anew (the next replaceAll fills it). 0 is every file written before the
// substring index, 2 every file before the row fingerprints, 3 every file
// whose contents were the raw Markdown rather than the text a reader sees, 4
// every file whose readable text left out where links and images lead (a
// linked file is read again only when it changes, so its row would keep the
// old text).
constexpr qint64 schemaVersion = 5;

const QString insertSql = QStringLiteral(
    "INSERT INTO search\n"
    "    (rowid, kind, key, title, subtitle, content, title_fold, content_fold)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");

const QString wordsInsertSql = QStringLiteral("INSERT INTO search_words (rowid, words) VALUES (?, ?)");
// A contentless table forgets a row only when told its words again.
const QString wordsDeleteSql
    = QStringLiteral("INSERT INTO search_words (search_words, rowid, words) VALUES ('delete', ?, ?)");
const QString termsInsertSql = QStringLiteral("INSERT INTO search_terms (rowid, term) VALUES (?, ?)");
const QString termsDeleteSql = QStringLiteral("DELETE FROM search_terms WHERE rowid = ?");
const QString termsNextIdSql = QStringLiteral("SELECT coalesce(max(rowid), 0) + 1 FROM search_terms");
const QString termIdInsertSql = QStringLiteral("INSERT INTO search_term_ids (term, id) VALUES (?, ?)");
const QString termIdLookupSql = QStringLiteral("SELECT id FROM search_term_ids WHERE term = ?");
const QString termIdDeleteSql = QStringLiteral("DELETE FROM search_term_ids WHERE term = ?");
const QString termHeldSql = QStringLiteral("SELECT rowid FROM search_words WHERE search_words MATCH ? LIMIT 1");
const QString rowDeleteSql = QStringLiteral("DELETE FROM search WHERE rowid = ?");
const QString rowFoldsSql = QStringLiteral("SELECT title_fold, content_fold FROM search WHERE rowid = ?");
const QString stateInsertSql = QStringLiteral(
    "INSERT INTO search_rows (kind, key, row, fingerprint, stamp) VALUES (?, ?, ?, ?, ?)");
const QString stateLookupSql
    = QStringLiteral("SELECT row, fingerprint, stamp FROM search_rows WHERE kind = ? AND key = ?");
const QString stateUpdateSql
    = QStringLiteral("UPDATE search_rows SET fingerprint = ?, stamp = ? WHERE kind = ? AND key = ?");
const QString stateDeleteSql = QStringLiteral("DELETE FROM search_rows WHERE kind = ? AND key = ?");
const QString stateRowTakenSql = QStringLiteral("SELECT 1 FROM search_rows WHERE row = ?");
const QString stampsSql = QStringLiteral("SELECT key, stamp FROM search_rows WHERE kind = ?");

// The words that hold a token: through the trigram index for a token of
// three characters or more, else by reading every word.
const QString termLookupSql
    = QStringLiteral("SELECT term FROM search_terms WHERE search_terms MATCH ? AND instr(term, ?) > 0 LIMIT ?");
const QString termScanSql = QStringLiteral("SELECT term FROM search_terms WHERE instr(term, ?) > 0 LIMIT ?");

const QString fullTextSql = QStringLiteral(
    "SELECT kind, key, title, subtitle,\n"
    "       snippet(search, 4, '', '', '…', 12) AS snippet\n"
    "FROM search\n"
    "WHERE search MATCH ?\n"
    "ORDER BY bm25(search, 0, 0, 10.0, 0, 1.0)\n"
    "LIMIT ?");

// The fallback's statement: rows in row order whose folded title or content
// holds each of `patternCount` LIKE patterns. With `narrowed`, the words
// index picks the rows (its expression bound first), and they hold every
// token it was asked for, so only the other tokens need a pattern; without,
// every row is read. Only fixed text goes into it; the expression and the
// patterns are bound.
QString fallbackSql(qsizetype patternCount, bool narrowed)
{
    QString sql = narrowed
        ? QStringLiteral("SELECT s.kind, s.key, s.title, s.subtitle, s.content FROM search_words "
                         "JOIN search AS s ON s.rowid = search_words.rowid WHERE search_words MATCH ?")
        : QStringLiteral("SELECT s.kind, s.key, s.title, s.subtitle, s.content FROM search AS s WHERE 1");
    for (qsizetype i = 0; i < patternCount; ++i)
        sql += QStringLiteral(" AND (s.title_fold LIKE ? ESCAPE '\\' OR s.content_fold LIKE ? ESCAPE '\\')");
    sql += narrowed ? QStringLiteral(" ORDER BY search_words.rowid LIMIT ?") : QStringLiteral(" LIMIT ?");
    return sql;
}

// Drops the tables and makes them anew, empty.
std::optional<StoreError> recreateTables(SqliteDatabase &db)
{
    for (const QString &sql : { QStringLiteral("DROP TABLE IF EXISTS search"),
             QStringLiteral("DROP TABLE IF EXISTS search_words"), QStringLiteral("DROP TABLE IF EXISTS search_terms"),
             QStringLiteral("DROP TABLE IF EXISTS search_rows"), QStringLiteral("DROP TABLE IF EXISTS search_term_ids"),
             schemaSql, wordsSchemaSql, termsSchemaSql, rowsSchemaSql, termIdsSchemaSql }) {
        if (std::optional<StoreError> error = db.exec(sql))
            return error;
    }
    return std::nullopt;
}

// Runs `work` in one write transaction: committed when it returns no error,
// rolled back when it fails.
std::optional<StoreError> inWriteTransaction(
    SqliteDatabase &db, const std::function<std::optional<StoreError>()> &work)
{
    if (std::optional<StoreError> error = db.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return error;
    std::optional<StoreError> error = work();
    if (!error)
        error = db.exec(QStringLiteral("COMMIT"));
    if (error && db.inTransaction())
        db.exec(QStringLiteral("ROLLBACK"));
    return error;
}

// Sets up the tables; `created` tells whether they were made empty (a new
// file or one of an earlier layout, which loses its rows: the next replaceAll
// fills the new tables).
std::optional<StoreError> createSchema(SqliteDatabase &db, bool &created)
{
    return inWriteTransaction(db, [&db, &created]() -> std::optional<StoreError> {
        const std::optional<qint64> version = db.queryInteger(QStringLiteral("PRAGMA user_version"));
        created = !version || *version != schemaVersion;
        if (!created) {
            for (const QString &sql : { schemaSql, wordsSchemaSql, termsSchemaSql, rowsSchemaSql, termIdsSchemaSql }) {
                if (std::optional<StoreError> error = db.exec(sql))
                    return error;
            }
            return std::nullopt;
        }
        if (std::optional<StoreError> error = recreateTables(db))
            return error;
        return db.exec(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
    });
}

// What tells two versions of a row apart: its title, subtitle and content.
QByteArray fingerprint(const IndexEntry &entry)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString *part : { &entry.title, &entry.subtitle, &entry.content }) {
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(part->constData()), part->size() * 2));
        // The length ends each part, so that no two splits of one text agree.
        const qint64 size = part->size();
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
    }
    return hash.result();
}

// The words of a row's folded title and content, each once, sorted: the text
// written into `search_words` for it, and told again to take it out.
QList<QStringView> rowWords(const QString &titleFold, const QString &contentFold)
{
    QSet<QStringView> words;
    words.reserve(1024);
    SearchText::addWords(titleFold, words);
    SearchText::addWords(contentFold, words);
    QList<QStringView> sorted(words.cbegin(), words.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QString joinedWords(const QList<QStringView> &words, qsizetype sizeHint)
{
    QString joined;
    joined.reserve(sizeHint + 1);
    for (const QStringView word : words) {
        joined.append(word);
        joined.append(u' ');
    }
    return joined;
}

// Reads a hit from a row of kind, key, title, subtitle and a fifth column;
// none for a row whose kind is not one of ours.
std::optional<SearchHit> hitFromRow(const SqliteStatement &row)
{
    const std::optional<SearchKind> kind = row.isNull(0) ? std::nullopt : searchKindFromRaw(row.text(0));
    if (!kind)
        return std::nullopt;
    return SearchHit { *kind, row.text(1), row.text(2), row.text(3), QString() };
}

// Hashing and comparing words by their text, so that a QStringView finds a
// QString of the same text.
struct WordHash
{
    using is_transparent = void;
    size_t operator()(QStringView word) const noexcept { return qHash(word); }
};
struct WordEqual
{
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
};

// Resets a cached statement when the reading ends, however it ends, so that
// no read stays open on the connection.
class ResetOnExit
{
public:
    explicit ResetOnExit(SqliteStatement *statement)
        : m_statement(statement)
    { }
    ~ResetOnExit()
    {
        if (m_statement)
            m_statement->reset();
    }
    ResetOnExit(const ResetOnExit &) = delete;
    ResetOnExit &operator=(const ResetOnExit &) = delete;

private:
    SqliteStatement *m_statement;
};

StoreError failure(SqliteDatabase &db, const char *what)
{
    return db.lastError(QString::fromUtf8(what));
}

// One search on the index's connection; see SearchIndex::search().
StoreResult<QList<SearchHit>> searchOn(SqliteDatabase &db, const QString &query, int limit)
{
    const QStringList tokens = SearchText::tokens(query);
    if (tokens.isEmpty() || limit <= 0)
        return QList<SearchHit>();
    const QString expression = SearchText::matchExpression(tokens);

    QList<SearchHit> hits;
    SqliteStatement *fullText = db.cached(fullTextSql);
    if (!fullText)
        return failure(db, "Cannot prepare the search");
    const ResetOnExit fullTextReset(fullText);
    fullText->bindText(0, expression);
    fullText->bindInteger(1, limit);
    while (fullText->step()) {
        if (std::optional<SearchHit> hit = hitFromRow(*fullText)) {
            hit->snippet = fullText->text(4);
            hits.append(*hit);
        }
    }
    if (fullText->failed())
        return failure(db, "Search failed");
    if (hits.size() >= limit)
        return hits;

    QSet<QString> found;
    for (const SearchHit &hit : std::as_const(hits))
        found.insert(hit.id());
    // The rows to read: those holding, for each token, one of the words
    // that hold it. A token in no word is in no row. A token that cannot be
    // looked up by word, or that too many words hold, is checked with LIKE.
    QStringList groups;
    QStringList patterns;
    QSet<QString> lookedUp;
    for (const QString &token : tokens) {
        const QString folded = SearchText::fold(token);
        if (folded.isEmpty() || !SearchText::isWord(folded)) {
            patterns.append(SearchText::likePattern(token));
            continue;
        }
        if (lookedUp.contains(folded))
            continue; // applied by its first occurrence
        lookedUp.insert(folded);
        const QString trigrams = SearchText::trigramExpression({ token });
        SqliteStatement *lookup = db.cached(trigrams.isEmpty() ? termScanSql : termLookupSql);
        if (!lookup)
            return failure(db, "Cannot prepare the search");
        const ResetOnExit lookupReset(lookup);
        int parameter = 0;
        if (!trigrams.isEmpty())
            lookup->bindText(parameter++, trigrams);
        lookup->bindText(parameter++, folded);
        lookup->bindInteger(parameter, maxTermsPerToken + 1);
        QStringList terms;
        while (lookup->step())
            terms.append(SearchText::quoted(lookup->text(0)));
        if (lookup->failed())
            return failure(db, "Search failed");
        if (terms.isEmpty())
            return hits;
        if (terms.size() <= maxTermsPerToken)
            groups.append(u'(' + terms.join(QStringLiteral(" OR ")) + u')');
        else
            patterns.append(SearchText::likePattern(token));
    }
    const bool narrowed = !groups.isEmpty();
    SqliteStatement *fallback = db.cached(fallbackSql(patterns.size(), narrowed));
    if (!fallback)
        return failure(db, "Cannot prepare the search");
    const ResetOnExit fallbackReset(fallback);
    int parameter = 0;
    if (narrowed)
        fallback->bindText(parameter++, groups.join(QStringLiteral(" AND ")));
    for (const QString &pattern : std::as_const(patterns)) {
        fallback->bindText(parameter++, pattern);
        fallback->bindText(parameter++, pattern);
    }
    fallback->bindInteger(parameter, limit);
    QList<SearchHit> extra;
    while (fallback->step()) {
        std::optional<SearchHit> hit = hitFromRow(*fallback);
        if (!hit || found.contains(hit->id()))
            continue;
        hit->snippet = SearchText::fallbackSnippet(fallback->text(4), tokens.first());
        extra.append(*hit);
    }
    if (fallback->failed())
        return failure(db, "Search failed");
    hits.append(extra.mid(0, std::max<qsizetype>(0, limit - hits.size())));
    return hits;
}

} // namespace

// The thread that owns the connection and runs the operations one by one.
class SearchIndex::Worker
{
public:
    Worker()
        : m_thread([this] { loop(); })
    { }

    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    // Runs `job` on the worker thread and returns its result.
    template<typename Job>
    auto call(Job job) -> std::invoke_result_t<Job>
    {
        std::packaged_task<std::invoke_result_t<Job>()> task(std::move(job));
        auto result = task.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back([&task] { task(); });
        }
        m_wake.notify_one();
        return result.get();
    }

    // Queues `job` to run on the worker thread and returns at once.
    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    // Only ever touched from jobs, on the worker thread.
    std::unique_ptr<SqliteDatabase> db;

private:
    void loop()
    {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
        // The connection closes on the thread that used it.
        db.reset();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

SearchIndex::SearchIndex(std::unique_ptr<Worker> worker, std::unique_ptr<Worker> reader, bool wasCreated)
    : m_worker(std::move(worker))
    , m_reader(std::move(reader))
    , m_wasCreated(wasCreated)
{ }

SearchIndex::Worker &SearchIndex::queryWorker()
{
    // A whole write, asked for before, is waited for; rows written one by
    // one are not: the query reads what the last commit left.
    return m_reader && m_wholeWrites.load() == 0 ? *m_reader : *m_worker;
}

SearchIndex::~SearchIndex() = default;

QString SearchIndex::schemaStatement()
{
    return schemaSql;
}

QStringList SearchIndex::substringIndexStatements()
{
    return { wordsSchemaSql, termsSchemaSql };
}

QStringList SearchIndex::bookkeepingStatements()
{
    return { rowsSchemaSql, termIdsSchemaSql };
}

StoreResult<std::unique_ptr<SearchIndex>> SearchIndex::open(const std::optional<QString> &path)
{
    if (path) {
        // The index holds the full text of notes and linked files.
        const QString folder = QFileInfo(*path).absolutePath();
        if (const std::optional<QString> reason = PrivateFiles::makeFolder(folder)) {
            return StoreError { StoreError::Kind::io,
                QStringLiteral("Cannot create the folder %1 (%2)").arg(folder, *reason) };
        }
    }
    auto worker = std::make_unique<Worker>();
    Worker *w = worker.get();
    bool created = false;
    const std::optional<StoreError> error = w->call([w, &path, &created]() -> std::optional<StoreError> {
        const auto openAndSetUp = [w, &path, &created]() -> std::optional<StoreError> {
            StoreResult<std::unique_ptr<SqliteDatabase>> opened
                = SqliteDatabase::open(path.value_or(QStringLiteral(":memory:")), true);
            if (!opened)
                return opened.error();
            w->db = opened.take();
            // Every row can be made again from the store and the linked
            // files, and the first update of a run compares them all with the
            // index: a commit lost to a power cut costs nothing, so commits
            // need not wait for the disk. The write-ahead log keeps the file
            // whole all the same, and a query queued behind an update waits
            // for a commit that is one write instead of several flushes.
            if (path) {
                for (const QString &pragma :
                    { QStringLiteral("PRAGMA journal_mode = WAL"), QStringLiteral("PRAGMA synchronous = NORMAL") }) {
                    if (std::optional<StoreError> failed = w->db->exec(pragma)) {
                        w->db.reset();
                        return failed;
                    }
                }
            }
            if (std::optional<StoreError> failed = createSchema(*w->db, created)) {
                w->db.reset();
                return failed;
            }
            return std::nullopt;
        };
        std::optional<StoreError> failed = openAndSetUp();
        // The file holds nothing that cannot be built again: one that is not
        // a database, or a damaged one, is replaced rather than leaving
        // search broken for every later run.
        if (failed && path
            && (failed->kind == StoreError::Kind::notADatabase || failed->kind == StoreError::Kind::damaged)) {
            for (const QString &suffix : { QString(), QStringLiteral("-journal"), QStringLiteral("-wal"),
                     QStringLiteral("-shm") })
                QFile::remove(*path + suffix);
            failed = openAndSetUp();
        }
        return failed;
    });
    if (error)
        return *error;
    // Queries of a database file read on a connection of their own: with the
    // write-ahead log they read the last committed rows while a write goes
    // on. Without it (it cannot be opened), they are asked on the writing
    // connection, behind its writes.
    std::unique_ptr<Worker> reader;
    if (path) {
        reader = std::make_unique<Worker>();
        Worker *r = reader.get();
        const bool opened = r->call([r, &path] {
            StoreResult<std::unique_ptr<SqliteDatabase>> db = SqliteDatabase::open(*path, false);
            if (db)
                r->db = db.take();
            return db.ok();
        });
        if (!opened)
            reader.reset();
    }
    return std::unique_ptr<SearchIndex>(new SearchIndex(std::move(worker), std::move(reader), created));
}

std::optional<StoreError> SearchIndex::replaceAll(
    const QList<IndexEntry> &entries, const std::atomic<bool> *cancelled)
{
    ++m_wholeWrites;
    const auto written = qScopeGuard([this] { --m_wholeWrites; });
    Worker *w = m_worker.get();
    return w->call([w, &entries, cancelled]() -> std::optional<StoreError> {
        SqliteDatabase &db = *w->db;
        return inWriteTransaction(db, [&db, &entries, cancelled]() -> std::optional<StoreError> {
            // Dropping the tables is far cheaper than deleting the rows, which
            // would take every old row out of the full-text index one by one.
            if (std::optional<StoreError> error = recreateTables(db))
                return error;
            if (entries.isEmpty())
                return std::nullopt;
            SqliteStatement *insert = db.cached(insertSql);
            SqliteStatement *wordsInsert = db.cached(wordsInsertSql);
            SqliteStatement *termsInsert = db.cached(termsInsertSql);
            SqliteStatement *termIdInsert = db.cached(termIdInsertSql);
            SqliteStatement *stateInsert = db.cached(stateInsertSql);
            if (!insert || !wordsInsert || !termsInsert || !termIdInsert || !stateInsert)
                return failure(db, "Cannot prepare the insert");
            const auto isCancelled = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };

            // Rows go in in the order of their positions, each at the first
            // free row id from its position on.
            QList<const IndexEntry *> ordered;
            ordered.reserve(entries.size());
            QSet<std::pair<SearchKind, QString>> identities;
            identities.reserve(entries.size());
            QSet<qint64> taken;
            taken.reserve(entries.size());
            QList<qint64> rowIDs;
            rowIDs.reserve(entries.size());
            qint64 previous = 0;
            for (const IndexEntry &entry : entries) {
                const auto identity = std::pair(entry.kind, entry.key);
                if (identities.contains(identity))
                    continue;
                identities.insert(identity);
                qint64 rowID = entry.position > 0 ? entry.position : previous + 1;
                while (taken.contains(rowID))
                    ++rowID;
                taken.insert(rowID);
                previous = rowID;
                ordered.append(&entry);
                rowIDs.append(rowID);
            }
            QList<qsizetype> order(ordered.size());
            std::iota(order.begin(), order.end(), 0);
            std::sort(order.begin(), order.end(), [&rowIDs](qsizetype a, qsizetype b) { return rowIDs[a] < rowIDs[b]; });

            // Looked up by view: a word already known costs no copy.
            std::unordered_set<QString, WordHash, WordEqual> vocabulary;
            for (const qsizetype at : std::as_const(order)) {
                if (isCancelled())
                    return StoreError { StoreError::Kind::io, QStringLiteral("cancelled") };
                const IndexEntry &entry = *ordered[at];
                const qint64 rowID = rowIDs[at];
                const QString titleFold = SearchText::fold(entry.title);
                const QString contentFold = SearchText::fold(entry.content);
                insert->reset();
                insert->bindInteger(0, rowID);
                insert->bindText(1, rawValue(entry.kind));
                insert->bindText(2, entry.key);
                insert->bindText(3, entry.title);
                insert->bindText(4, entry.subtitle);
                insert->bindText(5, entry.content);
                insert->bindText(6, titleFold);
                insert->bindText(7, contentFold);
                if (std::optional<StoreError> error = insert->run())
                    return error;

                stateInsert->reset();
                stateInsert->bindText(0, rawValue(entry.kind));
                stateInsert->bindText(1, entry.key);
                stateInsert->bindInteger(2, rowID);
                stateInsert->bindBlob(3, fingerprint(entry));
                stateInsert->bindText(4, entry.stamp);
                if (std::optional<StoreError> error = stateInsert->run())
                    return error;

                const QList<QStringView> words = rowWords(titleFold, contentFold);
                for (const QStringView word : words) {
                    if (vocabulary.find(word) == vocabulary.end())
                        vocabulary.insert(word.toString());
                }
                wordsInsert->reset();
                wordsInsert->bindInteger(0, rowID);
                wordsInsert->bindText(1, joinedWords(words, titleFold.size() + contentFold.size()));
                if (std::optional<StoreError> error = wordsInsert->run())
                    return error;
            }
            qint64 termID = 0;
            for (const QString &term : std::as_const(vocabulary)) {
                if (isCancelled())
                    return StoreError { StoreError::Kind::io, QStringLiteral("cancelled") };
                ++termID;
                termsInsert->reset();
                termsInsert->bindInteger(0, termID);
                termsInsert->bindText(1, term);
                if (std::optional<StoreError> error = termsInsert->run())
                    return error;
                termIdInsert->reset();
                termIdInsert->bindText(0, term);
                termIdInsert->bindInteger(1, termID);
                if (std::optional<StoreError> error = termIdInsert->run())
                    return error;
            }
            return std::nullopt;
        });
    });
}

namespace {

// One update() on the index's connection, inside its transaction.
class RowUpdate
{
public:
    explicit RowUpdate(SqliteDatabase &db)
        : m_db(db)
    { }

    std::optional<StoreError> prepare()
    {
        for (auto [slot, sql] : { std::pair(&m_insert, &insertSql), std::pair(&m_wordsInsert, &wordsInsertSql),
                 std::pair(&m_wordsDelete, &wordsDeleteSql), std::pair(&m_termsInsert, &termsInsertSql),
                 std::pair(&m_termsDelete, &termsDeleteSql), std::pair(&m_termIdInsert, &termIdInsertSql),
                 std::pair(&m_termIdLookup, &termIdLookupSql), std::pair(&m_termIdDelete, &termIdDeleteSql),
                 std::pair(&m_termHeld, &termHeldSql), std::pair(&m_rowDelete, &rowDeleteSql),
                 std::pair(&m_rowFolds, &rowFoldsSql), std::pair(&m_stateInsert, &stateInsertSql),
                 std::pair(&m_stateLookup, &stateLookupSql), std::pair(&m_stateUpdate, &stateUpdateSql),
                 std::pair(&m_stateDelete, &stateDeleteSql), std::pair(&m_stateRowTaken, &stateRowTakenSql) }) {
            *slot = m_db.cached(*sql);
            if (!*slot)
                return failure(m_db, "Cannot prepare the update");
        }
        return std::nullopt;
    }

    // Takes the row of `key` out, if there is one; its words may now be
    // held by no row.
    std::optional<StoreError> remove(const IndexKey &key)
    {
        StoreResult<std::optional<State>> state = lookUp(key);
        if (!state)
            return state.error();
        if (!state.value())
            return std::nullopt;
        QStringList words;
        if (std::optional<StoreError> error = removeRow(state.value()->row, &words))
            return error;
        for (const QString &word : std::as_const(words))
            m_maybeUnheld.insert(word);
        m_stateDelete->reset();
        m_stateDelete->bindText(0, rawValue(key.kind));
        m_stateDelete->bindText(1, key.key);
        return m_stateDelete->run();
    }

    std::optional<StoreError> write(const IndexEntry &entry)
    {
        const IndexKey key { entry.kind, entry.key };
        StoreResult<std::optional<State>> state = lookUp(key);
        if (!state)
            return state.error();
        const QByteArray print = fingerprint(entry);
        if (state.value() && state.value()->fingerprint == print) {
            if (state.value()->stamp == entry.stamp)
                return std::nullopt;
            return setState(key, print, entry.stamp);
        }

        QStringList oldWords;
        qint64 rowID = 0;
        if (state.value()) {
            rowID = state.value()->row;
            if (std::optional<StoreError> error = removeRow(rowID, &oldWords))
                return error;
            if (std::optional<StoreError> error = setState(key, print, entry.stamp))
                return error;
        } else {
            StoreResult<qint64> free = freeRow(entry.position > 0 ? entry.position : 1);
            if (!free)
                return free.error();
            rowID = free.value();
            m_stateInsert->reset();
            m_stateInsert->bindText(0, rawValue(entry.kind));
            m_stateInsert->bindText(1, entry.key);
            m_stateInsert->bindInteger(2, rowID);
            m_stateInsert->bindBlob(3, print);
            m_stateInsert->bindText(4, entry.stamp);
            if (std::optional<StoreError> error = m_stateInsert->run())
                return error;
        }

        const QString titleFold = SearchText::fold(entry.title);
        const QString contentFold = SearchText::fold(entry.content);
        m_insert->reset();
        m_insert->bindInteger(0, rowID);
        m_insert->bindText(1, rawValue(entry.kind));
        m_insert->bindText(2, entry.key);
        m_insert->bindText(3, entry.title);
        m_insert->bindText(4, entry.subtitle);
        m_insert->bindText(5, entry.content);
        m_insert->bindText(6, titleFold);
        m_insert->bindText(7, contentFold);
        if (std::optional<StoreError> error = m_insert->run())
            return error;
        const QList<QStringView> words = rowWords(titleFold, contentFold);
        m_wordsInsert->reset();
        m_wordsInsert->bindInteger(0, rowID);
        m_wordsInsert->bindText(1, joinedWords(words, titleFold.size() + contentFold.size()));
        if (std::optional<StoreError> error = m_wordsInsert->run())
            return error;

        // Only the words the row did not hold before can be new to the
        // index; only those it lost can have left it.
        const QSet<QStringView> before(oldWords.cbegin(), oldWords.cend());
        for (const QStringView word : words) {
            if (!before.contains(word)) {
                if (std::optional<StoreError> error = addTerm(word.toString()))
                    return error;
            }
        }
        const QSet<QStringView> after(words.cbegin(), words.cend());
        for (const QString &word : std::as_const(oldWords)) {
            if (!after.contains(word))
                m_maybeUnheld.insert(word);
        }
        return std::nullopt;
    }

    // Takes out of `search_terms` every word that no row holds any more.
    std::optional<StoreError> dropUnheldTerms()
    {
        for (const QString &word : std::as_const(m_maybeUnheld)) {
            m_termHeld->reset();
            m_termHeld->bindText(0, SearchText::quoted(word));
            const bool held = m_termHeld->step();
            if (m_termHeld->failed())
                return failure(m_db, "Cannot update the search");
            m_termHeld->reset();
            if (held)
                continue;
            StoreResult<std::optional<qint64>> id = termID(word);
            if (!id)
                return id.error();
            if (!id.value())
                continue;
            m_termsDelete->reset();
            m_termsDelete->bindInteger(0, *id.value());
            if (std::optional<StoreError> error = m_termsDelete->run())
                return error;
            m_termIdDelete->reset();
            m_termIdDelete->bindText(0, word);
            if (std::optional<StoreError> error = m_termIdDelete->run())
                return error;
            m_knownTerms.remove(word);
        }
        m_maybeUnheld.clear();
        return std::nullopt;
    }

private:
    struct State
    {
        qint64 row = 0;
        QByteArray fingerprint;
        QString stamp;
    };

    StoreResult<std::optional<State>> lookUp(const IndexKey &key)
    {
        const ResetOnExit reset(m_stateLookup);
        m_stateLookup->bindText(0, rawValue(key.kind));
        m_stateLookup->bindText(1, key.key);
        std::optional<State> state;
        if (m_stateLookup->step())
            state = State { m_stateLookup->integer(0), m_stateLookup->blob(1), m_stateLookup->text(2) };
        if (m_stateLookup->failed())
            return failure(m_db, "Cannot update the search");
        return state;
    }

    std::optional<StoreError> setState(const IndexKey &key, const QByteArray &print, const QString &stamp)
    {
        m_stateUpdate->reset();
        m_stateUpdate->bindBlob(0, print);
        m_stateUpdate->bindText(1, stamp);
        m_stateUpdate->bindText(2, rawValue(key.kind));
        m_stateUpdate->bindText(3, key.key);
        return m_stateUpdate->run();
    }

    // The first row id from `from` on that no row has.
    StoreResult<qint64> freeRow(qint64 from)
    {
        for (qint64 rowID = from;; ++rowID) {
            const ResetOnExit reset(m_stateRowTaken);
            m_stateRowTaken->bindInteger(0, rowID);
            const bool taken = m_stateRowTaken->step();
            if (m_stateRowTaken->failed())
                return failure(m_db, "Cannot update the search");
            if (!taken)
                return rowID;
        }
    }

    // Deletes the row and its words; `words` receives them.
    std::optional<StoreError> removeRow(qint64 rowID, QStringList *words)
    {
        QString titleFold;
        QString contentFold;
        {
            const ResetOnExit reset(m_rowFolds);
            m_rowFolds->bindInteger(0, rowID);
            if (m_rowFolds->step()) {
                titleFold = m_rowFolds->text(0);
                contentFold = m_rowFolds->text(1);
            }
            if (m_rowFolds->failed())
                return failure(m_db, "Cannot update the search");
        }
        const QList<QStringView> held = rowWords(titleFold, contentFold);
        m_wordsDelete->reset();
        m_wordsDelete->bindInteger(0, rowID);
        m_wordsDelete->bindText(1, joinedWords(held, titleFold.size() + contentFold.size()));
        if (std::optional<StoreError> error = m_wordsDelete->run())
            return error;
        m_rowDelete->reset();
        m_rowDelete->bindInteger(0, rowID);
        if (std::optional<StoreError> error = m_rowDelete->run())
            return error;
        words->reserve(held.size());
        for (const QStringView word : held)
            words->append(word.toString());
        return std::nullopt;
    }

    StoreResult<std::optional<qint64>> termID(const QString &word)
    {
        const ResetOnExit reset(m_termIdLookup);
        m_termIdLookup->bindText(0, word);
        std::optional<qint64> id;
        if (m_termIdLookup->step())
            id = m_termIdLookup->integer(0);
        if (m_termIdLookup->failed())
            return failure(m_db, "Cannot update the search");
        return id;
    }

    std::optional<StoreError> addTerm(const QString &word)
    {
        // The rows of one update share most of their words: each is looked
        // up once.
        if (m_knownTerms.contains(word))
            return std::nullopt;
        StoreResult<std::optional<qint64>> id = termID(word);
        if (!id)
            return id.error();
        m_knownTerms.insert(word);
        if (id.value())
            return std::nullopt;
        if (m_nextTermID == 0) {
            const std::optional<qint64> next = m_db.queryInteger(termsNextIdSql);
            if (!next)
                return failure(m_db, "Cannot update the search");
            m_nextTermID = *next;
        }
        const qint64 newID = m_nextTermID++;
        m_termsInsert->reset();
        m_termsInsert->bindInteger(0, newID);
        m_termsInsert->bindText(1, word);
        if (std::optional<StoreError> error = m_termsInsert->run())
            return error;
        m_termIdInsert->reset();
        m_termIdInsert->bindText(0, word);
        m_termIdInsert->bindInteger(1, newID);
        return m_termIdInsert->run();
    }

    SqliteDatabase &m_db;
    SqliteStatement *m_insert = nullptr;
    SqliteStatement *m_wordsInsert = nullptr;
    SqliteStatement *m_wordsDelete = nullptr;
    SqliteStatement *m_termsInsert = nullptr;
    SqliteStatement *m_termsDelete = nullptr;
    SqliteStatement *m_termIdInsert = nullptr;
    SqliteStatement *m_termIdLookup = nullptr;
    SqliteStatement *m_termIdDelete = nullptr;
    SqliteStatement *m_termHeld = nullptr;
    SqliteStatement *m_rowDelete = nullptr;
    SqliteStatement *m_rowFolds = nullptr;
    SqliteStatement *m_stateInsert = nullptr;
    SqliteStatement *m_stateLookup = nullptr;
    SqliteStatement *m_stateUpdate = nullptr;
    SqliteStatement *m_stateDelete = nullptr;
    SqliteStatement *m_stateRowTaken = nullptr;
    QSet<QString> m_maybeUnheld;
    QSet<QString> m_knownTerms; // in `search_terms`, as this update found or put them
    qint64 m_nextTermID = 0;
};

} // namespace

std::optional<StoreError> SearchIndex::update(
    const QList<IndexEntry> &rows, const QList<IndexKey> &removed, const std::atomic<bool> *cancelled)
{
    if (rows.isEmpty() && removed.isEmpty())
        return std::nullopt;
    Worker *w = m_worker.get();
    return w->call([w, &rows, &removed, cancelled]() -> std::optional<StoreError> {
        SqliteDatabase &db = *w->db;
        return inWriteTransaction(db, [&db, &rows, &removed, cancelled]() -> std::optional<StoreError> {
            RowUpdate update(db);
            if (std::optional<StoreError> error = update.prepare())
                return error;
            const auto isCancelled = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
            for (const IndexKey &key : removed) {
                if (isCancelled())
                    return StoreError { StoreError::Kind::io, QStringLiteral("cancelled") };
                if (std::optional<StoreError> error = update.remove(key))
                    return error;
            }
            for (const IndexEntry &entry : rows) {
                if (isCancelled())
                    return StoreError { StoreError::Kind::io, QStringLiteral("cancelled") };
                if (std::optional<StoreError> error = update.write(entry))
                    return error;
            }
            return update.dropUnheldTerms();
        });
    });
}

StoreResult<QHash<QString, QString>> SearchIndex::stamps(SearchKind kind)
{
    Worker *w = m_worker.get();
    return w->call([w, kind]() -> StoreResult<QHash<QString, QString>> {
        SqliteDatabase &db = *w->db;
        SqliteStatement *read = db.cached(stampsSql);
        if (!read)
            return failure(db, "Cannot read the search");
        const ResetOnExit reset(read);
        read->bindText(0, rawValue(kind));
        QHash<QString, QString> stamps;
        while (read->step())
            stamps.insert(read->text(0), read->text(1));
        if (read->failed())
            return failure(db, "Cannot read the search");
        return stamps;
    });
}

StoreResult<QList<SearchHit>> SearchIndex::search(const QString &query, int limit)
{
    if (SearchText::tokens(query).isEmpty() || limit <= 0)
        return QList<SearchHit>();
    Worker *w = &queryWorker();
    return w->call([w, &query, limit] { return searchOn(*w->db, query, limit); });
}

void SearchIndex::searchLater(const QString &query, int limit, std::function<void(StoreResult<QList<SearchHit>>)> done)
{
    Worker *w = &queryWorker();
    w->post([w, query, limit, done = std::move(done)] { done(searchOn(*w->db, query, limit)); });
}

} // namespace kelvo
