// Full-text search over a library of 10,000 notes of about 5 KB each and
// 20,000 tasks in 30 lists:
// - a query after a keystroke, end to end (the palette's field changes, the
//   search model asks the index off the main thread, the hits are listed and
//   painted), against the bare FTS5 MATCH of the same tokens with the same
//   ranking and limit on a plain SQLite connection, and when that leaves room
//   under the limit, the bare MATCH of the same tokens on the trigram index
//   (the lookup that finds fragments from inside words); the word MATCH alone
//   is reported too. "Painted" is what the palette itself repaints for the
//   new hits (its pending updates flushed); a repaint of the whole overlay
//   is reported beside it as full_repaint_ms. The slowest single query is
//   reported with the floor of that same query. The search model's own
//   query (asked on the main thread, answered there with the hits and their
//   snippets, the index's thread and back) is timed in the same iterations
//   against the same floor: model_query_ms; and the index's own work for
//   the query, hits and snippets, without the threads' wake-ups:
//   index_query_ms;
// - a query after a keystroke right after an edit: a task's title changed
//   and the index's update for it started (as the update 2 s after the edit
//   would), then the same query as above, end to end; beside the same query
//   on an idle index and the bare MATCH;
// - an edit until the index is current: a task's title or a note's text
//   changed in the store, the search model's update collected and written
//   (the rows of that record rewritten, its words taken out and put in),
//   against the bare SQLite statements that rewrite those rows (delete and
//   insert of the row and of its words) on a plain connection;
// - a full rebuild of the index (rows collected from the store, folded and
//   written in one transaction), against a bare bulk insert of the same rows
//   into empty tables of the same layout (the full-text table and the
//   trigram index).
// The 0.15 s the palette waits after typing is the design's pause, not work:
// the palette runs on a clock that the benchmark advances past it.

#include "KelvoViews/Search/CommandPaletteView.h"
#include "KelvoState/Search/SearchModel.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UserDefaults.h"
#include "SearchIndex/SearchIndex.h"
#include "SearchIndex/SearchText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sqlite3.h>

using namespace kelvo;
using namespace std::chrono_literals;

namespace {

constexpr int noteCount = 10000;
constexpr int noteBytes = 5 * 1024;
constexpr int taskCount = 20000;
constexpr int listCount = 30;

// A clock whose delayed calls run only when the benchmark says so.
class SteppedClock final : public ServiceClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::unique_ptr<Timer> callAfter(std::chrono::milliseconds, std::function<void()> action) override
    {
        m_pending = std::make_shared<std::function<void()>>(std::move(action));
        return std::make_unique<Handle>(m_pending);
    }
    void fire()
    {
        if (auto pending = std::exchange(m_pending, nullptr); pending && *pending)
            (*pending)();
    }

private:
    class Handle final : public Timer
    {
    public:
        explicit Handle(std::shared_ptr<std::function<void()>> action)
            : m_action(std::move(action))
        { }
        ~Handle() override { *m_action = nullptr; }

    private:
        std::shared_ptr<std::function<void()>> m_action;
    };
    std::shared_ptr<std::function<void()>> m_pending;
};

// Words of a note library: common ones every note has many of, and a long
// tail of made-up ones so that a query word matches a realistic share.
QStringList vocabulary()
{
    QStringList words { "the", "and", "meeting", "project", "review", "budget", "plan", "draft", "client",
        "garden", "travel", "recipe", "reading", "weekly", "notes", "ideas", "roadmap", "design", "Über",
        "café", "škola" };
    QRandomGenerator random(7);
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    for (int i = 0; i < 3000; ++i) {
        QString word;
        const int length = 4 + int(random.bounded(6));
        for (int c = 0; c < length; ++c)
            word += letters.at(int(random.bounded(letters.size())));
        words << word;
    }
    return words;
}

struct Library
{
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<KelvoStore> store;
    std::unique_ptr<SearchModel> model;
    QList<IndexEntry> rows; // what a rebuild writes, for the floor
    QList<TodoTask *> tasks;
};

