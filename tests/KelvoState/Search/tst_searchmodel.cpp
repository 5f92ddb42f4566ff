// The search model over a real store and a real SQLite FTS5 index: the rows
// it collects, the linked files it reads, the 2-second rebuild and searching.

#include "../SystemServices/ManualClock.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Search/SearchModel.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/SqliteDatabase.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace kelvo;
using namespace std::chrono_literals;

namespace {

// Joins the five fields with bars, so a whole row can be compared as one string. An empty field
// keeps its place: a task with no note text ends in a bar, as in "Loose end|Tasks|".
QString describe(const IndexEntry &entry)
{
    return QStringList { rawValue(entry.kind), entry.key, entry.title, entry.subtitle, entry.content }.join(
        u'|');
}

// Keeps the order of the entries, so a comparison against an expected list checks the order of the
// rows as well as their contents.
QStringList describe(const QList<IndexEntry> &entries)
{
    QStringList rows;
    for (const IndexEntry &entry : entries)
        rows << describe(entry);
    return rows;
}

// The title is the file name without its last suffix, so "Plan.md" gives "Plan". The path is not
// opened here, which lets a test list an item that cannot be read as a file.
FolderItem markdown(const QString &path)
{
    return FolderItem { path, FolderItem::Kind::markdown, QFileInfo(path).completeBaseName(), {} };
}

FolderItem folder(const QString &path, QList<FolderItem> children)
{
    return FolderItem { path, FolderItem::Kind::folder, QFileInfo(path).fileName(), std::move(children) };
}

// Everything an index file holds that a search can see, one text per row:
// the rows in their order, the bookkeeping beside them, the words and which
// rows hold each word (the words table keeps no text of its own, so each
// word is looked up).
QStringList dumpIndex(const QString &path)
{
    StoreResult<std::unique_ptr<SqliteDatabase>> opened = SqliteDatabase::open(path, false);
    // qFatal ends the whole test run. QVERIFY is no choice here, because it leaves with a bare
    // return and this function must return a list.
    if (!opened)
        qFatal("cannot open %s", qPrintable(path));
    std::unique_ptr<SqliteDatabase> db = opened.take();
    QStringList dump;
    // Turns each row of a query into one line, "label: a|b|c". step() gives false both at the end
    // of the rows and on an error, so failed() is asked after the loop; without it a broken read
    // would pass for a short table.
    const auto rows = [&db, &dump](const QString &label, const QString &sql, int columns) {
        std::unique_ptr<SqliteStatement> statement = db->prepare(sql);
        if (!statement)
            qFatal("cannot prepare %s", qPrintable(sql));
        while (statement->step()) {
            QStringList values;
            for (int column = 0; column < columns; ++column)
                values << statement->text(column);
            dump << label + u": "_qs + values.join(u'|');
        }
        if (statement->failed())
            qFatal("cannot read %s", qPrintable(sql));
    };
    // The rowid is part of the line, so two indexes count as equal only if they also number their
    // rows alike.
    rows(u"row"_qs,
        u"SELECT rowid, kind, key, title, subtitle, content, title_fold, content_fold FROM search ORDER BY rowid"_qs, 8);
    // hex() turns the fingerprint into plain digits, so it can be joined and compared as text
    // whatever bytes it holds.
    rows(u"state"_qs, u"SELECT kind, key, row, hex(fingerprint), stamp FROM search_rows ORDER BY kind, key"_qs, 5);
    // The words come first, then the ids that point at them. The LEFT JOIN of the second query
    // keeps an id whose word is missing, so such an id still leaves a line in the dump instead of
    // dropping out of it.
    rows(u"term"_qs, u"SELECT term FROM search_terms ORDER BY term"_qs, 1);
    // Every word id names the row of its word.
    rows(u"term id"_qs,
        u"SELECT i.term, t.term = i.term FROM search_term_ids AS i LEFT JOIN search_terms AS t ON t.rowid = i.id "
        "ORDER BY i.term"_qs,
        2);
    // The fts5vocab table of type "row" lists each distinct word of search_words once. It is made
    // in the temp schema, so the index file being dumped is not changed. A true result from exec()
    // means an error here.
    if (db->exec(u"CREATE VIRTUAL TABLE temp.words_vocabulary USING fts5vocab(main, search_words, row)"_qs))
        qFatal("cannot read the words");
    QStringList words;
    {
        std::unique_ptr<SqliteStatement> statement = db->prepare(u"SELECT term FROM temp.words_vocabulary ORDER BY term"_qs);
        while (statement->step())
            words << statement->text(0);
    }
    // Prepared once and used again for each word, so every round must reset the statement before
    // it binds the next one.
    std::unique_ptr<SqliteStatement> holders
        = db->prepare(u"SELECT rowid FROM search_words WHERE search_words MATCH ? ORDER BY rowid"_qs);
    for (const QString &word : std::as_const(words)) {
        holders->reset();
        // The quotes make the word an FTS5 string, so it is looked up as text and cannot be read
        // as query syntax.
        holders->bindText(0, u'"' + word + u'"');
        QStringList rowIDs;
        while (holders->step())
            rowIDs << holders->text(0);
        dump << u"word: "_qs + word + u" in "_qs + rowIDs.join(u',');
    }
    // Inserting a command into the column named after the table is how FTS5 is told to check
    // itself; no row is stored. A failed check adds a "damaged" line, which makes the dump differ
    // from that of a sound index.
    for (const QString &table : { u"search"_qs, u"search_words"_qs, u"search_terms"_qs }) {
        if (db->exec(u"INSERT INTO %1 (%1) VALUES ('integrity-check')"_qs.arg(table)))
            dump << u"damaged: "_qs + table;
    }
    return dump;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and for each data row of it,
// so every run starts with an empty store and index. Index writes end in the background; the tests
// wait for writeFinished before they search.
class TestSearchModel : public QObject
{
    Q_OBJECT

private:
    // The order of these members matters: they are destroyed from the last to the first, so the
    // model goes before the clock and the context it was given, and the directory goes after
    // everything that keeps files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KelvoStore> m_store;
    std::unique_ptr<ManualClock> m_clock;
    // Tests may replace the model to play a restart. The new one knows nothing of the folder
    // source set on the old one, so a test that needs linked files must set it again.
    std::unique_ptr<SearchModel> m_model;

    ModelContext &context() const { return m_store->mainContext(); }

    // Hands the new record to the context and returns a plain pointer. The caller keeps no share
    // in the record, so the pointer must not be used after the record is deleted or the store is
    // gone.
    template<typename T, typename... Args>
    T *insert(Args &&...args)
    {
        return context().insert(std::make_shared<T>(std::forward<Args>(args)...));
    }

    // Creates missing parent folders and replaces a file that is already there. The path returned
    // is inside the temporary directory, and the file is closed on return, so the model can read
    // it at once.
    QString writeFile(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Blocks until the search has ended. It does not wait for an update, so rows changed just
    // before are found only if a write has been waited for.
    QList<SearchHit> search(const QString &text)
    {
        QFuture<QList<SearchHit>> future = m_model->search(text);
        future.waitForFinished();
        return future.result();
    }

    // The ids have the form "kind|key" and stay in the order of the hits. Tests that expect
    // several hits and do not care about their ranking sort them first.
    QStringList searchIDs(const QString &text)
    {
        QStringList ids;
        for (const SearchHit &hit : search(text))
            ids << hit.id();
        return ids;
    }

    // A note and a linked Markdown file that both hold `text`, indexed;
    // returns the ids their hits have, sorted.
    QStringList indexNoteAndFile(const QString &text, const QString &fileName)
    {
        // A note takes its body first and its title second. The title "Week" shares no word with
        // the text, so a hit on the note has to come from its body.
        auto *note = insert<Note>(text, u"Week"_qs);
        const QString path = writeFile(u"Linked/"_qs + fileName, text.toUtf8());
        // The path is captured by value because the model keeps this function and calls it after
        // the helper has returned.
        m_model->setFolderSource([=] {
            return QList<SearchModel::IndexedFolder> { { u"L"_qs, QFileInfo(path).absolutePath(),
                { markdown(path) } } };
        });
        rebuildNow();
        QStringList ids { u"note|"_qs + uuidString(note->id()), u"file|"_qs + path };
        ids.sort();
        return ids;
    }

    // Runs an update now and waits until its write, if any, has ended.
    bool updateNow()
    {
        QSignalSpy written(m_model.get(), &SearchModel::writeFinished);
        // Without anything to write there is no signal either, so the helper returns false at once
        // instead of sitting out the ten seconds.
        if (!m_model->update())
            return false;
        // wait() runs the event loop until a further signal arrives. It relies on the model
        // reporting the end after update() has returned; a signal sent during that call would be
        // recorded, but wait() would not see it.
        return written.wait(10000);
    }

    // Runs a rebuild now and waits until its write has ended.
    void rebuildNow()
    {
        QSignalSpy written(m_model.get(), &SearchModel::writeFinished);
        m_model->rebuild();
        // A failure here marks the test as failed but returns only from this helper, so the
        // calling test still runs on.
        QVERIFY(written.wait(10000));
    }

    // A new model over the store writes everything into its index (a rebuild,
    // or the first update); returns how often it told of the end of a write.
    int writeEverything(bool rebuild)
    {
        // The results tell the failures apart: -1 when the first update found nothing to write, 0
        // when no end was reported in time, otherwise the number of signals, which should be 1.
        SearchModel::Environment environment;
        environment.indexPath = m_dir->filePath(QStringLiteral("cache/SearchIndex/search.db"));
        environment.clock = m_clock.get();
        // The new model is built before the assignment destroys the old one, so for a moment both
        // exist over the same index file.
        m_model = std::make_unique<SearchModel>(context(), environment);
        QSignalSpy written(m_model.get(), &SearchModel::writeFinished);
        if (rebuild)
            m_model->rebuild();
        else if (!m_model->update())
            return -1;
        if (!written.wait(20000))
            return 0;
        // wait() returns at the first signal. The extra time lets further ones arrive, so a model
        // that reported the end of each partial write would give a count above 1.
        QTest::qWait(50);
        return int(written.size());
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        KelvoStore::Environment environment = KelvoStore::Environment::standard();
        // The standard environment is kept except for its directory, which is moved into the
        // temporary one so that the tests work on a store of their own.
        environment.directory = m_dir->filePath(QStringLiteral("store"));
        StoreResult<std::unique_ptr<KelvoStore>> opened = KelvoStore::open(true, environment);
        QVERIFY(opened);
        m_store = opened.take();
        // Records stay unsaved unless a test calls save() itself, so no save happens at a moment
        // the test did not choose.
        context().setAutosaveEnabled(false);
        // This clock moves only when a test advances it. An update that a store change has
        // scheduled therefore stays pending, and the tests decide when the rows are written.
        m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 5, 15), QTime(10, 30), QTimeZone::utc()));
        SearchModel::Environment model;
        model.indexPath = m_dir->filePath(QStringLiteral("cache/SearchIndex/search.db"));
        model.clock = m_clock.get();
        m_model = std::make_unique<SearchModel>(context(), model);
        // Nothing has created "cache/SearchIndex" before this point, so this also checks that the
        // model makes the missing folders of its index path.
        QVERIFY(m_model->hasIndex());
    }

