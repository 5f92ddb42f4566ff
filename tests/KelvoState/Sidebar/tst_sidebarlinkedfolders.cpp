/*
 * Runs a sidebar presenter over real folders in a temporary directory, checks the lines it builds
 * and what its menus and drops do to the files on disk. Before a test, init() makes a fixture and
 * a LinkedFoldersState on the fixture's context and joins the two; the test then writes files,
 * links their folder, settles and reads the entries back, often as the text lines of outline().
 * Rows are found by key, and a key holds the folder's id or the canonical path, so tests build
 * paths with path(). Tests that play a restart put a second LinkedFoldersState on the same context
 * and hand it to the fixture.
 */
#include "DesignSystem/DSSidebarTint.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Sidebar/SidebarCollapseState.h"
#include "PersistenceKit/UuidString.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "SidebarFixture.h"
#include "../../support/TrashHome.h"

#include <QSignalSpy>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kelvo;
using kelvo::test::SidebarFixture;

// The linked folders in the Notes section of the sidebar: their rows, folds,
// menus, drags and drops.
class TestSidebarLinkedFolders : public QObject
{
    Q_OBJECT

private:
    // Installed once for the whole run. The temporary directory of a test is made inside it, so it
    // has to outlive m_disk; being declared first, it is destroyed last.
    kelvo::test::TrashHome m_home;
    std::unique_ptr<QTemporaryDir> m_disk;
    std::unique_ptr<SidebarFixture> m_fixture;
    // Built on the fixture's context and lent to the fixture as a raw pointer. It must therefore
    // go after the presenter that reads it and before the fixture whose context it uses.
    std::unique_ptr<LinkedFoldersState> m_folders;

    SidebarFixture &f() { return *m_fixture; }
    SidebarPresenter &presenter() { return f().presenter(); }
    LinkedFoldersState &folders() { return *m_folders; }

    // Canonicalises the root alone and then appends the relative part, because canonicalFilePath()
    // returns an empty string for a file that does not exist, and tests ask for paths of files not
    // yet written or already gone.
    QString path(const QString &relative) const
    {
        return QFileInfo(m_disk->path()).canonicalFilePath() + u'/' + relative;
    }
    // Makes parent folders as needed. A failed QVERIFY in here marks the test as failed but
    // returns from this helper alone, so the calling test still runs on.
    void write(const QStringList &files)
    {
        for (const QString &file : files) {
            QVERIFY(QDir().mkpath(QFileInfo(path(file)).path()));
            QFile out(path(file));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("# x\n");
        }
    }
    // Creates the folder if write() has not, links it and takes the last item of the list as the
    // new one, so it counts on linkFolder() appending. The reference points into the state's list:
    // a test that links a second folder or loads a new state should keep a copy or the refID
    // instead.
    const LinkedFolder &link(const QString &relative)
    {
        QDir().mkpath(path(relative));
        folders().linkFolder(QUrl::fromLocalFile(path(relative)));
        return folders().folders().constLast();
    }
    // The linked-folder lines: label (or "> name" for a rename field),
    // indent, guides, and "[+]"/"[-]" for the chevron.
    QStringList outline()
    {
        QStringList out;
        for (const SidebarEntry &entry : presenter().entries()) {
            // A rename field without a path belongs to something other than a linked file or
            // folder. It falls through to the filter below and is left out.
            if (entry.kind == SidebarEntry::Kind::renameField && !entry.path.isEmpty()) {
                out.append(u"> "_qs + entry.text + u' ' + QString::number(entry.indent));
                continue;
            }
            if (entry.kind != SidebarEntry::Kind::linkedFolderRow && entry.kind != SidebarEntry::Kind::folderItemRow
                && entry.kind != SidebarEntry::Kind::fileRow)
                continue;
            // A folder one level below its root reads "guides 18/1": 18 pixels of indent and one
            // guide line. A further level adds 18 and 1.
            QString line = entry.row.label + u' ' + QString::number(entry.row.indent) + u'/'
                + QString::number(entry.row.indentGuides);
            if (entry.row.chevron == SidebarChevron::Collapsed)
                line += u" [+]"_qs;
            if (entry.row.chevron == SidebarChevron::Expanded)
                line += u" [-]"_qs;
            // The star marks the selected row and comes last, after the chevron if there is one.
            if (entry.row.isSelected)
                line += u" *"_qs;
            out.append(line);
        }
        return out;
    }
    const SidebarEntry &rootEntry(const LinkedFolder &folder)
    {
        // A root is keyed by its refID and not by its path, so its row can still be looked up when
        // the folder has gone from the disk.
        return f().entry(u"linkedfolder:"_qs + uuidString(folder.refID));
    }
    bool drop(const SidebarEntry &entry, const QString &text, bool ours = true)
    {
        // The entry handed in is often a reference into the presenter's own list. A drop can
        // change the folders and so that list, hence the copy to work from.
        const SidebarEntry copy = entry;
        return presenter().drop(copy, { text, ours });
    }
    void settle()
    {
        f().settle();
        // Runs what is still queued in the event loop after the fixture has settled.
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The Trash of a home on the same disk as the linked folders.
        QVERIFY(m_home.install());
    }
    void init()
    {
        // QTemporaryDir replaces the X's, so a test starts with an empty directory of its own.
        m_disk = std::make_unique<QTemporaryDir>(m_home.filePath(QStringLiteral("disk-XXXXXX")));
        m_fixture = std::make_unique<SidebarFixture>();
        // The state needs the fixture's context, so the fixture comes first. The folders are
        // loaded and handed over before a test asks for the presenter.
        m_folders = std::make_unique<LinkedFoldersState>(f().context());
        m_folders->loadFolders();
        f().setLinkedFolders(m_folders.get());
    }
    void cleanup()
    {
        // Takes things down in the reverse order of their use: the presenter reads the folder
        // state, the state uses the fixture's context, and the directory goes when nothing above
        // works on it any more.
        f().dropPresenter();
        m_folders.reset();
        m_fixture.reset();
        m_disk.reset();
    }

