/*
 * Checks how tasks and the marked task lines of notes and linked files are kept in step. One way,
 * syncTasksFromOpenNote reads the lines of the open note and creates, changes, binds or trashes
 * tasks; the other way, completing or retitling a task rewrites its line in the open document, the
 * stored note or the linked file. A line and its task find each other by the marker id in the
 * line's trailing comment. init gives each slot a new fixture with two notes. A slot that counts
 * saves or looks for unsaved changes commits its records first, so that what it sees comes from
 * the action under test.
 */
#include "DocumentFixture.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "MarkdownEditor/core/EditorController.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/core/MarkdownTaskScanner.h"
#include "MarkdownEditor/view/EditorCoordinator.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "NotesEngine/NoteTaskEngine.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TaskStep.h"

#include <QSignalSpy>

using namespace kelvo;
using kelvo::test::DocumentFixture;
using kelvo::test::readFile;

namespace {

// Marker "AAAAAAAA" and title "Call" give "- [ ] Call <!-- kelvo:task:AAAAAAAA -->", with [x] when
// done. Expected texts are built with this too, so a write-back has to reproduce the spacing
// exactly.
QString line(const QString &marker, const QString &title, bool done = false)
{
    return (done ? u"- [x] " : u"- [ ] ") + title + u" <!-- kelvo:task:" + marker + u" -->";
}

// Upper case is the form a task's marker has after a pass, even where the line or the stored task
// spelled it in lower case.
const QString kA = QStringLiteral("AAAAAAAA");
const QString kB = QStringLiteral("BBBBBBBB");

} // namespace

class TestNoteTaskBinding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before and cleanup after each slot, and again for each data row, so no
    // row sees the records of another.
    void init();
    void cleanup();

    void pass_data();
    void pass();
    void aPassSavesOnlyWhatChanged();
    void thePassWaitsForEditsToPause();
    void undoInTheEditorRevivesTasksAsTheyWere();
    void filesTakeNoPart();

    void aTitleNeverSplitsItsLine_data();
    void aTitleNeverSplitsItsLine();

    void writeBackIntoTheOpenNote();
    void writeBackIsAnEditTheEditorCanUndo();
    void writeBackIntoAStoredNote_data();
    void writeBackIntoAStoredNote();
    void writeBackIntoALinkedFile_data();
    void writeBackIntoALinkedFile();
    void completingFromATaskView();
    void completingInAnOpenNoteWithMixedLineBreaks();
    void aWriteBackThatCannotBeStoredIsShown();

    void markerLookups();

private:
    // Every task carrying a marker, as "MARKER|title|flags", sorted: flags d
    // (done), t (in the Trash), u (unbound), o (bound to the other note),
    // then "@then" or "@now" for completedAt. A marker the test did not make
    // reads "NEW".
    QStringList describeTasks(const QSet<QString> &known) const;
    // The note's text with markers the test did not make written "NEW".
    static QString withNewMarkers(QString text, const QSet<QString> &known);

    // The two note pointers below come from this fixture and must not be used once cleanup has
    // reset it.
    std::unique_ptr<DocumentFixture> m_fixture;
    Note *m_note = nullptr;
    Note *m_other = nullptr;
};

void TestNoteTaskBinding::init()
{
    m_fixture = std::make_unique<DocumentFixture>();
    m_note = m_fixture->note(QString(), QStringLiteral("Note"));
    m_other = m_fixture->note(QString(), QStringLiteral("Other"));
}

void TestNoteTaskBinding::cleanup()
{
    m_fixture.reset();
}

// Tasks without a marker are left out, so a slot that makes one has to check it directly, as
// aPassSavesOnlyWhatChanged does.
QStringList TestNoteTaskBinding::describeTasks(const QSet<QString> &known) const
{
    QStringList described;
    for (const TodoTask *task : m_fixture->context().fetch<TodoTask>()) {
        if (!task->noteMarkerID())
            continue;
        // The id of a new marker cannot be written into a data row, so it becomes "NEW". The
        // lookup is exact and known holds upper case: a task left with a lower-case marker would
        // read "NEW" too and fail its row.
        const QString marker
            = known.contains(*task->noteMarkerID()) ? *task->noteMarkerID() : QStringLiteral("NEW");
        // The flags are added in a fixed order: d, t, then u or o, then the date. A task completed
        // by the pass therefore reads "d@now". A task bound to m_note gets no letter for its note.
        QString flags;
        if (task->isCompleted())
            flags += u'd';
        if (task->deletedAt())
            flags += u't';
        if (!task->noteID())
            flags += u'u';
        else if (*task->noteID() == m_other->id())
            flags += u'o';
        // A date that is neither of the two known times reads "@?", which no row expects, so a
        // stray timestamp fails the comparison. A task without a date adds nothing.
        if (const std::optional<QDateTime> at = task->completedAt())
            flags
                += *at == DocumentFixture::earlier() ? u"@then" : (*at == m_fixture->now() ? u"@now" : u"@?");
        described.append(marker + u'|' + task->title() + u'|' + flags);
    }
    // The lists are compared in order, so rows must give their expected entries sorted:
    // "AAAAAAAA|Call|" before "AAAAAAAA|Call|t", and "NEW" after both A and B.
    described.sort();
    return described;
}