// Made once and kept for the whole run (destroying the store and model at
// exit would only add to the run's time); its folder is removed by main().
Library *madeLibrary = nullptr;

Library &library()
{
    static Library *made = [] {
        auto *lib = new Library;
        KelvoStore::Environment environment = KelvoStore::Environment::standard();
        environment.directory = lib->dir.filePath(QStringLiteral("store"));
        lib->store = KelvoStore::open(true, environment).take();
        ModelContext &context = lib->store->mainContext();
        context.setAutosaveEnabled(false);
        const QStringList words = vocabulary();
        QRandomGenerator random(11);
        for (int n = 0; n < noteCount; ++n) {
            QString content = QStringLiteral("# Note %1\n\n").arg(n);
            while (content.size() < noteBytes) {
                // Zipf-like: the common words often, the tail rarely.
                const int pick = int(random.bounded(100)) < 40 ? int(random.bounded(21))
                                                                : 21 + int(random.bounded(words.size() - 21));
                content += words.at(pick);
                content += random.bounded(12) == 0 ? QStringLiteral(".\n") : QStringLiteral(" ");
            }
            context.insert(std::make_shared<Note>(content, QStringLiteral("Note %1 %2").arg(n).arg(words.at(21 + n % 3000))));
        }
        QList<TaskList *> lists;
        for (int l = 0; l < listCount; ++l)
            lists << context.insert(std::make_shared<TaskList>(QStringLiteral("List %1").arg(l)));
        for (int t = 0; t < taskCount; ++t) {
            QString title;
            const int length = 3 + int(random.bounded(4));
            for (int w = 0; w < length; ++w)
                title += (w ? QStringLiteral(" ") : QString()) + words.at(int(random.bounded(words.size())));
            auto *task = context.insert(std::make_shared<TodoTask>(title));
            task->setList(lists.at(t % listCount));
            lib->tasks << task;
        }
        if (context.save())
            qFatal("cannot save the library");
        // The store reports the records it was given before the model
        // watches it: the model starts from a full write.
        QCoreApplication::processEvents();
        SearchModel::Environment modelEnvironment;
        modelEnvironment.indexPath = lib->dir.filePath(QStringLiteral("SearchIndex/search.db"));
        lib->model = std::make_unique<SearchModel>(context, modelEnvironment);
        lib->rows = lib->model->collectRecordRows();
        QEventLoop loop;
        QObject::connect(lib->model.get(), &SearchModel::writeFinished, &loop, &QEventLoop::quit);
        lib->model->rebuild();
        loop.exec();
        madeLibrary = lib;
        return lib;
    }();
    return *made;
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The floor of a query: the same MATCH expression, ranking and limit on a
// plain connection, every row's text columns read; when it finds fewer rows
// than the limit, the substring index's two MATCHes of the same tokens: the
// words that hold each token (trigram index), then the rows that hold those
// words in row order up to the limit, the same columns read. No snippet, no
// LIKE check, no threads.
class BareQuery
{
public:
    explicit BareQuery(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(m_db,
            "SELECT kind, key, title, subtitle FROM search WHERE search MATCH ? "
            "ORDER BY bm25(search, 0, 0, 10.0, 0, 1.0) LIMIT 30",
            -1, &m_statement, nullptr);
        sqlite3_prepare_v2(m_db, "SELECT term FROM search_terms WHERE search_terms MATCH ?", -1, &m_terms, nullptr);
        sqlite3_prepare_v2(m_db,
            "SELECT s.kind, s.key, s.title, s.subtitle FROM search_words JOIN search AS s "
            "ON s.rowid = search_words.rowid WHERE search_words MATCH ? ORDER BY search_words.rowid LIMIT 30",
            -1, &m_rows, nullptr);
    }
    ~BareQuery()
    {
        sqlite3_finalize(m_statement);
        sqlite3_finalize(m_terms);
        sqlite3_finalize(m_rows);
        sqlite3_close(m_db);
    }
    // The word MATCH only.
    int runWords(const QString &query)
    {
        return run(m_statement, SearchText::matchExpression(SearchText::tokens(query)), 4);
    }
    // The word MATCH, then the substring index when the limit is not reached.
    int run(const QString &query)
    {
        const int rows = runWords(query);
        if (rows >= 30)
            return rows;
        QStringList groups;
        for (const QString &token : SearchText::tokens(query)) {
            const QString trigrams = SearchText::trigramExpression({ token });
            if (trigrams.isEmpty())
                continue;
            QStringList terms;
            sqlite3_reset(m_terms);
            const QByteArray bytes = trigrams.toUtf8();
            sqlite3_bind_text(m_terms, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(m_terms) == SQLITE_ROW)
                terms << SearchText::quoted(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_terms, 0))));
            if (terms.isEmpty())
                return rows;
            groups << u'(' + terms.join(QStringLiteral(" OR ")) + u')';
        }
        return groups.isEmpty() ? rows : rows + run(m_rows, groups.join(QStringLiteral(" AND ")), 4);
    }

