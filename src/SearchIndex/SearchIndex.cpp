#include "SearchIndex/SearchIndex.h"

#include "PersistenceKit/SqliteDatabase.h"
#include "SearchIndex/SearchText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <condition_variable>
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

// A token held by more words than this does not narrow the fallback's rows;
// the LIKE check alone applies it.
constexpr int maxTermsPerToken = 500;

// The layout of the tables; a file of another version is emptied and set up
// anew (the next replaceAll fills it). 0 is every file written before the
// substring index.
constexpr qint64 schemaVersion = 2;

const QString insertSql = QStringLiteral(
    "INSERT INTO search\n"
    "    (rowid, kind, key, title, subtitle, content, title_fold, content_fold)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");

const QString wordsInsertSql = QStringLiteral("INSERT INTO search_words (rowid, words) VALUES (?, ?)");
const QString termsInsertSql = QStringLiteral("INSERT INTO search_terms (term) VALUES (?)");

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
             schemaSql, wordsSchemaSql, termsSchemaSql }) {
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

std::optional<StoreError> createSchema(SqliteDatabase &db)
{
    return inWriteTransaction(db, [&db]() -> std::optional<StoreError> {
        // A file of an earlier layout loses its rows; the next replaceAll
        // fills the new tables.
        const std::optional<qint64> version = db.queryInteger(QStringLiteral("PRAGMA user_version"));
        if (version && *version == schemaVersion) {
            for (const QString &sql : { schemaSql, wordsSchemaSql, termsSchemaSql }) {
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

SearchIndex::SearchIndex(std::unique_ptr<Worker> worker)
    : m_worker(std::move(worker))
{ }

SearchIndex::~SearchIndex() = default;

QString SearchIndex::schemaStatement()
{
    return schemaSql;
}

QStringList SearchIndex::substringIndexStatements()
{
    return { wordsSchemaSql, termsSchemaSql };
}

StoreResult<std::unique_ptr<SearchIndex>> SearchIndex::open(const std::optional<QString> &path)
{
    if (path) {
        const QString folder = QFileInfo(*path).absolutePath();
        if (!QDir().mkpath(folder))
            return StoreError { StoreError::Kind::io, QStringLiteral("Cannot create the folder %1").arg(folder) };
    }
    auto worker = std::make_unique<Worker>();
    Worker *w = worker.get();
    const std::optional<StoreError> error = w->call([w, &path]() -> std::optional<StoreError> {
        const auto openAndSetUp = [w, &path]() -> std::optional<StoreError> {
            StoreResult<std::unique_ptr<SqliteDatabase>> opened
                = SqliteDatabase::open(path.value_or(QStringLiteral(":memory:")), true);
            if (!opened)
                return opened.error();
            w->db = opened.take();
            if (std::optional<StoreError> failed = createSchema(*w->db)) {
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
    return std::unique_ptr<SearchIndex>(new SearchIndex(std::move(worker)));
}

std::optional<StoreError> SearchIndex::replaceAll(
    const QList<IndexEntry> &entries, const std::atomic<bool> *cancelled)
{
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
            if (!insert || !wordsInsert || !termsInsert)
                return failure(db, "Cannot prepare the insert");
            const auto isCancelled = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
            // Looked up by view: a word already known costs no copy.
            std::unordered_set<QString, WordHash, WordEqual> vocabulary;
            qint64 rowID = 0;
            for (const IndexEntry &entry : entries) {
                if (isCancelled())
                    return StoreError { StoreError::Kind::io, QStringLiteral("cancelled") };
                const QString titleFold = SearchText::fold(entry.title);
                const QString contentFold = SearchText::fold(entry.content);
                ++rowID;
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

                QSet<QStringView> words;
                words.reserve(1024);
                SearchText::addWords(titleFold, words);
                SearchText::addWords(contentFold, words);
                QString joined;
                joined.reserve(titleFold.size() + contentFold.size() + 1);
                for (const QStringView word : std::as_const(words)) {
                    joined.append(word);
                    joined.append(u' ');
                    if (vocabulary.find(word) == vocabulary.end())
                        vocabulary.insert(word.toString());
                }
                wordsInsert->reset();
                wordsInsert->bindInteger(0, rowID);
                wordsInsert->bindText(1, joined);
                if (std::optional<StoreError> error = wordsInsert->run())
                    return error;
            }
            for (const QString &term : std::as_const(vocabulary)) {
                if (isCancelled())
                    return StoreError { StoreError::Kind::io, QStringLiteral("cancelled") };
                termsInsert->reset();
                termsInsert->bindText(0, term);
                if (std::optional<StoreError> error = termsInsert->run())
                    return error;
            }
            return std::nullopt;
        });
    });
}

StoreResult<QList<SearchHit>> SearchIndex::search(const QString &query, int limit)
{
    if (SearchText::tokens(query).isEmpty() || limit <= 0)
        return QList<SearchHit>();
    Worker *w = m_worker.get();
    return w->call([w, &query, limit] { return searchOn(*w->db, query, limit); });
}

void SearchIndex::searchLater(const QString &query, int limit, std::function<void(StoreResult<QList<SearchHit>>)> done)
{
    Worker *w = m_worker.get();
    w->post([w, query, limit, done = std::move(done)] { done(searchOn(*w->db, query, limit)); });
}

} // namespace kelvo