QString TestNoteTaskBinding::withNewMarkers(QString text, const QSet<QString> &known)
{
    // Splitting and joining at the same character leaves the rest of the text as it was, so the
    // result can be compared with a whole expected text.
    QStringList lines = text.split(u'\n');
    for (QString &each : lines) {
        const auto marker = MarkdownTaskScanner::marker(each);
        // The id is compared in upper case but replaced as the line spells it, so a known marker
        // in lower case stays untouched.
        if (marker && !known.contains(marker->id.toUpper()))
            each.replace(marker->id, QStringLiteral("NEW"));
    }
    return lines.join(u'\n');
}

void TestNoteTaskBinding::pass_data()
{
    QTest::addColumn<QString>("text");
    // "MARKER|title|flags": d done (completed earlier), t in the Trash, u
    // unbound, o bound to the other note, O the same and the other note
    // shows the line.
    QTest::addColumn<QStringList>("tasks");
    // The entries are in the form describeTasks gives, so a done task needs its date here ("d@now"
    // or "d@then"), while the tasks column has a plain d.
    QTest::addColumn<QStringList>("expected");
    // Because empty stands for unchanged, a row cannot ask for a text that becomes empty.
    QTest::addColumn<QString>("expectedText"); // empty: unchanged

    const QString call = line(kA, QStringLiteral("Call"));
    // The line is in this note, so the unbound task with its marker is bound here instead of a
    // second task being made.
    QTest::newRow("adopts an unbound task")
        << call << QStringList { "AAAAAAAA|Call|u" } << QStringList { "AAAAAAAA|Call|" } << QString();
    QTest::newRow("revives a task from the Trash")
        << call << QStringList { "AAAAAAAA|Call|t" } << QStringList { "AAAAAAAA|Call|" } << QString();
    QTest::newRow("adopts and revives")
        << call << QStringList { "AAAAAAAA|Call|ut" } << QStringList { "AAAAAAAA|Call|" } << QString();
    QTest::newRow("retitles") << line(kA, QStringLiteral("New")) << QStringList { "AAAAAAAA|Old|" }
                              << QStringList { "AAAAAAAA|New|" } << QString();
    QTest::newRow("a tick completes it now")
        << line(kA, QStringLiteral("Call"), true) << QStringList { "AAAAAAAA|Call|" }
        << QStringList { "AAAAAAAA|Call|d@now" } << QString();
    // The completion date follows a change of the tick. The next row changes the title of a task
    // that is already done, and its earlier date stays.
    QTest::newRow("an untick clears the date")
        << call << QStringList { "AAAAAAAA|Call|d" } << QStringList { "AAAAAAAA|Call|" } << QString();
    QTest::newRow("retitling a done task keeps its date")
        << line(kA, QStringLiteral("New"), true) << QStringList { "AAAAAAAA|Old|d" }
        << QStringList { "AAAAAAAA|New|d@then" } << QString();
    QTest::newRow("a line without a task gets one") << line(kB, QStringLiteral("Fresh")) << QStringList {}
                                                    << QStringList { "BBBBBBBB|Fresh|" } << QString();
    QTest::newRow("a done line gets a done task") << line(kB, QStringLiteral("Fresh"), true) << QStringList {}
                                                  << QStringList { "BBBBBBBB|Fresh|d@now" } << QString();
    QTest::newRow("an empty title") << line(kB, QString()) << QStringList {} << QStringList { "BBBBBBBB||" }
                                    << QString();
    // Just the task bound to this note goes to the Trash. The unbound one has no line here either,
    // but it was not this note's to remove.
    QTest::newRow("a gone line sends its task to the Trash")
        << QStringLiteral("no lines") << QStringList { "AAAAAAAA|Call|", "BBBBBBBB|Waiting|u" }
        << QStringList { "AAAAAAAA|Call|t", "BBBBBBBB|Waiting|u" } << QString();
    QTest::newRow("a marker in lower case")
        << line(kA.toLower(), QStringLiteral("Call")) << QStringList { "AAAAAAAA|Call|" }
        << QStringList { "AAAAAAAA|Call|" } << QString();
    QTest::newRow("a stored marker in lower case")
        << call << QStringList { "aaaaaaaa|Call|" } << QStringList { "AAAAAAAA|Call|" } << QString();
    // The first line keeps the task. The second has the same marker, so it gets a new id and a
    // task of its own, completed now because the copied line is ticked.
    QTest::newRow("a line copied within the note")
        << (call + u'\n' + line(kA, QStringLiteral("Call"), true)) << QStringList { "AAAAAAAA|Call|" }
        << QStringList { "AAAAAAAA|Call|", "NEW|Call|d@now" }
        << QString(call + u'\n' + line(QStringLiteral("NEW"), QStringLiteral("Call"), true));
    // The other note still shows the line, so the task stays there and the line here, being a
    // copy, gets a new marker. In the next row the other note no longer shows it: the line counts
    // as moved and the task follows it.
    QTest::newRow("a line copied from another note")
        << call << QStringList { "AAAAAAAA|Call|O" } << QStringList { "AAAAAAAA|Call|o", "NEW|Call|" }
        << line(QStringLiteral("NEW"), QStringLiteral("Call"));
    QTest::newRow("a line moved from another note")
        << call << QStringList { "AAAAAAAA|Call|o" } << QStringList { "AAAAAAAA|Call|" } << QString();
    QTest::newRow("a line moved from another note, task in the Trash")
        << call << QStringList { "AAAAAAAA|Call|ot" } << QStringList { "AAAAAAAA|Call|" } << QString();
    // One line stands for one task, so the second task bound to this note with the same marker
    // goes to the Trash.
    QTest::newRow("two tasks of one line")
        << call << QStringList { "AAAAAAAA|Call|", "AAAAAAAA|Call|" }
        << QStringList { "AAAAAAAA|Call|", "AAAAAAAA|Call|t" } << QString();
    // The bound task gets the line although the unbound one is made first. The unbound one keeps
    // its title and stays unbound, since it is not needed for the line.
    QTest::newRow("a bound task before an unbound one")
        << call << QStringList { "AAAAAAAA|Waiting|u", "AAAAAAAA|Call|" }
        << QStringList { "AAAAAAAA|Call|", "AAAAAAAA|Waiting|u" } << QString();
}

