/*
 * Fills a fixture's store with notebooks, notes, lists and tasks and checks the sidebar lines,
 * menus, drag payloads and drops that come of them. A test makes its records, saves them with
 * commit() and reads the presenter's entries; for tags it also calls rebuildTagIndex(), since tag
 * rows come from that index and not straight from the tasks. The tests of partial updates copy the
 * entries as they stand after a change, force rebuild() and require the two lists to be equal, so
 * a shortcut may not show anything a whole build would not. The final test covers the wording of
 * the question about updating links.
 */
#include "DesignSystem/DSSidebarTint.h"
#include "KelvoState/Sidebar/LinkUpdateTexts.h"
#include "KelvoState/Sidebar/SidebarCollapseState.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/UuidString.h"
#include "SidebarFixture.h"

#include <QSignalSpy>

using namespace kelvo;
using kelvo::test::SidebarFixture;
using kelvo::test::choose;
using kelvo::test::titles;

// The Notes and Tags sections of the sidebar, and the texts of its dialogs.
class TestSidebarNotes : public QObject
{
    Q_OBJECT

private:
    // Made anew for a test, so no records, folds or settings carry over from the one before.
    std::unique_ptr<SidebarFixture> m_fixture;
    SidebarFixture &f() { return *m_fixture; }
    SidebarPresenter &presenter() { return f().presenter(); }
    WorkspaceState &workspace() { return f().workspace(); }

    Notebook *notebook(const QString &name, qint64 order = 0, Notebook *parent = nullptr)
    {
        return f().notebook(name, order, parent);
    }
    Note *note(const QString &title, Notebook *in) { return f().note(title, in); }
    // The outline from the Notes header on.
    QStringList notesOutline()
    {
        // Runs to the end of the sidebar, so a Tags section would be part of the result too.
        const QStringList all = f().outline();
        return all.mid(all.indexOf(u"# Notes"_qs));
    }

private Q_SLOTS:
    // Fixes the language and the sorting rules, so that the expected order does not depend on the
    // machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init()
    {
        m_fixture = std::make_unique<SidebarFixture>();
        // Takes away the wait before the tag index is renewed. Tests that need the tags at a
        // certain point still call rebuildTagIndex() themselves.
        workspace().setTagIndexDelay(std::chrono::milliseconds(0));
    }
    void cleanup() { m_fixture.reset(); }

    void emptyStore()
    {
        QCOMPARE(notesOutline(), QStringList({ u"# Notes"_qs, u"+ New note"_qs }));
        const SidebarEntry &add = f().entry(u"add:notes"_qs);
        // The row's two buttons offer the same two actions as its menu, in the same order; the
        // captions differ in capitals only.
        QCOMPARE(add.extras.size(), 2);
        QCOMPARE(add.extras[0].help, u"New notebook"_qs);
        QCOMPARE(add.extras[1].help, u"Link folder…"_qs);
        QCOMPARE(titles(presenter().menu(add)), QStringList({ u"New Notebook"_qs, u"Link Folder…"_qs }));
        // The Tags section has no header while there are no tags, unlike Notes, whose header and
        // add row show in an empty store.
        QVERIFY(!f().keys().contains(u"header:tags"_qs));
    }