    void rowsIndentsAndFolds()
    {
        write({ u"Docs/Meeting notes.md"_qs, u"Docs/guides/Style.md"_qs, u"Docs/guides/setup/Install.md"_qs });
        // This folder holds no file and gets no row: it does not appear in the outline expected
        // below.
        QDir().mkpath(path(u"Docs/empty"_qs));
        const LinkedFolder &docs = link(u"Docs"_qs);
        settle();
        // Sub-folders come before files, which is why Meeting notes ends the list although it lies
        // directly in Docs. Install is three levels down: 3 × 18 = 54 pixels and three guides.
        QCOMPARE(outline(),
            QStringList({ u"Docs 0/0 [-]"_qs, u"guides 18/1 [-]"_qs, u"setup 36/2 [-]"_qs, u"Install 54/3"_qs,
                u"Style 36/2"_qs, u"Meeting notes 18/1"_qs }));
        // After the notebooks, before "New note".
        const QStringList keys = f().keys();
        QVERIFY(keys.indexOf(u"linkedfolder:"_qs + uuidString(docs.refID)) < keys.indexOf(u"add:notes"_qs));

        const SidebarEntry root = rootEntry(docs);
        QCOMPARE(root.row.icon, u"folder"_qs);
        QVERIFY(root.row.showsLinkBadge);
        QCOMPARE(root.dragPayload(), u"linkedfolder:"_qs + uuidString(docs.refID));
        const SidebarEntry guides = f().entry(u"folderitem:"_qs + path(u"Docs/guides"_qs));
        // An empty payload means that a sub-folder cannot be dragged. A root carries its prefix
        // and id, which a drop uses to reorder roots, and a file carries its bare path, which a
        // drop uses to move it.
        QVERIFY(guides.dragPayload().isEmpty());
        const SidebarEntry file = f().entry(u"file:"_qs + path(u"Docs/Meeting notes.md"_qs));
        QCOMPARE(file.dragPayload(), path(u"Docs/Meeting notes.md"_qs));
        QCOMPARE(file.toolTip, path(u"Docs/Meeting notes.md"_qs));
        QCOMPARE(file.row.icon, u"doc"_qs);

        presenter().activate(guides);
        QCOMPARE(outline(), QStringList({ u"Docs 0/0 [-]"_qs, u"guides 18/1 [+]"_qs, u"Meeting notes 18/1"_qs }));
        // The fold is stored by path in the collapse state, not in the row, so it survives a
        // rebuild of the lines.
        QVERIFY(f().presenter().collapseState().isFolderPathCollapsed(path(u"Docs/guides"_qs)));
        presenter().activate(rootEntry(docs));
        QCOMPARE(outline(), QStringList({ u"Docs 0/0 [+]"_qs }));
        // The folds are kept for the next showing of the sidebar.
        f().dropPresenter();
        // outline() asks the fixture for a presenter again, so these lines are built anew and not
        // read from the old list.
        QCOMPARE(outline(), QStringList({ u"Docs 0/0 [+]"_qs }));

        // Opening a file selects it.
        presenter().activate(rootEntry(docs));
        // The root was unfolded just before because a file inside a folded folder has no row to
        // activate.
        presenter().activate(f().entry(u"file:"_qs + path(u"Docs/Meeting notes.md"_qs)));
        QCOMPARE(f().workspace().selection(), WorkspaceSelection::file(path(u"Docs/Meeting notes.md"_qs)));
        QVERIFY(outline().contains(u"Meeting notes 18/1 *"_qs));
    }

