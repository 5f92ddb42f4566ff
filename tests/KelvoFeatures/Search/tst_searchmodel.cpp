// The search model over a real store and a real SQLite FTS5 index: the rows
// it collects, the linked files it reads, the 2-second rebuild and searching.

#include "../SystemServices/ManualClock.h"
#include "KelvoFeatures/LinkedFolders/LinkedFoldersState.h"
#include "KelvoFeatures/Search/SearchModel.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace kelvo;
using namespace std::chrono_literals;

namespace {

// Joins the five fields with bars, so a failed comparison prints whole rows. An empty field still
// leaves its bar: a task without a note ends in "|Tasks|".
QString describe(const IndexEntry &entry)
{
    return QStringList { rawValue(entry.kind), entry.key, entry.title, entry.subtitle, entry.content }.join(
        u'|');
}

QStringList describe(const QList<IndexEntry> &entries)
{
    QStringList rows;
    for (const IndexEntry &entry : entries)
        rows << describe(entry);
    return rows;
}

// The title is the file name without its last suffix, so "Plan.md" gives "Plan", the title the
// expected rows carry.
FolderItem markdown(const QString &path)
{
    return FolderItem { path, FolderItem::Kind::markdown, QFileInfo(path).completeBaseName(), {} };
}

FolderItem folder(const QString &path, QList<FolderItem> children)
{
    return FolderItem { path, FolderItem::Kind::folder, QFileInfo(path).fileName(), std::move(children) };
}

} // namespace

class TestSearchModel : public QObject
{
    Q_OBJECT

private:
    // The order of these members matters: they are destroyed from the last to the first, so the
    // model goes before the clock and the context it was given, and the directory goes after the
    // store whose files it holds.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KelvoStore> m_store;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<SearchModel> m_model;

    ModelContext &context() const { return m_store->mainContext(); }

    // The shared pointer made here is a temporary, so the raw pointer handed back is good only as
    // long as the context keeps the object.
    template<typename T, typename... Args>
    T *insert(Args &&...args)
    {
        return context().insert(std::make_shared<T>(std::forward<Args>(args)...));
    }