private:
    static int run(sqlite3_stmt *statement, const QString &expression, int columns)
    {
        const QByteArray bytes = expression.toUtf8();
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < columns; ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
            ++rows;
        }
        return rows;
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    sqlite3_stmt *m_terms = nullptr;
    sqlite3_stmt *m_rows = nullptr;
};

// The index's own work for one query, without a thread's wake-up in it: a
// query queued behind another starts on the index's thread as the first
// ends, so the time between their two answers is the second query alone.
double indexQueryMs(SearchIndex &index, const QString &query)
{
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::condition_variable answered;
    std::array<Clock::time_point, 2> at;
    int count = 0;
    for (int n = 0; n < 2; ++n) {
        index.searchLater(query, 30, [&, n](StoreResult<QList<SearchHit>> hits) {
            const Clock::time_point now = Clock::now();
            benchmark::DoNotOptimize(hits);
            std::lock_guard lock(mutex);
            at[n] = now;
            ++count;
            answered.notify_one();
        });
    }
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return count == 2; });
    return std::chrono::duration<double, std::milli>(at[1] - at[0]).count();
}

// The palette over the library, on a clock the benchmark steps.
struct PaletteRun
{
    explicit PaletteRun(Library &lib)
        : defaults(lib.dir.filePath(QStringLiteral("defaults.json")))
        , settings(defaults, {})
        , workspace(lib.store->mainContext(), defaults)
        , palette(environment(lib, workspace, settings, clock))
    {
        palette.resize(1000, 720);
        palette.show();
    }

    static CommandPaletteView::Environment environment(
        Library &lib, WorkspaceState &workspace, AppSettings &settings, SteppedClock &clock)
    {
        CommandPaletteView::Environment made;
        made.workspace = &workspace;
        made.settings = &settings;
        made.search = [model = lib.model.get()](const QString &query) { return model->search(query); };
        made.clock = &clock;
        return made;
    }

    // One keystroke's query: the field changes, the wait ends, the model's
    // hits arrive, the list is rebuilt and what changed is painted.
    double keystrokeMs(const QString &query)
    {
        palette.field()->clear();
        clock.fire();
        QCoreApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        QEventLoop loop;
        QObject::connect(&palette, &CommandPaletteView::hitsChanged, &loop, &QEventLoop::quit);
        palette.field()->setText(query);
        clock.fire();
        loop.exec();
        // What the new hits changed is painted, as the event loop paints it
        // before the next frame: the palette's pending updates are flushed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        return elapsedMs(timer);
    }

    UserDefaults defaults;
    AppSettings settings;
    WorkspaceState workspace;
    SteppedClock clock;
    CommandPaletteView palette;
};

