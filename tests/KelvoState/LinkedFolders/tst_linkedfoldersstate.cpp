/*
 * Tests the list of linked folders: how it is loaded from stored records, changed by linking,
 * unlinking, reordering and settings, and kept up to date by rescans and watchers. A test fills a
 * fixture with files and records, calls loadFolders() and then compares two sides: dump() shows
 * the list in memory as text, and storedOrders() or the record itself shows what was saved.
 * Changes on disk arrive through the event loop some time later, so those checks wait, while
 * rescan() has done its work when it returns. treeVersion() rises with the files found, not with
 * changes to the list.
 */
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "LinkedFoldersFixture.h"
#include "PersistenceKit/LinkedFolderRef.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TodoTask.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <unistd.h>

using namespace kelvo;
using kelvo::test::LinkedFoldersFixture;

namespace {

// One line per folder: name, where it is (relative to the fixture's folder,
// or "missing"), settings, Git flag and its files.
QStringList dump(const LinkedFoldersFixture &fixture, const QList<LinkedFolder> &folders)
{
    QStringList lines;
    for (const LinkedFolder &folder : folders) {
        QString line = folder.displayName + QLatin1Char(' ');
        // Cuts off the fixture's folder by length; its path ends in a slash, so what is left is
        // "Work" and not "/Work".
        line += folder.rootPath ? folder.rootPath->mid(fixture.path(QString()).size()) : QStringLiteral("missing");
        line += QStringLiteral(" assets:") + folder.assetFolderName;
        // A word is added when the status is hidden, so the expected lines stay short for folders
        // that keep the default.
        if (!folder.showsGitStatus)
            line += QStringLiteral(" git-hidden");
        // Says that a repository was found, whatever the setting: a folder can read "git-hidden
        // git".
        if (folder.isGitRepository)
            line += QStringLiteral(" git");
        // The extra 1 skips the slash after the root. A missing folder must have no items, since
        // its empty rootPath would be dereferenced here.
        for (const QString &file : markdownFilePaths(folder.items))
            line += QLatin1Char(' ') + file.mid(folder.rootPath->size() + 1);
        lines.append(line);
    }
    return lines;
}

// Reads the stored position of each folder in the order of the list in memory. If a list of B, A,
// C had been reordered without saving, this would give 1, 0, 2 and not 0, 1, 2. A folder without a
// record gives -1, so the result is as long as the list.
QList<qint64> storedOrders(const ModelContext &context, const QList<LinkedFolder> &folders)
{
    QList<qint64> orders;
    for (const LinkedFolder &folder : folders) {
        const QList<LinkedFolderRef *> found = context.fetch<LinkedFolderRef>(
            { [&folder](const LinkedFolderRef &ref) { return ref.id() == folder.refID; }, {}, 1 });
        orders.append(found.isEmpty() ? -1 : found.first()->manualOrder());
    }
    return orders;
}

// Makes a link that no longer fits its directory, as if another one had been put at the same path.
// The other fields stay as they are. The input has to be a JSON object; anything else would leave
// a link with nothing but the inode.
QByteArray bookmarkWithInode(const QByteArray &bookmark, const QString &inode)
{
    QJsonObject object = QJsonDocument::fromJson(bookmark).object();
    object.insert(QStringLiteral("inode"), inode);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class TestLinkedFoldersState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadFolders()
    {
        LinkedFoldersFixture fixture;
        fixture.add({ "Work/plan.md", "Work/sub/notes.md", "Work/assets/ignored.md", "Home/.git/", "Home/a.md",
            "Gone/b.md" });
        // The records are added with positions 5, 1, 3, 4 and 2, so the list below can come out
        // right only if it is sorted by position: Work, Foreign, Gone, Never linked, Home.
        fixture.record(QStringLiteral("Home"), QStringLiteral("Home"), 5)->setShowsGitStatus(false);
        LinkedFolderRef *work = fixture.record(QStringLiteral("Work"), QStringLiteral("Work"), 1);
        fixture.record(QStringLiteral("Gone"), QStringLiteral("Gone"), 3)->setAssetFolderName(QStringLiteral(".attachments"));
        // This record and the next have no usable link, one because there is no data and one
        // because the data cannot be read. Both are still listed, as missing, and do not stop the
        // others from loading.
        fixture.recordWithData(QStringLiteral("Never linked"), std::nullopt, 4);
        fixture.recordWithData(QStringLiteral("Foreign"), QByteArray("bplist00"), 2);
        fixture.store.commit();
        // Removed after its record was made, so the link itself is good and just its target is
        // gone.
        QVERIFY(QDir(fixture.path(QStringLiteral("Gone"))).removeRecursively());

        LinkedFoldersState &state = fixture.state();
        QVERIFY(!state.isLoaded());
        state.loadFolders();
        QVERIFY(state.isLoaded());
        // Files in the asset folder are left out, so assets/ignored.md does not appear, while the
        // one in sub does. A missing folder keeps its name and settings.
        QCOMPARE(dump(fixture, state.folders()),
            (QStringList { "Work Work assets:assets sub/notes.md plan.md", "Foreign missing assets:assets",
                "Gone missing assets:.attachments", "Never linked missing assets:assets",
                "Home Home assets:assets git-hidden git a.md" }));
        QCOMPARE(state.folders().first().refID, work->id());
        // The first load is where counting starts from; it is not itself a change.
        QCOMPARE(state.treeVersion(), 0);
        QCOMPARE(fixture.changes, 0);

        // Only the folders that were found are watched; the watcher says
        // what changed before the rescan.
        QStringList reported;
        connect(&state, &LinkedFoldersState::filesChanged, this, [&](const FolderWatcher::Changes &changes) {
            reported += changes.paths;
            QCOMPARE(state.treeVersion(), 0);
        });
        QVERIFY(state.isWatched(work->id()));
        QVERIFY(!state.isWatched(state.folders().at(2).refID));
        fixture.add({ "Work/new.md" });
        // Runs the event loop until the watcher's report has led to a rescan, or fails when the
        // time is up.
        QTRY_COMPARE(state.treeVersion(), 1);
        QCOMPARE(reported, QStringList { fixture.path(QStringLiteral("Work/new.md")) });
        QVERIFY(dump(fixture, state.folders()).first().endsWith(QLatin1String(" new.md plan.md")));
        QCOMPARE(fixture.changes, 1);
        // A directory stands at the path again, but rescan() does not look for a folder that is
        // missing: the version stays at 1 and the root stays empty.
        QVERIFY(QDir().mkpath(fixture.path(QStringLiteral("Gone"))));
        state.rescan(state.folders().at(2).refID);
        QCOMPARE(state.treeVersion(), 1);
        QCOMPARE(state.folders().at(2).rootPath, std::nullopt);
    }

    // A folder missing at the start is looked for again where it was
    // linked: once another program moves it back, it is listed with its
    // files and watched, reported as a rescan is. A folder whose link
    // cannot be read stays missing.
    void missingFolderIsFoundAgain()
    {
        LinkedFoldersFixture fixture;
        fixture.add({ "Gone/a.md" });
        const QUuid goneID = fixture.record(QStringLiteral("Gone"), QStringLiteral("Gone"), 0)->id();
        fixture.recordWithData(QStringLiteral("Foreign"), QByteArray("{}"), 1);
        fixture.store.commit();
        QVERIFY(QDir(fixture.path(QStringLiteral("Gone"))).removeRecursively());
        LinkedFoldersState &state = fixture.state();
        // Set before loading and kept short, so the test does not have to wait for the usual
        // interval.
        state.setLookAgainInterval(std::chrono::milliseconds(20));
        state.loadFolders();
        QCOMPARE(dump(fixture, state.folders()),
            (QStringList { "Gone missing assets:assets", "Foreign missing assets:assets" }));
        QStringList reported;
        connect(&state, &LinkedFoldersState::filesChanged, this,
            [&](const FolderWatcher::Changes &changes) { reported += changes.paths; });

        // The folder is filled under another name and then renamed, so it appears at the path
        // together with its file. Made in place, it could be found while it was still empty.
        fixture.add({ "Back/b.md" });
        QVERIFY(QDir().rename(fixture.path(QStringLiteral("Back")), fixture.path(QStringLiteral("Gone"))));
        QTRY_COMPARE(dump(fixture, state.folders()),
            (QStringList { "Gone Gone assets:assets b.md", "Foreign missing assets:assets" }));
        QCOMPARE(state.treeVersion(), 1);
        QCOMPARE(fixture.changes, 1);
        // The report names the folder and not the files in it, so a reader has to treat everything
        // below that path as changed.
        QCOMPARE(reported, QStringList { fixture.path(QStringLiteral("Gone")) });
        // Another folder stands at the path now: its link is made anew.
        const FileResult<SecurityBookmark::Resolved> resolved
            = SecurityBookmark::resolve(*state.folderRef(goneID)->bookmarkData());
        QVERIFY(resolved && !resolved.value().isStale);
        // The new link has been committed and not just set on the record; otherwise the next start
        // would meet the old one again.
        QVERIFY(!fixture.context().hasChanges());
        QVERIFY(state.isWatched(goneID));
        // Being listed is not enough: a further file shows that changes in the folder that came
        // back are noticed.
        fixture.add({ "Gone/c.md" });
        QTRY_COMPARE(state.treeVersion(), 2);
        QVERIFY(dump(fixture, state.folders()).first().endsWith(QLatin1String(" b.md c.md")));
    }

    // A folder replaced at its path is found there again, and its link is
    // made anew and saved before the folder is scanned.
    void staleLinkIsReplaced()
    {
        LinkedFoldersFixture fixture;
        fixture.add({ "Notes/a.md" });
        LinkedFolderRef *record = fixture.record(QStringLiteral("Notes"), QStringLiteral("Notes"), 0);
        // Kept for the comparison below: a link made anew for the same directory must have the
        // same bytes as this one.
        const QByteArray fresh = *record->bookmarkData();
        // With another inode the link does not fit the directory at its path any more, while the
        // path itself is still right.
        record->setBookmarkData(bookmarkWithInode(fresh, QStringLiteral("1")));
        fixture.store.commit();

        fixture.state().loadFolders();
        QCOMPARE(dump(fixture, fixture.state().folders()), QStringList { "Notes Notes assets:assets a.md" });
        QCOMPARE(record->bookmarkData(), fresh);
        QVERIFY(!fixture.context().hasChanges());
        const FileResult<SecurityBookmark::Resolved> resolved = SecurityBookmark::resolve(*record->bookmarkData());
        QVERIFY(resolved && !resolved.value().isStale);
    }

    void linkFolder()
    {
        LinkedFoldersFixture fixture;
        fixture.add({ "One/a.md", "Two/b.md", "Three/" });
        // The record has no link and is listed as missing, but its position still counts when new
        // folders are numbered.
        fixture.recordWithData(QStringLiteral("Old"), std::nullopt, 7);
        fixture.store.commit();
        LinkedFoldersState &state = fixture.state();
        state.loadFolders();
        QSignalSpy folders(&state, &LinkedFoldersState::foldersChanged);

        const LinkedFolder &one = fixture.link(QStringLiteral("One"));
        QCOMPARE(one.displayName, QStringLiteral("One"));
        QCOMPARE(fixture.changes, 1);
        QCOMPARE(folders.count(), 1);
        QVERIFY(!fixture.context().hasChanges());
        fixture.link(QStringLiteral("Two"));
        QCOMPARE(dump(fixture, state.folders()),
            (QStringList { "Old missing assets:assets", "One One assets:assets a.md", "Two Two assets:assets b.md" }));
        // A new folder takes the position after the last one: with Old at 7, One gets 8 and Two
        // gets 9. Using the number of folders instead would put One at 1, in front of Old.
        QCOMPARE(storedOrders(fixture.context(), state.folders()), (QList<qint64> { 7, 8, 9 }));
        // Linking changes the list and is announced by foldersChanged; the tree version is left
        // for rescans.
        QCOMPARE(state.treeVersion(), 0);

        // The same folder again, by its path or through a symbolic link:
        // nothing changes.
        QVERIFY(::symlink(QFile::encodeName(fixture.path(QStringLiteral("One"))).constData(),
                    QFile::encodeName(fixture.path(QStringLiteral("Alias"))).constData())
            == 0);
        state.linkFolder(QUrl::fromLocalFile(fixture.path(QStringLiteral("One"))));
        state.linkFolder(QUrl::fromLocalFile(fixture.path(QStringLiteral("Alias"))));
        QCOMPARE(state.folders().size(), 3);
        // The count is still the one from linking One and Two. Alias differs from One as text, so
        // a folder is recognised by the directory its path leads to.
        QCOMPARE(fixture.changes, 2);
        QCOMPARE(fixture.context().fetchCount<LinkedFolderRef>(), 3);

        // The new folder is watched.
        fixture.add({ "Two/c.md" });
        // Two was linked after loadFolders() had run, so linkFolder() itself must have started the
        // watcher.
        QTRY_COMPARE(state.treeVersion(), 1);
        QVERIFY(dump(fixture, state.folders()).last().endsWith(QLatin1String(" b.md c.md")));
    }

    // Without a record to count on from, the first position is 0.
    void firstLinkedFolderIsOrderZero()
    {
        LinkedFoldersFixture fixture;
        fixture.state().loadFolders();
        fixture.link(QStringLiteral("First"));
        QCOMPARE(storedOrders(fixture.context(), fixture.state().folders()), QList<qint64> { 0 });
    }

    // A folder whose earlier link went missing can be linked again: it gets a
    // record and an entry of its own.
    void relinkingAMissingFolder()
    {
        LinkedFoldersFixture fixture;
        fixture.add({ "Notes/a.md" });
        LinkedFolderRef *record = fixture.record(QStringLiteral("Notes"), QStringLiteral("Notes"), 0);
        // This parses as JSON but holds nothing that leads to a folder, so the entry is listed as
        // missing although Notes is there on disk.
        record->setBookmarkData(QByteArray("{}"));
        fixture.store.commit();
        fixture.state().loadFolders();
        fixture.link(QStringLiteral("Notes"));
        // The old entry is neither repaired nor taken for a duplicate, as it has no root path to
        // compare with. Both stay in the list, the new one behind the old.
        QCOMPARE(dump(fixture, fixture.state().folders()),
            (QStringList { "Notes missing assets:assets", "Notes Notes assets:assets a.md" }));
        QCOMPARE(fixture.context().fetchCount<LinkedFolderRef>(), 2);
    }

    void linkFolderFailures_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("error");
        // The message calls the folder by the last part of its path and then gives the full path
        // with the reason.
        QTest::newRow("nothing there") << QUrl(QStringLiteral("file:///nonexistent/Folder"))
                                       << "Couldn't link “Folder”. Could not link the folder “/nonexistent/Folder”: "
                                          "No such file or directory";
        // An address that is not a local file has no folder path, so it is quoted in full in both
        // places.
        QTest::newRow("not a folder on this computer")
            << QUrl(QStringLiteral("https://example.com/Folder"))
            << "Couldn't link “https://example.com/Folder”. “https://example.com/Folder” is not a folder on this "
               "computer.";
    }
    void linkFolderFailures()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, error);
        LinkedFoldersFixture fixture;
        fixture.state().loadFolders();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Link folder failed: ")));
        fixture.state().linkFolder(url);
        QCOMPARE(fixture.state().lastError(), error);
        // A failed link leaves nothing behind: no entry, no record and no change notice. A record
        // without a folder would be listed as missing at the next start.
        QVERIFY(fixture.state().folders().isEmpty());
        QCOMPARE(fixture.context().fetchCount<LinkedFolderRef>(), 0);
        QCOMPARE(fixture.changes, 0);
    }

    void unlinkFolder()
    {
        LinkedFoldersFixture fixture;
        fixture.add({ "One/a.md", "Two/b.md" });
        LinkedFoldersState &state = fixture.state();
        state.loadFolders();
        // A copy, because the entry leaves the list below and its ID is still needed for the last
        // check.
        const LinkedFolder one = fixture.link(QStringLiteral("One"));
        fixture.link(QStringLiteral("Two"));
        // Linking has counted twice by now; the unlinking is to be seen alone.
        fixture.changes = 0;

        // The confirmation is made first and handed back with the request. The result std::nullopt
        // means that the folder was unlinked.
        QCOMPARE(state.unlinkFolder(one.refID, state.unlinkConfirmation(one)), std::nullopt);
        QCOMPARE(dump(fixture, state.folders()), QStringList { "Two Two assets:assets b.md" });
        QCOMPARE(fixture.context().fetchCount<LinkedFolderRef>(), 1);
        QVERIFY(!fixture.context().hasChanges());
        QCOMPARE(fixture.changes, 1);
        QCOMPARE(state.treeVersion(), 0);
        // Unlinking removes the record and the entry and does not touch the files.
        QVERIFY(fixture.exists(QStringLiteral("One/a.md")));

        // Its watcher is gone: a change there goes unseen, while one in the
        // other folder is rescanned once.
        fixture.add({ "One/c.md", "Two/d.md" });
        QTRY_COMPARE(state.treeVersion(), 1);
        // The check before stops waiting at the first rescan. Four more latencies give a late
        // event from One the time to show up as a second.
        QTest::qWait(int(LinkedFoldersFixture::latency.count()) * 4);
        QCOMPARE(state.treeVersion(), 1);
        QCOMPARE(fixture.changes, 2);
        // The ID belongs to no folder in the list any more, so the rescan does nothing.
        state.rescan(one.refID);
        QCOMPARE(state.treeVersion(), 1);
    }

    // What the user is told before unlinking: the tasks bound to lines in
    // files that no other linked folder holds go to the Trash.
    void unlinkConfirmation()
    {
        LinkedFoldersFixture fixture;
        fixture.add({ "Notes/a.md", "Notes/Inner/b.md" });
        fixture.state().loadFolders();
        const LinkedFolder notes = fixture.link(QStringLiteral("Notes"));
        // Inner lies inside Notes, so both linked folders hold b.md. That overlap is what the
        // counts below depend on.
        const LinkedFolder inner = fixture.link(QStringLiteral("Notes/Inner"));
        // Makes a task and binds it to a file by the file's full path. With `trashed` set the task
        // is in the Trash already, so unlinking would not move it there.
        const auto bind = [&fixture](const QString &file, bool trashed = false) {
            TodoTask *task = fixture.store.insert<TodoTask>(file);
            if (trashed)
                task->setDeletedAt(QDateTime::currentDateTimeUtc());
            fixture.store.insert<TaskNoteLink>(task->id(), QStringLiteral("ABCD1234"), fixture.path(file));
        };
        bind(QStringLiteral("Notes/a.md"));
        bind(QStringLiteral("Notes/a.md"));
        bind(QStringLiteral("Notes/a.md"), true);
        bind(QStringLiteral("Notes/Inner/b.md"));

        // Four tasks are bound. For Notes, the trashed one does not count, and the one in
        // Inner/b.md stays because Inner still holds that file, which leaves the two in a.md.
        const LinkedFoldersState::UnlinkConfirmation outer = fixture.state().unlinkConfirmation(notes);
        QCOMPARE(outer.title, QStringLiteral("Unlink “Notes”?"));
        QCOMPARE(outer.trashedTaskCount(), 2);
        QCOMPARE(outer.message,
            QStringLiteral("The folder and its files stay where they are. 2 tasks bound to task lines in its files "
                           "move to the Trash."));
        // Notes holds b.md as well, so no task is lost with Inner and the message leaves out the
        // sentence about tasks.
        const LinkedFoldersState::UnlinkConfirmation nested = fixture.state().unlinkConfirmation(inner);
        QCOMPARE(nested.trashedTaskCount(), 0);
        QCOMPARE(nested.message, QStringLiteral("The folder and its files stay where they are."));
        QCOMPARE(fixture.state().unlinkFolder(inner.refID, nested), std::nullopt);
        // With Inner gone, Notes is the last folder to hold b.md, so its task is added: 2 + 1 = 3.
        QCOMPARE(fixture.state().unlinkConfirmation(notes).message,
            QStringLiteral("The folder and its files stay where they are. 3 tasks bound to task lines in its files "
                           "move to the Trash."));
    }

    void reorderFolder_data()
    {
        QTest::addColumn<QString>("dragged"); // a folder's name, or the payload text itself
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("order");
        // The dragged folder is taken out and put in front of the target. Dragging A onto C
        // therefore gives B, A, C and not B, C, A.
        QTest::newRow("third on first") << "C" << "A" << true << QStringList { "C", "A", "B" };
        QTest::newRow("first on third") << "A" << "C" << true << QStringList { "B", "A", "C" };
        QTest::newRow("second on first") << "B" << "A" << true << QStringList { "B", "A", "C" };
        // A target that is not in the list gives no place to insert at, so the folder goes to the
        // end and the call still succeeds.
        QTest::newRow("onto an unknown folder: to the end") << "A" << "unknown" << true << QStringList { "B", "C", "A" };
        // From here on nothing may change: the folder is its own target, the payload is not a
        // UUID, or the UUID belongs to no folder.
        QTest::newRow("onto itself") << "B" << "B" << false << QStringList { "A", "B", "C" };
        QTest::newRow("no UUID") << "not-a-uuid" << "A" << false << QStringList { "A", "B", "C" };
        QTest::newRow("no such folder") << "unknown" << "A" << false << QStringList { "A", "B", "C" };
    }
    void reorderFolder()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(bool, result);
        QFETCH(QStringList, order);
        LinkedFoldersFixture fixture;
        LinkedFoldersState &state = fixture.state();
        state.loadFolders();
        // "unknown" is a proper UUID that no folder has, which keeps the two failures apart: a
        // payload that cannot be read and one that finds nothing.
        QHash<QString, QUuid> ids { { QStringLiteral("unknown"), QUuid::createUuid() } };
        for (const QString &name : { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") })
            ids.insert(name, fixture.link(name).refID);
        // Names in the map become the UUID text that a drag carries, without braces; other text
        // such as "not-a-uuid" is passed on as it is.
        const QString payload = ids.contains(dragged) ? ids.value(dragged).toString(QUuid::WithoutBraces) : dragged;
        QSignalSpy spy(&state, &LinkedFoldersState::foldersChanged);
        fixture.changes = 0;

        QCOMPARE(state.reorderFolder(payload, ids.value(target)), result);
        QStringList names;
        for (const LinkedFolder &folder : state.folders())
            names.append(folder.displayName);
        QCOMPARE(names, order);
        // Stored positions follow the list (linking gave A, B, C 0, 1, 2).
        QCOMPARE(storedOrders(fixture.context(), state.folders()), (QList<qint64> { 0, 1, 2 }));
        // A refused drag must not send the signal, since the list is as it was.
        QCOMPARE(spy.count(), result ? 1 : 0);
        QVERIFY(!fixture.context().hasChanges());
        // A new order changes no files, so neither the change count nor the tree version moves.
        QCOMPARE(fixture.changes, 0);
        QCOMPARE(state.treeVersion(), 0);
    }

    void folderSettings()
    {
        LinkedFoldersFixture fixture;
        fixture.add({ "Notes/a.md", "Notes/attachments/b.md", "Notes/assets/c.md" });
        LinkedFoldersState &state = fixture.state();
        state.loadFolders();
        const QUuid id = fixture.link(QStringLiteral("Notes")).refID;
        fixture.changes = 0;

        // This setting has no bearing on which files are found, so it is saved without a rescan.
        state.setShowsGitStatus(false, id);
        QCOMPARE(state.folderRef(id)->showsGitStatus(), false);
        QCOMPARE(state.treeVersion(), 0);
        QCOMPARE(fixture.changes, 0);
        // The asset folder's name decides which directory is left out of the files, so this
        // setting needs a rescan. Afterwards attachments/b.md is gone from the list and
        // assets/c.md is in it.
        state.setAssetFolderName(QStringLiteral("attachments"), id);
        QCOMPARE(state.folderRef(id)->assetFolderName(), QStringLiteral("attachments"));
        QVERIFY(!fixture.context().hasChanges());
        QCOMPARE(dump(fixture, state.folders()), QStringList { "Notes Notes assets:attachments git-hidden assets/c.md a.md" });
        QCOMPARE(state.treeVersion(), 1);
        QCOMPARE(fixture.changes, 1);

        // A record whose folder is not in the list is left as it is.
        LinkedFolderRef *stray = fixture.recordWithData(QStringLiteral("Stray"), std::nullopt, 9);
        // The record is saved after loadFolders() has run, so it is in the store while the list
        // knows nothing of it.
        fixture.store.commit();
        state.setShowsGitStatus(false, stray->id());
        state.setAssetFolderName(QStringLiteral(".attachments"), stray->id());
        QVERIFY(stray->showsGitStatus());
        QCOMPARE(stray->assetFolderName(), QStringLiteral("assets"));
        QVERIFY(!fixture.context().hasChanges());
    }

    void rescan()
    {
        LinkedFoldersFixture fixture;
        fixture.add({ "Notes/a.md" });
        LinkedFoldersState &state = fixture.state();
        state.loadFolders();
        const QUuid id = fixture.link(QStringLiteral("Notes")).refID;
        QVERIFY(!state.folders().first().isGitRepository);
        // The counter is reset after linking and the spy below is made after it, so both see the
        // rescan alone.
        fixture.changes = 0;
        QSignalSpy version(&state, &LinkedFoldersState::treeVersionChanged);

        // A file named ".git" counts as much as a folder.
        fixture.add({ "Notes/.git", "Notes/b.md" });
        QStringList reported;
        connect(&state, &LinkedFoldersState::filesChanged, this,
            [&](const FolderWatcher::Changes &changes) { reported += changes.paths; });
        // No event loop has run since the files were added, so the watcher cannot have reported
        // them first. That is why the folder's own path is expected and not the paths of the two
        // new files.
        state.rescan(id);
        QCOMPARE(reported, QStringList { fixture.path(QStringLiteral("Notes")) });
        // The file ".git" sets the flag but is not Markdown, so it is missing from the names.
        QCOMPARE(dump(fixture, state.folders()), QStringList { "Notes Notes assets:assets git a.md b.md" });
        QCOMPARE(state.treeVersion(), 1);
        QCOMPARE(version.count(), 1);
        QCOMPARE(fixture.changes, 1);
        // An ID that no folder has is passed over without an error.
        state.rescan(QUuid::createUuid());
        QCOMPARE(state.treeVersion(), 1);
    }

    // Watcher events go to the main thread and do nothing once the state is
    // gone.
    void watcherEventsAfterTheStateIsGone()
    {
        LinkedFoldersFixture fixture;
        fixture.add({ "Notes/a.md" });
        fixture.state().loadFolders();
        fixture.link(QStringLiteral("Notes"));
        // Written right before the state is dropped, so that the watcher's report would come due
        // after the state is gone.
        fixture.add({ "Notes/b.md" });
        fixture.dropState();
        // Long enough for a delayed report to arrive; it must neither crash nor raise the count.
        QTest::qWait(int(LinkedFoldersFixture::latency.count()) * 4);
        QCOMPARE(fixture.changes, 1); // the link only
    }

    void observableValuesNotifyOnChange()
    {
        LinkedFoldersFixture fixture;
        LinkedFoldersState &state = fixture.state();
        QSignalSpy renaming(&state, &LinkedFoldersState::renamingPathChanged);
        QSignalSpy error(&state, &LinkedFoldersState::lastErrorChanged);
        QSignalSpy pending(&state, &LinkedFoldersState::pendingLinkUpdateChanged);
        // For renamingPath, setting the same value again is no change: "/a", "/a" and then none
        // give two signals. For lastError, "x" twice gives one.
        state.setRenamingPath(QStringLiteral("/a"));
        state.setRenamingPath(QStringLiteral("/a"));
        state.setRenamingPath(std::nullopt);
        state.setLastError(QStringLiteral("x"));
        state.setLastError(QStringLiteral("x"));
        // The pending update signals each time it is set, even from none to none, which is why two
        // are expected here. Code that listens to it must cope with a signal that brings nothing
        // new.
        state.setPendingLinkUpdate(std::nullopt);
        state.setPendingLinkUpdate(std::nullopt);
        QCOMPARE(renaming.count(), 2);
        QCOMPARE(error.count(), 1);
        QCOMPARE(pending.count(), 2);
    }
};

// The QCoreApplication made here provides the event handling that the waiting checks rely on;
// without it no watcher report would reach the state.
QTEST_GUILESS_MAIN(TestLinkedFoldersState)
#include "tst_linkedfoldersstate.moc"