void TestNoteTaskBinding::pass()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tasks);
    QFETCH(QStringList, expected);
    QFETCH(QString, expectedText);
    m_note->setContent(text);
    QSet<QString> known;
    for (const QString &entry : std::as_const(tasks)) {
        const QStringList parts = entry.split(u'|');
        const QString flags = parts[2];
        // Tasks are bound to m_note unless a flag says otherwise. The flags are tested one by one,
        // so they combine: "ut" gives an unbound task in the Trash.
        std::optional<QUuid> noteID = m_note->id();
        if (flags.contains(u'u'))
            noteID = std::nullopt;
        if (flags.contains(u'o') || flags.contains(u'O'))
            noteID = m_other->id();
        // The line in the other note's text is the sole difference between O and o, and it is what
        // turns a move into a copy.
        if (flags.contains(u'O'))
            m_other->setContent(line(parts[0], parts[1]));
        TodoTask *task = m_fixture->task(parts[1], parts[0], noteID);
        if (flags.contains(u'd')) {
            task->setIsCompleted(true);
            task->setCompletedAt(DocumentFixture::earlier());
        }
        if (flags.contains(u't'))
            task->setDeletedAt(DocumentFixture::earlier());
        known.insert(parts[0].toUpper());
    }
    // Markers that stand in the text without a task belong to the test as well. Without this,
    // BBBBBBBB in the row "a line without a task gets one" would read "NEW".
    for (const auto &marker : MarkdownTaskScanner::scan(text))
        known.insert(marker.id.toUpper());
    // Setup left unsaved would still be pending after a pass that has nothing to save, and the
    // hasChanges() check below would fail.
    m_fixture->commit();

    WorkspaceState &workspace = m_fixture->workspace();
    MarkdownDocument *document = workspace.openNote(*m_note);
    // Runs the pass directly, so the rows do not depend on the delay that scheduleNoteTaskSync
    // waits.
    workspace.syncTasksFromOpenNote();
    QCOMPARE(describeTasks(known), expected);
    QCOMPARE(withNewMarkers(document->text(), known), expectedText.isEmpty() ? text : expectedText);
    // The pass has saved its own changes; nothing is left for a later command to save along with
    // its own.
    QVERIFY(!m_fixture->context().hasChanges());
    if (!expectedText.isEmpty()) {
        // New marker ids are stored with the note at once.
        QVERIFY(!document->hasUnsavedChanges());
        QCOMPARE(m_note->content(), document->text());
    }

    // A second pass over the same text finds everything in step.
    QSignalSpy saves(&m_fixture->context(), &ModelContext::didSave);
    const QStringList settled = describeTasks(known);
    workspace.syncTasksFromOpenNote();
    QCOMPARE(describeTasks(known), settled);
    // A pass that made new ids again, or stamped tasks that had not changed, would show up here as
    // a save.
    QCOMPARE(saves.count(), 0);
}

