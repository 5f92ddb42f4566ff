// The search database on real SQLite FTS5 files: opening and the table's
// layout, replaceAll and its atomicity, and the two-stage search.

#include "SearchIndex/SearchIndex.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace kelvo;

namespace {

// A second, plain connection to the database file, for looking at and
// tampering with what the index wrote.
class RawDatabase
{
public:
    // sqlite3_open creates a missing file but not a missing folder, so a test that comes here
    // before the index has opened the path makes the folder itself. A failure ends the process
    // through qFatal, because it means broken setup and not a failed expectation.
    explicit RawDatabase(const QString &path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(path));
    }
    ~RawDatabase() { sqlite3_close(m_db); }

    void exec(const char *sql)
    {
        char *message = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK)
            qFatal("%s: %s", sql, message);
    }

    // Every value of every row, columns joined by "|", NULL as "<null>".
    QStringList rows(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            qFatal("%s: %s", sql, sqlite3_errmsg(m_db));
        QStringList rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList values;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // The type is asked before the text, since sqlite3_column_text gives a null
                // pointer for NULL and fromUtf8 would turn that into an empty string. Without the
                // check, a NULL column and an empty one would look the same to the tests.
                values << (sqlite3_column_type(statement, i) == SQLITE_NULL
                        ? QStringLiteral("<null>")
                        : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, i))));
            }
            rows << values.join(u'|');
        }
        // The statement has to be finalized before the destructor runs: sqlite3_close refuses to
        // close a connection that still has an open statement.
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3 *m_db = nullptr;
};

// Content comes before subtitle here, the reverse of IndexEntry's own order, so that the subtitle
// can be left out. Keep that in mind when turning a note() call into a braced IndexEntry.
IndexEntry note(const QString &key, const QString &title, const QString &content, const QString &subtitle = {})
{
    return IndexEntry { SearchKind::note, key, title, subtitle, content };
}

QStringList ids(const QList<SearchHit> &hits)
{
    QStringList result;
    for (const SearchHit &hit : hits)
        result << hit.id();
    return result;
}

// The rows every search test runs against, in this order.
QList<IndexEntry> corpus()
{
    return {
        note(u"school"_qs, u"Zápis"_qs, u"Dnes ve škole: škola začíná v osm.\nDruhý řádek."_qs, u"Deník"_qs),
        note(u"todo"_qs, u"Weekly plan"_qs, u"to do: finish the report"_qs),
        note(u"to-only"_qs, u"Tomorrow"_qs, u"just tomatoes"_qs),
        IndexEntry { SearchKind::task, u"T1"_qs, u"Report draft"_qs, u"Work"_qs, u"send it on friday"_qs },
        note(u"report-content"_qs, u"Misc"_qs, u"the report is somewhere in here"_qs),
        IndexEntry { SearchKind::file, u"/notes/Kolace.md"_qs, u"Koláče"_qs, u"Recipes"_qs, u""_qs },
        note(u"mid"_qs, u"Na škole"_qs, u"Výlet do naškola, kde jsme byli"_qs),
    };
}

} // namespace

// Each test opens an index of its own, in memory or under a fresh path, so the tests share no rows
// and do not depend on the order they run in. A slot whose name ends in _data fills the table for
// the slot of the same name without that ending, which Qt Test then runs once per table row.
class TestSearchIndex : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_fileNumber = 0;

    // Gives a new folder at each call: db1/search.db, then db2/search.db. The folder is not
    // created here; either opening the index makes it, or a test that plants a file first calls
    // mkpath.
    QString newPath() { return m_dir.filePath(QStringLiteral("db%1/search.db").arg(++m_fileNumber)); }

    // Ends the process on failure because the QVERIFY macros return without a value and so cannot
    // stand in a function that returns one. A test that expects opening to fail calls
    // SearchIndex::open directly. With std::nullopt the index lives in memory.
    static std::unique_ptr<SearchIndex> open(const std::optional<QString> &path)
    {
        StoreResult<std::unique_ptr<SearchIndex>> opened = SearchIndex::open(path);
        if (!opened)
            qFatal("cannot open the index: %s", qPrintable(opened.error().message));
        return opened.take();
    }

    // Stands outside the slots section, so Qt Test does not take it for a test although it shares
    // its name with the search() slot below. Tests that expect an error call index.search
    // themselves, since a failure here ends the process.
    static QList<SearchHit> search(SearchIndex &index, const QString &query, int limit)
    {
        StoreResult<QList<SearchHit>> hits = index.search(query, limit);
        if (!hits)
            qFatal("search failed: %s", qPrintable(hits.error().message));
        return hits.value();
    }