// One keystroke's query through the palette: the field changes, the wait
// ends, the model's hits arrive, the list is rebuilt and painted.
void BM_QueryAfterKeystroke(benchmark::State &state, QStringList queries)
{
    Library &lib = library();
    const QString indexPath = lib.dir.filePath(QStringLiteral("SearchIndex/search.db"));
    BareQuery bare(indexPath);
    const std::unique_ptr<SearchIndex> index = SearchIndex::open(indexPath).take();
    PaletteRun run(lib);
    CommandPaletteView &palette = run.palette;

    double oursMs = 0;
    double floorMs = 0;
    double wordsMs = 0;
    double worstMs = 0;
    double worstFloorMs = 0;
    double modelMs = 0;
    double indexMs = 0;
    double fullRepaintMs = 0;
    qsizetype hits = 0;
    int next = 0;
    for (auto _ : state) {
        const QString query = queries.at(next++ % queries.size());
        const double ms = run.keystrokeMs(query);
        oursMs += ms;
        hits += palette.hits().size();
        // For reference: the whole overlay painted again, changed or not.
        QElapsedTimer timer;
        timer.start();
        palette.repaint();
        fullRepaintMs += elapsedMs(timer);

        timer.restart();
        {
            QFutureWatcher<QList<SearchHit>> watcher;
            QEventLoop modelLoop;
            QObject::connect(&watcher, &QFutureWatcherBase::finished, &modelLoop, &QEventLoop::quit);
            watcher.setFuture(lib.model->search(query));
            if (!watcher.isFinished())
                modelLoop.exec();
            benchmark::DoNotOptimize(watcher.result());
        }
        modelMs += elapsedMs(timer);
        indexMs += indexQueryMs(*index, query);

        timer.restart();
        benchmark::DoNotOptimize(bare.run(query));
        const double floor = elapsedMs(timer);
        floorMs += floor;
        if (ms > worstMs) {
            worstMs = ms;
            worstFloorMs = floor;
        }
        timer.restart();
        benchmark::DoNotOptimize(bare.runWords(query));
        wordsMs += elapsedMs(timer);
    }
    const double n = double(state.iterations());
    state.counters["query_ms"] = oursMs / n;
    state.counters["worst_query_ms"] = worstMs;
    state.counters["worst_query_floor_ms"] = worstFloorMs;
    state.counters["model_query_ms"] = modelMs / n;
    state.counters["model_ratio_to_floor"] = modelMs / floorMs;
    state.counters["index_query_ms"] = indexMs / n;
    state.counters["index_ratio_to_floor"] = indexMs / floorMs;
    state.counters["bare_match_ms"] = floorMs / n;
    state.counters["ratio_to_floor"] = oursMs / floorMs;
    state.counters["bare_word_match_ms"] = wordsMs / n;
    state.counters["ratio_to_word_match"] = oursMs / wordsMs;
    state.counters["hits"] = double(hits) / n;
    state.counters["full_repaint_ms"] = fullRepaintMs / n;
}

// Waits for the search model's write that is running or queued.
void waitForWrite(SearchModel &model, const std::function<bool()> &start)
{
    QEventLoop loop;
    QObject::connect(&model, &SearchModel::writeFinished, &loop, &QEventLoop::quit);
    if (start())
        loop.exec();
}

// A title made anew for each edit, from the library's words, so that the
// edit changes words and not only their order.
QString editedTitle(int n)
{
    static const QStringList words = vocabulary();
    return QStringLiteral("%1 %2 edit%3").arg(words.at(21 + n % 3000), words.at(21 + (n * 7) % 3000)).arg(n);
}

