/*
 * Runs the file operations of LinkedFoldersState on real files: creating, trashing, renaming and
 * moving, with the link updates that a move brings. Each test builds a Folders object, which links
 * two directories and registers itself as the hooks for open documents, so one object drives the
 * state and records what it was told. A move that would break links takes two steps: moveFile() or
 * rename() stores a pending update and touches nothing, and performMove() then carries it out. The
 * tests compare the files left on disk with lastError() and treeVersion(), which stays at 0 when
 * an operation changed nothing.
 */
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "LinkedFoldersFixture.h"
#include "../../support/SmallFileLimit.h"
#include "../../support/TrashHome.h"

#include <QSignalSpy>
#include <QTest>
#include <unistd.h>

using namespace kelvo;
using kelvo::test::LinkedFoldersFixture;
using kelvo::test::withSmallFileLimit;

namespace {

using Pending = LinkedFoldersState::PendingLinkUpdate;

// A linked folder "Notes" (and, for moves between folders, "Other"), loaded
// and watched, with a record of what the open-file hooks were told.
class Folders : public LinkedFoldersFixture, public LinkedFoldersState::OpenFileHooks
{
public:
    // The folders are loaded, then linked, and the hooks and the filesChanged record are attached
    // last, so nothing from this setup shows up in what a test compares.
    Folders()
    {
        add({ "Notes/", "Other/" });
        state().loadFolders();
        // Both are kept as copies of the list entries, so a rescan during the test does not alter
        // the folder that is passed to rename().
        notes = link(QStringLiteral("Notes"));
        other = link(QStringLiteral("Other"));
        state().setOpenFileHooks(this);
        // The state is sender and context at once, so the connection ends with it.
        QObject::connect(&state(), &LinkedFoldersState::filesChanged, &state(),
            [this](const FolderWatcher::Changes &changes) {
                // Here `changes` is the signal's argument, which hides the fixture's counter of
                // the same name that is reset below.
                for (const QString &path : changes.paths)
                    reported.append(relative(path));
            });
        // Linking the two folders has been counted already; from here on the counter shows what
        // the test itself causes.
        changes = 0;
    }

    // Cuts off the fixture's folder by length, without comparing it, so the path must lie below
    // that folder. What remains has no leading slash, as in "Notes/a.md".
    QString relative(const QString &path) const { return path.mid(this->path(QString()).size()); }
    // Answers in place of an editor. With saveSucceeds set to false the state sees an open
    // document that could not be saved; the call is recorded first, so a refused save is in the
    // list too.
    bool saveOpenFile(const QString &path) override
    {
        hooks.append(QStringLiteral("save ") + relative(path));
        return saveSucceeds;
    }
    void itemMoved(const QString &from, const QString &to) override
    {
        hooks.append(QStringLiteral("moved ") + relative(from) + QStringLiteral(" -> ") + relative(to));
    }
    void itemTrashed(const QString &path) override { hooks.append(QStringLiteral("trashed ") + relative(path)); }
    void folderUnlinking(const QString &root) override { hooks.append(QStringLiteral("unlinking ") + relative(root)); }
    // Builds the item that rename() takes. The title is the last part of the path without its
    // three-character ending: "Notes/Plan.md" gives "Plan", the name that error messages quote.
    FolderItem file(const QString &relative) const
    {
        const QString name = relative.section(QLatin1Char('/'), -1);
        return { path(relative), FolderItem::Kind::markdown, name.chopped(3), {} };
    }
    // The whole last part is the name, so the path must come without a slash at its end:
    // "Notes/Docs" gives "Docs", while "Notes/Docs/" would give an empty name.
    FolderItem folder(const QString &relative) const
    {
        return { path(relative), FolderItem::Kind::folder, relative.section(QLatin1Char('/'), -1), {} };
    }

    LinkedFolder notes;
    LinkedFolder other;
    // Holds the calls in the order they came, which lets a test check that saving is asked for
    // before the item moves.
    QStringList hooks;
    QStringList reported; // what filesChanged reported, relative
    bool saveSucceeds = true;
};

} // namespace