void TestNoteTaskBinding::aPassSavesOnlyWhatChanged()
{
    m_note->setContent(line(kA, QStringLiteral("Call")));
    TodoTask *task = m_fixture->task(QStringLiteral("Call"), kA, m_note->id());
    // The marker is taken off again below, so the task belongs to the note but has no marker at
    // all.
    TodoTask *loose = m_fixture->task(QStringLiteral("No marker"), QString(), m_note->id());
    loose->setNoteMarkerID(std::nullopt);
    m_fixture->commit();
    QSignalSpy saves(&m_fixture->context(), &ModelContext::didSave);
    WorkspaceState &workspace = m_fixture->workspace();
    workspace.openNote(*m_note);
    workspace.syncTasksFromOpenNote();
    QCOMPARE(saves.count(), 0);
    // The stamp is still the earlier one and not the fixture's current time, so a task already in
    // step was not touched.
    QCOMPARE(task->modifiedAt(), DocumentFixture::earlier());

    // An empty text has no task lines, so the marked task loses its line. The trashing and its
    // timestamp arrive in a single save.
    workspace.document()->setText(QString());
    workspace.syncTasksFromOpenNote();
    QCOMPARE(saves.count(), 1);
    QCOMPARE(task->deletedAt(), std::optional(m_fixture->now()));
    QCOMPARE(task->modifiedAt(), m_fixture->now());
    // A task of the note without a marker is no task line's.
    QCOMPARE(loose->deletedAt(), std::nullopt);
}

void TestNoteTaskBinding::thePassWaitsForEditsToPause()
{
    WorkspaceState &workspace = m_fixture->workspace();
    // A short delay keeps the wait below brief.
    workspace.setNoteTaskSyncDelay(std::chrono::milliseconds(20));
    workspace.openNote(*m_note)->setText(line(kA, QStringLiteral("First")));
    workspace.scheduleNoteTaskSync();
    workspace.document()->setText(line(kA, QStringLiteral("Second")));
    workspace.scheduleNoteTaskSync();
    // Neither of the two calls has run the pass at once.
    QVERIFY(m_fixture->context().fetch<TodoTask>().isEmpty());
    // QTRY_COMPARE keeps processing events while it retries, which gives the delayed pass its
    // chance to run.
    QTRY_COMPARE(m_fixture->context().fetch<TodoTask>().size(), 1);
    QCOMPARE(m_fixture->context().fetch<TodoTask>().first()->title(), QStringLiteral("Second"));
    // The second call put the pass off instead of adding another: there is one task, it has the
    // later title, and nothing is pending.
    QVERIFY(!workspace.noteTaskSyncTask().isPending());
}

// The user deletes a task line in the editor and takes it back with Undo:
// the task goes to the Trash and returns with every field it had.
void TestNoteTaskBinding::undoInTheEditorRevivesTasksAsTheyWere()
{
    // The lines around the task line let the test see that deleting it and undoing that leave the
    // rest of the text alone.
    const QString text = u"# Plan\n" + line(kA, QStringLiteral("Call")) + u"\nend";
    m_note->setContent(text);
    TodoTask *task = m_fixture->task(QStringLiteral("Call"), kA, m_note->id());
    TaskList *list = m_fixture->insert<TaskList>(QStringLiteral("Errands"));
    task->setList(list);
    task->setDueDate(DocumentFixture::fixedNow().addDays(2));
    task->setIsImportant(true);
    task->setNoteText(QStringLiteral("details"));
    auto step = std::make_shared<TaskStep>(QStringLiteral("step"));
    m_fixture->context().insert(step);
    step->setTask(task);
    m_fixture->commit();

    WorkspaceState &workspace = m_fixture->workspace();
    MarkdownDocument *document = workspace.openNote(*m_note);
    // The line is deleted through an editor, not with setText(), so that the text view's undo can
    // bring it back.
    MarkdownEditorView editor(document, workspace.editor(), {}, {});
    // "# Plan\n" has seven characters, so the line starts at 7. The length includes one more
    // character for its line break; without the + 1 an empty line would stay between "# Plan" and
    // "end".
    const int start = int(text.indexOf(u"- ["));
    QVERIFY(editor.coordinator()->replaceText(
        { start, int(line(kA, QStringLiteral("Call")).size()) + 1 }, QString()));
    QCOMPARE(document->text(), QStringLiteral("# Plan\nend"));
    workspace.syncTasksFromOpenNote();
    QVERIFY(task->deletedAt());

    editor.textView()->undo();
    QCOMPARE(document->text(), text);
    // The second pass runs 30 seconds after the first, so the task returns at another time than it
    // was trashed.
    m_fixture->setNow(DocumentFixture::fixedNow().addSecs(30));
    workspace.syncTasksFromOpenNote();
    QCOMPARE(task->deletedAt(), std::nullopt);
    QCOMPARE(task->list(), list);
    QCOMPARE(task->dueDate(), std::optional(DocumentFixture::fixedNow().addDays(2)));
    QVERIFY(task->isImportant());
    QCOMPARE(task->noteText(), QStringLiteral("details"));
    QCOMPARE(task->steps().size(), 1);
    QCOMPARE(task->noteID(), std::optional(m_note->id()));
    // Still one task: the pass revived the old record instead of making a new one for the line
    // that came back.
    QCOMPARE(m_fixture->context().fetch<TodoTask>().size(), 1);
}

void TestNoteTaskBinding::filesTakeNoPart()
{
    // In a note this line would get a task, as the pass row "a line without a task gets one"
    // shows. Opened as a file, it gets none.
    const QString file
        = m_fixture->writeLinked(QStringLiteral("a.md"), line(kA, QStringLiteral("Call")).toUtf8());
    WorkspaceState &workspace = m_fixture->workspace();
    QVERIFY(workspace.openFile(file));
    workspace.syncTasksFromOpenNote();
    QVERIFY(m_fixture->context().fetch<TodoTask>().isEmpty());
}