    void tints_data()
    {
        QTest::addColumn<bool>("colored");
        QTest::newRow("coloured") << true;
        QTest::newRow("plain") << false;
    }
    void tints()
    {
        QFETCH(bool, colored);
        f().settings().setSidebarColored(colored);
        f().settings().setSidebarNotesTintID(u"sky"_qs);
        write({ u"Docs/a/b.md"_qs });
        const LinkedFolder &docs = link(u"Docs"_qs);
        settle();
        const DSSidebarTint &sky = DSSidebarTint::sky();
        // With colours on, the root takes the stronger role of the tint, root(), and a sub-folder
        // takes child(). A file has no tint of its own in either case.
        QCOMPARE(rootEntry(docs).row.iconColor, colored ? std::optional(sky.root()) : std::nullopt);
        QCOMPARE(f().entry(u"folderitem:"_qs + path(u"Docs/a"_qs)).row.iconColor,
            colored ? std::optional(sky.child()) : std::nullopt);
        QCOMPARE(f().entry(u"file:"_qs + path(u"Docs/a/b.md"_qs)).row.iconColor, std::nullopt);
    }

    void missingFolderIsInert()
    {
        write({ u"Gone/a.md"_qs, u"Docs/b.md"_qs });
        // The id is copied at once, as linking Docs changes the list that the returned reference
        // points into.
        const QUuid goneID = link(u"Gone"_qs).refID;
        link(u"Docs"_qs);
        // The next start finds the folder gone.
        QVERIFY(QDir(path(u"Gone"_qs)).removeRecursively());
        // A second state on the same context reads the stored folders again, as a program start
        // would. The old refID still finds the folder in it.
        m_folders = std::make_unique<LinkedFoldersState>(f().context());
        m_folders->loadFolders();
        f().dropPresenter();
        f().setLinkedFolders(m_folders.get());
        const SidebarEntry gone = rootEntry(*folders().folder(goneID));
        QCOMPARE(gone.row.icon, u"folder.badge.questionmark"_qs);
        QCOMPARE(gone.row.chevron, SidebarChevron::Expanded);
        QCOMPARE(gone.row.iconColor, std::nullopt);
        // Activating a root that is on disk folds it. For this one the chevron has to stay as it
        // was.
        presenter().activate(gone);
        QCOMPARE(rootEntry(*folders().folder(goneID)).row.chevron, SidebarChevron::Expanded);
        QCOMPARE(SidebarFixture::menuTitles(presenter().menu(gone)), QStringList { u"Unlink Folder"_qs });
        // The row takes no files either, even one that exists in another linked folder.
        QVERIFY(!drop(gone, path(u"Docs/b.md"_qs)));

        // Asked first (the sidebar's dialogs ask), as every unlinking is.
        SidebarFixture::choose(presenter().menu(gone), u"Unlink Folder"_qs);
        // Choosing the menu item records a question and changes nothing else: the folder is still
        // linked until unlinkFolder() is called with the confirmation made for it.
        QCOMPARE(folders().pendingUnlink(), std::optional(goneID));
        QVERIFY(folders().folder(goneID));
        // An empty result is the success case. After it the question is cleared and the folder is
        // out of the list.
        QCOMPARE(folders().unlinkFolder(goneID, folders().unlinkConfirmation(*folders().folder(goneID))),
            std::nullopt);
        QCOMPARE(folders().pendingUnlink(), std::nullopt);
        QVERIFY(!folders().folder(goneID));
        settle();
        // This lookup gives a false value for an unknown key, so it can be used to check that a
        // row is absent.
        QVERIFY(!presenter().entry(u"linkedfolder:"_qs + uuidString(goneID)));
    }

