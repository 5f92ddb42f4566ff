// The review sheet of an AI result: its layouts, what starts ticked, the
// counted confirms, and which workspace operation each button reaches.

#include "KelvoState/AI/AIController.h"
#include "KelvoViews/AI/AICapsuleButton.h"
#include "KelvoViews/AI/AIResultSheet.h"
#include "KelvoViews/AI/AISheetScaffold.h"
#include "KelvoViews/AI/AITagChip.h"
#include "KelvoViews/AI/AIToggleList.h"
#include "DesignSystem/DSTextLabel.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"
#include "../../KelvoState/Workspace/WorkspaceFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace kelvo;
using kelvo::test::WorkspaceFixture;

// Works against a fresh workspace per test, built by init() around one open note whose text is
// "Plan". All tests but titles() hand a result to the controller and to a new sheet through
// present(), then drive the sheet with clicks and key presses. What happened is read back from the
// controller's result, which is empty once the review has closed, from the tasks in the store, and
// from the text of the note or its open document.
class TestAIResultSheet : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WorkspaceFixture> m_fixture;
    Note *m_note = nullptr;
    // init() sets this and m_note for each test. cleanup() drops the fixture they came from
    // without clearing them, so neither may be read before the next init().
    MarkdownDocument *m_document = nullptr;

    WorkspaceState &workspace() const { return m_fixture->workspace(); }
    AIController &ai() const { return *workspace().ai(); }

    // The result as the controller holds it, and a sheet for it, shown.
    std::unique_ptr<AIResultSheet> present(AIController::AIResult::Kind kind, std::optional<QUuid> target)
    {
        AIController::AIResult result;
        result.kind = std::move(kind);
        result.targetNoteID = target;
        // The controller must hold the result before the sheet is used. The tests take an empty
        // ai().result() as the sign that the review closed, and without this call it would be
        // empty from the start.
        ai().setResult(result);
        auto sheet = std::make_unique<AIResultSheet>(result, workspace());
        sheet->show();
        // QVERIFY cannot stand here: on failure it expands to a bare return, and this function
        // returns a sheet. An unexposed sheet leaves a warning in the log and the test goes on.
        if (!QTest::qWaitForWindowExposed(sheet.get()))
            qWarning("The sheet was not exposed");
        return sheet;
    }

    // Covers the three cases of a due date: one that reads as a day, one that is only words, and
    // none.
    static QList<ExtractedTask> threeTasks()
    {
        return { ExtractedTask(u"Call Anna"_qs, u"2024-05-20"_qs), ExtractedTask(u"Book hall"_qs, u"soon"_qs),
            ExtractedTask(u"Send invites"_qs, std::nullopt) };
    }

    // Queries the store anew on each call, so a test sees tasks added since the last one.
    QList<TodoTask *> tasks() const { return m_fixture->context().fetch<TodoTask>(); }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_fixture = std::make_unique<WorkspaceFixture>();
        // Title and content are both "Plan", so a test can show that nothing was written by
        // comparing the content with that word.
        m_note = m_fixture->insert<Note>(u"Plan"_qs, u"Plan"_qs);
        m_fixture->commit();
        m_document = workspace().openNote(*m_note);
        // A failure in init() makes Qt Test skip the test function, so the tests use the open
        // document without checking it again.
        QVERIFY(m_document);
    }
    // Runs after every data row as well, so no note, task or result carries over into the next
    // row.
    void cleanup() { m_fixture.reset(); }

    void titles_data()
    {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<QString>("tasks");
        QTest::addColumn<QString>("tags");
        // The counts are cast because a value must have exactly its column's type, and a bare 0 is
        // an int. Zero takes the plural; only 1 is singular.
        QTest::newRow("0") << qsizetype(0) << "Add 0 Tasks" << "Add 0 Tags";
        QTest::newRow("1") << qsizetype(1) << "Add 1 Task" << "Add 1 Tag";
        QTest::newRow("4") << qsizetype(4) << "Add 4 Tasks" << "Add 4 Tags";
    }
    void titles()
    {
        QFETCH(qsizetype, count);
        QFETCH(QString, tasks);
        QFETCH(QString, tags);
        QCOMPARE(AIResultSheet::addTasksTitle(count), tasks);
        QCOMPARE(AIResultSheet::addTagsTitle(count), tags);
    }

    // All found tasks start ticked; the title counts the ticks; no tick
    // disables the confirm (Return too); the confirm adds only the ticked
    // tasks, after closing the review.
    void foundTasks()
    {
        // Kept in a variable because the check boxes are looked up by the ids of these same tasks.
        const QList<ExtractedTask> found = threeTasks();
        auto sheet = present(found, m_note->id());
        AISheetScaffold *frame = sheet->frame();
        QCOMPARE(frame->width(), 440);
        QCOMPARE(frame->titleLabel()->text(), u"Tasks found in this note"_qs);
        QCOMPARE(frame->confirmButton()->text(), u"Add 3 Tasks"_qs);
        QVERIFY(!frame->secondaryButton()->isVisible());

        AIToggleList *list = sheet->taskList();
        QVERIFY(list);
        QCOMPARE(list->rows().size(), 3);
        // The parsed day as a detail; a due date that does not read has none.
        QVERIFY(list->rows()[0].detail && list->rows()[0].detail->contains(u"20"));
        QCOMPARE(list->rows()[1].detail, std::nullopt);
        QCOMPARE(list->rows()[2].detail, std::nullopt);
        for (const ExtractedTask &task : found)
            QVERIFY(list->checkBox(task.id)->isChecked());

        list->checkBox(found[1].id)->click();
        QCOMPARE(frame->confirmButton()->text(), u"Add 2 Tasks"_qs);
        list->checkBox(found[0].id)->click();
        list->checkBox(found[2].id)->click();
        QCOMPARE(frame->confirmButton()->text(), u"Add 0 Tasks"_qs);
        QVERIFY(!frame->confirmButton()->isEnabled());
        // The key goes to a check box, not to the confirm button, so this covers Return pressed
        // while the focus is in the list. With nothing ticked the result stays and no task is
        // made.
        QTest::keyClick(list->checkBox(found[0].id), Qt::Key_Return);
        QVERIFY(ai().result());
        QVERIFY(tasks().isEmpty());

        // "Book hall" stays unticked, so the title counts two of the three.
        list->checkBox(found[2].id)->click();
        list->checkBox(found[0].id)->click();
        QCOMPARE(frame->confirmButton()->text(), u"Add 2 Tasks"_qs);
        QTest::keyClick(list->checkBox(found[0].id), Qt::Key_Return);
        QVERIFY(!ai().result());
        QStringList titles;
        for (const TodoTask *task : tasks())
            titles << task->title();
        // The fetch names no order, so the titles are sorted before they are compared with a fixed
        // list.
        titles.sort();
        QCOMPARE(titles, (QStringList { "Call Anna", "Send invites" }));
        QVERIFY(!m_note->content().contains(u"Book hall"));
    }

    // Tags start selected; a chip toggles its tag; the confirm writes the
    // selected ones in the result's order.
    void tags()
    {
        auto sheet = present(QStringList { "work", "q3", "travel" }, m_note->id());
        AISheetScaffold *frame = sheet->frame();
        QCOMPARE(frame->width(), 340);
        QCOMPARE(frame->confirmButton()->text(), u"Add 3 Tags"_qs);
        const QList<AITagChip *> chips = sheet->tagChips();
        QCOMPARE(chips.size(), 3);
        // The chip shows the tag with a "#", while its accessible name uses the bare word and,
        // once unselected, reads "Add tag q3".
        QCOMPARE(chips[1]->text(), u"#q3"_qs);
        QVERIFY(chips[1]->isSelected());
        chips[1]->click();
        QVERIFY(!chips[1]->isSelected());
        QCOMPARE(chips[1]->accessibleName(), u"Add tag q3"_qs);
        chips[0]->click();
        QCOMPARE(frame->confirmButton()->text(), u"Add 1 Tag"_qs);
        chips[1]->click();
        // "q3" was switched off and on again and "work" only off, so two of the three remain. A
        // set has no order; the order is checked below in the note's text.
        QCOMPARE(sheet->selectedTags(), (QSet<QString> { "q3", "travel" }));
        frame->confirmButton()->click();
        QVERIFY(!ai().result());
        // The tags go on a line of their own at the end. "q3" comes first although it was selected
        // last, because the result listed it before "travel".
        QVERIFY(m_note->content().endsWith(u"\n#q3 #travel\n"));
    }

    // Copy puts exactly the suggestion on the clipboard and keeps the review
    // open; Replace applies it through the controller. The original shown is
    // the one the request was made from.
    void transform()
    {
        const AITransformPreview preview { TextTransform::rewrite, AITransformPreview::WholeDocument { u"Plan"_qs },
            u"A better plan"_qs };
        // This result names no target note, and Replace still reaches the open document.
        auto sheet = present(preview, std::nullopt);
        AISheetScaffold *frame = sheet->frame();
        QCOMPARE(frame->width(), 520);
        QCOMPARE(frame->titleLabel()->text(), u"Improve Writing"_qs);
        QCOMPARE(frame->descriptionLabel(), nullptr);
        QCOMPARE(frame->confirmButton()->text(), u"Replace"_qs);
        QCOMPARE(frame->secondaryButton()->text(), u"Copy"_qs);
        QStringList shown;
        for (const DSTextLabel *label : sheet->findChildren<DSTextLabel *>())
            shown << label->text();
        QVERIFY(shown.contains(u"ORIGINAL"_qs));
        QVERIFY(shown.contains(u"SUGGESTION"_qs));
        QVERIFY(shown.contains(u"Plan"_qs));
        QVERIFY(shown.contains(u"A better plan"_qs));

        // Other text is put on the clipboard first, so the check after Copy cannot pass on
        // something left there earlier.
        QApplication::clipboard()->setText(u"something else"_qs);
        frame->secondaryButton()->click();
        QCOMPARE(QApplication::clipboard()->text(), u"A better plan"_qs);
        QVERIFY(ai().result());

        frame->confirmButton()->click();
        QVERIFY(!ai().result());
        QCOMPARE(m_document->text(), u"A better plan"_qs);
    }

    void drawing_data()
    {
        // untickAll may be true only together with withTasks, since drawing() would otherwise call
        // into a task list that is null.
        QTest::addColumn<bool>("withTasks");
        QTest::addColumn<bool>("untickAll");
        QTest::newRow("no tasks") << false << false;
        QTest::newRow("ticked task") << true << false;
        QTest::newRow("unticked task") << true << true;
    }
    // The drawing's text is appended with the ticked tasks; without tasks
    // neither the line about them nor a list shows.
    void drawing()
    {
        QFETCH(bool, withTasks);
        QFETCH(bool, untickAll);
        // "Sketch" occurs in neither the text nor the task, so its absence from the note shows
        // that the drawing's title is not written.
        BrainDump dump { u"Sketch"_qs, u"## Boxes\nThree boxes"_qs, {} };
        if (withTasks)
            dump.tasks = { ExtractedTask(u"Buy paint"_qs, std::nullopt) };
        auto sheet = present(dump, m_note->id());
        AISheetScaffold *frame = sheet->frame();
        QCOMPARE(frame->width(), 460);
        QCOMPARE(frame->confirmButton()->text(), u"Append to Note"_qs);
        QStringList shown;
        for (const DSTextLabel *label : sheet->findChildren<DSTextLabel *>())
            shown << label->text();
        QVERIFY(shown.contains(u"## Boxes\nThree boxes"_qs));
        QCOMPARE(shown.contains(u"Suggested tasks — confirmed ones are linked to the note:"_qs), withTasks);
        QCOMPARE(sheet->taskList() != nullptr, withTasks);
        if (untickAll)
            sheet->taskList()->checkBox(dump.tasks[0].id)->click();
        // Unlike on the sheet of found tasks, no tick leaves the confirm enabled: there is still
        // the drawing's text to append.
        QVERIFY(frame->confirmButton()->isEnabled());

        frame->confirmButton()->click();
        QVERIFY(!ai().result());
        QVERIFY(m_note->content().contains(u"## Boxes\nThree boxes"));
        QVERIFY(!m_note->content().contains(u"Sketch"));
        // Only the "ticked task" row gives true. Such a task must then appear twice, as an open
        // check box line in the note and as one stored task.
        const bool added = withTasks && !untickAll;
        QCOMPARE(m_note->content().contains(u"- [ ] Buy paint"), added);
        QCOMPARE(tasks().size(), added ? 1 : 0);
    }

    void escapeOnlyCancels_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("transform") << 0;
        QTest::newRow("tasks") << 1;
        QTest::newRow("tags") << 2;
        QTest::newRow("drawing") << 3;
    }
    void escapeOnlyCancels()
    {
        QFETCH(int, layout);
        // The order must match the layout numbers of the data rows: 0 transform, 1 tasks, 2 tags,
        // 3 drawing.
        const std::array<AIController::AIResult::Kind, 4> kinds {
            AITransformPreview { TextTransform::summarize, AITransformPreview::WholeDocument { u"Plan"_qs }, u"P"_qs },
            threeTasks(), QStringList { "work" }, BrainDump { u"T"_qs, u"Text"_qs, threeTasks() }
        };
        auto sheet = present(kinds[size_t(layout)], m_note->id());
        QTest::keyClick(sheet->frame()->cancelButton(), Qt::Key_Escape);
        QVERIFY(!ai().result());
        QCOMPARE(m_document->text(), u"Plan"_qs);
        QCOMPARE(m_note->content(), u"Plan"_qs);
        QVERIFY(tasks().isEmpty());
    }

    // Confirming after another note was opened closes the review, adds
    // nothing and says why.
    void switchedNotes()
    {
        // This note is inserted but not opened, so the result's target differs from the open note,
        // which is still m_note.
        Note *other = m_fixture->insert<Note>(u"Other"_qs, u"Other"_qs);
        auto sheet = present(threeTasks(), other->id());
        sheet->frame()->confirmButton()->click();
        QVERIFY(!ai().result());
        QCOMPARE(workspace().lastErrorMessage(), AIWorkspaceBridge::switchedNotesMessage());
        QVERIFY(tasks().isEmpty());
        QCOMPARE(m_note->content(), u"Plan"_qs);
    }
};

// Starts the application object that the sheets and the clipboard need, then runs the private
// slots as tests.
QTEST_MAIN(TestAIResultSheet)
#include "tst_airesultsheet.moc"