// A title written into its line comes back from the line as it went in, and
// the next pass finds the task's line: no title splits the line and sends its
// task to the Trash, and no marker-like text is left in the line.
void TestNoteTaskBinding::aTitleNeverSplitsItsLine_data()
{
    QTest::addColumn<QString>("title");
    // The title as it must stand in the line and, after the next pass, in the task.
    QTest::addColumn<QString>("lineTitle");
    // These three characters can each count as a line break. A space takes their place, so the
    // words stay apart and the marker stays on the line of its title.
    QTest::newRow("vertical tab") << QStringLiteral("Call\u000bAnna") << QStringLiteral("Call Anna");
    QTest::newRow("form feed") << QStringLiteral("Call\u000cAnna") << QStringLiteral("Call Anna");
    QTest::newRow("line separator") << QStringLiteral("Call\u2028Anna") << QStringLiteral("Call Anna");
    // The openers and the marker go together. The space before them and the one after both stay,
    // which gives the two spaces between "Call" and "Anna".
    QTest::newRow("three nested marker openers")
        << QStringLiteral("Call <!-- <!-- <!-- kelvo:task:BBBBBBBB --> Anna") << QStringLiteral("Call  Anna");
}

void TestNoteTaskBinding::aTitleNeverSplitsItsLine()
{
    QFETCH(QString, title);
    QFETCH(QString, lineTitle);
    // The lines x and y show that the rewrite stays within the task's own line.
    m_note->setContent(u"x\n" + line(kA, QStringLiteral("Call")) + u"\ny");
    TodoTask *task = m_fixture->task(QStringLiteral("Call"), kA, m_note->id());
    m_fixture->commit();
    WorkspaceState &workspace = m_fixture->workspace();
    MarkdownDocument *document = workspace.openNote(*m_note);
    workspace.syncTasksFromOpenNote();

    task->setTitle(title);
    workspace.updateNoteTaskTitle(*task);
    QCOMPARE(document->text(), u"x\n" + line(kA, lineTitle) + u"\ny");
    // The pass reads the title back from the line, so the task now has the cleaned title in place
    // of the one set above.
    workspace.syncTasksFromOpenNote();
    QVERIFY(!task->deletedAt());
    QCOMPARE(task->title(), lineTitle);
    // Nothing after the last bar means the task is not done, not in the Trash and bound to this
    // note, and the single entry means that no second task was made.
    QCOMPARE(describeTasks({ kA }), QStringList { kA + u'|' + lineTitle + u'|' });
}

void TestNoteTaskBinding::writeBackIntoTheOpenNote()
{
    m_note->setContent(line(kA, QStringLiteral("Call")));
    TodoTask *task = m_fixture->task(QStringLiteral("Call"), kA, m_note->id());
    m_fixture->commit();
    WorkspaceState &workspace = m_fixture->workspace();
    MarkdownDocument *document = workspace.openNote(*m_note);

    // The new state is an argument: the test has not completed the task itself, so the tick in the
    // line comes from this call.
    workspace.noteTasks().updateNoteTaskLine(kA, m_note->id(), true);
    QCOMPARE(document->text(), line(kA, QStringLiteral("Call"), true));
    // The write-back also stores the document, so the note has the new line without a save() by
    // the test.
    QVERIFY(!document->hasUnsavedChanges());
    QCOMPARE(m_note->content(), document->text());
    QCOMPARE(m_note->modifiedAt(), m_fixture->now());

    task->setTitle(QStringLiteral("Call Anna"));
    workspace.updateNoteTaskTitle(*task);
    // A new title leaves the tick as it is in the line, although the test never completed the
    // task.
    QCOMPARE(m_note->content(), line(kA, QStringLiteral("Call Anna"), true));

    // Once the line is gone from the live text, the stored text (which the
    // document's next save replaces) is not written behind it.
    document->setText(QStringLiteral("line deleted"));
    workspace.noteTasks().updateNoteTaskLine(kA, m_note->id(), false);
    QCOMPARE(m_note->content(), line(kA, QStringLiteral("Call Anna"), true));
    // save() gives a value that tests false when it succeeds; the next line shows that the text
    // was stored.
    QVERIFY(!document->save());
    QCOMPARE(m_note->content(), QStringLiteral("line deleted"));

    // Changing the selection leaves the note open: the write-back still goes
    // through its document.
    document->setText(line(kA, QStringLiteral("Call Anna")));
    workspace.setSelection(WorkspaceState::Selection::tasks(TaskScope::inbox()));
    // No note id is passed, and the selection is a task list by now. The line is still found, in
    // the document that stayed open.
    workspace.noteTasks().updateNoteTaskLine(kA, std::nullopt, true);
    QCOMPARE(m_note->content(), line(kA, QStringLiteral("Call Anna"), true));
}