    void goneRowsOnlyForFilesNotOnDisk_data()
    {
        QTest::addColumn<QString>("edits"); // "open" in the editor, or "kept" aside with a question
        QTest::addColumn<bool>("onDisk"); // the file is still there
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("missingBeside"); // a linked folder that is missing is listed too

        // Crosses all the values: 2 edits × 2 disk states × 4 places × 2 for the folder beside it
        // gives 32 rows.
        for (const char *edits : { "open", "kept" }) {
            for (const bool onDisk : { true, false }) {
                for (const char *place : { "root", "sub", "collapsed sub", "collapsed root" }) {
                    for (const bool missing : { false, true })
                        QTest::addRow("%s, %s, %s%s", edits, onDisk ? "on disk" : "gone", place,
                            missing ? ", beside a missing folder" : "")
                            << QString::fromUtf8(edits) << onDisk << QString::fromUtf8(place) << missing;
                }
            }
        }
    }

    // A file with unsaved edits, in the editor or kept aside, on disk or
    // gone, in a folder shown or collapsed, beside a linked folder that is
    // missing; then another program adds a file to its folder. The sidebar
    // lists the file as gone (its old place, the question-mark row) only
    // when it is not on disk and its folder is shown; a file on disk keeps
    // its own row, or none inside a collapsed folder; the missing folder
    // lists nothing; no file has two rows.
    void goneRowsOnlyForFilesNotOnDisk()
    {
        QFETCH(QString, edits);
        QFETCH(bool, onDisk);
        QFETCH(QString, place);
        QFETCH(bool, missingBeside);
        // The sub-folder holds another file, so that it stays in the tree.
        write({ u"Docs/a.md"_qs, u"Docs/sub/b.md"_qs, u"Docs/sub/c.md"_qs, u"Gone/d.md"_qs });
        const QUuid docsID = link(u"Docs"_qs).refID;
        QUuid goneID;
        if (missingBeside) {
            goneID = link(u"Gone"_qs).refID;
            // The next start finds that folder gone.
            QVERIFY(QDir(path(u"Gone"_qs)).removeRecursively());
            // The presenter is dropped before the assignment below destroys the state it reads.
            f().dropPresenter();
            m_folders = std::make_unique<LinkedFoldersState>(f().context());
            m_folders->loadFolders();
            f().setLinkedFolders(m_folders.get());
            QVERIFY(folders().folder(goneID)->isMissing());
        }
        // "sub" and "collapsed sub" both end in "sub" and pick b.md; the two root places pick
        // a.md.
        const QString file = place.endsWith(u"sub") ? path(u"Docs/sub/b.md"_qs) : path(u"Docs/a.md"_qs);
        // The note is there to be opened later, which takes the editor away from the file in the
        // "kept" cases.
        Note *note = f().note(u"Note"_qs, f().notebook(u"Notes"_qs));
        f().commit();

        WorkspaceState &workspace = f().workspace();
        MarkdownDocument *document = workspace.openFile(file);
        QVERIFY(document);
        // The edit is made while the file is still on disk. From here on the document differs from
        // the file, which the removal or outside change below must not lose.
        document->setText(u"edited"_qs);
        if (!onDisk)
            QVERIFY(QFile::remove(file));
        // Opening a file with WriteOnly truncates it to nothing, and that stands for the other
        // program's change. The file then no longer holds what the editor loaded.
        if (edits == u"kept") {
            // Another program changed it (or it is gone): its edits are kept
            // aside when a note opens.
            if (onDisk)
                QVERIFY(QFile(file).open(QIODevice::WriteOnly));
            QVERIFY(workspace.openNote(*note));
            QCOMPARE(workspace.keptFilePaths(), QStringList { file });
        }
        // Holds for both kinds of edits: a file open in the editor and one kept aside are each
        // listed once.
        QCOMPARE(workspace.filesWithUnsavedEdits(), QStringList { file });
        // Folds by path in the collapse state directly, before the lines are settled, so no row
        // has to be clicked.
        if (place == u"collapsed sub")
            presenter().collapseState().toggleFolderPath(path(u"Docs/sub"_qs));
        else if (place == u"collapsed root")
            presenter().collapseState().toggleFolderPath(path(u"Docs"_qs));
        settle();

        write({ u"Docs/new.md"_qs });
        // Asks for the new scan outright, so the test does not depend on when a change on disk
        // would be noticed.
        folders().rescan(docsID);
        settle();

        const bool shown = !place.startsWith(u"collapsed");
        QStringList keys;
        for (const SidebarEntry &entry : presenter().entries())
            keys.append(entry.key);
        // Counts instead of asking whether the key is present, since a gone row next to the file's
        // normal row would be a second match.
        QCOMPARE(keys.count(u"file:"_qs + file), shown ? 1 : 0);
        // A set drops repeats, so the sizes agree only if no key in the whole sidebar occurs
        // twice.
        QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), keys.size());
        if (shown)
            QCOMPARE(f().entry(u"file:"_qs + file).row.icon, onDisk ? u"doc"_qs : u"doc.questionmark"_qs);
        if (missingBeside) {
            const qsizetype at = keys.indexOf(u"linkedfolder:"_qs + uuidString(goneID));
            QVERIFY(at >= 0);
            const QList<SidebarEntry> &entries = presenter().entries();
            // A child of the missing root would follow it with an indent above 0. The next line
            // must therefore be at indent 0, or the root must be the last line.
            QVERIFY(at + 1 == entries.size() || entries.at(at + 1).row.indent == 0);
        }
    }

    void menus()
    {
        write({ u"Docs/sub/a.md"_qs });
        const LinkedFolder &docs = link(u"Docs"_qs);
        settle();
        // Made before the menu is used, since a spy records only the signals sent after it was set
        // up.
        QSignalSpy revealed(&presenter(), &SidebarPresenter::revealRequested);
        const QString sub = path(u"Docs/sub"_qs);
        const QString file = path(u"Docs/sub/a.md"_qs);
        QCOMPARE(SidebarFixture::menuTitles(presenter().menu(rootEntry(docs))),
            QStringList({ u"New Note"_qs, u"New Folder"_qs, u"---"_qs, u"Unlink Folder"_qs }));
        QCOMPARE(SidebarFixture::menuTitles(presenter().menu(f().entry(u"folderitem:"_qs + sub))),
            QStringList({ u"New Note"_qs, u"New Folder"_qs, u"Rename"_qs, u"---"_qs, u"Move to Trash"_qs }));
        const QList<SidebarMenuItem> fileMenu = presenter().menu(f().entry(u"file:"_qs + file));
        QCOMPARE(SidebarFixture::menuTitles(fileMenu),
            QStringList({ u"Rename"_qs, u"Show in File Manager"_qs, u"---"_qs, u"Move to Trash"_qs }));
        QVERIFY(fileMenu.last().destructive);

        SidebarFixture::choose(fileMenu, u"Show in File Manager"_qs);
        // One emission with one argument, the file's path.
        QCOMPARE(revealed, QList<QVariantList> { { file } });
        // The new file goes into the folder whose menu was used. Both calls can give the name
        // Untitled.md because the folders differ.
        SidebarFixture::choose(presenter().menu(rootEntry(docs)), u"New Note"_qs);
        QVERIFY(QFileInfo::exists(path(u"Docs/Untitled.md"_qs)));
        SidebarFixture::choose(presenter().menu(f().entry(u"folderitem:"_qs + sub)), u"New Note"_qs);
        QVERIFY(QFileInfo::exists(path(u"Docs/sub/Untitled.md"_qs)));

        // A folder in rename mode keeps its children below the field.
        SidebarFixture::choose(presenter().menu(f().entry(u"folderitem:"_qs + sub)), u"Rename"_qs);
        settle();
        // The field shows the folder's name at the indent its row had. The two new notes have
        // plain rows, so sub is the one item in rename mode.
        QCOMPARE(outline(),
            QStringList({ u"Docs 0/0 [-]"_qs, u"> sub 18"_qs, u"a 36/2"_qs, u"Untitled 36/2"_qs, u"Untitled 18/1"_qs }));
        const SidebarEntry field = f().entry(u"rename:"_qs + sub);
        // Renames the folder on disk, so the file in it is afterwards found under the new folder
        // name, and rename mode ends.
        presenter().commitRename(field, u"Plans"_qs);
        settle();
        QVERIFY(!folders().renamingPath());
        QVERIFY(QFileInfo::exists(path(u"Docs/Plans/a.md"_qs)));
    }

    void drops()
    {
        write({ u"Docs/a.md"_qs, u"Docs/sub/b.md"_qs, u"Other/c.md"_qs });
        // Copies, because linking Other changes the list that link() returns a reference into.
        const LinkedFolder docs = link(u"Docs"_qs);
        const LinkedFolder other = link(u"Other"_qs);
        settle();
        const SidebarEntry sub = f().entry(u"folderitem:"_qs + path(u"Docs/sub"_qs));
        const QString docsPayload = u"linkedfolder:"_qs + uuidString(docs.refID);
        const QString otherPayload = u"linkedfolder:"_qs + uuidString(other.refID);

        // Refused: a root onto a folder, a root onto itself, a file onto
        // another linked folder, a file dragged in from another program.
        QVERIFY(!drop(sub, docsPayload));
        QVERIFY(!drop(rootEntry(docs), docsPayload));
        QVERIFY(!drop(rootEntry(other), path(u"Docs/a.md"_qs)));
        QVERIFY(!drop(sub, path(u"Docs/a.md"_qs), false));
        // The refused drops must have left the file where it was; the accepted drop below starts
        // from there.
        QVERIFY(QFileInfo::exists(path(u"Docs/a.md"_qs)));

        QVERIFY(drop(sub, path(u"Docs/a.md"_qs)));
        // drop() reports that it accepted the file, and the move may finish later, so the check is
        // repeated until the file turns up or the time runs out.
        QTRY_VERIFY(QFileInfo::exists(path(u"Docs/sub/a.md"_qs)));
        QVERIFY(drop(rootEntry(docs), path(u"Docs/sub/b.md"_qs)));
        QTRY_VERIFY(QFileInfo::exists(path(u"Docs/b.md"_qs)));

        // Dropping a root onto another puts it in front: the order Docs, Other becomes Other,
        // Docs.
        QVERIFY(drop(rootEntry(docs), otherPayload));
        QCOMPARE(folders().folders().first().refID, other.refID);
    }

    void trashingTheOpenFile()
    {
        write({ u"Docs/a.md"_qs, u"Docs/sub/b.md"_qs });
        link(u"Docs"_qs);
        settle();
        const QString a = path(u"Docs/a.md"_qs);
        const QString b = path(u"Docs/sub/b.md"_qs);

        // A folder that holds the open file leaves the selection alone.
        f().workspace().setSelection(WorkspaceSelection::file(b));
        SidebarFixture::choose(presenter().menu(f().entry(u"folderitem:"_qs + path(u"Docs/sub"_qs))), u"Move to Trash"_qs);
        QVERIFY(!QFileInfo::exists(b));
        // The selection still names the file although it now lies in the Trash with its folder.
        QCOMPARE(f().workspace().selection(), WorkspaceSelection::file(b));

        f().workspace().setSelection(WorkspaceSelection::file(a));
        settle();
        // Here the trashed item is itself the selected file, so the selection moves on to today's
        // tasks.
        SidebarFixture::choose(presenter().menu(f().entry(u"file:"_qs + a)), u"Move to Trash"_qs);
        QVERIFY(!QFileInfo::exists(a));
        QCOMPARE(f().workspace().selection(), WorkspaceSelection::tasks(TaskScope::today()));
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// after it for the test to link.
QTEST_MAIN(TestSidebarLinkedFolders)
#include "tst_sidebarlinkedfolders.moc"