// Each test makes its own Folders, so files and state do not pass from one to the next. The Trash
// is shared, though: once moveToTrash() has run, the name Sub is taken there, which matters to a
// new test that trashes an item of that name.
class TestLinkedFolderFileOperations : public QObject
{
    Q_OBJECT

private:
    kelvo::test::TrashHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // The Trash of the home that shares a disk with the test folders.
        QVERIFY(m_home.install());
    }

    // Entries of `existing` that end in "/" are directories, the others are files. Numbering
    // starts at 2, since the first note has no number: with "Untitled" and "Untitled 2" taken, the
    // next name is "Untitled 3".
    void newNote_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("created");
        QTest::newRow("first") << QStringList() << "Notes" << "Notes/Untitled.md";
        QTest::newRow("after Untitled and Untitled 2")
            << QStringList { "Notes/Untitled.md", "Notes/Untitled 2.md" } << "Notes" << "Notes/Untitled 3.md";
        QTest::newRow("in a sub-folder") << QStringList { "Notes/Sub/" } << "Notes/Sub" << "Notes/Sub/Untitled.md";
    }
    void newNote()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, folder);
        QFETCH(QString, created);
        Folders folders;
        // The files already there get a text of their own, so the loop below notices if the new
        // note was written over one of them.
        folders.add(existing, QStringLiteral("keep"));
        QCOMPARE(folders.state().newNote(folders.path(folder)), folders.path(created));
        // The heading does not follow the file name: "Untitled 3.md" starts with "# Untitled" as
        // well.
        QCOMPARE(folders.text(created), QStringLiteral("# Untitled\n\n"));
        for (const QString &entry : existing) {
            if (!entry.endsWith(QLatin1Char('/')))
                QCOMPARE(folders.text(entry), QStringLiteral("keep"));
        }
        // No event loop has run since the call, so the note must be in the tree through newNote()
        // itself and not through the watcher.
        QVERIFY(markdownFilePaths(folders.state().folders().first().items).contains(folders.path(created)));
        QCOMPARE(folders.state().treeVersion(), 1);
        QCOMPARE(folders.changes, 1);
        QCOMPARE(folders.state().lastError(), std::nullopt);
    }

    // The name counts on as it does for notes: "New folder" is taken, so the directory is called
    // "New folder 2".
    void newFolder()
    {
        Folders folders;
        folders.add({ "Notes/New folder/" });
        folders.state().newFolder(folders.path(QStringLiteral("Notes")));
        QVERIFY(QFileInfo(folders.path(QStringLiteral("Notes/New folder 2"))).isDir());
        QCOMPARE(folders.state().treeVersion(), 1);
        QCOMPARE(folders.state().lastError(), std::nullopt);
    }

    // Creation failures are logged and shown, the new note's too.
    void creationFailures_data()
    {
        QTest::addColumn<bool>("note");
        QTest::addColumn<QString>("folder");
        // The log and the user get the same reason behind different openings, so each has a
        // pattern of its own.
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("error");
        // The directory lies inside a linked folder but does not exist. The missing parent is not
        // created for the note; the save fails instead.
        QTest::newRow("note in a folder that is gone")
            << true << "Notes/Gone" << "^Create note failed: Could not save “.+/Notes/Gone/Untitled.md”: .+"
            << "^Couldn't create the note\\. Could not save “.+/Notes/Gone/Untitled\\.md”: .+";
        QTest::newRow("note outside the linked folders")
            << true << "Elsewhere" << "^Create note failed: “.+/Elsewhere” is not inside a linked folder\\.$"
            << "^Couldn't create the note\\. “.+/Elsewhere” is not inside a linked folder\\.$";
        // A directory cannot be made below a regular file, so this fails in the file system itself
        // and not because of the user's rights.
        QTest::newRow("folder inside a file")
            << false << "Notes/a.md" << "^Create folder failed: .+/Notes/a.md/New folder.+"
            << "^Couldn't create the folder\\. .+/Notes/a\\.md/New folder.+";
        QTest::newRow("folder outside the linked folders")
            << false << "Elsewhere" << "^Create folder failed: “.+/Elsewhere” is not inside a linked folder\\.$"
            << "^Couldn't create the folder\\. “.+/Elsewhere” is not inside a linked folder\\.$";
    }
    void creationFailures()
    {
        QFETCH(bool, note);
        QFETCH(QString, folder);
        QFETCH(QString, log);
        QFETCH(QString, error);
        Folders folders;
        // Elsewhere is a real directory, so the rows that use it are refused because it is not
        // linked and not because it is missing.
        folders.add({ "Notes/a.md", "Elsewhere/" });
        // Must come before the call: QTest compares messages as they are logged, and a message
        // that was announced but never arrives fails the test.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(log));
        if (note)
            QCOMPARE(folders.state().newNote(folders.path(folder)), std::nullopt);
        else
            folders.state().newFolder(folders.path(folder));
        // Checked on its own, because the next check dereferences the optional.
        QVERIFY(folders.state().lastError());
        QVERIFY2(QRegularExpression(error).match(*folders.state().lastError()).hasMatch(),
            qPrintable(*folders.state().lastError()));
        // Nothing was created, so no rescan may be counted.
        QCOMPARE(folders.state().treeVersion(), 0);
        QVERIFY(!folders.exists(folder + QStringLiteral("/Untitled.md")));
    }

    // Trashes a directory with a file in it. The directory must turn up in the test's own Trash
    // under its old name and with its content.
    void moveToTrash()
    {
        Folders folders;
        folders.add({ "Notes/a.md", "Notes/Sub/b.md" });
        folders.state().moveToTrash(folders.path(QStringLiteral("Notes/Sub")));
        QVERIFY(!folders.exists(QStringLiteral("Notes/Sub")));
        QVERIFY(QFileInfo::exists(m_home.filePath(QStringLiteral("data/Trash/files/Sub/b.md"))));
        // The hooks are given the folder's path and not one call for each file in it, so a
        // receiver has to work out for itself which open documents lie below that path. Saving
        // comes first, while the files are still where the documents expect them.
        QCOMPARE(folders.hooks, (QStringList { "save Notes/Sub", "trashed Notes/Sub" }));
        QCOMPARE(folders.state().treeVersion(), 1);
        QCOMPARE(folders.state().lastError(), std::nullopt);
    }

    void moveToTrashFailures_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("saves");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing there") << "Notes/gone.md" << true
                                       << "^Couldn't move “gone\\.md” to the Trash\\. Could not move “.+/Notes/gone\\.md” "
                                          "to the Trash: No such file or directory$";
        // The file is there and could be moved, but saving comes first, and a refused save stops
        // the operation before the file is touched.
        QTest::newRow("open document cannot be saved")
            << "Notes/a.md" << false
            << "^Couldn't move “a\\.md” to the Trash\\. Its open document has changes that could not be saved\\.$";
        QTest::newRow("outside the linked folders")
            << "Elsewhere/a.md" << true
            << "^Couldn't move “a\\.md” to the Trash\\. “.+/Elsewhere/a\\.md” is not inside a linked folder\\.$";
    }
    void moveToTrashFailures()
    {
        QFETCH(QString, item);
        QFETCH(bool, saves);
        QFETCH(QString, error);
        Folders folders;
        // Both files exist, so the row for Elsewhere fails on the check for linked folders and not
        // on a missing file.
        folders.add({ "Notes/a.md", "Elsewhere/a.md" });
        folders.saveSucceeds = saves;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Move to trash failed: ")));
        folders.state().moveToTrash(folders.path(item));
        // Without an error the pattern is tried on an empty text, which it cannot match, so the
        // test fails with "(none)" in its output instead of dereferencing an empty optional.
        QVERIFY2(QRegularExpression(error).match(folders.state().lastError().value_or(QString())).hasMatch(),
            qPrintable(folders.state().lastError().value_or(QStringLiteral("(none)"))));
        QVERIFY(folders.exists(QStringLiteral("Notes/a.md")));
        QVERIFY(folders.exists(QStringLiteral("Elsewhere/a.md")));
        QCOMPARE(folders.state().treeVersion(), 0);
    }

    // Names are relative to Notes. A row where `after` equals `item` expects that nothing is
    // renamed, and an empty error expects that the user is told nothing.
    void rename_data()
    {
        QTest::addColumn<QString>("item"); // a folder ends in "/"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after"); // what stands in its place afterwards
        QTest::addColumn<QString>("error");
        // Blanks around the typed name go, the one inside stays, and the extension is put back: "
        // \tPlan 2 \t" becomes "Plan 2.md".
        QTest::newRow("trimmed, extension kept") << "Plan.md" << " \tPlan 2 \t" << "Plan 2.md" << QString();
        // This row and the next two leave the file alone without an error: the name is unchanged,
        // nothing is left after trimming, or Other.md already has the name.
        QTest::newRow("the same name") << "Plan.md" << "Plan" << "Plan.md" << QString();
        QTest::newRow("blanks only") << "Plan.md" << "  \t " << "Plan.md" << QString();
        QTest::newRow("a sibling's name") << "Plan.md" << "Other" << "Plan.md" << QString();
        QTest::newRow("a folder") << "Docs/" << "Papers" << "Papers/" << QString();
        QTest::newRow("a slash") << "Plan.md" << "a/b" << "Plan.md"
                                 << "Couldn't rename “Plan”. A name can't contain “/”.";
        QTest::newRow("up a folder") << "Plan.md" << "../Plan" << "Plan.md"
                                     << "Couldn't rename “Plan”. A name can't contain “/”.";
        // The null character is joined on as a piece of its own, since a plain literal, as in the
        // other rows, would be cut off there.
        QTest::newRow("a null character") << "Plan.md" << QStringLiteral("a") + QChar(0) + QStringLiteral("b")
                                          << "Plan.md" << "Couldn't rename “Plan”. A name can't contain a null character.";
        // A folder has no extension to put back, so the typed dots would be its whole name, and a
        // path ending in them means the folder itself or its parent.
        QTest::newRow("dot") << "Docs/" << "." << "Docs/" << "Couldn't rename “Docs”. “.” and “..” can't be used as names.";
        QTest::newRow("dot dot") << "Docs/" << ".." << "Docs/"
                                 << "Couldn't rename “Docs”. “.” and “..” can't be used as names.";
    }
    void rename()
    {
        QFETCH(QString, item);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(QString, error);
        Folders folders;
        folders.add({ "Notes/Plan.md", "Notes/Other.md", "Notes/Docs/x.md" });
        // The slash at the end marks a folder in the data alone. "Docs/" is turned into the path
        // "Notes/Docs" and a folder item, "Plan.md" into "Notes/Plan.md" and a file item.
        const bool isFolder = item.endsWith(QLatin1Char('/'));
        const QString relative = QStringLiteral("Notes/") + (isFolder ? item.chopped(1) : item);
        // Set before the call so that the check below means something: rename() has to end the
        // renaming, also when it refuses the name.
        folders.state().setRenamingPath(folders.path(relative));

        folders.state().rename(isFolder ? folders.folder(relative) : folders.file(relative), typed, folders.notes);
        QCOMPARE(folders.state().renamingPath(), std::nullopt);
        QVERIFY(folders.exists(QStringLiteral("Notes/") + after));
        // The old path must be there exactly when the row expects no rename, so a renamed item may
        // not be left behind as a copy.
        QCOMPARE(folders.exists(relative), item == after);
        QCOMPARE(folders.state().lastError(), error.isEmpty() ? std::nullopt : std::optional(error));
        // The setup gives no file a link to the item, so the rename goes through at once and
        // leaves no review waiting.
        QCOMPARE(folders.state().pendingLinkUpdate(), std::nullopt);
        QCOMPARE(folders.state().treeVersion(), item == after ? 0 : 1);
    }

    // A missing folder has no root: renaming in it does nothing.
    void renameInMissingFolder()
    {
        Folders folders;
        folders.add({ "Notes/Plan.md" });
        LinkedFolder missing = folders.notes;
        // The copy loses its root while the state's own entry keeps it and the file is in place,
        // so it is the folder passed in that decides.
        missing.rootPath.reset();
        folders.state().rename(folders.file(QStringLiteral("Notes/Plan.md")), QStringLiteral("New"), missing);
        QVERIFY(folders.exists(QStringLiteral("Notes/Plan.md")));
    }

    // `taken` is both the result expected from moveFile() and whether the file has left its old
    // place. The rows that are not taken cover drags without effect, name clashes and paths that
    // lead out of the linked folder.
    void moveFile_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("taken");
        QTest::newRow("into a sub-folder") << "Notes/a.md" << "Notes/Sub" << true;
        QTest::newRow("upper-case extension") << "Notes/Upper.MD" << "Notes/Sub" << true;
        QTest::newRow("up to the root") << "Notes/Sub/b.md" << "Notes" << true;
        QTest::newRow("onto its own folder") << "Notes/a.md" << "Notes" << false;
        QTest::newRow("not Markdown") << "Notes/image.png" << "Notes/Sub" << false;
        QTest::newRow("into another linked folder") << "Notes/a.md" << "Other" << false;
        // Notes/Full holds an a.md of its own, which the move would replace.
        QTest::newRow("name taken there") << "Notes/a.md" << "Notes/Full" << false;
        // As text this path begins inside Notes, but the two ".." lead from Notes/Sub above Notes,
        // so it means Outside/x.md. Comparing the start of the path alone would let it through.
        QTest::newRow("a path that leads out through ..") << "Notes/Sub/../../Outside/x.md" << "Notes/Sub" << false;
        QTest::newRow("a destination that leads out through ..") << "Notes/a.md" << "Notes/../Outside" << false;
        // Door is a symbolic link to Outside that the test makes. The path has no ".." and begins
        // inside Notes, so the file's true place shows up only when links are resolved.
        QTest::newRow("through a link to a folder outside") << "Notes/Door/x.md" << "Notes/Sub" << false;
        QTest::newRow("a file outside any folder") << "Outside/x.md" << "Notes/Sub" << false;
    }
    void moveFile()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, destination);
        QFETCH(bool, taken);
        Folders folders;
        folders.add({ "Notes/a.md", "Notes/Upper.MD", "Notes/image.png", "Notes/Sub/b.md", "Notes/Full/a.md",
            "Outside/x.md" });
        // The result is checked because without the link the Door row would test a missing file
        // instead of a file outside.
        QVERIFY(::symlink(QFile::encodeName(folders.path(QStringLiteral("Outside"))).constData(),
                    QFile::encodeName(folders.path(QStringLiteral("Notes/Door"))).constData())
            == 0);
        // Removes ".." from the dragged path, so the check after the move looks at the file that
        // was meant: for the row that climbs out of Notes, Outside/x.md.
        const QString source = QDir::cleanPath(folders.path(dragged));

        QCOMPARE(folders.state().moveFile(folders.path(dragged), folders.path(destination)), taken);
        // No file here links to a moved one, so an accepted move is complete when the call returns
        // and does not wait for a review.
        QCOMPARE(QFileInfo::exists(source), !taken);
        if (taken)
            QVERIFY(QFileInfo::exists(QDir::cleanPath(folders.path(destination)) + QLatin1Char('/') + QFileInfo(source).fileName()));
        QVERIFY(folders.exists(QStringLiteral("Outside/x.md")));
        // A refused drag is no error for the user; the result false is the whole answer.
        QCOMPARE(folders.state().lastError(), std::nullopt);
    }

    // A move that breaks links waits for the user; both ways of confirming
    // rebase the moved file's own links.
    void moveWithLinkReview_data()
    {
        QTest::addColumn<bool>("updateLinks");
        QTest::newRow("move and update links") << true;
        QTest::newRow("move without updating") << false;
    }
    void moveWithLinkReview()
    {
        QFETCH(bool, updateLinks);
        Folders folders;
        folders.add({ "Notes/Sub/" });
        // a.md links to plan.md twice, plainly and with "./", which makes one edit with two
        // occurrences. b.md makes the second edit and c.md none, so the review below lists two
        // files.
        folders.add({ "Notes/a.md" }, QStringLiteral("[p](plan.md) and [again](./plan.md)\n"));
        folders.add({ "Notes/b.md" }, QStringLiteral("See [plan](plan.md)\n"));
        folders.add({ "Notes/c.md" }, QStringLiteral("No links here\n"));
        // These are the moved file's own links. It goes one level down, so each gains a "../"; the
        // image does not exist, and its link is rebased all the same.
        folders.add({ "Notes/plan.md" }, QStringLiteral("[a](a.md) ![i](assets/x.png)\n"));
        QSignalSpy pendingChanged(&folders.state(), &LinkedFoldersState::pendingLinkUpdateChanged);

        // The result is true although nothing has moved yet: the drag was accepted and now waits
        // for the user, so plan.md must still be in its place further down.
        QVERIFY(folders.state().moveFile(folders.path(QStringLiteral("Notes/plan.md")), folders.path(QStringLiteral("Notes/Sub"))));
        const std::optional<Pending> pending = folders.state().pendingLinkUpdate();
        QVERIFY(pending);
        QCOMPARE(pending->sourcePath, folders.path(QStringLiteral("Notes/plan.md")));
        QCOMPARE(pending->destinationPath, folders.path(QStringLiteral("Notes/Sub/plan.md")));
        QCOMPARE(pending->rootPath, folders.path(QStringLiteral("Notes")));
        QVERIFY(!pending->isDirectory);
        QCOMPARE(pending->edits.size(), 2);
        QCOMPARE(pending->edits.at(0).filePath, folders.path(QStringLiteral("Notes/a.md")));
        QCOMPARE(pending->edits.at(0).occurrences, 2);
        QVERIFY(folders.exists(QStringLiteral("Notes/plan.md")));
        QCOMPARE(folders.state().treeVersion(), 0);

        // `pending` is the test's own copy, so the argument stays valid while the state clears the
        // update it holds.
        folders.state().performMove(*pending, updateLinks);
        QCOMPARE(folders.state().pendingLinkUpdate(), std::nullopt);
        // Sent once when the review was stored and once when it was cleared.
        QCOMPARE(pendingChanged.count(), 2);
        QVERIFY(!folders.exists(QStringLiteral("Notes/plan.md")));
        QCOMPARE(folders.text(QStringLiteral("Notes/Sub/plan.md")), QStringLiteral("[a](../a.md) ![i](../assets/x.png)\n"));
        // Both links in a.md come out as "Sub/plan.md"; the "./" is not kept. If the user declines
        // the update, they stay as they were and lead nowhere.
        QCOMPARE(folders.text(QStringLiteral("Notes/a.md")),
            updateLinks ? QStringLiteral("[p](Sub/plan.md) and [again](Sub/plan.md)\n")
                        : QStringLiteral("[p](plan.md) and [again](./plan.md)\n"));
        QCOMPARE(folders.text(QStringLiteral("Notes/b.md")),
            updateLinks ? QStringLiteral("See [plan](Sub/plan.md)\n") : QStringLiteral("See [plan](plan.md)\n"));
        QCOMPARE(folders.text(QStringLiteral("Notes/c.md")), QStringLiteral("No links here\n"));
        // With link updates other files in the folder may be rewritten, so open documents in the
        // whole of Notes are saved first; without them the moved file alone is enough.
        QCOMPARE(folders.hooks,
            (QStringList { updateLinks ? "save Notes" : "save Notes/plan.md", "moved Notes/plan.md -> Notes/Sub/plan.md" }));
        // Readers that keep file contents hear of every file written.
        const QStringList written = updateLinks
            ? QStringList { "Notes/plan.md", "Notes/Sub/plan.md", "Notes/a.md", "Notes/b.md" }
            : QStringList { "Notes/plan.md", "Notes/Sub/plan.md" };
        // The order counts too: the old path, the new path, then the files whose links were
        // updated. c.md was not written and so is not reported.
        QCOMPARE(folders.reported, written);
        QCOMPARE(folders.state().lastError(), std::nullopt);
        // The whole move ends in one rescan, however many files were written.
        QCOMPARE(folders.state().treeVersion(), 1);
    }

    // Links that lead to the moved file are what calls for a review. The link inside plan.md is
    // rebased without asking, from "a.md" to "../a.md".
    void moveWithoutLinksNeedsNoReview()
    {
        Folders folders;
        folders.add({ "Notes/Sub/", "Notes/a.md" });
        folders.add({ "Notes/plan.md" }, QStringLiteral("[a](a.md)\n"));
        QVERIFY(folders.state().moveFile(folders.path(QStringLiteral("Notes/plan.md")), folders.path(QStringLiteral("Notes/Sub"))));
        QCOMPARE(folders.state().pendingLinkUpdate(), std::nullopt);
        QCOMPARE(folders.text(QStringLiteral("Notes/Sub/plan.md")), QStringLiteral("[a](../a.md)\n"));
    }

    // The edits are computed again when the user confirms: a file changed in
    // the meantime keeps its new text, and one that links to the item since
    // is updated as well.
    void editsAreComputedAgainOnConfirm()
    {
        Folders folders;
        folders.add({ "Notes/Sub/", "Notes/plan.md" });
        folders.add({ "Notes/b.md" }, QStringLiteral("See [plan](plan.md)\n"));
        QVERIFY(folders.state().moveFile(folders.path(QStringLiteral("Notes/plan.md")), folders.path(QStringLiteral("Notes/Sub"))));
        // Copied before the files change below, so performMove() is given a review that knows one
        // link in b.md and nothing of new.md.
        const Pending pending = *folders.state().pendingLinkUpdate();

        // Writing the text planned at the time of the review would lose this edit and miss the
        // second link.
        folders.add({ "Notes/b.md" }, QStringLiteral("Edited meanwhile. See [plan](plan.md) twice: [p](plan.md)\n"));
        folders.add({ "Notes/new.md" }, QStringLiteral("[n](plan.md)\n"));
        folders.state().performMove(pending, true);
        QCOMPARE(folders.text(QStringLiteral("Notes/b.md")),
            QStringLiteral("Edited meanwhile. See [plan](Sub/plan.md) twice: [p](Sub/plan.md)\n"));
        QCOMPARE(folders.text(QStringLiteral("Notes/new.md")), QStringLiteral("[n](Sub/plan.md)\n"));
    }

    // A renamed folder: the review says so, and the files inside it that link
    // to the folder itself are written where they are now.
    void renameFolderWithLinks()
    {
        Folders folders;
        // This link leads to the folder itself and not to a file in it, so the new folder name has
        // to reach it as well.
        folders.add({ "Notes/a.md" }, QStringLiteral("[d](Docs)\n"));
        folders.add({ "Notes/Docs/index.md" }, QStringLiteral("[self](.) [x](x.md)\n"));
        folders.add({ "Notes/Docs/x.md" });
        folders.state().rename(folders.folder(QStringLiteral("Notes/Docs")), QStringLiteral("Papers"), folders.notes);
        const std::optional<Pending> pending = folders.state().pendingLinkUpdate();
        QVERIFY(pending);
        QVERIFY(pending->isDirectory);
        // Only a.md changes: index.md's link to its own folder reads the same
        // from the new place.
        QCOMPARE(pending->edits.size(), 1);
        QVERIFY(folders.exists(QStringLiteral("Notes/Docs/index.md")));

        folders.state().performMove(*pending, true);
        QCOMPARE(folders.state().lastError(), std::nullopt);
        QCOMPARE(folders.text(QStringLiteral("Notes/a.md")), QStringLiteral("[d](Papers)\n"));
        // Its link to the folder leads from where it is now: to itself.
        QCOMPARE(folders.text(QStringLiteral("Notes/Papers/index.md")), QStringLiteral("[self](.) [x](x.md)\n"));
        QVERIFY(!folders.exists(QStringLiteral("Notes/Docs")));
        // The hooks hear of the folder once. A document open from inside it has to be mapped from
        // Notes/Docs to Notes/Papers by the receiver.
        QCOMPARE(folders.hooks, (QStringList { "save Notes", "moved Notes/Docs -> Notes/Papers" }));
    }

    // A move that fails, or whose open document cannot be saved first,
    // writes nothing and keeps the pending move for the review.
    void failedMoveKeepsEverything_data()
    {
        // Each row brings about one failure by itself: either a file appears at the destination,
        // or the hook refuses to save.
        QTest::addColumn<bool>("destinationTaken");
        QTest::addColumn<bool>("saves");
        QTest::newRow("destination taken meanwhile") << true << true;
        QTest::newRow("open document cannot be saved") << false << false;
    }
    void failedMoveKeepsEverything()
    {
        QFETCH(bool, destinationTaken);
        QFETCH(bool, saves);
        Folders folders;
        folders.add({ "Notes/Sub/", "Notes/plan.md" });
        folders.add({ "Notes/b.md" }, QStringLiteral("See [plan](plan.md)\n"));
        QVERIFY(folders.state().moveFile(folders.path(QStringLiteral("Notes/plan.md")), folders.path(QStringLiteral("Notes/Sub"))));
        const Pending pending = *folders.state().pendingLinkUpdate();
        // The file is added after moveFile(), because a name that is already taken is refused at
        // the drag and there would be no review to confirm.
        if (destinationTaken)
            folders.add({ "Notes/Sub/plan.md" }, QStringLiteral("someone else's"));
        folders.saveSucceeds = saves;

        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Move failed: .+")));
        folders.state().performMove(pending, true);
        // The user reads the same text in both cases; the cause goes to the log.
        QCOMPARE(folders.state().lastError(), QStringLiteral("Couldn't move “plan.md”. It was left where it was."));
        // The review must be unchanged, so that the same move can be confirmed again.
        QCOMPARE(folders.state().pendingLinkUpdate(), pending);
        QVERIFY(folders.exists(QStringLiteral("Notes/plan.md")));
        // Links are updated after the move has succeeded and not before, or b.md would now lead to
        // a file that is not there.
        QCOMPARE(folders.text(QStringLiteral("Notes/b.md")), QStringLiteral("See [plan](plan.md)\n"));
        if (destinationTaken)
            QCOMPARE(folders.text(QStringLiteral("Notes/Sub/plan.md")), QStringLiteral("someone else's"));
        QCOMPARE(folders.state().treeVersion(), 0);
    }

    // Link updates that cannot be written are counted; the others are
    // written and the folder is rescanned.
    void linkUpdateFailures_data()
    {
        // `failing` is how many of the five linking files cannot be written; one and two are there
        // to check both the singular and the plural text.
        QTest::addColumn<int>("failing");
        QTest::addColumn<QString>("error");
        QTest::newRow("one") << 1 << "The move succeeded, but 1 link couldn't be updated.";
        QTest::newRow("two of five") << 2 << "The move succeeded, but 2 links couldn't be updated.";
    }
    void linkUpdateFailures()
    {
        QFETCH(int, failing);
        QFETCH(QString, error);
        Folders folders;
        folders.add({ "Notes/target.md" });
        const QString filler(5000, QLatin1Char('x')); // above the write limit below
        // The first `failing` files get the long filler and the others stay short. Each file holds
        // a single link, so the number of files that fail is also the number of links in the
        // message.
        for (int i = 0; i < 5; ++i) {
            const QString name = QStringLiteral("Notes/f%1.md").arg(i);
            folders.add({ name }, (i < failing ? filler : QString()) + QStringLiteral("\n[t](target.md)\n"));
        }
        folders.state().rename(folders.file(QStringLiteral("Notes/target.md")), QStringLiteral("renamed"), folders.notes);
        const Pending pending = *folders.state().pendingLinkUpdate();
        QCOMPARE(pending.edits.size(), 5);

        // One logged line is expected for each failing file: with failing = 2, for f0.md and
        // f1.md.
        for (int i = 0; i < failing; ++i) {
            QTest::ignoreMessage(QtCriticalMsg,
                QRegularExpression(QStringLiteral("^Link update failed for f%1\\.md: .+").arg(i)));
        }
        // The limit is put around performMove() alone, since the setup has to write the long files
        // itself.
        withSmallFileLimit([&] { folders.state().performMove(pending, true); });
        QCOMPARE(folders.state().lastError(), error);
        // A failed write must leave the old text in place, so the long files still end in the old
        // link, while a failure in the first files does not keep the later ones from being
        // updated.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(folders.text(QStringLiteral("Notes/f%1.md").arg(i))
                        .endsWith(i < failing ? QStringLiteral("(target.md)\n") : QStringLiteral("(renamed.md)\n")));
        }
        // The rename is not undone when links fail, and the folder is still rescanned once.
        QVERIFY(folders.exists(QStringLiteral("Notes/renamed.md")));
        QCOMPARE(folders.state().treeVersion(), 1);
    }

    // The moved file's own links cannot be rewritten: the move stands and
    // the user is told.
    void rebaseFailure()
    {
        Folders folders;
        folders.add({ "Notes/Sub/", "Notes/a.md" });
        // The file is too long to be written again under the limit, while moving it does not need
        // its text to be written. No file links to plan.md, so moveFile() moves it at once, which
        // is why the limit goes around that call.
        folders.add({ "Notes/plan.md" }, QString(5000, QLatin1Char('x')) + QStringLiteral("\n[a](a.md)\n"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Rebase links failed: .+")));
        withSmallFileLimit([&] {
            // A failed QVERIFY in here leaves the lambda and not the test, so the checks below
            // would still run.
            QVERIFY(folders.state().moveFile(folders.path(QStringLiteral("Notes/plan.md")), folders.path(QStringLiteral("Notes/Sub"))));
        });
        QCOMPARE(folders.state().lastError(), QStringLiteral("The file moved, but its own links couldn't be updated."));
        // The text is whole in the new place, with the link as it was before the move.
        QVERIFY(folders.text(QStringLiteral("Notes/Sub/plan.md")).endsWith(QStringLiteral("[a](a.md)\n")));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The include after it brings in
// the meta-object code for the class, which is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestLinkedFolderFileOperations)
#include "tst_linkedfolderfileoperations.moc"