// A keystroke in the palette just after a task was edited and the index's
// update for the edit began, as the update that follows an edit by 2 s would;
// beside the same query on an idle index and its bare MATCH.
void BM_QueryAfterEdit(benchmark::State &state, QStringList queries)
{
    Library &lib = library();
    BareQuery bare(lib.dir.filePath(QStringLiteral("SearchIndex/search.db")));
    PaletteRun run(lib);
    double afterEditMs = 0;
    double idleMs = 0;
    double floorMs = 0;
    int next = 0;
    for (auto _ : state) {
        const QString query = queries.at(next % queries.size());
        // Each measured query follows another one, so that neither of the two
        // finds its pages in the cache from running just before.
        const QString other = queries.at((next + 1) % queries.size());
        (void)run.keystrokeMs(other);
        TodoTask *task = lib.tasks.at((next * 7919) % lib.tasks.size());
        task->setTitle(editedTitle(next));
        ++next;
        QCoreApplication::processEvents(); // the store reports the change
        // The write may end while the keystroke's hits are awaited.
        bool written = false;
        QEventLoop writeLoop;
        const QMetaObject::Connection connection
            = QObject::connect(lib.model.get(), &SearchModel::writeFinished, &writeLoop, [&written, &writeLoop] {
                  written = true;
                  writeLoop.quit();
              });
        const bool writing = lib.model->update();
        afterEditMs += run.keystrokeMs(query);
        if (writing && !written)
            writeLoop.exec();
        QObject::disconnect(connection);

        (void)run.keystrokeMs(other);
        idleMs += run.keystrokeMs(query);
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(bare.run(query));
        floorMs += elapsedMs(timer);
    }
    const double n = double(state.iterations());
    state.counters["query_after_edit_ms"] = afterEditMs / n;
    state.counters["query_idle_ms"] = idleMs / n;
    state.counters["bare_match_ms"] = floorMs / n;
    state.counters["ratio_to_idle"] = afterEditMs / idleMs;
    state.counters["ratio_to_floor"] = afterEditMs / floorMs;
}