    void cleanup()
    {
        // The model holds a reference to the context and a pointer to the clock, so it has to go
        // first. The directory goes last, once nothing has files open in it.
        m_model.reset();
        m_clock.reset();
        m_store.reset();
        m_dir.reset();
    }

    // Collects the rows straight from the records, without touching the index. Tasks come before
    // notes, completed tasks stay in, and whatever is in the Trash is left out.
    void recordRows()
    {
        auto *work = insert<TaskList>(u"Work"_qs);
        auto *inList = insert<TodoTask>(u"Call Ann"_qs);
        inList->setList(work);
        inList->setNoteText(u"about the offer"_qs);
        auto *loose = insert<TodoTask>(u"Loose end"_qs);
        auto *done = insert<TodoTask>(u"Done already"_qs);
        done->setIsCompleted(true);
        auto *trashed = insert<TodoTask>(u"In the Trash"_qs);
        trashed->setDeletedAt(QDateTime::currentDateTimeUtc());

        auto *outer = insert<Notebook>(u"A"_qs);
        Notebook *inner = Notebook::create(u"B"_qs, outer).get();
        auto *nested = insert<Note>(u"# Body"_qs, u""_qs);
        nested->setNotebook(inner);
        auto *blank = insert<Note>(u"text"_qs, u"  "_qs);
        auto *trashedNote = insert<Note>(u"gone"_qs, u"Old"_qs);
        trashedNote->setDeletedAt(QDateTime::currentDateTimeUtc());

        // The fallbacks show here: a task without a list gets "Tasks" as its subtitle, and an
        // empty title becomes "Untitled". A title of two spaces is not empty and stays as it is.
        // The heading "# Body" is stored as "Body".
        QCOMPARE(describe(m_model->collectRecordRows()),
            (QStringList {
                u"task|"_qs + uuidString(inList->id()) + u"|Call Ann|Work|about the offer"_qs,
                u"task|"_qs + uuidString(loose->id()) + u"|Loose end|Tasks|"_qs,
                u"task|"_qs + uuidString(done->id()) + u"|Done already|Tasks|"_qs,
                u"note|"_qs + uuidString(nested->id()) + u"|Untitled|A › B|Body"_qs,
                u"note|"_qs + uuidString(blank->id()) + u"|  ||text"_qs,
            }));
    }