    // Creates missing parent folders first. A failure ends the whole run through qFatal, because
    // QVERIFY cannot return from a function with a result. The file is closed, and so flushed,
    // when the function returns, which lets a reader see all bytes at once.
    QString writeFile(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Blocks the test until the search has ended, so callers can compare the hits directly.
    QList<SearchHit> search(const QString &text)
    {
        QFuture<QList<SearchHit>> future = m_model->search(text);
        future.waitForFinished();
        return future.result();
    }

    // The ids keep the order of the hits. A hit's id is the kind and the key joined by a bar, the
    // same start that describe() gives a row.
    QStringList searchIDs(const QString &text)
    {
        QStringList ids;
        for (const SearchHit &hit : search(text))
            ids << hit.id();
        return ids;
    }

    // Runs a rebuild now and waits until its write has ended.
    void rebuildNow()
    {
        // The spy has to exist before the rebuild starts. wait() counts only signals that arrive
        // while it runs, so this relies on writeFinished coming through the event loop and not
        // from inside rebuild().
        QSignalSpy written(m_model.get(), &SearchModel::writeFinished);
        m_model->rebuild();
        QVERIFY(written.wait(10000));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        KelvoStore::Environment environment = KelvoStore::Environment::standard();
        environment.directory = m_dir->filePath(QStringLiteral("store"));
        StoreResult<std::unique_ptr<KelvoStore>> opened = KelvoStore::open(true, environment);
        QVERIFY(opened);
        m_store = opened.take();
        // Without autosave no save can start on its own in the middle of a test.
        context().setAutosaveEnabled(false);
        // Time stands still until a test calls advance(), so the 2-second delay is tested without
        // waiting for it.
        m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 5, 15), QTime(10, 30), QTimeZone::utc()));
        SearchModel::Environment model;
        model.indexPath = m_dir->filePath(QStringLiteral("cache/SearchIndex/search.db"));
        model.clock = m_clock.get();
        m_model = std::make_unique<SearchModel>(context(), model);
        // Nothing has created the "cache" folder yet, so this also checks that the model makes the
        // missing folders on the way to its index file.
        QVERIFY(m_model->hasIndex());
    }

    void cleanup()
    {
        // The model goes first because it was given the context and a plain pointer to the clock.
        // The directory goes last, since removing it deletes the files of both the store and the
        // index.
        m_model.reset();
        m_clock.reset();
        m_store.reset();
        m_dir.reset();
    }

    // Tasks come before notes, each in the order of insertion. Completed tasks are kept, trashed
    // records are left out. A task without a list gets the subtitle "Tasks", while a note without
    // a notebook gets an empty one.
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
        // The body is the first argument and the title the second. Only an empty title becomes
        // "Untitled"; this one of two spaces is kept as it is, which gives "|  ||text".
        auto *blank = insert<Note>(u"text"_qs, u"  "_qs);
        auto *trashedNote = insert<Note>(u"gone"_qs, u"Old"_qs);
        trashedNote->setDeletedAt(QDateTime::currentDateTimeUtc());

        QCOMPARE(describe(m_model->collectRecordRows()),
            (QStringList {
                u"task|"_qs + uuidString(inList->id()) + u"|Call Ann|Work|about the offer"_qs,
                u"task|"_qs + uuidString(loose->id()) + u"|Loose end|Tasks|"_qs,
                u"task|"_qs + uuidString(done->id()) + u"|Done already|Tasks|"_qs,
                u"note|"_qs + uuidString(nested->id()) + u"|Untitled|A › B|# Body"_qs,
                u"note|"_qs + uuidString(blank->id()) + u"|  ||text"_qs,
            }));
    }

    void notebookPathSurvivesACycle()
    {
        auto *a = insert<Notebook>(u"A"_qs);
        Notebook *b = Notebook::create(u"B"_qs, a).get();
        // Now A lies in B and B in A. The path from B takes B, then A, and must stop on meeting B
        // again, or the walk would never end.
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
        // The link lies inside the linked folder but its target does not. The file keeps its row,
        // with empty content, so the text outside the folder never reaches the index.
        QVERIFY(QFile::link(outside, escape));
        // "sub" is linked too, before the outer folder's tree is walked.
        m_model->setFolderSource([=] {
            // Deep.md is listed by both folders. The first folder to list a path keeps it, so
            // there is one row, with the subtitle "Inner", and it comes before the rows of
            // "Outer".
            return QList<SearchModel::IndexedFolder> {
                { u"Inner"_qs, root + u"/sub"_qs, { folder(root + u"/sub/dir"_qs, { markdown(deep) }) } },
                { u"Outer"_qs, root,
                    { markdown(plan),
                        folder(root + u"/sub"_qs, { folder(root + u"/sub/dir"_qs, { markdown(deep) }) }),
                        markdown(locked), markdown(escape) } },
            };
        });
        const QList<SearchModel::FileSource> files = m_model->collectFileSources();
        QCOMPARE(describe(SearchModel::readFileRows(files, nullptr)),
            (QStringList { u"file|"_qs + deep + u"|Deep|Inner|deep text"_qs,
                u"file|"_qs + plan + u"|Plan|Outer|# Plan\nship it"_qs, u"file|"_qs + locked + u"|Locked|Outer|"_qs,
                u"file|"_qs + escape + u"|Escape|Outer|"_qs }));

        rebuildNow();
        QCOMPARE(searchIDs(u"deep"_qs), QStringList { u"file|"_qs + deep });
        // A file that cannot be read is still found by its title.
        QCOMPARE(searchIDs(u"locked"_qs), QStringList { u"file|"_qs + locked });
        QVERIFY(searchIDs(u"outside"_qs).isEmpty());
    }

    void filesOfTheLinkedFoldersState()
    {
        const QString plan = writeFile(u"Linked/Plan.md"_qs, "# Plan\nship the roof");
        writeFile(u"Linked/sub/Deep.md"_qs, "deep text");
        LinkedFoldersState folders(context());
        folders.loadFolders();
        folders.linkFolder(QUrl::fromLocalFile(m_dir->filePath(u"Linked"_qs)));
        QCOMPARE(folders.folders().size(), 1);
        m_model->setLinkedFolders(&folders);

        rebuildNow();
        const QList<SearchHit> hits = search(u"roof"_qs);
        QCOMPARE(hits.size(), 1);
        // The temporary directory may itself be reached through a symbolic link, so the key is
        // compared with the canonical path and not with the one the test wrote to.
        QCOMPARE(hits[0].id(), u"file|"_qs + QFileInfo(plan).canonicalFilePath());
        QCOMPARE(hits[0].subtitle, u"Linked"_qs);
        QCOMPARE(searchIDs(u"deep"_qs).size(), 1);
    }

    void longFilesAreCutAfterTheirFirstCharacters()
    {
        // Decomposed letters: two UTF-16 units, one character each.
        const QByteArray head = QStringLiteral("e\u0301").repeated(SearchModel::maxFileCharacters - 1).toUtf8();
        // The head is one character short of the limit, so "x" is the last one that fits and "
        // tailword" is cut.
        const QString path = writeFile(u"Linked/Long.md"_qs, head + "x tailword");
        m_model->setFolderSource([=] {
            return QList<SearchModel::IndexedFolder> { { u"L"_qs, QFileInfo(path).absolutePath(), { markdown(path) } } };
        });
        const QList<IndexEntry> rows = SearchModel::readFileRows(m_model->collectFileSources(), nullptr);
        QCOMPARE(rows.size(), 1);
        // The limit counts characters, not UTF-16 units. With a limit of 3 the content would be
        // two letters of two units and the "x": 2 * 2 + 1 = 5 units.
        QCOMPARE(rows[0].content.size(), 2 * (SearchModel::maxFileCharacters - 1) + 1);
        QVERIFY(rows[0].content.endsWith(u"\u0301x"_qs));
    }

    void withoutFolderSourceNoFilesButRecords()
    {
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
        // A query without any word gives no hits. Handed to FTS5 as it stands, it would be a
        // syntax error.
        QVERIFY(searchIDs(u"?!"_qs).isEmpty());
    }

    // The triggers come at 0, 1 and 2 s, and each one starts the delay afresh. The rebuild is
    // therefore due at 4 s: at 3.999 s nothing has run, and one more millisecond starts it.
    void triggersOneSecondApartGiveOneRebuildTwoSecondsAfterTheLast()
    {
        QSignalSpy written(m_model.get(), &SearchModel::writeFinished);
        insert<TodoTask>(u"Debounced"_qs);
        m_model->scheduleRebuild();
        m_clock->advance(1s);
        m_model->scheduleRebuild();
        m_clock->advance(1s);
        m_model->scheduleRebuild();
        m_clock->advance(1999ms);
        // Delivers signals that are already queued; without this the empty spy would prove
        // nothing.
        QCoreApplication::processEvents();
        QVERIFY(written.isEmpty());
        // One call is left, not three: a new trigger replaces the waiting one.
        QCOMPARE(m_clock->pendingCalls(), 1);
        m_clock->advance(1ms);
        QCOMPARE(m_clock->pendingCalls(), 0);
        QVERIFY(written.wait(10000));
        // Far more than another delay on the clock, then a little real time for the event loop, so
        // that a second rebuild would show up in the count.
        m_clock->advance(10s);
        QTest::qWait(50);
        QCOMPARE(written.size(), 1);
        QCOMPARE(searchIDs(u"debounced"_qs).size(), 1);
    }

    void theLastRebuildsRowsWin()
    {
        auto *task = insert<TodoTask>(u"First title"_qs);
        QSignalSpy written(m_model.get(), &SearchModel::writeFinished);
        // The event loop does not run between these five requests, so they pile up. Each still
        // ends with its own signal, and the writes must keep their order: if an earlier one landed
        // last, "title3" would be found instead of "title4".
        for (int i = 0; i < 5; ++i) {
            task->setTitle(QStringLiteral("Title%1").arg(i));
            m_model->rebuild();
        }
        QTRY_COMPARE_WITH_TIMEOUT(written.size(), 5, 10000);
        QCOMPARE(searchIDs(u"title4"_qs).size(), 1);
        QVERIFY(searchIDs(u"title3"_qs).isEmpty());
        QVERIFY(searchIDs(u"first"_qs).isEmpty());
    }

    void withoutIndexSearchIsEmptyAndRebuildDoesNothing()
    {
        // A plain file stands where the path needs a folder, so the index cannot be created below
        // it.
        const QString blocker = m_dir->filePath(u"blocker"_qs);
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
        // The future must be finished on return, so a caller without an index never waits.
        QVERIFY(hits.isFinished());
        QVERIFY(hits.result().isEmpty());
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
        // The new model opens the index file while the old one still exists, as the old one is
        // destroyed only by the assignment. No rebuild is asked for and the clock stands still, so
        // the hit comes from the file on disk.
        m_model = std::make_unique<SearchModel>(context(), environment);
        QCOMPARE(searchIDs(u"persistent"_qs).size(), 1);
    }
};

// The model needs an event loop for its signals but no widgets, so the test runs without a window
// system.
QTEST_GUILESS_MAIN(TestSearchModel)
#include "tst_searchmodel.moc"