private Q_SLOTS:
    void opensInMemoryEmptyAndPrivate()
    {
        auto first = open(std::nullopt);
        // replaceAll returns an optional error, so the negation means that the write succeeded.
        // The same holds for update in the tests below.
        QVERIFY(!first->replaceAll({ note(u"a"_qs, u"Alpha"_qs, u""_qs) }));
        QCOMPARE(ids(search(*first, u"alpha"_qs, 10)), QStringList { u"note|a"_qs });
        auto second = open(std::nullopt);
        QVERIFY(search(*second, u"alpha"_qs, 10).isEmpty());
    }

    void createsTheTableWithItsFolder()
    {
        const QString path = newPath();
        auto index = open(path);
        QVERIFY(QFile::exists(path));
        RawDatabase raw(path);
        // SQLite keeps the statement as written, less its IF NOT EXISTS.
        QCOMPARE(raw.rows("SELECT sql FROM sqlite_master WHERE name = 'search'"),
            QStringList { SearchIndex::schemaStatement().replace(u"IF NOT EXISTS "_qs, QString()) });
        // The comparison above would pass with any tokenizer, since both sides come from
        // schemaStatement(). This pins the one whose diacritic folding the searches rely on.
        QVERIFY(SearchIndex::schemaStatement().contains(u"tokenize = 'unicode61 remove_diacritics 2'"_qs));
    }

    void keepsRowsAcrossOpenings()
    {
        const QString path = newPath();
        // The index is a temporary that is destroyed at the end of this statement, so the file is
        // closed before it is opened again below.
        QVERIFY(!open(path)->replaceAll(corpus()));
        auto reopened = open(path);
        QCOMPARE(ids(search(*reopened, u"weekly"_qs, 10)), QStringList { u"note|todo"_qs });
    }

    void resetsAnOlderLayout()
    {
        const QString path = newPath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            // The inner block closes this connection before the index opens the file, so the index
            // meets a finished file that nobody else holds.
            RawDatabase raw(path);
            raw.exec("CREATE VIRTUAL TABLE search USING fts5(kind UNINDEXED, key UNINDEXED, title, "
                     "subtitle UNINDEXED, content)");
            raw.exec("INSERT INTO search VALUES ('note', 'old', 'Old row', '', 'kept before')");
        }
        auto index = open(path);
        RawDatabase raw(path);
        // The row planted above is gone: an older layout is emptied, not converted. The tests that
        // follow this check show that the new table has the folded column and takes rows.
        QCOMPARE(raw.rows("SELECT COUNT(*) FROM search"), QStringList { u"0"_qs });
        QCOMPARE(raw.rows("SELECT COUNT(*) FROM pragma_table_info('search') WHERE name = 'content_fold'"),
            QStringList { u"1"_qs });
        QVERIFY(!index->replaceAll({ note(u"n"_qs, u"New"_qs, u""_qs) }));
        QCOMPARE(ids(search(*index, u"new"_qs, 5)), QStringList { u"note|n"_qs });
    }

    void resetsAnIndexWithoutTheSubstringIndex()
    {
        // The layout before the trigram index: the same table, no version.
        const QString path = newPath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            RawDatabase raw(path);
            // The main table is made from the current statement, so its columns are right and only
            // the missing version and substring tables can tell the index that it must start over.
            raw.exec(SearchIndex::schemaStatement().toUtf8().constData());
            raw.exec("INSERT INTO search (kind, key, title, subtitle, content, title_fold, content_fold) "
                     "VALUES ('note', 'old', 'Old row', '', 'kept before', 'old row', 'kept before')");
        }
        auto index = open(path);
        RawDatabase raw(path);
        QCOMPARE(raw.rows("SELECT COUNT(*) FROM search"), QStringList { u"0"_qs });
        QStringList made;
        // The loop variable is a copy because replace() changes the string in place. The
        // descending name order of the query puts search_words before search_terms, so
        // substringIndexStatements() has to list them in that order too.
        for (QString statement : SearchIndex::substringIndexStatements())
            made << statement.replace(u"IF NOT EXISTS "_qs, QString());
        QCOMPARE(raw.rows("SELECT sql FROM sqlite_master WHERE name IN ('search_words', 'search_terms') "
                          "ORDER BY name DESC"),
            made);
        QVERIFY(!index->replaceAll({ note(u"n"_qs, u"New"_qs, u"a substring"_qs) }));
        // "ubstr" stands inside "substring" and starts no word, so the full-text stage cannot find
        // it and a hit proves that the new substring index is filled and used.
        QCOMPARE(ids(search(*index, u"ubstr"_qs, 5)), QStringList { u"note|n"_qs });
        index.reset();
        // Opened again at the current version, the rows stay.
        QCOMPARE(ids(search(*open(path), u"ubstr"_qs, 5)), QStringList { u"note|n"_qs });
    }

    void replacesAFileThatIsNoDatabase()
    {
        const QString path = newPath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // These bytes do not begin with the SQLite file header. SQLite reads the file lazily, so
        // the problem shows at the first real access and not when the connection is opened; the
        // index still has to come back usable.
        file.write(QByteArray(8192, 'x'));
        file.close();
        auto index = open(path);
        QVERIFY(!index->replaceAll({ note(u"n"_qs, u"Fresh"_qs, u""_qs) }));
        QCOMPARE(ids(search(*index, u"fresh"_qs, 5)), QStringList { u"note|n"_qs });
    }

    void failsWhenTheFolderCannotBeMade()
    {
        const QString blocker = m_dir.filePath(QStringLiteral("plain-file"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The path runs through a plain file, so making the folder fails with ENOTDIR. The
        // system's text for that error is what the message is expected to end with.
        const StoreResult<std::unique_ptr<SearchIndex>> opened
            = SearchIndex::open(blocker + QStringLiteral("/SearchIndex/search.db"));
        QVERIFY(!opened);
        QVERIFY2(opened.error().message.endsWith(u"(Not a directory)"), qPrintable(opened.error().message));
    }

    // The index holds the full text of notes and linked files: with the
    // usual umask its folder is made 0700 and its files 0600, and ones made
    // looser before are tightened when it opens.
    void indexIsPrivate()
    {
        // Under umask 022 a folder would by default come out as 0755 and a file as 0644, so 0700
        // and 0600 can only be the index's own doing. The umask belongs to the whole process, and
        // the guard puts it back even when a failed check returns early.
        const mode_t umaskBefore = ::umask(022);
        const auto restore = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
        const QString path = newPath();
        const QString folder = QFileInfo(path).absolutePath();
        // Returns -1 when stat fails, which equals no expected mode, so a missing file fails the
        // comparison instead of passing unnoticed.
        const auto modeOf = [](const QString &file) {
            struct stat status = {};
            return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                             : -1;
        };
        // The first run checks a folder and file that the index creates. The modes are then
        // loosened to 0755 and 0644, and the second run checks that opening tightens what already
        // exists.
        for (int run = 0; run < 2; ++run) {
            {
                auto index = open(path);
                QVERIFY(!index->replaceAll({ note(u"n"_qs, u"Diary"_qs, u"secret"_qs) }));
                QCOMPARE(modeOf(folder), 0700);
                QCOMPARE(modeOf(path), 0600);
            }
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        }
    }

    void replaceAllWritesExactlyTheEntries()
    {
        const QString path = newPath();
        auto index = open(path);
        // The corpus goes in first so that the comparison below also shows that none of its rows
        // outlive the second call.
        QVERIFY(!index->replaceAll(corpus()));
        QVERIFY(!index->replaceAll({
            IndexEntry { SearchKind::file, u"/b.md"_qs, u"Škola B"_qs, u"Docs"_qs, u"Ünïcode\nText"_qs },
            IndexEntry { SearchKind::task, u"A"_qs, u"Task A"_qs, u"Tasks"_qs, u""_qs },
        }));
        RawDatabase raw(path);
        // Ordering by rowid shows that the rows were stored in the order given. The folded columns
        // lose case and diacritics but keep the line break: "Škola B" becomes "skola b". The empty
        // content of the task is stored as an empty string, since a NULL would print as "<null>".
        QCOMPARE(raw.rows("SELECT kind, key, title, subtitle, content, title_fold, content_fold "
                          "FROM search ORDER BY rowid"),
            (QStringList { u"file|/b.md|Škola B|Docs|Ünïcode\nText|skola b|unicode\ntext"_qs,
                u"task|A|Task A|Tasks||task a|"_qs }));

        QVERIFY(!index->replaceAll({}));
        QCOMPARE(raw.rows("SELECT COUNT(*) FROM search"), QStringList { u"0"_qs });
    }

    void aFailedReplaceAllKeepsThePreviousRows()
    {
        const QString path = newPath();
        auto index = open(path);
        QVERIFY(!index->replaceAll(corpus()));
        const qint64 size = QFileInfo(path).size();

        // The database file may not grow much beyond its size: the write
        // fails part of the way through the new rows.
        QList<IndexEntry> large;
        // 3000 rows of 2000 characters make about 6 million characters of content, far above the
        // 256 KiB of growth allowed below, so the write is certain to hit the limit.
        for (int i = 0; i < 3000; ++i)
            large << note(QString::number(i), u"Large"_qs, QString(2000, QChar(u'a' + i % 26)));
        rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default SIGXFSZ kills the process that exceeds the limit. Ignored, it lets the write
        // call fail with EFBIG, which SQLite can report as an error and roll back from.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Only the soft limit is lowered. An unprivileged process may raise that again up to the
        // hard limit, which the restore below depends on.
        limited.rlim_cur = rlim_t(size + 256 * 1024);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const std::optional<StoreError> error = index->replaceAll(large);
        // The limit and the handler apply to the whole process, so both are restored before the
        // first check that could return early or write test output.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY(error);

        // The same open index must still answer from the old rows, which covers the connection's
        // state after the failure. The count taken through a second connection after closing
        // covers the file.
        QCOMPARE(ids(search(*index, u"weekly"_qs, 10)), QStringList { u"note|todo"_qs });
        QVERIFY(search(*index, u"large"_qs, 10).isEmpty());
        index.reset();
        RawDatabase raw(path);
        QCOMPARE(raw.rows("SELECT COUNT(*) FROM search"), QStringList { QString::number(corpus().size()) });
    }

    void aCancelledReplaceAllKeepsThePreviousRows()
    {
        auto index = open(newPath());
        QVERIFY(!index->replaceAll(corpus()));
        const std::atomic<bool> cancelled { true };
        // The flag is already set before the call, so no thread or timing is involved. Cancelling
        // is reported as an error, hence the check without a negation.
        QVERIFY(index->replaceAll({ note(u"n"_qs, u"New"_qs, u""_qs) }, &cancelled));
        QVERIFY(search(*index, u"new"_qs, 5).isEmpty());
        QCOMPARE(ids(search(*index, u"weekly"_qs, 10)), QStringList { u"note|todo"_qs });
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected"); // "id => snippet"

        // The query splits into "to" and "do". The row "to-only" has words that start with "to",
        // namely "Tomorrow" and "tomatoes", but none that starts with "do", so it must not appear.
        QTest::newRow("hyphen: two required word prefixes")
            << u"to-do"_qs << 10 << QStringList { u"note|todo => to do: finish the report"_qs };
        // "škole" in the title of "mid" puts that row ahead of "school", which matches in its
        // content only, although "school" comes first in the corpus.
        QTest::newRow("word prefix, full-text")
            << u"škol"_qs << 10
            << QStringList { u"note|mid => Výlet do naškola, kde jsme byli"_qs,
                   u"note|school => Dnes ve škole: škola začíná v osm.\nDruhý řádek."_qs };
        // Both stages take part. The word "škola" in "school" is a full-text match and comes
        // first; "mid" has "škole", which does not start with the query, and is added by the
        // fallback for the "škola" inside "naškola".
        QTest::newRow("capital with caron finds the small letter")
            << u"ŠKOLA"_qs << 10
            << QStringList { u"note|school => Dnes ve škole: škola začíná v osm.\nDruhý řádek."_qs,
                   u"note|mid => Výlet do naškola, kde jsme byli"_qs };
        // No word starts with "ola", so the hits stand in corpus order and not by rank: "škola",
        // "Koláče", "naškola". The fallback's snippet has a space where the full-text snippet
        // above keeps the line break.
        QTest::newRow("fragment from inside a word: fallback only")
            << u"ola"_qs << 10
            << QStringList { u"note|school => Dnes ve škole: škola začíná v osm. Druhý řádek."_qs,
                   u"file|/notes/Kolace.md => "_qs, u"note|mid => Výlet do naškola, kde jsme byli"_qs };
        QTest::newRow("fallback hit matching in the title only has no snippet")
            << u"oláč"_qs << 10 << QStringList { u"file|/notes/Kolace.md => "_qs };
        QTest::newRow("title outranks content")
            << u"report"_qs << 10
            << QStringList { u"task|T1 => send it on friday"_qs, u"note|todo => to do: finish the report"_qs,
                   u"note|report-content => the report is somewhere in here"_qs };
        // The same query as above with room for two: the full-text hits fill the limit and the
        // third one drops off.
        QTest::newRow("limit reached by full text: no fallback")
            << u"report"_qs << 2
            << QStringList { u"task|T1 => send it on friday"_qs, u"note|todo => to do: finish the report"_qs };
        QTest::newRow("substring of a content word")
            << u"oma"_qs << 10 << QStringList { u"note|to-only => just tomatoes"_qs };
        // Nothing in this query is a letter or a digit, so it leaves no token to search for, and
        // the result is empty and not an error.
        QTest::newRow("punctuation only") << u" -- ?! "_qs << 10 << QStringList();
        QTest::newRow("nothing matches") << u"zebra"_qs << 10 << QStringList();
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        auto index = open(std::nullopt);
        QVERIFY(!index->replaceAll(corpus()));
        QStringList found;
        // Id and snippet are joined into one string so that a single comparison covers order,
        // identity and snippet. A hit without a snippet ends in "=> ".
        for (const SearchHit &hit : search(*index, query, limit))
            found << hit.id() + u" => " + hit.snippet;
        QCOMPARE(found, expected);
    }

    void fallbackAppendsOnlyNewHitsUpToTheLimit()
    {
        auto index = open(std::nullopt);
        // "pla" is a prefix of "plan" (full text) and inside "display"
        // (fallback only); the row found by both comes once.
        QVERIFY(!index->replaceAll({
            note(u"a"_qs, u"Plan"_qs, u"a plan"_qs),
            note(u"b"_qs, u"Display"_qs, u"the display"_qs),
            note(u"c"_qs, u"Replay"_qs, u"a replay"_qs),
            note(u"d"_qs, u"Airplane"_qs, u"an airplane"_qs),
        }));
        QCOMPARE(ids(search(*index, u"pla"_qs, 10)),
            (QStringList { u"note|a"_qs, u"note|b"_qs, u"note|c"_qs, u"note|d"_qs }));
        // Full text finds only "a", which leaves room for one more. The fallback fills it with
        // "b", the first of its rows in stored order.
        QCOMPARE(ids(search(*index, u"pla"_qs, 2)), (QStringList { u"note|a"_qs, u"note|b"_qs }));
    }

    void fallback_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        // "eeti" has the runs "eet" and "eti": "teeth, retina" holds both,
        // apart, and is no hit.
        QTest::newRow("runs of a token standing apart are no hit")
            << u"eeti"_qs << QStringList { u"note|meeting"_qs };
        // Two letters are fewer than a trigram, so no run of three can be looked up, yet "meeting"
        // and "retina" must both be found.
        QTest::newRow("short token only")
            << u"ti"_qs << QStringList { u"note|meeting"_qs, u"note|apart"_qs };
        // "teeth" holds both "eth" and "ee". "meeting" holds "ee" alone and is left out, because a
        // row needs all the tokens.
        QTest::newRow("a short token beside a long one")
            << u"eth ee"_qs << QStringList { u"note|apart"_qs };
        // "gum" does start a word, but "ntal" starts none. Full text needs both, so the hit comes
        // from the fallback, with one token found in the title and the other in the content.
        QTest::newRow("tokens in title and content") << u"ntal gum"_qs << QStringList { u"note|dental"_qs };
        QTest::newRow("folded: capital with caron") << u"ŠKOL"_qs << QStringList { u"note|skola"_qs };
        // "teeth, retina" would hold this only if the words were run together. A match has to lie
        // within one word.
        QTest::newRow("a word ends, the next begins") << u"ethret"_qs << QStringList();
        // "b" is inside 600 words of one row: too many to look rows up by.
        QTest::newRow("a token in very many words") << u"b"_qs << QStringList { u"note|apart"_qs, u"note|many"_qs };
        // "eeti" alone would find "meeting"; the token that is in no word must empty the whole
        // result.
        QTest::newRow("one token in no word") << u"eeti qqzx"_qs << QStringList();
        QTest::newRow("nothing holds it") << u"qqzx"_qs << QStringList();
    }

    void fallback()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        auto index = open(std::nullopt);
        QStringList manyWords;
        // Makes "ab1" to "ab600", 600 different words that hold "b" without starting with it. For
        // the query "b" the row "apart" is expected too, because of its title "Xb".
        for (int i = 1; i <= 600; ++i)
            manyWords << u"ab"_qs + QString::number(i);
        // No word starts with a query token, so only the fallback finds.
        QVERIFY(!index->replaceAll({
            note(u"meeting"_qs, u"Xa"_qs, u"a meeting"_qs),
            note(u"apart"_qs, u"Xb"_qs, u"teeth, retina"_qs),
            note(u"dental"_qs, u"Dental"_qs, u"a gum"_qs),
            note(u"skola"_qs, u"Xd"_qs, u"naškole"_qs),
            note(u"many"_qs, u"Xe"_qs, manyWords.join(u' ')),
        }));
        QCOMPARE(ids(search(*index, query, 10)), expected);
    }

    void oneRowForEachIdentityTheFirstGiven()
    {
        auto index = open(std::nullopt);
        QVERIFY(!index->replaceAll({
            IndexEntry { SearchKind::file, u"/x/a.md"_qs, u"Shared"_qs, u"Outer"_qs, u""_qs },
            IndexEntry { SearchKind::file, u"/x/a.md"_qs, u"Shared"_qs, u"Inner"_qs, u""_qs },
        }));
        // Both entries have the same kind and key and so are one identity. The subtitle tells
        // which of them was stored.
        const QList<SearchHit> hits = search(*index, u"shared"_qs, 10);
        QCOMPARE(ids(hits), QStringList { u"file|/x/a.md"_qs });
        QCOMPARE(hits[0].subtitle, u"Outer"_qs);
    }

    void rowsStandInTheOrderOfTheirPositions()
    {
        // The fallback reads rows in order: it shows where each row stands.
        auto index = open(std::nullopt);
        // The title begins with "Findme", and the tests search for "indm" from inside it, so the
        // full-text ranking has no part in the order seen.
        const auto at = [](const QString &key, qint64 position) {
            IndexEntry entry { SearchKind::note, key, u"Findme "_qs + key, u""_qs, u""_qs };
            entry.position = position;
            return entry;
        };
        // Given as c, a, b with positions 30, 10 and 10, the rows must come out as a, b, c: sorted
        // by position, with the tie between a and b settled by the order given.
        QVERIFY(!index->replaceAll({ at(u"c"_qs, 30), at(u"a"_qs, 10), at(u"b"_qs, 10) }));
        QCOMPARE(ids(search(*index, u"indm"_qs, 10)), (QStringList { u"note|a"_qs, u"note|b"_qs, u"note|c"_qs }));
        // A new row takes its position (the next free one); a rewritten row keeps its place.
        QVERIFY(!index->update({ at(u"d"_qs, 10), at(u"a"_qs, 99) }, {}));
        // Position 10 is taken, so d lands behind a and b but still ahead of c at 30. The 99 given
        // for a changes nothing, since a already has a row.
        QCOMPARE(ids(search(*index, u"indm"_qs, 10)),
            (QStringList { u"note|a"_qs, u"note|b"_qs, u"note|d"_qs, u"note|c"_qs }));
    }

    void updateWritesWhatDiffersAndRemovesWords_data()
    {
        // A file is searched on a connection of its own, beside the one that
        // writes; a search after an update has returned sees it all the same.
        QTest::addColumn<bool>("inFile");
        QTest::newRow("in memory") << false;
        QTest::newRow("file") << true;
    }

    void updateWritesWhatDiffersAndRemovesWords()
    {
        QFETCH(bool, inFile);
        auto index = open(inFile ? std::optional(newPath()) : std::nullopt);
        QVERIFY(!index->replaceAll(
            { note(u"a"_qs, u"Alpha"_qs, u"uniqueword shared"_qs), note(u"b"_qs, u"Beta"_qs, u"shared"_qs) }));
        // Same text, new stamp: the row stays, the stamp is kept.
        IndexEntry stamped = note(u"b"_qs, u"Beta"_qs, u"shared"_qs);
        stamped.stamp = u"s1"_qs;
        // One call covers three cases: b changes only its stamp, c is new, and a is removed by its
        // key.
        QVERIFY(!index->update({ stamped, note(u"c"_qs, u"Gamma"_qs, u"newword"_qs) }, { { SearchKind::note, u"a"_qs } }));
        // A row written without a stamp is still listed, with an empty one. That a is absent shows
        // that its row is gone.
        QCOMPARE(index->stamps(SearchKind::note).value(),
            (QHash<QString, QString> { { u"b"_qs, u"s1"_qs }, { u"c"_qs, QString() } }));
        // The removed row's own word is gone from the substring index too.
        QVERIFY(ids(search(*index, u"niquewor"_qs, 10)).isEmpty());
        // The removed row held "shared" as well. The word has to stay in the substring index for
        // as long as b holds it.
        QCOMPARE(ids(search(*index, u"hare"_qs, 10)), QStringList { u"note|b"_qs });
        QCOMPARE(ids(search(*index, u"ewwor"_qs, 10)), QStringList { u"note|c"_qs });
    }

    // Random updates from a small vocabulary (rows written, rewritten and
    // removed, a word dropped by one row and taken up by another within one
    // update): the words the substring index knows are exactly those the
    // rows hold, each once, and each finds the rows that hold it.
    void substringIndexHoldsExactlyTheRowsWords()
    {
        const QString path = newPath();
        auto index = open(path);
        QVERIFY(!index->replaceAll({}));
        const QStringList vocabulary { u"alpha"_qs, u"beta"_qs, u"gamma"_qs, u"delta"_qs, u"omega"_qs,
            u"zeta"_qs, u"theta"_qs, u"kappa"_qs };
        // The fixed default makes each run repeat the same updates. A failure message names the
        // seed, and setting the variable to another number tries a different sequence.
        const uint seed = qEnvironmentVariableIsSet("KELVO_INDEX_SEED")
            ? qEnvironmentVariable("KELVO_INDEX_SEED").toUInt()
            : 7u;
        QRandomGenerator random(seed);
        // The model that the index is checked against: it is changed alongside the lists passed to
        // update, so after each round it holds what the table should hold.
        QHash<QString, QString> rows; // key -> content
        for (int round = 0; round < 60; ++round) {
            QList<IndexEntry> written;
            QList<IndexKey> removed;
            QSet<QString> touched;
            for (int change = 0; change < 4; ++change) {
                const QString key = QString::number(random.bounded(8));
                // A key is changed at most once per update, so no update both writes and removes
                // the same row. A repeated draw is skipped, which leaves some rounds with fewer
                // than four changes.
                if (touched.contains(key))
                    continue;
                touched.insert(key);
                if (rows.contains(key) && random.bounded(3) == 0) {
                    removed.append({ SearchKind::note, key });
                    rows.remove(key);
                    continue;
                }
                QStringList words;
                // The bound is drawn afresh at each check of the condition, which gives one to
                // three words, possibly repeated. Drawing it once before the loop would change the
                // sequence that a given seed produces.
                for (int w = 0; w < 1 + int(random.bounded(3)); ++w)
                    words << vocabulary.at(random.bounded(vocabulary.size()));
                rows.insert(key, words.join(u' '));
                written.append(note(key, u"Row"_qs, rows.value(key)));
            }
            QVERIFY(!index->update(written, removed));

            // The word "row" comes from the title that all the rows share, so it is expected
            // unless no row is left.
            QStringList expected { u"row"_qs };
            if (rows.isEmpty())
                expected.clear();
            for (const QString &content : std::as_const(rows))
                expected += content.split(u' ');
            // Duplicates are removed from the expected list but not from the one read from the
            // table, so a word stored twice makes the comparison fail.
            expected.removeDuplicates();
            expected.sort();
            RawDatabase raw(path);
            QStringList terms = raw.rows("SELECT term FROM search_terms");
            terms.sort();
            QCOMPARE(terms, expected);
            // This local list hides the helper function of the same name, which is why the call
            // further down is written ::ids.
            QStringList ids = raw.rows("SELECT term FROM search_term_ids");
            ids.sort();
            QCOMPARE(ids, expected);
            for (const QString &word : std::as_const(expected)) {
                // A piece from inside the word goes through the substring index.
                const QString piece = word.mid(1, 2);
                // The piece can occur in other words than the one it was cut from: "et" from
                // "beta" is also in "zeta" and "theta". The expected rows are therefore worked out
                // by looking for the piece in the text, not for the word.
                QStringList holders;
                for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
                    if (QString(u"row "_qs + row.value()).contains(piece))
                        holders << u"note|"_qs + row.key();
                }
                holders.sort();
                // At most eight keys exist, so the limit of 20 cannot cut the result. Both lists
                // are sorted because only the set of rows matters here.
                QStringList found = ::ids(search(*index, piece, 20));
                found.sort();
                QVERIFY2(found == holders, qPrintable(u"seed %1, round %2, %3: %4"_qs.arg(seed).arg(round)
                                                           .arg(word, found.join(u','))));
            }
        }
    }

    // A search does not wait for rows being written: it is answered from the
    // rows of the last commit while the write is still open.
    void aSearchDuringAnUpdateReadsTheRowsBeforeIt()
    {
        const QString path = newPath();
        auto index = open(path);
        QVERIFY(!index->replaceAll(corpus()));
        QList<IndexEntry> rows;
        // The new titles all hold "Weekly", so a search that read uncommitted rows would show
        // them. The contents come to almost 14 million characters, meant to spill out of the page
        // cache before the commit.
        for (int i = 0; i < 4000; ++i)
            rows << note(u"new%1"_qs.arg(i), u"Weekly %1"_qs.arg(i), u"word%1 "_qs.arg(i).repeated(400));
        const QString log = path + u"-wal"_qs;
        // The log may already hold pages from replaceAll, so the test waits for it to grow past
        // this size and not merely to exist.
        const qint64 logBefore = QFileInfo(log).size();
        std::atomic<bool> cancelled { false };
        std::thread writer([&] { (void)index->update(rows, {}, &cancelled); });
        // A failed check returns early, and destroying a std::thread that is still joinable ends
        // the process. Being declared after the thread, the rows and the index, the guard runs
        // before any of them is destroyed, and setting the flag first keeps the join short.
        const auto joined = qScopeGuard([&] {
            cancelled = true;
            writer.join();
        });
        // Pages of a write too large for the cache go to the log long before
        // it commits.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(log).size() > logBefore, 20000);

        // This thread blocks on the semaphore without running an event loop, so the callback
        // cannot depend on one here. Acquiring it also makes the list written by the callback
        // visible to this thread.
        QSemaphore answered;
        QStringList hits;
        index->searchLater(u"weekly"_qs, 10, [&](StoreResult<QList<SearchHit>> result) {
            hits = result ? ids(result.value()) : QStringList { u"failed"_qs };
            answered.release();
        });
        const bool beforeTheWriteEnded = answered.tryAcquire(1, 20000);
        cancelled = true;
        // After a timeout the callback is still to come and refers to locals of this function. The
        // write has just been cancelled, so the test waits for the answer before a check can
        // return and take those locals away.
        if (!beforeTheWriteEnded)
            answered.acquire();
        QVERIFY(beforeTheWriteEnded);
        QCOMPARE(hits, QStringList { u"note|todo"_qs });
    }

    void rowsOfUnknownKindAreSkippedAndNullReadsEmpty()
    {
        const QString path = newPath();
        auto index = open(path);
        {
            RawDatabase raw(path);
            // The index is opened first so that the tables exist; these rows then bypass its own
            // checks. Row 3 has a valid kind with NULL texts and is the only one that should come
            // back.
            raw.exec("INSERT INTO search (rowid, kind, key, title, subtitle, content, title_fold, content_fold) "
                     "VALUES (1, 'bogus', 'x', 'Marker', '', '', 'marker', ''), "
                     "(2, NULL, 'y', 'Marker', '', '', 'marker', ''), "
                     "(3, 'task', 'z', 'Marker', NULL, NULL, 'marker', NULL)");
            // The substring index, as replaceAll keeps it beside the rows.
            raw.exec("INSERT INTO search_words (rowid, words) VALUES (1, 'marker'), (2, 'marker'), (3, 'marker')");
            raw.exec("INSERT INTO search_terms (term) VALUES ('marker')");
        }
        // "marker" goes through full text and "arke" through the substring index, so both ways of
        // reading rows are checked for unknown kinds and NULL columns.
        for (const QString &query : { u"marker"_qs, u"arke"_qs }) {
            const QList<SearchHit> hits = search(*index, query, 10);
            QCOMPARE(ids(hits), QStringList { u"task|z"_qs });
            QCOMPARE(hits[0].subtitle, QString());
            QCOMPARE(hits[0].snippet, QString());
        }
    }

    void aQueryWithoutTokensNeverReachesTheDatabase()
    {
        const QString path = newPath();
        auto index = open(path);
        {
            RawDatabase raw(path);
            // With the table gone, a query that touches it fails, so a successful empty result
            // shows that the database was not asked. The search for "word" at the end confirms
            // that the drop has this effect.
            raw.exec("DROP TABLE search");
        }
        StoreResult<QList<SearchHit>> none = index->search(u"  ¿…? "_qs, 10);
        QVERIFY(none);
        QVERIFY(none.value().isEmpty());
        QVERIFY(!index->search(u"word"_qs, 10));
    }

    void aQueryOfVeryManyTokensStillRuns()
    {
        auto index = open(std::nullopt);
        QVERIFY(!index->replaceAll(corpus()));
        QStringList words;
        for (int i = 0; i < 20000; ++i)
            words << u"report"_qs;
        StoreResult<QList<SearchHit>> hits = index->search(words.join(u' '), 10);
        QVERIFY2(hits, hits ? "" : qPrintable(hits.error().message));
        // Repeating a token must not change the result: these are the same three rows that a
        // single "report" finds in the corpus.
        QCOMPARE(hits.value().size(), 3);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSearchIndex)
#include "tst_searchindex.moc"