    // A note and a linked file are found by what a reader sees: their task
    // marker comments are neither found nor shown, and their snippets hold
    // no markup.
    void markupAndMarkersAreNeitherFoundNorShown()
    {
        const QString text = u"# Errands\n- [ ] Call **Ann** about the _offer_ <!-- kelvo:task:1A2B3C4D -->\n"
                             u"See [the plan](https://example.com/plan) first.\n"_qs;
        const QStringList expected = indexNoteAndFile(text, u"Errands.md"_qs);
        // These are the words of the marker comment, and they stand nowhere else in the text or in
        // the titles. A single hit would mean that the marker had reached the index.
        for (const QString &hidden : { u"kelvo"_qs, u"task"_qs, u"1A2B3C4D"_qs })
            QVERIFY2(search(hidden).isEmpty(), qPrintable(hidden));
        // Whole words go through the full-text index, a piece of a word
        // through the substring fallback: both snippets read plainly.
        for (const QString &query : { u"offer"_qs, u"rrand"_qs }) {
            const QList<SearchHit> hits = search(query);
            QStringList ids;
            for (const SearchHit &hit : hits) {
                ids << hit.id();
                for (const QString &markup : { u"<!--"_qs, u"**"_qs, u"#"_qs, u"[ ]"_qs, u"]("_qs, u"_"_qs })
                    QVERIFY2(!hit.snippet.contains(markup), qPrintable(query + u": "_qs + hit.snippet));
                // Either word will do, because the snippet need not start at the heading. The
                // search for "rrand" matches inside "Errands", and the one for "offer" matches in
                // the task line.
                QVERIFY2(hit.snippet.contains(u"rrands"_qs) || hit.snippet.contains(u"offer"_qs), qPrintable(hit.snippet));
            }
            ids.sort();
            QCOMPARE(ids, expected);
        }
        const QList<SearchHit> offer = search(u"offer"_qs);
        // first() must not be called on an empty list, so the hits are checked before the snippet
        // is read.
        QVERIFY(!offer.isEmpty());
        QVERIFY2(offer.first().snippet.contains(u"Call Ann about the offer"_qs), qPrintable(offer.first().snippet));
    }