// Through an editor that shows the note, a write-back is one edit of its
// own: Undo takes it back, and the user's earlier edits stay undoable.
void TestNoteTaskBinding::writeBackIsAnEditTheEditorCanUndo()
{
    const QString text = u"Intro\n" + line(kA, QStringLiteral("Call"));
    m_note->setContent(text);
    TodoTask *task = m_fixture->task(QStringLiteral("Call"), kA, m_note->id());
    m_fixture->commit();
    WorkspaceState &workspace = m_fixture->workspace();
    MarkdownDocument *document = workspace.openNote(*m_note);
    MarkdownEditorView editor(document, workspace.editor(), {}, {});
    // The range is a start and a length: position 5 is just after "Intro", and length 0 inserts
    // without replacing anything.
    QVERIFY(editor.coordinator()->replaceText({ 5, 0 }, QStringLiteral(" typed")));
    QCOMPARE(document->text(), u"Intro typed\n" + line(kA, QStringLiteral("Call")));

    workspace.taskCommands().setTaskCompleted(*task, true);
    // The editor shows the tick as well as the document, so the write-back reached the view that
    // holds the undo steps.
    QCOMPARE(editor.coordinator()->editorText(), u"Intro typed\n" + line(kA, QStringLiteral("Call"), true));
    QCOMPARE(m_note->content(), document->text());
    QVERIFY(!document->hasUnsavedChanges());

    // The first undo removes the tick and leaves " typed" in place; the second removes the typing.
    // Had the write-back joined the user's edit, one undo would have taken back both.
    editor.textView()->undo();
    QCOMPARE(document->text(), u"Intro typed\n" + line(kA, QStringLiteral("Call")));
    editor.textView()->undo();
    QCOMPARE(document->text(), text);
    // The next pass brings the task in step with the line again.
    workspace.syncTasksFromOpenNote();
    QVERIFY(!task->isCompleted());
}

void TestNoteTaskBinding::writeBackIntoAStoredNote_data()
{
    QTest::addColumn<bool>("otherNoteOpen");
    QTest::newRow("no note open") << false;
    QTest::newRow("another note open") << true;
}

void TestNoteTaskBinding::writeBackIntoAStoredNote()
{
    QFETCH(bool, otherNoteOpen);
    m_note->setContent(line(kA, QStringLiteral("Call")));
    TodoTask *task = m_fixture->task(QStringLiteral("Call"), kA, m_note->id());
    m_fixture->commit();
    WorkspaceState &workspace = m_fixture->workspace();
    // The open document belongs to another note here, so the line has to be changed in the stored
    // text of m_note. The check of the open document below shows that nothing was written into it.
    if (otherNoteOpen)
        workspace.openNote(*m_other);

    workspace.noteTasks().updateNoteTaskLine(kA, m_note->id(), true);
    QCOMPARE(m_note->content(), line(kA, QStringLiteral("Call"), true));
    QCOMPARE(m_note->modifiedAt(), m_fixture->now());
    // The write-back saves the stored note itself.
    QVERIFY(!m_fixture->context().hasChanges());
    if (otherNoteOpen)
        QCOMPARE(workspace.document()->text(), QString());

    // No change, no stamp; an unbound task has no stored note to write.
    m_note->setModifiedAt(DocumentFixture::earlier());
    m_fixture->commit();
    // The line is ticked already, so this call has nothing to change and the earlier date just set
    // must survive it.
    workspace.noteTasks().updateNoteTaskLine(kA, m_note->id(), true);
    task->setNoteID(std::nullopt);
    workspace.noteTasks().updateNoteTaskLine(kA, std::nullopt, false);
    QCOMPARE(m_note->modifiedAt(), DocumentFixture::earlier());
    QCOMPARE(m_note->content(), line(kA, QStringLiteral("Call"), true));
}

void TestNoteTaskBinding::writeBackIntoALinkedFile_data()
{
    QTest::addColumn<QString>("link"); // "resolved", "broken", "none", "outside"
    QTest::addColumn<QString>("open"); // "", "open", "edited"
    QTest::addColumn<bool>("written");
    QTest::newRow("a resolved link") << "resolved"
                                     << "" << true;
    QTest::newRow("a broken link") << "broken"
                                   << "" << false;
    // Without a link record nothing ties the task to the file, although the file contains a line
    // with the marker.
    QTest::newRow("no link") << "none"
                             << "" << false;
    QTest::newRow("a file outside the linked folders") << "outside"
                                                       << "" << false;
    QTest::newRow("open in the editor") << "resolved"
                                        << "open" << true;
    // The document no longer has the line, while the file on disk still does. Ticking the file
    // would write behind text that is about to replace it.
    QTest::newRow("open, its line deleted there") << "resolved"
                                                  << "edited" << false;
}

