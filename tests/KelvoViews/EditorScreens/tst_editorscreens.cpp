/*
 * Drives the note and file editor screens through Qt Test and checks what they show, what reaches
 * the store or disk, and which questions they ask. A test builds its note or file through the
 * shared fixture, constructs the screen with the fixture's workspace, then types, writes behind
 * the screen's back or changes the store. File tests also need the linked folders state: calling
 * its rescan by hand is how a screen learns of an outside change, so the order of write, rescan
 * and delayed save is the test's choice. Plain checks follow calls that take effect at once, while
 * the QTRY forms wait for timers, another thread or queued updates.
 */
#include "../../KelvoState/Workspace/DocumentFixture.h"
#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSFocusRing.h"
#include "KelvoViews/EditorScreens/EmptyStateView.h"
#include "KelvoViews/EditorScreens/FileEditorHeader.h"
#include "KelvoViews/EditorScreens/FileEditorScreen.h"
#include "KelvoViews/EditorScreens/HeadingMenu.h"
#include "KelvoViews/EditorScreens/NoteEditorHeader.h"
#include "KelvoViews/EditorScreens/NoteEditorScreen.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoViews/TaskViews/TaskDetailPanelFactory.h"
#include "MarkdownEditor/core/EditorController.h"
#include "KelvoViews/ViewKit/ToolbarIcon.h"
#include "MarkdownEditor/view/EditorCoordinator.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownDocumentLayout.h"
#include "MarkdownEditor/view/SaveScheduler.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "MarkdownEditor/view/SlashMenuController.h"
#include "MarkdownEditor/view/TaskBlockLayoutFragment.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

using namespace kelvo;

// Makes the list a type QVariant can carry; the "folders" column of fileLocation_data and its
// QFETCH depend on it.
Q_DECLARE_METATYPE(QList<kelvo::LinkedFolder>)
using namespace kelvo::test;