    // Where a link leads and an image's path are a note's text too: a word
    // of either finds the note and the linked file, whole (full-text) or in
    // part (the substring fallback), with a snippet free of the markup.
    // The task marker on the same line stays out.
    void linkTargetsAndImagePathsAreFound_data()
    {
        // A link or an image is shown as its label followed by its target in parentheses, so the
        // image must give a snippet with "Sprint (assets/whiteboard". The pieces "oadma" and
        // "iteboa" lie inside "roadmap" and "whiteboard" and start no word, which leaves them to
        // the substring fallback.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("shown");
        QTest::newRow("word of a link target") << u"roadmap"_qs << u"draft (https://example.com/roadmap"_qs;
        QTest::newRow("piece of a link target") << u"oadma"_qs << u"draft (https://example.com/roadmap"_qs;
        QTest::newRow("word of an image path") << u"whiteboard"_qs << u"Sprint (assets/whiteboard"_qs;
        QTest::newRow("piece of an image path") << u"iteboa"_qs << u"Sprint (assets/whiteboard"_qs;
    }
    void linkTargetsAndImagePathsAreFound()
    {
        QFETCH(QString, query);
        QFETCH(QString, shown);
        const QString text = u"# Plans\n- [ ] Read the [draft](https://example.com/roadmap-2027) "
                             u"<!-- kelvo:task:1A2B3C4D -->\n![Sprint](assets/whiteboard-photo.png)\n"_qs;
        const QStringList expected = indexNoteAndFile(text, u"Plans.md"_qs);
        const QList<SearchHit> hits = search(query);
        QStringList ids;
        for (const SearchHit &hit : hits) {
            ids << hit.id();
            QVERIFY2(hit.snippet.contains(shown), qPrintable(hit.snippet));
            for (const QString &markup : { u"<!--"_qs, u"]("_qs, u"!["_qs })
                QVERIFY2(!hit.snippet.contains(markup), qPrintable(hit.snippet));
        }
        ids.sort();
        // The loop above checks nothing when there are no hits. This comparison catches that case,
        // and it also demands that both the note and the file are found.
        QCOMPARE(ids, expected);
        QVERIFY(search(u"kelvo"_qs).isEmpty());
    }

    void notebookPathSurvivesACycle()
    {
        auto *a = insert<Notebook>(u"A"_qs);
        Notebook *b = Notebook::create(u"B"_qs, a).get();
        // A now lies in B and B in A. The path of a note in B must go up through B and A and stop
        // when it meets B again, which gives each name once: "A › B".
        a->setParent(b);
        auto *note = insert<Note>(u""_qs, u"n"_qs);
        note->setNotebook(b);
        QCOMPARE(SearchModel::notebookPath(*note), u"A › B"_qs);
        QCOMPARE(SearchModel::notebookPath(*insert<Note>()), QString());
    }

    void linkedFileRows()
    {
        const QString root = m_dir->filePath(u"Linked"_qs);
        const QString plan = writeFile(u"Linked/Plan.md"_qs, "# Plan\nship it");
        const QString deep = writeFile(u"Linked/sub/dir/Deep.md"_qs, "deep text");
        // A folder where the file should be: it cannot be read as one.
        const QString locked = root + u"/Locked.md"_qs;
        QVERIFY(QDir().mkpath(locked));
        const QString outside = writeFile(u"Outside/Elsewhere.md"_qs, "outside text");
        const QString escape = m_dir->filePath(u"Linked/Escape.md"_qs);
        // The link lies inside the linked folder but leads out of it. Its row keeps the name
        // "Escape" while its content must stay empty.
        QVERIFY(QFile::link(outside, escape));
        // "sub" is linked too, before the outer folder's tree is walked.
        m_model->setFolderSource([=] {
            // Deep.md is reached through both folders under the same path. The first folder that
            // lists it wins, so it gets the subtitle "Inner" and no second row from "Outer".
            return QList<SearchModel::IndexedFolder> {
                { u"Inner"_qs, root + u"/sub"_qs, { folder(root + u"/sub/dir"_qs, { markdown(deep) }) } },
                { u"Outer"_qs, root,
                    { markdown(plan),
                        folder(root + u"/sub"_qs, { folder(root + u"/sub/dir"_qs, { markdown(deep) }) }),
                        markdown(locked), markdown(escape) } },
            };
        });
        // The work is split in two: this call lists the files with their titles and folders, and
        // readFileRows() then reads their contents. A file whose text cannot be taken still gives
        // a row, so it can be found by its name.
        const QList<SearchModel::FileSource> files = m_model->collectFileSources();
        QCOMPARE(describe(SearchModel::readFileRows(files, nullptr)),
            (QStringList { u"file|"_qs + deep + u"|Deep|Inner|deep text"_qs,
                u"file|"_qs + plan + u"|Plan|Outer|Plan\nship it"_qs, u"file|"_qs + locked + u"|Locked|Outer|"_qs,
                u"file|"_qs + escape + u"|Escape|Outer|"_qs }));

        rebuildNow();
        QCOMPARE(searchIDs(u"deep"_qs), QStringList { u"file|"_qs + deep });
        QCOMPARE(searchIDs(u"locked"_qs), QStringList { u"file|"_qs + locked });
        // The word stands only in the file behind the link, so a hit would mean that the link had
        // been followed out of the folder.
        QVERIFY(searchIDs(u"outside"_qs).isEmpty());
    }