void TestNoteTaskBinding::writeBackIntoALinkedFile()
{
    QFETCH(QString, link);
    QFETCH(QString, open);
    QFETCH(bool, written);
    // The texts use \r\n and are compared as bytes, so a write-back that changed the line breaks
    // would fail.
    const QByteArray before = (u"# File\r\n" + line(kA, QStringLiteral("Call")) + u"\r\n").toUtf8();
    const QByteArray ticked = (u"# File\r\n" + line(kA, QStringLiteral("Call"), true) + u"\r\n").toUtf8();
    QString file = m_fixture->writeLinked(QStringLiteral("tasks.md"), before);
    // This row uses a second file with the same content in the fixture's own folder, so its place
    // is what differs from the resolved row.
    if (link == u"outside") {
        file = m_fixture->path(QStringLiteral("outside.md"));
        QVERIFY(kelvo::test::writeFile(file, before));
    }
    TodoTask *task = m_fixture->insert<TodoTask>(QStringLiteral("Call"));
    // The link record ties the task to a marker and a file path, the part that a note id and a
    // marker on the task play for a note.
    if (link != u"none") {
        TaskNoteLink *record = m_fixture->insert<TaskNoteLink>(task->id(), kA, file);
        if (link == u"broken")
            record->setState(TaskNoteLinkState::broken);
    }
    m_fixture->commit();
    WorkspaceState &workspace = m_fixture->workspace();
    MarkdownDocument *document = nullptr;
    if (!open.isEmpty()) {
        document = workspace.openFile(file);
        QVERIFY(document);
        // The edit is not saved, so the file on disk keeps its task line.
        if (open == u"edited")
            document->setText(QStringLiteral("# File\r\n"));
    }

    // updateLinkedFileTaskLine is given only the task, so the done state is set on the task before
    // the call.
    task->setIsCompleted(true);
    workspace.noteTasks().updateLinkedFileTaskLine(*task);
    QCOMPARE(readFile(file), written ? ticked : before);
    if (document) {
        QCOMPARE(document->text().toUtf8(), written ? ticked : QByteArray("# File\r\n"));
        // After a write the document is stored with the file. In the "edited" row it keeps the
        // user's own unsaved change.
        QCOMPARE(document->hasUnsavedChanges(), !written);
    }
    // The remaining steps retitle the line, which makes sense just for the rows where the
    // write-back reaches it.
    if (!written)
        return;
    task->setTitle(QStringLiteral("Call Anna"));
    workspace.updateNoteTaskTitle(*task);
    QCOMPARE(
        readFile(file), (u"# File\r\n" + line(kA, QStringLiteral("Call Anna"), true) + u"\r\n").toUtf8());
}

void TestNoteTaskBinding::completingFromATaskView()
{
    m_note->setContent(line(kA, QStringLiteral("Water plants")));
    TodoTask *task = m_fixture->task(QStringLiteral("Water plants"), kA, m_note->id());
    // With a weekly repeat, completing the task also makes its next occurrence, due seven days
    // after this date.
    task->setRepeatRule(RepeatRule::weekly);
    task->setDueDate(DocumentFixture::fixedNow());
    m_fixture->commit();
    WorkspaceState &workspace = m_fixture->workspace();

    workspace.taskCommands().setTaskCompleted(*task, true);
    QVERIFY(task->isCompleted());
    QCOMPARE(task->completedAt(), std::optional(m_fixture->now()));
    QCOMPARE(m_note->content(), line(kA, QStringLiteral("Water plants"), true));
    const QList<TodoTask *> tasks = m_fixture->context().fetch<TodoTask>();
    QCOMPARE(tasks.size(), 2);
    // The order of the fetched tasks is not relied on: the next occurrence is whichever of the two
    // is not the completed task.
    const TodoTask *next = tasks.first() == task ? tasks.last() : tasks.first();
    QCOMPARE(next->dueDate(), std::optional(DocumentFixture::fixedNow().addDays(7)));
    // The line stays with the completed task. If the new task had the marker too, two tasks would
    // claim one line, and the pass row "two tasks of one line" shows that one of them would be
    // trashed.
    QCOMPARE(next->noteMarkerID(), std::nullopt);
    QVERIFY(!m_fixture->context().hasChanges());

    workspace.taskCommands().setTaskCompleted(*task, false);
    // Taking the completion back goes through the same path: the line loses its tick, and the task
    // loses its date.
    QCOMPARE(m_note->content(), line(kA, QStringLiteral("Water plants")));
    QCOMPARE(task->completedAt(), std::nullopt);
}