namespace {

// Records which tasks got a panel; the panel is a plain widget.
class FakePanels final : public TaskDetailPanelFactory
{
public:
    // The new widget is owned by its parent. A test looks at which ids were asked for and in what
    // order, not at the panel's content.
    QWidget *makeTaskDetailPanel(TodoTask &task, QWidget *parent) override
    {
        made.append(task.id());
        return new QWidget(parent);
    }
    QList<QUuid> made;
};

// Pads n with zeros to twelve decimal digits, the length of a UUID's last group: marker(7) ends in
// "-000000000007". The letters are upper case, so a test that passes marker(1).toLower() also
// checks that the lookup ignores case.
QString marker(int n)
{
    return QStringLiteral("5A0C1D2E-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Builds a whole Markdown line with its newline, so lines can be joined with + and the text after
// one starts a new block. The task itself is not created here; a test that wants it in the store
// beforehand calls f().task with the same marker.
QString taskLine(const QString &title, int n)
{
    return QStringLiteral("- [ ] %1 <!-- kelvo:task:%2 -->\n").arg(title, marker(n));
}

// The folders a header reads, without a linked folders state.
LinkedFolder folder(const QString &name, const QString &root)
{
    LinkedFolder made;
    made.refID = QUuid::createUuid();
    made.displayName = name;
    made.rootPath = root;
    return made;
}

QPushButton *alertButton(DSAlert *alert, const QString &title)
{
    return alert->button(title);
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name. Qt Test runs init() and
// cleanup() around every row, so notes, files, folders and the workspace's open document do not
// carry over from one row to the next.
class EditorScreensTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The fixture comes first because the linked folders state is built on its context.
        m_fixture = std::make_unique<DocumentFixture>();
        m_folders = std::make_unique<LinkedFoldersState>(m_fixture->context());
        // The tests rescan when they mean to; a watcher's rescan would decide
        // for them whether the rescan or the delayed save sees a change first.
        m_folders->setWatchLatency(std::chrono::hours(1));
        // Loaded after the latency is set, so that the watching which begins with the folders
        // already has the long delay.
        m_folders->loadFolders();
    }
    void cleanup()
    {
        // Reverse order of init(): the folders state uses the fixture's context and has to go
        // before it.
        m_folders.reset();
        m_fixture.reset();
    }

    void noteHeader_data();
    void noteHeader();
    void noteScreenOpensTheNoteAndSyncsItsTasks();
    void taskCardsFollowTheirTasks();
    void noteNotFound();
    void trashedNoteStaysEditable();
    void detailPanelOnlyForThisNotesTasks();
    void fileLocation_data();
    void fileLocation();
    void fileScreenOpensOrFails();
    void fileTooLargeIsNotOpened();
    void largeFileOpensInParts();
    void quietReloadWithoutEdits();
    void ownSavesAndTypingRaiseNoAlert();
    void outsideChangeWithEditsAsksOnce_data();
    void outsideChangeWithEditsAsksOnce();
    void autosaveNeverWritesOverAnOutsideChange_data();
    void autosaveNeverWritesOverAnOutsideChange();
    void bytesThatAreNotUtf8AreSavedOnlyWhenChosen_data();
    void bytesThatAreNotUtf8AreSavedOnlyWhenChosen();
    void headingMenu_data();
    void headingMenu();
    void headingMenuWithoutEditor();
    void focusRingKeepsItsDistanceFromTheText();

private:
    // Declared before m_folders, so that members destroyed in reverse order also release the
    // folders state while its context still exists.
    std::unique_ptr<DocumentFixture> m_fixture;
    std::unique_ptr<LinkedFoldersState> m_folders;

    DocumentFixture &f() { return *m_fixture; }
    // Rescans the first linked folder, the one the tests write into. constFirst() needs a
    // non-empty list, so loadFolders() must have run. Tests check the screen straight after this
    // call without waiting.
    void rescan() { m_folders->rescan(m_folders->folders().constFirst().refID); }
    // Types into the page's editor as the user does, at the start of the text.
    static void type(FileEditorScreen &screen, const QString &text)
    {
        // Real key events are sent rather than setText() on the document, because they pass
        // through the editor and start its delayed save. Ctrl+Home puts the caret before the first
        // character: typing "mine " into "one\n" gives "mine one\n".
        EditorTextView *view = screen.editor()->textView();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(view, text);
    }
    static void clickAnswer(DSAlert *alert, const QString &title)
    {
        QPushButton *button = alertButton(alert, title);
        // A missing button records the failure with the wanted title and leaves this helper before
        // the click.
        QVERIFY2(button, qPrintable(title));
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

void EditorScreensTest::noteHeader_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("notebooks"); // top-level first
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("shownNotebook");
    QTest::addColumn<QString>("shownTasks");

    // An empty title is replaced by "Untitled", but a title of one space is shown as it is: the
    // fallback is for empty text, not for blank text.
    QTest::newRow("empty title") << "" << QStringList() << "" << "Untitled" << "No notebook" << "";
    QTest::newRow("blank title kept") << " " << QStringList { "A" } << "" << " " << "A" << "";
    QTest::newRow("nested notebooks") << "Plan" << QStringList { "A", "B", "C" } << "text" << "Plan"
                                      << "A › B › C" << "";
    QTest::newRow("one task line") << "Plan" << QStringList() << taskLine("x", 1) << "Plan" << "No notebook"
                                   << "1 linked task";
    // The second line's task does not exist: every line counts.
    QTest::newRow("two task lines") << "Plan" << QStringList() << taskLine("x", 1) + taskLine("gone", 2) << "Plan"
                                    << "No notebook" << "2 linked tasks";
}

void EditorScreensTest::noteHeader()
{
    QFETCH(QString, title);
    QFETCH(QStringList, notebooks);
    QFETCH(QString, content);
    Note *note = f().note(content, title);
    Notebook *parent = nullptr;
    // Each notebook becomes the parent of the next, and the note goes into the last one: A, B, C
    // puts the note in C, and the header has to walk up to show "A › B › C". With no names the
    // parent stays null and the header reads "No notebook".
    for (const QString &name : notebooks) {
        Notebook *made = f().insert<Notebook>(name);
        made->setParent(parent);
        parent = made;
    }
    note->setNotebook(parent);
    // This task belongs to the note in every row, yet the rows whose text has no task line expect
    // an empty count. So the header counts lines in the text, not tasks in the store.
    f().task("x", marker(1), note->id());

    NoteEditorHeader header;
    header.setNote(*note);
    QTEST(header.titleText(), "shownTitle");
    QTEST(header.notebookText(), "shownNotebook");
    QTEST(header.linkedTaskText(), "shownTasks");
}

void EditorScreensTest::noteScreenOpensTheNoteAndSyncsItsTasks()
{
    // A task line without a task: the task is made as soon as the note shows.
    Note *note = f().note(QStringLiteral("# Plan\n") + taskLine(QStringLiteral("Call Ann"), 7));
    NoteEditorScreen screen(note->id(), f().workspace(), nullptr);
    QVERIFY(screen.document());
    // The screen shows the workspace's own document rather than a second copy, so both see the
    // same text and the same unsaved state.
    QCOMPARE(screen.document(), f().workspace().document());
    QCOMPARE(f().workspace().openNoteID(), note->id());
    QVERIFY(screen.editor());
    QVERIFY(!screen.notFound());
    // The task takes its title from the line without the checkbox and the marker, and is tied to
    // the note that holds the line.
    const QList<TodoTask *> tasks = f().context().fetch<TodoTask>();
    QCOMPARE(tasks.size(), 1);
    QCOMPARE(tasks.first()->title(), QStringLiteral("Call Ann"));
    QCOMPARE(tasks.first()->noteID(), note->id());

    // The header follows the stored note.
    note->setTitle(QStringLiteral("Renamed"));
    // Only the stored note is changed, nothing is told to the header, so the wait lets the change
    // reach it.
    QTRY_COMPARE(screen.header()->titleText(), QStringLiteral("Renamed"));
}

void EditorScreensTest::taskCardsFollowTheirTasks()
{
    // One line whose task the note's pass makes as the note opens, and one
    // typed into the open note, whose task the pass makes later.
    Note *note = f().note(taskLine(QStringLiteral("Call Ann"), 7) + QStringLiteral("end"));
    NoteEditorScreen screen(note->id(), f().workspace(), nullptr);
    screen.resize(700, 500);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    MarkdownEditorView *editor = screen.editor();
    QVERIFY(editor);
    // Looks the fragment up again on each call, because laying a block out anew may replace it.
    // The result is null when the line is not laid out as a task block, so card(n) by itself tests
    // that the line is drawn as a card.
    const auto card = [editor](int line) -> std::shared_ptr<TaskBlockLayoutFragment> {
        const QTextBlock block = editor->textView()->document()->findBlockByNumber(line);
        return std::dynamic_pointer_cast<TaskBlockLayoutFragment>(
            editor->textView()->documentLayout()->fragment(block));
    };
    QVERIFY(card(0));
    // The inbox's name is also what a card says before its task is known:
    // the task's details come first.
    QTRY_VERIFY(card(0)->meta());
    QCOMPARE(card(0)->metaListName(), QStringLiteral("Tasks"));

    QTextCursor end = editor->textView()->textCursor();
    end.movePosition(QTextCursor::End);
    editor->textView()->setTextCursor(end);
    QTest::keyClick(editor->textView(), Qt::Key_Return);
    SlashMenuController &slash = editor->coordinator()->slashMenu();
    QTest::keyClick(editor->textView(), Qt::Key_Slash);
    QTRY_VERIFY(slash.menu());
    // The entry is found by its data, "task", not by its visible text, so rewording the menu does
    // not break the test.
    for (QAction *action : slash.menu()->actions()) {
        if (action->data().toString() == u"task")
            action->trigger();
    }
    slash.menu()->close();
    QTest::keyClicks(editor->textView(), QStringLiteral("Buy milk"));
    QVERIFY(card(2));
    // Two tasks in all: "Call Ann", made as the note opened, and the one for the line just typed.
    // The pass that makes the second runs some time after the typing, hence the wait.
    QTRY_COMPARE(f().context().fetch<TodoTask>().size(), 2);
    QTRY_VERIFY(card(2)->meta());
    QCOMPARE(card(2)->metaListName(), QStringLiteral("Tasks"));
    QVERIFY(!card(2)->meta()->isImportant);

    // The card follows the task wherever it changes.
    TodoTask *typed = nullptr;
    for (TodoTask *task : f().context().fetch<TodoTask>()) {
        if (task->title() == u"Buy milk")
            typed = task;
    }
    QVERIFY(typed);
    TaskList *errands = f().insert<TaskList>(QStringLiteral("Errands"));
    // The task is changed in the store and not through the card. Once the new list name arrives,
    // the importance set with it must be there too, and card(0) must keep "Tasks": the update
    // reaches the card of the changed task alone.
    typed->setList(errands);
    typed->setIsImportant(true);
    QTRY_COMPARE(card(2)->metaListName(), QStringLiteral("Errands"));
    QVERIFY(card(2)->meta()->isImportant);
    QCOMPARE(card(0)->metaListName(), QStringLiteral("Tasks"));
}

void EditorScreensTest::noteNotFound()
{
    // A fresh random id matches no stored note. The screen then shows the empty state in place of
    // an editor, and the workspace must not be left with an open document.
    NoteEditorScreen missing(QUuid::createUuid(), f().workspace(), nullptr);
    QVERIFY(missing.notFound());
    QCOMPARE(missing.notFound()->title(), QStringLiteral("Note not found"));
    QCOMPARE(missing.notFound()->description(), QStringLiteral("The note may have been deleted."));
    QVERIFY(!missing.editor());
    QVERIFY(!f().workspace().document());

    // Removed from the store while shown.
    Note *note = f().note(QStringLiteral("text"));
    NoteEditorScreen screen(note->id(), f().workspace(), nullptr);
    QVERIFY(screen.editor());
    f().context().deleteRecord(note);
    f().commit();
    // The deletion arrives after the screen was built, so the switch is waited for. The editor and
    // the header both go, leaving no widget that could still reach the deleted note.
    QTRY_VERIFY(screen.notFound());
    QVERIFY(!screen.editor());
    QVERIFY(!screen.header());
}

void EditorScreensTest::trashedNoteStaysEditable()
{
    Note *note = f().note(QStringLiteral("old"));
    note->setDeletedAt(DocumentFixture::earlier());
    f().commit();
    NoteEditorScreen screen(note->id(), f().workspace(), nullptr);
    QVERIFY(screen.editor());
    // With everything selected, the first typed letter replaces "old" and the rest follow it,
    // which leaves exactly "new".
    screen.editor()->textView()->selectAll();
    QTest::keyClicks(screen.editor()->textView(), QStringLiteral("new"));
    QCOMPARE(screen.document()->text(), QStringLiteral("new"));
    // save() returns an error when it fails, so a false result means the text was stored. Being in
    // the trash does not stop a note from being written.
    QVERIFY(!screen.document()->save());
    QCOMPARE(note->content(), QStringLiteral("new"));
}

void EditorScreensTest::detailPanelOnlyForThisNotesTasks()
{
    // The trashed task's line is gone (a line that is there brings its task
    // back when the note opens).
    Note *note = f().note(taskLine(QStringLiteral("mine"), 1));
    Note *other = f().note(taskLine(QStringLiteral("theirs"), 2));
    TodoTask *mine = f().task(QStringLiteral("mine"), marker(1), note->id());
    TodoTask *theirs = f().task(QStringLiteral("theirs"), marker(2), other->id());
    TodoTask *trashed = f().task(QStringLiteral("trashed"), marker(3), note->id());
    trashed->setDeletedAt(DocumentFixture::earlier());
    f().commit();

    // Declared before the screen so that it outlives it: the screen keeps using this factory as
    // the selection changes.
    FakePanels panels;
    NoteEditorScreen screen(note->id(), f().workspace(), &panels);
    QVERIFY(!screen.detailPanel());
    f().workspace().setSelectedTaskID(mine->id());
    QVERIFY(screen.detailPanel());
    QCOMPARE(screen.panelTaskID(), mine->id());
    // Selecting a task of another note must also close the panel already open for "mine", not just
    // decline to open a new one.
    f().workspace().setSelectedTaskID(theirs->id());
    QVERIFY(!screen.detailPanel());
    f().workspace().setSelectedTaskID(trashed->id());
    QVERIFY(!screen.detailPanel());
    f().workspace().setSelectedTaskID(std::nullopt);
    QVERIFY(!screen.detailPanel());
    // One entry shows that the factory was not even asked for the other note's task or the trashed
    // one. The check comes before the marker selection below, which opens the panel again.
    QCOMPARE(panels.made, QList<QUuid> { mine->id() });

    // A task card's details open the panel through the task's marker.
    f().workspace().selectTaskByMarker(marker(1).toLower());
    QCOMPARE(screen.panelTaskID(), mine->id());
}

void EditorScreensTest::fileLocation_data()
{
    QTest::addColumn<QList<LinkedFolder>>("folders");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("location");

    const QList<LinkedFolder> docs { folder(QStringLiteral("Docs"), QStringLiteral("/x/Docs")) };
    // The location is the folder's display name followed by the sub-folders, without the file
    // name: "/x/Docs/a/b/Plan.md" under "/x/Docs" gives "Docs › a › b".
    QTest::newRow("in the root") << docs << "/x/Docs/Meeting notes.md" << "Docs";
    QTest::newRow("in sub-folders") << docs << "/x/Docs/a/b/Plan.md" << "Docs › a › b";
    // Without a linked folder around it, the file is placed by the name of the directory that
    // holds it, not by its whole path.
    QTest::newRow("in no linked folder") << docs << "/elsewhere/notes/Plan.md" << "notes";
    const LinkedFolder doc = folder(QStringLiteral("doc"), QStringLiteral("/x/doc"));
    const LinkedFolder docsFolder = folder(QStringLiteral("docs"), QStringLiteral("/x/docs"));
    // "/x/doc" is a prefix of "/x/docs/a/Plan.md" as a string but not as a directory. Both orders
    // are tried, so that a match which compares plain characters and takes the first hit would
    // fail in one of them.
    QTest::newRow("prefix folder first") << QList { doc, docsFolder } << "/x/docs/a/Plan.md" << "docs › a";
    QTest::newRow("prefix folder last") << QList { docsFolder, doc } << "/x/docs/a/Plan.md" << "docs › a";
    LinkedFolder missing = folder(QStringLiteral("Gone"), QString());
    // Leaves the optional without a value, which differs from an empty path. Such a folder comes
    // first in the list, so the search has to pass over it and go on to "Docs".
    missing.rootPath.reset();
    QTest::newRow("missing folder skipped") << QList { missing, docs.first() } << "/x/Docs/Plan.md" << "Docs";
}

void EditorScreensTest::fileLocation()
{
    QFETCH(QList<LinkedFolder>, folders);
    QFETCH(QString, path);
    QTEST(FileEditorHeader::location(path, folders), "location");
    QCOMPARE(FileEditorHeader::title(QStringLiteral("/x/Docs/Meeting notes.md")), QStringLiteral("Meeting notes"));
    // Only the last suffix is dropped: "v1.2.md" keeps the dot inside its name and becomes "v1.2".
    QCOMPARE(FileEditorHeader::title(QStringLiteral("/x/Docs/v1.2.md")), QStringLiteral("v1.2"));
}

void EditorScreensTest::fileScreenOpensOrFails()
{
    const QString path = f().writeLinked(QStringLiteral("sub/Plan.md"), "# Plan\n");
    FileEditorScreen screen(path, f().workspace(), m_folders.get());
    // A small file is there as soon as the constructor returns, so no wait is needed here, unlike
    // in the test of the large file.
    QVERIFY(screen.editor());
    QVERIFY(!screen.loadFailed());
    QCOMPARE(screen.header()->titleText(), QStringLiteral("Plan"));
    QCOMPARE(screen.header()->locationText(), QStringLiteral("Linked › sub"));
    QCOMPARE(f().workspace().openFilePath(), path);

    FileEditorScreen missing(f().linkedFile(QStringLiteral("none.md")), f().workspace(), m_folders.get());
    QVERIFY(missing.loadFailed());
    QCOMPARE(missing.failure()->title(), QStringLiteral("Couldn't open file"));
    QCOMPARE(missing.failure()->description(), QStringLiteral("The file may have been moved or deleted."));
    QVERIFY(!missing.editor());
}

// A file larger than the editor can hold is not read: the page says so and
// the file stays as it was, in the folder's list.
void EditorScreensTest::fileTooLargeIsNotOpened()
{
    const QString open = f().writeLinked(QStringLiteral("Open.md"), "# Open\n");
    // A good file is opened first and stays open, so the test can show that the refused file did
    // not take its place in the workspace.
    FileEditorScreen before(open, f().workspace(), m_folders.get());
    QVERIFY(before.editor());

    // Sparse: as large as it says, without the test writing that much.
    const QString path = f().writeLinked(QStringLiteral("Huge.md"), QByteArray());
    // One byte over the limit is the smallest size that must be refused.
    QVERIFY(QFile::resize(path, MarkdownDocument::kLargestFileBytes + 1));
    const QDateTime modified = QFileInfo(path).lastModified();
    FileEditorScreen screen(path, f().workspace(), m_folders.get());
    QVERIFY(screen.loadFailed());
    QVERIFY(!screen.editor());
    QCOMPARE(screen.failure()->title(), QStringLiteral("File too large to edit"));
    QCOMPARE(screen.failure()->description(),
        QStringLiteral("Kelvo edits Markdown files of up to 24 MB. This one is larger, so it was not opened; "
                       "the file is left as it is."));
    // The refusal leaves the workspace on the earlier file. Size and modification time, checked
    // next, show that the large one was not rewritten.
    QCOMPARE(f().workspace().openFilePath(), open);
    QCOMPARE(QFileInfo(path).size(), MarkdownDocument::kLargestFileBytes + 1);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    rescan();
    const QList<FolderItem> &items = m_folders->folders().constFirst().items;
    QVERIFY(std::any_of(items.begin(), items.end(), [&](const FolderItem &item) { return item.path == path; }));
}

// A linked file of 20 MB opens: its first screen shows while the rest of it
// comes into the editor, and the file is not touched.
void EditorScreensTest::largeFileOpensInParts()
{
    // The text is plain ASCII, so each byte becomes one UTF-16 unit and the document's length can
    // be compared directly with the number of bytes. The running number keeps the lines distinct.
    QByteArray bytes = "# Large\n\n";
    for (int i = 0; bytes.size() < 20 * 1024 * 1024; ++i)
        bytes += "Line " + QByteArray::number(i) + " with **bold** text.\n- [ ] item\n\n";
    const QString path = f().writeLinked(QStringLiteral("Large.md"), bytes);
    const QDateTime modified = QFileInfo(path).lastModified();
    FileEditorScreen screen(path, f().workspace(), m_folders.get());
    // Read on another thread.
    QTRY_VERIFY_WITH_TIMEOUT(screen.editor(), 30000);
    QVERIFY(!screen.loadFailed());
    QCOMPARE(screen.document()->text().size(), bytes.size());
    // The document already holds the full text while the editor is still taking it in. The first
    // lines must be in the editor by now, so the user has something to read before loading ends.
    QVERIFY(screen.editor()->coordinator()->isLoading());
    QVERIFY(screen.editor()->coordinator()->editorText().startsWith(QStringLiteral("# Large\n\nLine 0 with")));
    QCOMPARE(QFileInfo(path).size(), bytes.size());
    QCOMPARE(QFileInfo(path).lastModified(), modified);
}

void EditorScreensTest::quietReloadWithoutEdits()
{
    const QString path = f().writeLinked(QStringLiteral("Plan.md"), "one\n");
    FileEditorScreen screen(path, f().workspace(), m_folders.get());
    QVERIFY(writeFile(path, "two\n"));
    rescan();
    // Without unsaved edits there is nothing to lose, so the new text is taken without a question,
    // and the editor must show it as well as the document.
    QVERIFY(!screen.diskConflictAlert());
    QCOMPARE(screen.document()->text(), QStringLiteral("two\n"));
    QCOMPARE(screen.editor()->document(), screen.document());
    QCOMPARE(screen.editor()->coordinator()->editorText(), QStringLiteral("two\n"));

    // The file goes: the check cannot read it and leaves the page alone.
    QVERIFY(QFile::remove(path));
    rescan();
    QVERIFY(screen.editor());
}

void EditorScreensTest::ownSavesAndTypingRaiseNoAlert()
{
    const QString path = f().writeLinked(QStringLiteral("Plan.md"), "one\n");
    FileEditorScreen screen(path, f().workspace(), m_folders.get());
    MarkdownDocument *document = screen.document();
    // This edit is saved before the rescan, so the file differs from what was first read but
    // equals what the page wrote last. That last saved text, not the text at opening, is what the
    // disk is compared with.
    document->setText(QStringLiteral("one two\n"));
    QVERIFY(!document->save());
    rescan();
    // Typing since the save, then a rescan that the save (or another file)
    // caused: the disk holds what the page saved.
    document->setText(QStringLiteral("one two three\n"));
    rescan();
    f().writeLinked(QStringLiteral("Other.md"), "x");
    rescan();
    QVERIFY(!screen.diskConflictAlert());
    // The same document object and the edits not yet saved show that no rescan reloaded the page.
    QCOMPARE(screen.document(), document);
    QCOMPARE(document->text(), QStringLiteral("one two three\n"));
    QVERIFY(document->hasUnsavedChanges());
}

void EditorScreensTest::outsideChangeWithEditsAsksOnce_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("removeFirst"); // the file goes before the answer
    QTest::addColumn<QString>("shown"); // in the editor afterwards; empty: "Couldn't open file"
    QTest::addColumn<QString>("onDisk");

    QTest::newRow("reload") << "Reload from Disk" << false << "theirs\n" << "theirs\n";
    // Keeping the user's version writes it at once: the file must hold "mine\n" after the answer,
    // with no further save by the test.
    QTest::newRow("keep") << "Keep My Version" << false << "mine\n" << "mine\n";
    QTest::newRow("reload of a file gone") << "Reload from Disk" << true << "" << "";
}

void EditorScreensTest::outsideChangeWithEditsAsksOnce()
{
    QFETCH(QString, answer);
    QFETCH(bool, removeFirst);
    QFETCH(QString, shown);
    QFETCH(QString, onDisk);
    const QString path = f().writeLinked(QStringLiteral("Plan.md"), "one\n");
    FileEditorScreen screen(path, f().workspace(), m_folders.get());
    // The edit is set on the document directly and stays unsaved, so the file can change while the
    // page holds text of its own. "one", "mine" and "theirs" then tell the original, the edit and
    // the outside text apart.
    screen.document()->setText(QStringLiteral("mine\n"));
    QVERIFY(writeFile(path, "theirs\n"));
    rescan();
    DSAlert *alert = screen.diskConflictAlert();
    QVERIFY(alert);
    QCOMPARE(alert->title(), QStringLiteral("File changed on disk"));
    QCOMPARE(alert->message(), QStringLiteral("This file was modified outside Kelvo while you had unsaved edits."));
    // Reloading drops the edits: it is drawn as the destructive answer. It
    // came unasked: no key answers it.
    QCOMPARE(alert->role(alertButton(alert, QStringLiteral("Reload from Disk"))), DSAlert::Role::destructive);
    QVERIFY(alert->appearsUnasked());
    QVERIFY(!alert->defaultButton());
    // A second rescan sees the same difference while the question is still open; it must not stack
    // another alert on the first.
    rescan();
    QCOMPARE(screen.findChildren<DSAlert *>().size(), 1);

    if (removeFirst)
        QVERIFY(QFile::remove(path));
    QPushButton *button = alertButton(alert, answer);
    QVERIFY(button);
    button->click();
    QTRY_VERIFY(!screen.diskConflictAlert());
    // Reloading a file that has gone turns the page into its failure state. There is no text to
    // compare, so this row ends here and its onDisk value is not used.
    if (shown.isEmpty()) {
        QVERIFY(screen.loadFailed());
        QVERIFY(!screen.editor());
        return;
    }
    QCOMPARE(screen.document()->text(), shown);
    QCOMPARE(screen.editor()->coordinator()->editorText(), shown);
    QCOMPARE(readFile(path), onDisk.toUtf8());
    // Answered: the same text on disk asks nothing more.
    rescan();
    QVERIFY(!screen.diskConflictAlert());
}

void EditorScreensTest::autosaveNeverWritesOverAnOutsideChange_data()
{
    QTest::addColumn<bool>("rescanFirst"); // the rescan sees the change before the autosave is due
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shown");

    // With a reload the page and the file both end as "theirs\n"; with keep both end as "mine
    // one\n", the typed "mine " before the original "one\n". One expected value therefore serves
    // for editor and disk.
    QTest::newRow("alert open, reload") << true << "Reload from Disk" << "theirs\n";
    QTest::newRow("alert open, keep") << true << "Keep My Version" << "mine one\n";
    QTest::newRow("change just before the autosave, reload") << false << "Reload from Disk" << "theirs\n";
    QTest::newRow("change just before the autosave, keep") << false << "Keep My Version" << "mine one\n";
}

// The user types; within the second before the editor's delayed save
// another program rewrites the file. Whether the rescan or the delayed save
// comes first, the other program's text stays on disk until the user
// answers "File changed on disk", and each answer does what it says.
void EditorScreensTest::autosaveNeverWritesOverAnOutsideChange()
{
    QFETCH(bool, rescanFirst);
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    const QString path = f().writeLinked(QStringLiteral("Plan.md"), "one\n");
    FileEditorScreen screen(path, f().workspace(), m_folders.get());
    screen.resize(600, 400);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    SaveScheduler &autosave = screen.editor()->coordinator()->saveScheduler();
    type(screen, QStringLiteral("mine "));
    QCOMPARE(screen.document()->text(), QStringLiteral("mine one\n"));
    // The typing has started the delayed save. Without this check the test could pass with no save
    // ever due.
    QVERIFY(autosave.isPending());

    QVERIFY(writeFile(path, "theirs\n"));
    // In the other rows no rescan happens, so the delayed save itself has to notice the changed
    // file and raise the question instead of writing.
    if (rescanFirst) {
        rescan();
        QVERIFY(screen.diskConflictAlert());
    }
    // The delayed save comes due with its timer.
    QTRY_VERIFY_WITH_TIMEOUT(!autosave.isPending(), 5000);
    QTRY_VERIFY(screen.diskConflictAlert());
    QCOMPARE(screen.diskConflictAlert()->title(), QStringLiteral("File changed on disk"));
    // The save's time has passed and the file still holds the other program's text, while the
    // edits stay marked as unsaved until the user answers.
    QCOMPARE(readFile(path), QByteArray("theirs\n"));
    QVERIFY(screen.document()->hasUnsavedChanges());

    clickAnswer(screen.diskConflictAlert(), answer);
    QTRY_VERIFY(!screen.diskConflictAlert());
    QCOMPARE(screen.editor()->coordinator()->editorText(), shown);
    QCOMPARE(readFile(path), shown.toUtf8());
    QVERIFY(!screen.document()->hasUnsavedChanges());
    QCOMPARE(f().workspace().lastErrorMessage(), std::nullopt);
}

void EditorScreensTest::bytesThatAreNotUtf8AreSavedOnlyWhenChosen_data()
{
    // A button, or "Return" or "Escape" typed on (which go into the text,
    // and then "Keep Editing").
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("onDisk");

    // In UTF-8 the byte E9 starts a three-byte sequence, but a newline follows, so it is invalid
    // and is shown as U+FFFD. Saving that text writes the bytes EF BF BD and the original byte is
    // lost, which is why only "Save Anyway" expects a changed file.
    const QByteArray latin1("caf\xE9\n");
    QTest::newRow("keep editing") << "Keep Editing" << QStringLiteral("Xcaf\uFFFD\n") << latin1;
    QTest::newRow("Return typed on") << "Return" << QStringLiteral("X\ncaf\uFFFD\n") << latin1;
    QTest::newRow("Escape typed on") << "Escape" << QStringLiteral("Xcaf\uFFFD\n") << latin1;
    QTest::newRow("discard edits") << "Discard Edits" << QStringLiteral("caf\uFFFD\n") << latin1;
    QTest::newRow("save anyway") << "Save Anyway" << QStringLiteral("Xcaf\uFFFD\n")
                                 << QByteArray("Xcaf\xEF\xBF\xBD\n");
}

// A Latin-1 file: opening it and going elsewhere asks nothing; the first
// edit says once what saving would do, and the file changes only when the
// user chooses to save. Whatever the answer, another file opens afterwards;
// edits the user kept on with are kept aside with the question, not
// dropped.
void EditorScreensTest::bytesThatAreNotUtf8AreSavedOnlyWhenChosen()
{
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    QFETCH(QByteArray, onDisk);
    const QByteArray latin1("caf\xE9\n");
    const QString path = f().writeLinked(QStringLiteral("Latin.md"), latin1);
    const QString other = f().writeLinked(QStringLiteral("Other.md"), "other\n");
    {
        FileEditorScreen unedited(path, f().workspace(), m_folders.get());
        QVERIFY(unedited.editor());
    }
    FileEditorScreen elsewhere(other, f().workspace(), m_folders.get());
    QVERIFY(elsewhere.editor());
    QCOMPARE(f().workspace().lastErrorMessage(), std::nullopt);

    FileEditorScreen screen(path, f().workspace(), m_folders.get());
    screen.resize(600, 400);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    type(screen, QStringLiteral("X"));
    // The question is there as soon as the key has been handled, before the delayed save comes
    // due. It is reached through the same accessor as the "File changed on disk" alert.
    DSAlert *question = screen.diskConflictAlert();
    QVERIFY(question);
    QCOMPARE(question->title(), QStringLiteral("Save changes to this file?"));
    QVERIFY(question->message().startsWith(
        QStringLiteral("This file contains bytes that are not valid UTF-8 text.")));
    QCOMPARE(question->role(alertButton(question, QStringLiteral("Discard Edits"))), DSAlert::Role::destructive);
    if (answer == u"Return" || answer == u"Escape") {
        // The question came while the user typed: the key goes on into the
        // editor and answers nothing.
        QTest::keyClick(question, answer == u"Return" ? Qt::Key_Return : Qt::Key_Escape);
        QVERIFY(question->isVisible());
        QCOMPARE(screen.diskConflictAlert(), question);
        clickAnswer(question, QStringLiteral("Keep Editing"));
    } else {
        clickAnswer(question, answer);
    }
    QTRY_VERIFY(!screen.diskConflictAlert());
    QCOMPARE(screen.editor()->coordinator()->editorText(), shown);
    // Asked once: the delayed save of the edit asks nothing more.
    QTRY_VERIFY_WITH_TIMEOUT(!screen.editor()->coordinator()->saveScheduler().isPending(), 5000);
    QVERIFY(!screen.diskConflictAlert());
    QCOMPARE(readFile(path), onDisk);
    QCOMPARE(f().workspace().lastErrorMessage(), std::nullopt);

    FileEditorScreen next(other, f().workspace(), m_folders.get());
    QVERIFY(next.editor());
    QCOMPARE(f().workspace().openFilePath(), std::optional(other));
    QCOMPARE(readFile(path), onDisk);
    QCOMPARE(f().workspace().lastErrorMessage(), std::nullopt);
    // True for "Keep Editing" and for the two typed keys, which end with that same answer. Only
    // then are there edits left over when the next file opens, and the workspace lists the path as
    // kept; discarded or saved edits leave the list empty.
    const bool keptOn = answer != u"Discard Edits" && answer != u"Save Anyway";
    QCOMPARE(f().workspace().keptFilePaths(), keptOn ? QStringList { path } : QStringList());
}

void EditorScreensTest::headingMenu_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("line");

    QTest::newRow("body text") << "Body text" << "Title";
    QTest::newRow("heading 1") << "Heading 1" << "# Title";
    // The line is already at level 2. Choosing that level again keeps it and does not turn the
    // heading back into body text.
    QTest::newRow("same level") << "Heading 2" << "## Title";
    QTest::newRow("heading 3") << "Heading 3" << "### Title";
}

void EditorScreensTest::headingMenu()
{
    QFETCH(QString, item);
    QFETCH(QString, line);
    // An empty URL and a callback that returns no error let the document work without a file or a
    // workspace.
    MarkdownDocument document(QStringLiteral("## Title\nbody\n"), QUrl(), [](const QString &) {
        return std::optional<DocumentError>();
    });
    EditorController controller;
    MarkdownEditorView editor(&document, &controller, {}, {});
    HeadingMenu menu(&controller);
    QCOMPARE(menu.button()->toolTip(), QStringLiteral("Heading style"));
    // Separators are written as "---", so the comparison covers the grouping and order of the
    // entries as well as their names.
    QStringList titles;
    for (const QAction *action : menu.menu()->actions())
        titles.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    QCOMPARE(titles, (QStringList { "Heading 1", "Heading 2", "Heading 3", "---", "Body text" }));

    QTextCursor caret = editor.textView()->textCursor();
    // Position 4 lies inside the first line, "## Title", so the command has to act on the whole
    // line around the caret and leave "body" alone.
    caret.setPosition(4);
    editor.textView()->setTextCursor(caret);
    const QList<QAction *> actions = menu.menu()->actions();
    const auto chosen = std::find_if(actions.begin(), actions.end(), [&](QAction *a) { return a->text() == item; });
    QVERIFY(chosen != actions.end());
    (*chosen)->trigger();
    QCOMPARE(document.text(), line + QStringLiteral("\nbody\n"));
}

void EditorScreensTest::headingMenuWithoutEditor()
{
    MarkdownDocument document(QStringLiteral("## Title\n"), QUrl(), [](const QString &) {
        return std::optional<DocumentError>();
    });
    EditorController controller;
    {
        // The editor attaches to the controller and is destroyed at the end of this scope, while
        // the controller lives on. The menu is then used with a controller that has no editor, and
        // its entries must do nothing.
        MarkdownEditorView editor(&document, &controller, {}, {});
    }
    HeadingMenu menu(&controller);
    for (QAction *action : menu.menu()->actions())
        action->trigger();
    QCOMPARE(document.text(), QStringLiteral("## Title\n"));
}

// With the keyboard in a note's text, the focus ring goes round the page
// with room between it and the text; the text lines up with the header.
void EditorScreensTest::focusRingKeepsItsDistanceFromTheText()
{
    // Installed before the screen exists, so the ring is there to follow the focus from the start.
    DSFocusRing::install();
    Note *note
        = f().note(QStringLiteral("# Planning\nRead the brief before Friday.\n"), QStringLiteral("Planning"));
    NoteEditorScreen screen(note->id(), f().workspace(), nullptr);
    screen.resize(800, 600);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QApplication::setActiveWindow(&screen);
    EditorTextView *text = screen.editor()->textView();
    // Focus given by the mouse alone does not count as using the keyboard, so the Down key is what
    // makes the ring appear.
    text->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(text->hasFocus());
    // A key that moves the caret: the keyboard is in the text.
    QTest::keyClick(text, Qt::Key_Down);
    QTRY_VERIFY(DSFocusRing::instance()->isShown());
    QCOMPARE(DSFocusRing::instance()->focusWidget(), text);
    const QRectF ring = DSFocusRing::instance()->ringRect().value_or(QRectF());
    // The band's inner edge lies `gap` outside the ring's rectangle.
    const QRectF inner
        = ring.adjusted(-DSFocusRing::gap, -DSFocusRing::gap, DSFocusRing::gap, DSFocusRing::gap);
    QTextCursor start(text->document());
    start.setPosition(0);
    // cursorRect() is measured in the viewport, so it is moved into the screen's coordinates
    // before it is compared with the ring and the header.
    const QRect firstLine = text->cursorRect(start).translated(text->viewport()->mapTo(&screen, QPoint()));
    // At least 8 pixels must lie between the band's inner edge and the text: an edge at 32 passes
    // with text at 40 and fails with text at 39. The top is held to the same distance.
    QVERIFY2(firstLine.left() - inner.left() >= 8,
        qPrintable(QStringLiteral("text at %1, ring at %2").arg(firstLine.left()).arg(inner.left())));
    QVERIFY2(firstLine.top() - inner.top() >= 8,
        qPrintable(QStringLiteral("text at %1, ring at %2").arg(firstLine.top()).arg(inner.top())));
    // The header's title starts where the text does.
    QCOMPARE(firstLine.left(), screen.header()->mapTo(&screen, screen.header()->contentsRect().topLeft()).x());
}

// Supplies main() with the application object the widgets need. The generated moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(EditorScreensTest)
#include "tst_editorscreens.moc"