    // Roots by order then name; inside a notebook, live notes by title
    // (digits by value) before child notebooks by name; the same with LANG=C.
    void treeOrder_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("C locale") << QLocale::c();
    }
    void treeOrder()
    {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        // A failed QCOMPARE returns from the function at once. The guard puts the locale back on
        // that path too, so later tests are not run in the C locale.
        const auto restore
            = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); });
        m_fixture = std::make_unique<SidebarFixture>(); // its name order takes the locale when made
        // The fixture from init() has been replaced, and its delay setting went with it, so it is
        // set again.
        workspace().setTagIndexDelay(std::chrono::milliseconds(0));
        // Zed comes first with order 0. The other two roots tie at 1 and go by name, so A stands
        // before b although b was made first.
        Notebook *b = notebook(u"b"_qs, 1);
        notebook(u"A"_qs, 1);
        Notebook *first = notebook(u"Zed"_qs, 0);
        // Made in the wrong order on purpose: compared as text "x 10" would come before "x 9",
        // while by value 9 comes before 10.
        note(u"x 10"_qs, b);
        note(u"x 9"_qs, b);
        // A note with a deletion date gets no line in the tree.
        note(u"Trashed"_qs, b)->setDeletedAt(f().now());
        // An empty title is shown as "Untitled" but does not sort under U: the note comes before
        // the x titles.
        note(QString(), b);
        // The children's orders, 0 here and 5 below, would put Child 2 first. The name decides
        // instead, and without regard to case, as a capital C would otherwise precede a small one.
        Notebook *child2 = notebook(u"Child 2"_qs, 0, b);
        notebook(u"child 1"_qs, 5, b);
        note(u"deep"_qs, child2);
        f().commit();
        QCOMPARE(notesOutline(),
            QStringList({
                u"# Notes"_qs,
                u"Zed [-]"_qs,
                u"A [-]"_qs,
                u"b [-]"_qs,
                u"Untitled"_qs, // 18 px, less than one 22 px step of the outline
                u"x 9"_qs,
                u"x 10"_qs,
                u"child 1 [-]"_qs,
                u"Child 2 [-]"_qs,
                u"  deep"_qs,
                u"+ New note"_qs,
            }));
        // This is the row of Child 2, one level down: 18 pixels and one guide. The note "deep"
        // lies inside it.
        const SidebarEntry &deep = f().entry(u"notebook:"_qs + uuidString(child2->id()));
        QCOMPARE(deep.row.indent, 18);
        QCOMPARE(deep.row.indentGuides, 1);
        QCOMPARE(deep.row.icon, u"folder"_qs);
        // A root notebook has the book icon, while a nested one has the folder icon checked above.
        QCOMPARE(f().entry(u"notebook:"_qs + uuidString(first->id())).row.icon, u"book.closed"_qs);

        // Folding b hides its three live notes, both child notebooks and the note inside one of
        // them, so the add row follows it directly.
        presenter().activate(f().entry(u"notebook:"_qs + uuidString(b->id())));
        QCOMPARE(notesOutline().mid(1, 4),
            QStringList({ u"Zed [-]"_qs, u"A [-]"_qs, u"b [+]"_qs, u"+ New note"_qs }));
    }

    // Stored data whose parents run in a circle shows each notebook once and
    // its path label ends instead of hanging.
    void parentCycle()
    {
        Notebook *root = notebook(u"Root"_qs);
        Notebook *a = notebook(u"A"_qs, 0, root);
        Notebook *b = notebook(u"B"_qs, 0, a);
        f().commit();
        // The circle is closed after the save. A thereby leaves Root, and from then on A and B
        // each have a parent.
        a->setParent(b); // a → b → a; root keeps no child
        // The walk goes from B up to A, whose parent is B again. It stops there, which gives "A ›
        // B".
        QCOMPARE(SidebarPresenter::pathLabel(*b), u"A › B"_qs);
        QCOMPARE(SidebarPresenter::pathLabel(*root), u"Root"_qs);
        f().settle();
        // The tree is walked down from notebooks without a parent. Neither A nor B is one, so
        // neither can be reached and the walk ends after Root.
        QCOMPARE(notesOutline(), QStringList({ u"# Notes"_qs, u"Root [-]"_qs, u"+ New note"_qs }));
    }

    // A save that touched only notes and notebooks rebuilds only the lines it
    // must; what it shows is what a whole rebuild shows, and what a new
    // sidebar, which has sorted no notes before, shows. Followed by a new
    // note at the top of the tree, the next save reuses lines from where the
    // first one left them, moved down by a line.
    void notesOnlyChangeMatchesAWholeRebuild_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("thenNoteAtTheTop");
        // Ten changes, with and without the extra note, give 20 rows.
        for (const char *change : { "rename note", "swap titles", "move note", "trash note", "delete note", "new note",
                 "rename notebook", "move notebook to the top", "delete notebook", "note and list" }) {
            QTest::newRow(change) << QString::fromLatin1(change) << false;
            QTest::addRow("%s, then a note at the top", change) << QString::fromLatin1(change) << true;
        }
    }

    void notesOnlyChangeMatchesAWholeRebuild()
    {
        QFETCH(QString, change);
        QFETCH(bool, thenNoteAtTheTop);
        // A list and a task with a tag mean that the store holds more than notes; the last change
        // also renames the list.
        TaskList *list = f().list(u"Work"_qs, 0);
        f().task(u"Send #report"_qs, list);
        Notebook *a = notebook(u"A"_qs);
        Notebook *b = notebook(u"B"_qs);
        Notebook *child = notebook(u"Child"_qs, 0, a);
        Note *first = note(u"n1"_qs, a);
        Note *second = note(u"n2"_qs, a);
        note(u"m1"_qs, b);
        note(u"c1"_qs, child);
        f().commit();
        // Makes the presenter before the change. Without this line the first one would be made
        // after the save, and there would be no earlier lines for it to update.
        presenter();
        f().settle();

        if (change == u"rename note")
            first->setTitle(u"zz"_qs);
        else if (change == u"swap titles") {
            // Both titles change in one save: the set of titles stays the same while the two
            // records trade places.
            first->setTitle(u"n2"_qs);
            second->setTitle(u"n1"_qs);
        } else if (change == u"move note")
            second->setNotebook(b);
        else if (change == u"trash note")
            second->setDeletedAt(f().now());
        else if (change == u"delete note")
            f().context().deleteRecord(first);
        else if (change == u"new note")
            note(u"c0"_qs, child);
        else if (change == u"rename notebook")
            a->setName(u"C"_qs);
        else if (change == u"move notebook to the top")
            child->setParent(nullptr);
        else if (change == u"delete notebook")
            f().context().deleteRecord(child);
        else if (change == u"note and list") {
            // A list is touched in the same save as a note, so this is the case that goes beyond
            // notes and notebooks.
            first->setTitle(u"zz"_qs);
            list->setName(u"Home"_qs);
        }
        f().commit();
        if (thenNoteAtTheTop) {
            // "a0" sorts before the other titles, and it goes into the first root notebook. That
            // is A, except after "rename notebook" has made it C, when B comes first.
            note(u"a0"_qs, a->name() == u"A"_qs ? a : b);
            f().commit();
        }
        // A copy, so the rebuild below cannot change it.
        const QList<SidebarEntry> followed = presenter().entries();
        presenter().rebuild();
        // The keys are compared first because a mismatch there is easier to read. The next line
        // compares the entries in full.
        QCOMPARE(f().keysOf(followed), f().keys());
        QVERIFY(followed == presenter().entries());
        f().dropPresenter();
        // With the old presenter gone, this call makes a new one, which builds its lines without
        // anything left over from earlier updates.
        QCOMPARE(f().keysOf(followed), f().keys());
        QVERIFY(followed == presenter().entries());
    }

    // Notes that share an id (data merged from two devices) still have lines
    // of their own: the later ones take "#2" and "#3", after a save that
    // touched only notes as after a whole build.
    void notesSharingAnIdKeepKeysOfTheirOwn()
    {
        Notebook *book = notebook(u"Book"_qs);
        Note *a = note(u"a"_qs, book);
        Note *b = note(u"b"_qs, book);
        Note *c = note(u"c"_qs, book);
        // From here three notes have the same id, so the id alone can no longer tell their lines
        // apart.
        b->setId(a->id());
        c->setId(a->id());
        f().commit();
        const QString key = u"note:"_qs + uuidString(a->id());
        const auto noteKeys = [this] { return f().keys().filter(u"note:"_qs); };
        QCOMPARE(noteKeys(), QStringList({ key, key + u"#2"_qs, key + u"#3"_qs }));
        QCOMPARE(f().entry(key + u"#3"_qs).row.label, u"c"_qs);

        // "0" sorts before "a", so the third note moves to the front and takes the plain key. The
        // suffix follows the place among the notes with that id and does not belong to a record.
        c->setTitle(u"0"_qs);
        f().commit();
        QCOMPARE(noteKeys(), QStringList({ key, key + u"#2"_qs, key + u"#3"_qs }));
        QCOMPARE(f().entry(key).row.label, u"0"_qs);
        // The lines after the notes-only save must equal a whole build, suffixes included.
        const QList<SidebarEntry> followed = presenter().entries();
        presenter().rebuild();
        QVERIFY(followed == presenter().entries());
    }

    // What a drag of each line carries: a group, list or notebook its prefix
    // and id, a note its bare id; smart rows, headers, add rows, tags and a
    // rename field are no drag sources.
    void dragPayloads()
    {
        ListGroup *group = f().group(u"Work"_qs, 0);
        TaskList *list = f().list(u"Plans"_qs, 1, group);
        TaskList *renamed = f().list(u"Loose"_qs, 2);
        f().task(u"Water the #garden"_qs, list);
        Notebook *book = notebook(u"Book"_qs);
        Note *page = note(u"Page"_qs, book);
        Note *renamedNote = note(u"Draft"_qs, book);
        f().commit();
        // Renews the tags now, so that the tag row the kinds check asks for is there.
        workspace().rebuildTagIndex();
        const QString groupID = uuidString(group->id());
        const QString listID = uuidString(list->id());
        const QString bookID = uuidString(book->id());
        const QString pageID = uuidString(page->id());
        // Maps a line's key to the payload expected of it. For a note the two differ, since the
        // key has the prefix "note:" and the payload is the bare id. A key not in here gives an
        // empty string, which is the expected answer for lines that cannot be dragged.
        const QHash<QString, QString> sources = {
            { u"group:"_qs + groupID, u"group:"_qs + groupID },
            { u"list:"_qs + listID, u"list:"_qs + listID },
            { u"list:"_qs + uuidString(renamed->id()), u"list:"_qs + uuidString(renamed->id()) },
            { u"notebook:"_qs + bookID, u"notebook:"_qs + bookID },
            { u"note:"_qs + pageID, pageID },
            { u"note:"_qs + uuidString(renamedNote->id()), uuidString(renamedNote->id()) },
        };
        // The list's rename field, then the note's.
        for (const QUuid &renaming : { renamed->id(), renamedNote->id() }) {
            // The line of the renamed item turns into a field with another key, one that is not in
            // the map. In the other pass the same item has its normal row, so both states are
            // checked.
            workspace().setRenamingItemID(renaming);
            QList<SidebarEntry::Kind> kinds;
            for (const SidebarEntry &entry : presenter().entries()) {
                const QString expected = sources.value(entry.key);
                QCOMPARE(entry.dragPayload(), expected);
                // The two must agree: a line is a drag source exactly when it has something to
                // carry.
                QCOMPARE(entry.isDragSource(), !expected.isEmpty());
                kinds.append(entry.kind);
            }
            // One item is renamed at a time, so moving on to the note must have ended the list's
            // field.
            QCOMPARE(kinds.count(SidebarEntry::Kind::renameField), 1);
            // The loop above would also pass for kinds that never came up. This makes sure that
            // there was a line of these kinds to look at.
            for (const SidebarEntry::Kind kind : { SidebarEntry::Kind::smartRow, SidebarEntry::Kind::header,
                     SidebarEntry::Kind::addRow, SidebarEntry::Kind::tagRow, SidebarEntry::Kind::noteRow })
                QVERIFY(kinds.contains(kind));
        }
    }

    void notebookMenuAndDrops()
    {
        Notebook *work = notebook(u"Work"_qs, 0);
        Notebook *home = notebook(u"Home"_qs, 1);
        Notebook *child = notebook(u"Child"_qs, 0, home);
        Note *memo = note(u"Memo"_qs, work);
        f().commit();
        const SidebarEntry workRow = f().entry(u"notebook:"_qs + uuidString(work->id()));
        // Kept and used again after the lines have changed: its actions have to work without the
        // row they were made from.
        const QList<SidebarMenuItem> menu = presenter().menu(workRow);
        QCOMPARE(titles(menu),
            QStringList({ u"New Note"_qs, u"New Folder"_qs, u"Rename"_qs, u"Change Icon…"_qs, u"---"_qs,
                u"Delete Notebook"_qs }));

        // New Note selects and renames the note; a collapsed notebook stays collapsed.
        presenter().activate(workRow);
        choose(menu, u"New Note"_qs);
        f().settle();
        // The new note is in rename mode, and that is where the test learns its id.
        const QUuid created = *workspace().renamingItemID();
        QCOMPARE(workspace().selection(), WorkspaceSelection::note(created));
        QVERIFY(f().presenter().collapseState().isNotebookCollapsed(work->id()));
        // The field belongs inside the notebook. As that is collapsed, the note is in rename mode
        // without a line to show it, until the notebook is unfolded.
        QVERIFY(!f().keys().contains(u"rename:"_qs + uuidString(created)));
        // Looks the row up again by key, as workRow is a copy from before the fold.
        presenter().activate(f().entry(workRow.key));
        QCOMPARE(f().entry(u"rename:"_qs + uuidString(created)).text, u"New note"_qs);

        choose(menu, u"Delete Notebook"_qs);
        // Deleting records a question to be confirmed and leaves the notebook in place.
        QCOMPARE(workspace().pendingDeletion()->id(), u"notebook-"_qs + uuidString(work->id()));
        QVERIFY(!work->isDeleted());

        // The second value says that the drag started in this program.
        auto drop = [this](const QString &key, const QString &text) {
            return presenter().drop(f().entry(key), { text, true });
        };
        const QString homeKey = u"notebook:"_qs + uuidString(home->id());
        const QString childKey = u"notebook:"_qs + uuidString(child->id());
        // The refused notebook drops: onto itself, a child onto its own parent, and a root onto a
        // child. The accepted one puts a root before another root.
        QVERIFY(!drop(homeKey, DragPayload::notebook(home->id())));
        QVERIFY(!drop(homeKey, DragPayload::notebook(child->id())));
        QVERIFY(!drop(childKey, DragPayload::notebook(work->id())));
        QVERIFY(drop(u"notebook:"_qs + uuidString(work->id()), DragPayload::notebook(home->id())));
        // Work had order 0 and Home 1. After the drop Home has to come before Work.
        QVERIFY(home->manualOrder() < work->manualOrder());
        // The id is that of a real note, but the payload calls it a list, and a notebook does not
        // take lists.
        QVERIFY(!drop(homeKey, DragPayload::list(memo->id())));
        // The note already lies in Work, so there is nothing to move and the drop is refused.
        QVERIFY(!drop(u"notebook:"_qs + uuidString(work->id()), DragPayload::record(memo->id())));
        QVERIFY(drop(childKey, DragPayload::record(memo->id())));
        QCOMPARE(memo->notebook(), child);
        // A move counts as a change to the note. The fixture's clock supplies the time, so the two
        // can be compared for equality.
        QCOMPARE(memo->modifiedAt(), f().now());
    }

    void noteRowAndMenu()
    {
        Notebook *top = notebook(u"Top"_qs, 0);
        Notebook *inner = notebook(u"Inner"_qs, 0, top);
        Notebook *alpha = notebook(u"alpha"_qs, 1);
        Note *untitled = note(QString(), top);
        f().commit();
        const QString key = u"note:"_qs + uuidString(untitled->id());
        QCOMPARE(f().entry(key).row.label, u"Untitled"_qs);
        QCOMPARE(f().entry(key).row.style, SidebarItemStyle::Document);
        QCOMPARE(f().entry(key).dragPayload(), uuidString(untitled->id()));
        presenter().activate(f().entry(key));
        QVERIFY(f().entry(key).row.isSelected);

        const QList<SidebarMenuItem> menu = presenter().menu(f().entry(key));
        // The submenu leaves out Top, which holds the note already, and names nested notebooks by
        // their path. It goes by label and not by manual order: alpha has order 1 and Top 0, yet
        // alpha is first.
        QCOMPARE(titles(menu),
            QStringList({ u"Rename"_qs, u"Move to > [alpha, Top › Inner]"_qs, u"---"_qs, u"Delete Note"_qs }));
        choose(menu, u"Rename"_qs);
        // The field starts with the real title, which is empty, and not with the "Untitled" that
        // the row shows for it.
        QCOMPARE(f().entry(u"rename:"_qs + uuidString(untitled->id())).text, QString());
        // A name of blanks ends the renaming and leaves the title as it was.
        presenter().commitRename(f().entry(u"rename:"_qs + uuidString(untitled->id())), u"   "_qs);
        QCOMPARE(untitled->title(), QString());
        QCOMPARE(workspace().renamingItemID(), std::nullopt);

        const QList<SidebarMenuItem> moves = menu[1].children;
        // Index 1 in the menu is "Move to", and index 1 among its children is "Top › Inner".
        moves[1].action();
        QCOMPARE(untitled->notebook(), inner);
        QCOMPARE(untitled->modifiedAt(), f().now());
        // The action has saved its change itself; nothing is left for the caller to commit.
        QVERIFY(!workspace().context().hasChanges());
        Q_UNUSED(alpha);
    }

    void tags()
    {
        QVERIFY(!f().keys().contains(u"header:tags"_qs));
        TodoTask *task = f().task(u"Plan #Bob and #budget"_qs);
        f().commit();
        workspace().rebuildTagIndex();
        // Tags are shown in lower case, so "#Bob" becomes "bob", and they are in alphabetical
        // order.
        QCOMPARE(f().outline().mid(f().outline().indexOf(u"# Tags"_qs)),
            QStringList({ u"# Tags"_qs, u"bob"_qs, u"budget"_qs }));
        const SidebarEntry bob = f().entry(u"tag:bob"_qs);
        QCOMPARE(bob.row.icon, u"number"_qs);
        QCOMPARE(bob.row.iconColor, std::optional(DSSidebarTint::lavender().root()));
        presenter().activate(bob);
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::tag(u"bob"_qs)));
        QVERIFY(f().entry(u"tag:bob"_qs).row.isSelected);
        f().settings().setSidebarColored(false);
        // No rebuild is called for here: the change of the setting alone must reach the lines.
        QCOMPARE(f().entry(u"tag:bob"_qs).row.iconColor, std::nullopt);

        presenter().activate(f().entry(u"header:tags"_qs));
        QVERIFY(f().outline().endsWith(u"# Tags [+]"_qs));

        // Tags of a completed task no longer count. With the one task done the whole section goes,
        // header included, although it was folded.
        task->setIsCompleted(true);
        f().commit();
        workspace().rebuildTagIndex();
        QVERIFY(!f().keys().contains(u"header:tags"_qs));
    }

    // A new tag index rebuilds the Tags section alone: the lines above it
    // stay as they are (a note's key is still the same string), and all of
    // them are what a whole build shows, with a note selected and notes
    // sharing an id.
    void newTagIndexRebuildsOnlyTheTags_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("folded");
        // An empty first value means a task without tags, so the section is not there until the
        // new index brings it.
        QTest::newRow("tags arrive") << "" << "#bob #budget" << false;
        QTest::newRow("a tag more") << "#bob" << "#bob #budget" << false;
        QTest::newRow("tags go") << "#bob" << "" << false;
        // The tag changes while the section is folded, so the new one must not appear as a row.
        QTest::newRow("folded") << "#bob" << "#budget" << true;
    }
    void newTagIndexRebuildsOnlyTheTags()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, folded);
        Notebook *book = notebook(u"Book"_qs);
        Note *a = note(u"a"_qs, book);
        // Shares the first note's id, so its key is put together with the suffix "#2" at the time
        // its line is built.
        note(u"b"_qs, book)->setId(a->id());
        TodoTask *task = f().task(u"Plan "_qs + before);
        f().commit();
        workspace().rebuildTagIndex();
        if (folded)
            presenter().activate(f().entry(u"header:tags"_qs));
        const QString noteKey = u"note:"_qs + uuidString(a->id());
        presenter().activate(f().entry(noteKey));
        task->setTitle(u"Plan "_qs + after);
        f().commit();
        // Taken after the save, since that may build lines anew, and before the index changes. The
        // copy of a QString shares its buffer with the original.
        const QString kept = f().entry(noteKey + u"#2"_qs).key;

        workspace().rebuildTagIndex();
        // A line built again would have a key with the same text in another buffer. Sharing the
        // buffer shows that the line itself was left alone.
        QVERIFY(f().entry(noteKey + u"#2"_qs).key.isSharedWith(kept));
        QVERIFY(f().entry(noteKey).row.isSelected);
        // True for "tags arrive" and "a tag more". False for "tags go", which has no such tag, and
        // for "folded", where the tag exists but its row is hidden.
        QCOMPARE(f().keys().contains(u"tag:budget"_qs), after.contains(u"budget"_qs) && !folded);
        const QList<SidebarEntry> followed = presenter().entries();
        presenter().rebuild();
        QCOMPARE(f().keysOf(followed), f().keys());
        QVERIFY(followed == presenter().entries());
    }

    // The tags that arrive after the first screen come to a list made for the
    // lines without them: with thousands of notes above, the list must not
    // keep room for thousands of lines more.
    void tagsAfterManyNotesTakeTheirRoomOnly()
    {
        Notebook *notes = notebook(u"Notes"_qs);
        for (int i = 0; i < 2000; ++i)
            note(u"Note %1"_qs.arg(i), notes);
        for (int i = 0; i < 3; ++i)
            f().task(u"Task #tag%1"_qs.arg(i));
        f().commit();
        // Asking for the entries here makes the list while the tags are not in it yet, which is
        // the starting point that the test needs.
        const qsizetype before = presenter().entries().size();
        QVERIFY(before > 2000);

        workspace().rebuildTagIndex();
        const QList<SidebarEntry> &entries = presenter().entries();
        QCOMPARE(entries.size(), before + 4); // the header and three tags
        // Appending to a full QList enlarges it in proportion to its size, which here would mean
        // room for a great many unused lines. At most 64 spare places are allowed.
        QCOMPARE_LE(entries.capacity(), entries.size() + 64);
    }

    void linkUpdateTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("one") << 1 << u"Update links in 1 file?"_qs << u"Links pointing at “c.md” exist in: f1.md"_qs;
        // One file has the singular "file"; from two on it is "files".
        QTest::newRow("two") << 2 << u"Update links in 2 files?"_qs
                             << u"Links pointing at “c.md” exist in: f1.md, f2.md"_qs;
        // Six is the largest number of names shown in full. With nine the first six are listed and
        // an ellipsis stands for the rest.
        QTest::newRow("six") << 6 << u"Update links in 6 files?"_qs
                             << u"Links pointing at “c.md” exist in: f1.md, f2.md, f3.md, f4.md, f5.md, f6.md"_qs;
        QTest::newRow("nine") << 9 << u"Update links in 9 files?"_qs
                              << u"Links pointing at “c.md” exist in: f1.md, f2.md, f3.md, f4.md, f5.md, f6.md …"_qs;
    }
    void linkUpdateTexts()
    {
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QStringList files;
        for (int index = 1; index <= count; ++index)
            files.append(u"/home/me/Notes/sub/f"_qs + QString::number(index) + u".md"_qs);
        // The files are given as full paths, while the message shows bare file names, both for the
        // target and for the files that link to it.
        QCOMPARE(LinkUpdateTexts::title(count), title);
        QCOMPARE(LinkUpdateTexts::message(u"/home/me/Notes/c.md"_qs, files), message);
    }
};

// The class is declared in this source file, so the moc output for its slots and signals is
// included right after.
QTEST_MAIN(TestSidebarNotes)
#include "tst_sidebarnotes.moc"