// A note whose lines end in different ways, open in the editor: ticking
// its tasks from a task view stores the ticked lines at once, every line
// with its own ending.
void TestNoteTaskBinding::completingInAnOpenNoteWithMixedLineBreaks()
{
    // Three kinds of ending in one text: \r\n after the heading and after "Write", \n after
    // "Call", and a single \r after "end".
    const auto text = [](bool done) -> QString {
        return u"# Mixed\r\n" + line(kA, QStringLiteral("Call"), done) + u"\n"
            + line(kB, QStringLiteral("Write"), done) + u"\r\nend\r";
    };
    m_note->setContent(text(false));
    TodoTask *call = m_fixture->task(QStringLiteral("Call"), kA, m_note->id());
    TodoTask *write = m_fixture->task(QStringLiteral("Write"), kB, m_note->id());
    m_fixture->commit();
    WorkspaceState &workspace = m_fixture->workspace();
    MarkdownDocument *document = workspace.openNote(*m_note);
    MarkdownEditorView editor(document, workspace.editor(), {}, {});

    // The second command starts from the text the first one has stored, so both ticks must be
    // there at the end.
    workspace.taskCommands().setTaskCompleted(*call, true);
    workspace.taskCommands().setTaskCompleted(*write, true);
    QCOMPARE(m_note->content(), text(true));
    QCOMPARE(document->text(), text(true));
    QVERIFY(!document->hasUnsavedChanges());
    // The editor shows each ending as one \n. The pairs are replaced first: with the single \r
    // done first, \r\n would turn into two line breaks.
    QString shown = text(true);
    shown.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
    QCOMPARE(editor.coordinator()->editorText(), shown);
    QCOMPARE(workspace.lastErrorMessage(), std::nullopt);
    QVERIFY(!m_fixture->context().hasChanges());
}

// A write-back whose document cannot be stored (here: another program
// changed the open file) says so, and the command knows it failed; the
// line waits in the document for its next save.
void TestNoteTaskBinding::aWriteBackThatCannotBeStoredIsShown()
{
    const QString file
        = m_fixture->writeLinked(QStringLiteral("tasks.md"), (line(kA, QStringLiteral("Call")) + u'\n').toUtf8());
    TodoTask *task = m_fixture->insert<TodoTask>(QStringLiteral("Call"));
    m_fixture->insert<TaskNoteLink>(task->id(), kA, file);
    m_fixture->commit();
    WorkspaceState &workspace = m_fixture->workspace();
    MarkdownDocument *document = workspace.openFile(file);
    // The document was read before this, so it still has the task line while the file on disk no
    // longer does.
    QVERIFY(kelvo::test::writeFile(file, "theirs\n"));

    // The result covers the write-back too: it is false although the task itself is completed, as
    // the next line checks.
    QVERIFY(!workspace.taskCommands().setTaskCompleted(*task, true));
    QVERIFY(task->isCompleted());
    QVERIFY(workspace.lastErrorMessage());
    QVERIFY(workspace.lastErrorMessage()->startsWith(u"Your changes to “tasks.md” couldn't be saved."_qs));
    // The other program's text is kept; the failed save has not replaced it.
    QCOMPARE(readFile(file), QByteArray("theirs\n"));
    QCOMPARE(document->text(), line(kA, QStringLiteral("Call"), true) + u'\n');
    QVERIFY(document->hasUnsavedChanges());
}

void TestNoteTaskBinding::markerLookups()
{
    WorkspaceState &workspace = m_fixture->workspace();
    // An unknown marker gives no summary at all, not one with empty fields.
    QCOMPARE(workspace.markerTaskSummary(kA), std::nullopt);
    TodoTask *task = m_fixture->task(QStringLiteral("Call"), kA, m_note->id());
    TaskList *list = m_fixture->insert<TaskList>(QStringLiteral("Errands"));
    task->setDueDate(DocumentFixture::fixedNow());
    task->setIsImportant(true);
    task->setRepeatRule(RepeatRule::daily);
    auto attachment = std::make_shared<TaskAttachment>(QStringLiteral("a.pdf"));
    m_fixture->context().insert(attachment);
    attachment->setTask(task);
    m_fixture->commit();

    // The stored marker is upper case and this one lower case, so the lookup has to ignore case.
    std::optional<TaskBlockMetadata> summary = workspace.markerTaskSummary(kA.toLower());
    QVERIFY(summary);
    // The due date equals the fixture's fixed time, so the detail reads "today". The task is in no
    // list yet, and its list name then reads "Tasks".
    QCOMPARE(summary->detail, std::optional(QStringLiteral("today")));
    QCOMPARE(summary->listName, std::optional(QStringLiteral("Tasks")));
    QVERIFY(summary->hasAttachment && summary->hasRepeat && summary->isImportant);
    // This change is not committed, and the next summary shows it already.
    task->setList(list);
    QCOMPARE(workspace.markerTaskSummary(kA)->listName, std::optional(QStringLiteral("Errands")));

    workspace.selectTaskByMarker(kA.toLower());
    QCOMPARE(workspace.selectedTaskID(), std::optional(task->id()));
    // A task in the Trash still has its card, but no details to show.
    workspace.setSelectedTaskID(std::nullopt);
    task->setDeletedAt(DocumentFixture::earlier());
    QVERIFY(workspace.markerTaskSummary(kA));
    // The selection was cleared above; otherwise the task selected earlier would still be there
    // and hide what this call does.
    workspace.selectTaskByMarker(kA);
    QCOMPARE(workspace.selectedTaskID(), std::nullopt);
    // A marker that no task has selects nothing.
    workspace.selectTaskByMarker(kB);
    QCOMPARE(workspace.selectedTaskID(), std::nullopt);
}

// Some slots build editor views, which need the application object that QTEST_MAIN creates before
// they run.
QTEST_MAIN(TestNoteTaskBinding)
#include "tst_notetaskbinding.moc"