// The bare statements that rewrite one row on a plain connection, in one
// transaction: the row and its words deleted and inserted again.
class BareRowWrite
{
public:
    explicit BareRowWrite(const QString &path)
    {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        for (auto [slot, sql] : {
                 std::pair(&m_delete, "DELETE FROM search WHERE rowid = ?"),
                 std::pair(&m_insert,
                     "INSERT INTO search (rowid, kind, key, title, subtitle, content, title_fold, content_fold) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 std::pair(&m_wordsDelete, "INSERT INTO search_words (search_words, rowid, words) VALUES ('delete', ?, ?)"),
                 std::pair(&m_wordsInsert, "INSERT INTO search_words (rowid, words) VALUES (?, ?)"),
             })
            sqlite3_prepare_v2(m_db, sql, -1, slot, nullptr);
    }
    ~BareRowWrite()
    {
        for (sqlite3_stmt *statement : { m_delete, m_insert, m_wordsDelete, m_wordsInsert })
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }

    // Rewrites row `rowID` from `before` to `after`, the folds and words
    // worked out ahead.
    double rewriteMs(qint64 rowID, const IndexEntry &after, const QString &oldWords)
    {
        const QString titleFold = SearchText::fold(after.title);
        const QString contentFold = SearchText::fold(after.content);
        QSet<QStringView> set;
        SearchText::addWords(titleFold, set);
        SearchText::addWords(contentFold, set);
        QString words;
        for (const QStringView word : std::as_const(set))
            words += word + u' ';
        const auto bind = [](sqlite3_stmt *statement, int parameter, const QString &value) {
            sqlite3_bind_text16(statement, parameter, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
        };
        QElapsedTimer timer;
        timer.start();
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_int64(m_wordsDelete, 1, rowID);
        bind(m_wordsDelete, 2, oldWords);
        sqlite3_step(m_wordsDelete);
        sqlite3_reset(m_wordsDelete);
        sqlite3_bind_int64(m_delete, 1, rowID);
        sqlite3_step(m_delete);
        sqlite3_reset(m_delete);
        const QString values[] { rawValue(after.kind), after.key, after.title, after.subtitle, after.content,
            titleFold, contentFold };
        sqlite3_bind_int64(m_insert, 1, rowID);
        for (int column = 0; column < 7; ++column)
            bind(m_insert, column + 2, values[column]);
        sqlite3_step(m_insert);
        sqlite3_reset(m_insert);
        sqlite3_bind_int64(m_wordsInsert, 1, rowID);
        bind(m_wordsInsert, 2, words);
        sqlite3_step(m_wordsInsert);
        sqlite3_reset(m_wordsInsert);
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        return elapsedMs(timer);
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_delete = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    sqlite3_stmt *m_wordsDelete = nullptr;
    sqlite3_stmt *m_wordsInsert = nullptr;
};

// The words a row was written with, as the floor must tell them again.
QString rowWords(const IndexEntry &entry)
{
    QSet<QStringView> set;
    const QString titleFold = SearchText::fold(entry.title);
    const QString contentFold = SearchText::fold(entry.content);
    SearchText::addWords(titleFold, set);
    SearchText::addWords(contentFold, set);
    QString words;
    for (const QStringView word : std::as_const(set))
        words += word + u' ';
    return words;
}

// An edit until the index is current: the record changed in the store, its
// change reported, the model's update collected, written and reported back;
// against the bare rewrite of the same row (on a copy of the index, so that
// both write into an index of the same size).
void BM_EditToCurrent(benchmark::State &state, bool note)
{
    Library &lib = library();
    ModelContext &context = lib.store->mainContext();
    const QString copyPath = lib.dir.filePath(QStringLiteral("bare-rows.db"));
    QFile::remove(copyPath);
    {
        // A settled copy: no write in flight (a write queued by the model's
        // own timer ends before the next one starts).
        QCoreApplication::processEvents();
        waitForWrite(*lib.model, [&lib] { return lib.model->update(); });
        waitForWrite(*lib.model, [&lib] { return lib.model->rebuild(), true; });
        sqlite3 *db = nullptr;
        sqlite3_open(lib.dir.filePath(QStringLiteral("SearchIndex/search.db")).toUtf8().constData(), &db);
        sqlite3_exec(db, QStringLiteral("VACUUM INTO '%1'").arg(copyPath).toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    BareRowWrite bare(copyPath);
    const QList<Note *> notes = context.fetch<Note>();
    double oursMs = 0;
    double floorMs = 0;
    int next = 0;
    for (auto _ : state) {
        const int n = next++;
        IndexEntry before;
        IndexEntry after;
        QElapsedTimer timer;
        timer.start();
        if (note) {
            // A word typed into a note of about 5 KB.
            Note *edited = notes.at((n * 7919) % notes.size());
            before = IndexEntry { SearchKind::note, QString(), edited->title(), QString(), edited->content() };
            edited->setContent(edited->content() + u' ' + editedTitle(n));
            after = IndexEntry { SearchKind::note, QString(), edited->title(), QString(), edited->content() };
            after.position = SearchModel::recordPosition(SearchKind::note, edited->persistentModelID().storeKey);
        } else {
            TodoTask *task = lib.tasks.at((n * 7919) % lib.tasks.size());
            before = IndexEntry { SearchKind::task, QString(), task->title(), QString(), task->noteText() };
            task->setTitle(editedTitle(n));
            after = IndexEntry { SearchKind::task, QString(), task->title(), QString(), task->noteText() };
            after.position = SearchModel::recordPosition(SearchKind::task, task->persistentModelID().storeKey);
        }
        QCoreApplication::processEvents(); // the store reports the change
        waitForWrite(*lib.model, [&lib] { return lib.model->update(); });
        oursMs += elapsedMs(timer);

        floorMs += bare.rewriteMs(after.position, after, rowWords(before));
    }
    const double iterations = double(state.iterations());
    state.counters["edit_to_current_ms"] = oursMs / iterations;
    state.counters["bare_rewrite_ms"] = floorMs / iterations;
    state.counters["ratio_to_floor"] = oursMs / floorMs;
}

// What a rebuild writes besides the rows, worked out ahead for the floor:
// each row's words, and every word of the library once.
struct SubstringRows
{
    std::vector<QString> words;
    QStringList vocabulary;
};

SubstringRows substringRows(const std::vector<std::pair<QString, QString>> &folded)
{
    SubstringRows made;
    QSet<QString> vocabulary;
    for (const auto &[title, content] : folded) {
        QSet<QStringView> words;
        SearchText::addWords(title, words);
        SearchText::addWords(content, words);
        QString joined;
        for (const QStringView word : std::as_const(words)) {
            joined.append(word);
            joined.append(u' ');
            vocabulary.insert(word.toString());
        }
        made.words.push_back(joined);
    }
    made.vocabulary = QStringList(vocabulary.begin(), vocabulary.end());
    return made;
}

// The floor of a rebuild: the rows already collected and folded, their words
// worked out, inserted with one prepared statement per table in one
// transaction into empty tables of the same layout on a plain connection.
double bareBulkInsert(const QString &path, const QList<IndexEntry> &rows,
    const std::vector<std::pair<QString, QString>> &folded, const SubstringRows &substring)
{
    QFile::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    QStringList statements = SearchIndex::substringIndexStatements();
    statements.prepend(SearchIndex::schemaStatement());
    for (const QString &statement : std::as_const(statements))
        sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO search (rowid, kind, key, title, subtitle, content, title_fold, content_fold) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        -1, &insert, nullptr);
    sqlite3_stmt *wordsInsert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO search_words (rowid, words) VALUES (?, ?)", -1, &wordsInsert, nullptr);
    sqlite3_stmt *termsInsert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO search_terms (term) VALUES (?)", -1, &termsInsert, nullptr);
    const auto bind = [](sqlite3_stmt *statement, int parameter, const QString &value) {
        sqlite3_bind_text16(statement, parameter, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
    };
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const IndexEntry &row = rows[i];
        const QString values[] { rawValue(row.kind), row.key, row.title, row.subtitle, row.content,
            folded[size_t(i)].first, folded[size_t(i)].second };
        sqlite3_bind_int64(insert, 1, i + 1);
        for (int column = 0; column < 7; ++column)
            bind(insert, column + 2, values[column]);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_bind_int64(wordsInsert, 1, i + 1);
        bind(wordsInsert, 2, substring.words[size_t(i)]);
        sqlite3_step(wordsInsert);
        sqlite3_reset(wordsInsert);
    }
    for (const QString &term : substring.vocabulary) {
        bind(termsInsert, 1, term);
        sqlite3_step(termsInsert);
        sqlite3_reset(termsInsert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = elapsedMs(timer);
    sqlite3_finalize(insert);
    sqlite3_finalize(wordsInsert);
    sqlite3_finalize(termsInsert);
    sqlite3_close(db);
    return ms;
}

void BM_FullRebuild(benchmark::State &state)
{
    Library &lib = library();
    std::vector<std::pair<QString, QString>> folded;
    for (const IndexEntry &row : lib.rows)
        folded.emplace_back(SearchText::fold(row.title), SearchText::fold(row.content));
    const SubstringRows substring = substringRows(folded);
    const QString floorPath = lib.dir.filePath(QStringLiteral("bare.db"));

    double oursMs = 0;
    double floorMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QEventLoop loop;
        QObject::connect(lib.model.get(), &SearchModel::writeFinished, &loop, &QEventLoop::quit);
        lib.model->rebuild();
        loop.exec();
        oursMs += elapsedMs(timer);

        floorMs += bareBulkInsert(floorPath, lib.rows, folded, substring);
    }
    const double n = double(state.iterations());
    state.counters["rebuild_ms"] = oursMs / n;
    state.counters["bare_insert_ms"] = floorMs / n;
    state.counters["ratio_to_floor"] = oursMs / floorMs;
}

} // namespace

// Words that many notes hold (the full-text query fills the limit), a title
// word, and a fragment from inside words (the substring fallback runs).
BENCHMARK_CAPTURE(BM_QueryAfterKeystroke, common_words, QStringList { "meet", "proj", "budget re", "café" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK_CAPTURE(BM_QueryAfterKeystroke, mid_word_fallback, QStringList { "eeti", "ojec", "udge" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK_CAPTURE(BM_QueryAfterKeystroke, nothing_found, QStringList { "zqxv", "qqzx" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_QueryAfterEdit, common_words, QStringList { "meet", "proj", "budget re", "café" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_EditToCurrent, task_title, false)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_EditToCurrent, note_text, true)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_FullRebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The generated library is about half a gigabyte: never leave it behind.
    if (madeLibrary)
        madeLibrary->dir.remove();
    return 0;
}