    void filesOfTheLinkedFoldersState()
    {
        const QString plan = writeFile(u"Linked/Plan.md"_qs, "# Plan\nship the roof");
        // A file one folder further down, to check that the whole tree of the linked folder is
        // indexed and not just its top level.
        writeFile(u"Linked/sub/Deep.md"_qs, "deep text");
        LinkedFoldersState folders(context());
        folders.loadFolders();
        folders.linkFolder(QUrl::fromLocalFile(m_dir->filePath(u"Linked"_qs)));
        QCOMPARE(folders.folders().size(), 1);
        m_model->setLinkedFolders(&folders);

        rebuildNow();
        const QList<SearchHit> hits = search(u"roof"_qs);
        QCOMPARE(hits.size(), 1);
        // The key is the path with symbolic links resolved. The temporary directory may itself lie
        // behind such a link, so the path as written could differ from the key.
        QCOMPARE(hits[0].id(), u"file|"_qs + QFileInfo(plan).canonicalFilePath());
        QCOMPARE(hits[0].subtitle, u"Linked"_qs);
        QCOMPARE(searchIDs(u"deep"_qs).size(), 1);
    }

    void longFilesAreCutAfterTheirFirstCharacters()
    {
        // Decomposed letters: two UTF-16 units, one character each.
        const QByteArray head = QStringLiteral("e\u0301").repeated(SearchModel::maxFileCharacters - 1).toUtf8();
        // The "x" is the last character that still fits. With a limit of 3 the file would start
        // with two accented letters and "x": 3 characters but 5 UTF-16 units, which is 2 * (3 - 1)
        // + 1. A cut that counted units would come too early, and " tailword" must be gone.
        const QString path = writeFile(u"Linked/Long.md"_qs, head + "x tailword");
        m_model->setFolderSource([=] {
            return QList<SearchModel::IndexedFolder> { { u"L"_qs, QFileInfo(path).absolutePath(), { markdown(path) } } };
        });
        const QList<IndexEntry> rows = SearchModel::readFileRows(m_model->collectFileSources(), nullptr);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].content.size(), 2 * (SearchModel::maxFileCharacters - 1) + 1);
        QVERIFY(rows[0].content.endsWith(u"\u0301x"_qs));
    }

    void withoutFolderSourceNoFilesButRecords()
    {
        // The query below is in small letters while the title starts with a capital, so the hit
        // also shows that case does not matter.
        insert<TodoTask>(u"Findable task"_qs);
        rebuildNow();
        QCOMPARE(searchIDs(u"findable"_qs).size(), 1);
        QVERIFY(m_model->collectFileSources().isEmpty());
    }

    void trashedTasksAreNotFoundCompletedAre()
    {
        auto *done = insert<TodoTask>(u"Quarterly review"_qs);
        done->setIsCompleted(true);
        insert<TodoTask>(u"Quarterly trash"_qs)->setDeletedAt(QDateTime::currentDateTimeUtc());
        rebuildNow();
        QCOMPARE(searchIDs(u"quarterly"_qs), QStringList { u"task|"_qs + uuidString(done->id()) });
        // A query without any word in it must give an empty result rather than an error from the
        // full-text query.
        QVERIFY(searchIDs(u"?!"_qs).isEmpty());
    }

    void triggersOneSecondApartGiveOneUpdateTwoSecondsAfterTheLast()
    {
        QSignalSpy written(m_model.get(), &SearchModel::writeFinished);
        insert<TodoTask>(u"Debounced"_qs);
        // The store's change schedules the update by itself.
        QCoreApplication::processEvents();
        // The change reaches the model through the event loop, so the events have to be processed
        // before the pending call can be counted.
        QCOMPARE(m_clock->pendingCalls(), 1);
        // Each trigger replaces the pending call and starts the two seconds again. With triggers
        // at 0, 1 and 2 seconds the update is due at 4: at 3.999 nothing has been written and one
        // call is still pending, and the last millisecond runs it.
        m_clock->advance(1s);
        m_model->scheduleUpdate();
        m_clock->advance(1s);
        m_model->scheduleUpdate();
        m_clock->advance(1999ms);
        QCoreApplication::processEvents();
        QVERIFY(written.isEmpty());
        QCOMPARE(m_clock->pendingCalls(), 1);
        m_clock->advance(1ms);
        QCOMPARE(m_clock->pendingCalls(), 0);
        QVERIFY(written.wait(10000));
        // Far past any delay that was started earlier. A call left over from the first triggers
        // would run now and push the count above 1.
        m_clock->advance(10s);
        QTest::qWait(50);
        QCOMPARE(written.size(), 1);
        QCOMPARE(searchIDs(u"debounced"_qs).size(), 1);
    }

    void theLastRebuildsRowsWin()
    {
        auto *task = insert<TodoTask>(u"First title"_qs);
        QSignalSpy written(m_model.get(), &SearchModel::writeFinished);
        // The event loop does not run between these calls, so no end of a write is seen until all
        // five rebuilds are queued. Each one carries the title of its own round, and the rows of
        // the fifth must be what remains.
        for (int i = 0; i < 5; ++i) {
            task->setTitle(QStringLiteral("Title%1").arg(i));
            m_model->rebuild();
        }
        QTRY_COMPARE_WITH_TIMEOUT(written.size(), 5, 10000);
        QCOMPARE(searchIDs(u"title4"_qs).size(), 1);
        QVERIFY(searchIDs(u"title3"_qs).isEmpty());
        QVERIFY(searchIDs(u"first"_qs).isEmpty());
    }

    void renamesReachTheRowsThatShowTheName()
    {
        auto *list = insert<TaskList>(u"Errands"_qs);
        auto *task = insert<TodoTask>(u"Buy stamps"_qs);
        task->setList(list);
        auto *outer = insert<Notebook>(u"Outer"_qs);
        Notebook *inner = Notebook::create(u"Inner"_qs, outer).get();
        auto *note = insert<Note>(u"text"_qs, u"Deep note"_qs);
        note->setNotebook(inner);
        // The model hears of changes through the event loop. Without this the update could run
        // before it knows which records were touched.
        QCoreApplication::processEvents();
        QVERIFY(updateNow());
        // value(0) gives an empty hit when nothing was found, so a missing row fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(search(u"stamps"_qs).value(0).subtitle, u"Errands"_qs);

        // Neither the task nor the note is edited from here on. The update has to work out from
        // the renamed list, and from a notebook two levels above the note, which rows show those
        // names.
        list->setName(u"Shopping"_qs);
        outer->setName(u"Archive"_qs);
        QCoreApplication::processEvents();
        QVERIFY(updateNow());
        QCOMPARE(search(u"stamps"_qs).value(0).subtitle, u"Shopping"_qs);
        QCOMPARE(search(u"deep"_qs).value(0).subtitle, u"Archive › Inner"_qs);
    }

    void aWriteIsReportedOnlyAfterTheCallThatQueuedIt()
    {
        // Small writes end quickly, often before the call that queued them
        // returns; their end must still reach a caller that waits for it.
        auto *task = insert<TodoTask>(u"Buy stamps"_qs);
        QCoreApplication::processEvents();
        QVERIFY(updateNow());
        // Whether a write ends before update() returns is a matter of timing, so one round proves
        // little. Many small writes make it likely that both orders occur.
        for (int round = 0; round < 40; ++round) {
            task->setTitle(u"Buy stamps %1"_qs.arg(round));
            QCoreApplication::processEvents();
            QSignalSpy written(m_model.get(), &SearchModel::writeFinished);
            QVERIFY(m_model->update());
            // The end must not have been told yet, even if the write is already done: wait() below
            // sees only signals that come after it starts.
            QCOMPARE(written.count(), 0);
            QVERIFY(written.wait(10000));
        }
        QCOMPARE(search(u"stamps 39"_qs).size(), 1);
    }

    void updatesLeaveWhatAFullWriteWould_data()
    {
        QTest::addColumn<quint32>("seed");
        // A fixed seed gives the same sequence of random numbers each time, so a row that fails
        // can be run again by its name.
        for (const quint32 seed : { 1u, 2u, 3u, 4u })
            QTest::addRow("seed %u", seed) << seed;
    }

    void updatesLeaveWhatAFullWriteWould()
    {
        // Random edits of every kind the rows depend on, with an update now
        // and then, a restart of the model and changes while it was gone;
        // at the end the index holds exactly what a full write gives.
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        // Chosen for the cases in which folding and splitting of words matter: "café" beside
        // "cafe", capitals, a sharp s, a hyphen, digits, a script without spaces and a single
        // letter.
        const QStringList vocabulary { u"alpha"_qs, u"beta"_qs, u"Gamma"_qs, u"delta"_qs, u"café"_qs,
            u"cafe"_qs, u"naïve"_qs, u"x1"_qs, u"Über"_qs, u"straße"_qs, u"budget-review"_qs, u"42"_qs,
            u"škola"_qs, u"日本語"_qs, u"a"_qs };
        // Picks from none up to `most` words, since the bound itself is excluded; none gives an
        // empty text, which covers empty titles and bodies. Every third text or so is split into
        // lines instead of by spaces.
        const auto words = [&random, &vocabulary](int most) {
            QStringList picked;
            const int count = random.bounded(most + 1);
            for (int i = 0; i < count; ++i)
                picked << vocabulary[random.bounded(int(vocabulary.size()))];
            return picked.join(random.bounded(3) == 0 ? u'\n' : u' ');
        };
        const QString root = m_dir->filePath(u"Linked"_qs);
        QVERIFY(QDir().mkpath(root));
        // The files as the folder holds them now, in a fixed order.
        const auto source = [root] {
            QList<FolderItem> items;
            QDirIterator files(root, { u"*.md"_qs }, QDir::Files);
            QStringList paths;
            while (files.hasNext())
                paths << files.next();
            // QDirIterator promises no order. Sorting gives both models the same list for the same
            // files, which the comparison of row numbers at the end depends on.
            paths.sort();
            for (const QString &path : std::as_const(paths))
                items << markdown(path);
            return QList<SearchModel::IndexedFolder> { { u"Linked"_qs, root, items } };
        };
        const QString indexPath = m_dir->filePath(u"cache/SearchIndex/search.db"_qs);
        const auto newModel = [&] {
            SearchModel::Environment environment;
            environment.indexPath = indexPath;
            environment.clock = m_clock.get();
            m_model = std::make_unique<SearchModel>(context(), environment);
            m_model->setFolderSource(source);
        };
        m_model->setFolderSource(source);

        QList<TaskList *> lists;
        QList<Notebook *> notebooks;
        // The pointer argument serves only to tell the compiler the type, because a lambda with a
        // template parameter cannot be called as live<T>().
        const auto live = [this]<typename T>(T *) {
            return context().fetch<T>();
        };
        // Gives null for an empty list. The edits below must check for that, or pass null on
        // purpose, as for a task without a list.
        const auto pick = [&random]<typename T>(const QList<T *> &from) -> T * {
            return from.isEmpty() ? nullptr : from[random.bounded(int(from.size()))];
        };
        for (int i = 0; i < 3; ++i)
            lists << insert<TaskList>(words(2));
        for (int i = 0; i < 3; ++i)
            notebooks << insert<Notebook>(words(2));
        for (int i = 0; i < 10; ++i)
            insert<TodoTask>(words(3))->setList(pick(lists));
        for (int i = 0; i < 6; ++i)
            insert<Note>(words(8), words(2))->setNotebook(pick(notebooks));
        for (int i = 0; i < 4; ++i)
            writeFile(u"Linked/file%1.md"_qs.arg(i), words(8).toUtf8());
        QCoreApplication::processEvents();
        QVERIFY(updateNow());

        for (int step = 0; step < 150; ++step) {
            // Fetched anew in each step, because an earlier step may have deleted records and left
            // old pointers dangling.
            const QList<TodoTask *> tasks = live(static_cast<TodoTask *>(nullptr));
            const QList<Note *> notes = live(static_cast<Note *>(nullptr));
            lists = live(static_cast<TaskList *>(nullptr));
            notebooks = live(static_cast<Notebook *>(nullptr));
            TodoTask *task = pick(tasks);
            Note *note = pick(notes);
            switch (random.bounded(17)) {
            case 0: insert<TodoTask>(words(3))->setList(pick(lists)); break;
            case 1: if (task) task->setTitle(words(3)); break;
            case 2: if (task) task->setNoteText(words(6)); break;
            case 3: if (task) task->setList(random.bounded(3) == 0 ? nullptr : pick(lists)); break;
            case 4:
                // Moves the task to the Trash, or takes it out again if it is there, so rows
                // vanish and come back.
                if (task)
                    task->setDeletedAt(task->deletedAt() ? std::nullopt : std::optional(QDateTime::currentDateTimeUtc()));
                break;
            case 5: if (task) context().deleteRecord(task); break;
            case 6: if (TaskList *list = pick(lists)) list->setName(words(2)); break;
            // Deletes a list that may still hold tasks, whose subtitles then change too. When no
            // list is left, a new one is added so that later steps have something to pick.
            case 7: if (TaskList *list = pick(lists)) context().deleteRecord(list); else lists << insert<TaskList>(words(2)); break;
            case 8: insert<Note>(words(8), words(2))->setNotebook(pick(notebooks)); break;
            case 9: if (note) note->setContent(words(10)); break;
            case 10: if (note) note->setTitle(random.bounded(4) == 0 ? QString() : words(2)); break;
            case 11: if (Notebook *notebook = pick(notebooks)) notebook->setName(words(2)); break;
            case 12: {
                // A move under another notebook, never under itself.
                Notebook *moved = pick(notebooks);
                Notebook *parent = pick(notebooks);
                // Walks up from the new parent and looks for the moved notebook. The first step
                // also catches a notebook picked as its own parent. Since no loop is ever let in,
                // the walk always ends at the top.
                bool cycle = false;
                for (Notebook *up = parent; up && !cycle; up = up->parent())
                    cycle = up == moved;
                if (moved && !cycle)
                    moved->setParent(parent);
                break;
            }
            case 13:
                if (note)
                    note->setDeletedAt(note->deletedAt() ? std::nullopt : std::optional(QDateTime::currentDateTimeUtc()));
                break;
            case 14: if (note) context().deleteRecord(note); break;
            case 15:
                // Six names are in use while only four files exist at first, so this either adds a
                // file or overwrites one. The store knows nothing of files, so the model has to be
                // told.
                writeFile(u"Linked/file%1.md"_qs.arg(random.bounded(6)), words(8).toUtf8());
                m_model->scheduleFileUpdate();
                break;
            case 16:
                // The file may not exist; then nothing is removed, and the update that follows may
                // find nothing to write.
                QFile::remove(root + u"/file%1.md"_qs.arg(random.bounded(6)));
                m_model->scheduleFileUpdate();
                break;
            }
            // Updates come only now and then, so several edits pile up and must be handled
            // together. The result is ignored because the edits may have left every row as it was.
            if (random.bounded(3) == 0) {
                QCoreApplication::processEvents();
                updateNow();
            }
            if (step < 75 && random.bounded(20) == 0) {
                // A restart, with changes it did not see (in the first half:
                // the second is left to the updates alone).
                QCoreApplication::processEvents();
                // With no model alive, nobody hears of the changes that follow. The next model
                // must find them in its first update by comparing the index with the records and
                // files. The new note makes sure that there is something to write.
                m_model.reset();
                if (TodoTask *gone = pick(context().fetch<TodoTask>()))
                    context().deleteRecord(gone);
                insert<Note>(words(5), words(1));
                writeFile(u"Linked/file%1.md"_qs.arg(random.bounded(6)), words(8).toUtf8());
                QCoreApplication::processEvents();
                newModel();
                QVERIFY(updateNow());
            }
        }
        QCoreApplication::processEvents();
        m_model->scheduleFileUpdate();
        updateNow();

        const QString fullPath = m_dir->filePath(u"full/search.db"_qs);
        {
            // A second model over the same records and files, with an index file of its own
            // written in one go, serves as the measure for the updated index.
            SearchModel::Environment environment;
            environment.indexPath = fullPath;
            environment.clock = m_clock.get();
            SearchModel full(context(), environment);
            full.setFolderSource(source);
            QSignalSpy written(&full, &SearchModel::writeFinished);
            full.rebuild();
            QVERIFY(written.wait(10000));
            // Beside the whole words there are pieces such as "lph" from "alpha" and "ola" from
            // "škola", so both ways of searching are compared, including the order of the hits and
            // their snippets.
            for (const QString &query : vocabulary + QStringList { u"lph"_qs, u"e"_qs, u"caf"_qs, u"ola"_qs }) {
                QFuture<QList<SearchHit>> expected = full.search(query);
                expected.waitForFinished();
                QStringList want;
                for (const SearchHit &hit : expected.result())
                    want << hit.id() + u'|' + hit.title + u'|' + hit.subtitle + u'|' + hit.snippet;
                QStringList got;
                for (const SearchHit &hit : search(query))
                    got << hit.id() + u'|' + hit.title + u'|' + hit.subtitle + u'|' + hit.snippet;
                QCOMPARE(got, want);
            }
        }
        // Both models are gone before the files are read: the full one ended with its block, and
        // this one ends here.
        m_model.reset();
        const QStringList full = dumpIndex(fullPath);
        // Guards against a comparison of two nearly empty dumps, which would agree without proving
        // anything.
        QVERIFY(full.size() > 20);
        QCOMPARE(dumpIndex(indexPath), full);
    }

    void manyNotesAreAllWritten_data()
    {
        QTest::addColumn<bool>("rebuild");
        QTest::newRow("rebuild") << true;
        QTest::newRow("first update of a run") << false;
    }

    // More notes than the model reads at once: their rows follow one another
    // in several writes, and the model tells of the end once, after the last.
    void manyNotesAreAllWritten()
    {
        QFETCH(bool, rebuild);
        // Writes the index once while there are no notes yet, so all of them are still unknown to
        // it when the new model starts.
        rebuildNow();
        const int count = 600;
        // The number is padded to four digits, as in "marker0007". Without that, "marker1" would
        // also be a piece of "marker10", and a search for one note could give several.
        for (int i = 0; i < count; ++i)
            insert<Note>(u"Body of marker%1"_qs.arg(i, 4, 10, QLatin1Char('0')), u"Note %1"_qs.arg(i));
        QVERIFY(context().save() == std::nullopt);

        QCOMPARE(writeEverything(rebuild), 1);
        // The first and the last note and some between them, with 255 and 256 as direct
        // neighbours, so rows lost from one of the writes would show up.
        for (const int i : { 0, 255, 256, 511, 599 })
            QCOMPARE(searchIDs(u"marker%1"_qs.arg(i, 4, 10, QLatin1Char('0'))).size(), 1);
        // All 600 bodies hold the word, so the result must stop at the limit.
        QCOMPARE(searchIDs(u"body"_qs).size(), SearchModel::searchLimit);
    }

    void manyTasksAreAllWritten_data() { manyNotesAreAllWritten_data(); }

    // More tasks than one write holds, then notes: every row reaches the
    // index, and the model tells of the end once, after the last write.
    void manyTasksAreAllWritten()
    {
        QFETCH(bool, rebuild);
        rebuildNow();
        const int count = 5000;
        for (int i = 0; i < count; ++i)
            insert<TodoTask>(u"Task marker%1"_qs.arg(i, 4, 10, QLatin1Char('0')));
        // Notes follow tasks in the order of the rows, so finding this one shows that the writing
        // went on after the many tasks.
        insert<Note>(u"Body of the last note"_qs, u"Closing note"_qs);
        QVERIFY(context().save() == std::nullopt);

        QCOMPARE(writeEverything(rebuild), 1);
        for (const int i : { 0, 4095, 4096, 4999 })
            QCOMPARE(searchIDs(u"marker%1"_qs.arg(i, 4, 10, QLatin1Char('0'))).size(), 1);
        QCOMPARE(searchIDs(u"closing"_qs).size(), 1);
    }

    void withoutIndexSearchIsEmptyAndRebuildDoesNothing()
    {
        const QString blocker = m_dir->filePath(u"blocker"_qs);
        // A plain file stands where the index path needs a folder, so the folders below it cannot
        // be created and the model has to run without an index.
        writeFile(u"blocker"_qs, "x");
        SearchModel::Environment environment;
        environment.indexPath = blocker + u"/SearchIndex/search.db"_qs;
        environment.clock = m_clock.get();
        SearchModel model(context(), environment);
        QVERIFY(!model.hasIndex());
        insert<TodoTask>(u"Anything"_qs);
        QSignalSpy written(&model, &SearchModel::writeFinished);
        model.rebuild();
        QFuture<QList<SearchHit>> hits = model.search(u"anything"_qs);
        // The future must be finished as soon as it is returned, so a caller without an index
        // never has to wait.
        QVERIFY(hits.isFinished());
        QVERIFY(hits.result().isEmpty());
        // Runs the event loop for a moment, so a signal that came late would still be recorded
        // before the check.
        QTest::qWait(20);
        QVERIFY(written.isEmpty());
    }

    void theIndexSurvivesTheModel()
    {
        insert<TodoTask>(u"Persistent"_qs);
        rebuildNow();
        SearchModel::Environment environment;
        environment.indexPath = m_dir->filePath(QStringLiteral("cache/SearchIndex/search.db"));
        environment.clock = m_clock.get();
        // Neither a rebuild nor an update runs on the new model, so the hit can only come from the
        // index file the old one left behind.
        m_model = std::make_unique<SearchModel>(context(), environment);
        QCOMPARE(searchIDs(u"persistent"_qs).size(), 1);
    }
};

// Runs with a QCoreApplication, which gives the event loop that signals and waiting need, and
// requires no display. The moc output is included below because the class with Q_OBJECT is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSearchModel)
#include "tst_searchmodel.moc"
