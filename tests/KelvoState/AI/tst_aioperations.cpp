/*
 * Runs the AI operations on an open note from request to applied result, with a fake provider in
 * place of the real service. A test opens text in a document and an editor view, queues a reply,
 * starts an operation and waits for its end. The outcome then waits in the controller as a result,
 * or shows as a message when there is nothing to offer. Applying a transform replaces text only if
 * the text it was made from is still unchanged. The document's save callback logs what it is given
 * and can be told to fail.
 */
#include "AIKit/AIService.h"
#include "AITestCase.h"
#include "FakeAIProvider.h"
#include "KelvoState/AI/AIController.h"
#include "MarkdownEditor/core/EditorController.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"
#include "../Workspace/WorkspaceFixture.h"

#include <QTest>
#include <QTextCursor>

using namespace kelvo;
using kelvo::test::FakeAIProvider;
using kelvo::test::WorkspaceFixture;
using Operation = AIController::Operation;
using TransformPreview = AIController::TransformPreview;

// The operations on the open note, over the real workspace, its editor
// controller and an editor view on the open document.
class TestAIOperations : public kelvo::test::AITestCase
{
    Q_OBJECT

private:
    // Stands on the workspace's document and editor controller, so it has to go before either of
    // them does.
    std::unique_ptr<MarkdownEditorView> m_view;
    QStringList m_saved;
    // Read at each save, so it can be switched while a document is open.
    bool m_failSaves = false;
    // The note inserted by the last open(), in file mode too; not to be used once the fixture is
    // gone.
    Note *m_note = nullptr;

    MarkdownDocument &document() const { return *workspace().document(); }

    // Opens a note with `text` in an editor; a file instead of a note when
    // `asFile` is set.
    void open(const QString &text, bool asFile = false)
    {
        // The old view goes first, because the document under it is about to be replaced.
        m_view.reset();
        m_note = m_fixture->insert<Note>(text, u"Plan"_qs);
        m_fixture->commit();
        workspace().setDocument(std::make_unique<MarkdownDocument>(text, QUrl(),
            [this](const QString &saved) -> std::optional<DocumentError> {
                // Logged before the failure is decided, so m_saved also holds texts whose save
                // failed.
                m_saved << saved;
                if (m_failSaves)
                    return DocumentError { DocumentError::Kind::WriteFailed, u"The disk is full."_qs };
                return std::nullopt;
            }));
        // The note is in the store either way; this only decides what the workspace regards as
        // open.
        if (asFile)
            workspace().setOpenFilePath(u"/tmp/notes/plan.md"_qs);
        else
            workspace().setOpenNoteID(m_note->id());
        m_view = std::make_unique<MarkdownEditorView>(&document(), workspace().editor(), nullptr, nullptr);
        m_view->resize(600, 400);
        m_view->show();
    }
    // Selects the characters from `from` up to but not including `to`: 6 and 11 in "Hello world"
    // give "world".
    void select(int from, int to)
    {
        QTextCursor cursor = m_view->textView()->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        m_view->textView()->setTextCursor(cursor);
    }
    // Returns after a failure as well, so tests check the result or the error next.
    void finish() { QTRY_VERIFY(!ai().inFlight()); }

private Q_SLOTS:
    void init()
    {
        startFixture();
        m_saved.clear();
        m_failSaves = false;
    }
    void cleanup()
    {
        // The view goes before the workspace that owns its document. No test here makes settings,
        // so there are none to release.
        m_view.reset();
        m_fixture.reset();
    }

    void transformingTheSelection()
    {
        open(u"Hello world\n\nsecond"_qs);
        select(6, 11);
        m_provider->enqueueText(u"WORLD"_qs);
        ai().runTransform(TextTransform::rewrite, m_service);
        QCOMPARE(ai().inFlight(), Operation::transform);
        finish();
        // Only the selected text is sent, on a line of its own; "Hello" stays out of that line.
        QVERIFY(m_provider->lastCall().userText.contains(u"\nworld\n"));
        QVERIFY(ai().result());
        // A transform names no note; what it will replace is recorded in the preview's target.
        QCOMPARE(ai().result()->targetNoteID, std::nullopt);
        const auto preview = std::get<TransformPreview>(ai().result()->kind);
        QCOMPARE(std::get<EditorSelection>(preview.target).text, u"world"_qs);
        QCOMPARE(preview.result, u"WORLD"_qs);

        ai().applyTransform();
        QCOMPARE(ai().result(), std::nullopt);
        // The text is waited for here, as the replacement is made in the editor.
        QTRY_COMPARE(document().text(), u"Hello WORLD\n\nsecond"_qs);
        QCOMPARE(ai().error(), std::nullopt);
    }

    void aChangedSelectionIsNotReplaced()
    {
        open(u"Hello world"_qs);
        select(6, 11);
        m_provider->enqueueText(u"Earth"_qs);
        ai().runTransform(TextTransform::rewrite, m_service);
        finish();
        QTextCursor cursor = m_view->textView()->textCursor();
        // Moving the cursor drops the selection, and the "x" lands inside the word. Positions 6 to
        // 11 then read "wxorl" instead of "world", so the replacement is refused.
        cursor.setPosition(7);
        cursor.insertText(u"x"_qs);
        QTRY_COMPARE(document().text(), u"Hello wxorld"_qs);
        ai().applyTransform();
        QCOMPARE(ai().error(), AIController::selectionChangedMessage());
        // A refused result is discarded, not kept for another try.
        QCOMPARE(ai().result(), std::nullopt);
        QCOMPARE(document().text(), u"Hello wxorld"_qs);
    }

    void transformingTheWholeDocument()
    {
        // Only blank lines and no selection: nothing is sent.
        open(u"\n \n"_qs);
        ai().runTransform(TextTransform::summarize, m_service);
        // The message is there as soon as the call returns, since no request was started.
        QCOMPARE(ai().error(), AIController::nothingToTransformMessage());
        QVERIFY(m_provider->calls().isEmpty());
        ai().setError(std::nullopt);

        open(u"Plan\n"_qs);
        m_provider->enqueueText(u"PLAN"_qs);
        ai().runTransform(TextTransform::summarize, m_service);
        finish();
        auto preview = std::get<TransformPreview>(ai().result()->kind);
        // The original keeps its final line break, because it is what the document is compared
        // with when the transform is applied.
        QCOMPARE(std::get<TransformPreview::WholeDocument>(preview.target).original, u"Plan\n"_qs);
        ai().applyTransform();
        QCOMPARE(document().text(), u"PLAN"_qs);
        // Applying to the whole document saves at once, without waiting as typed text does.
        QCOMPARE(m_saved.constLast(), u"PLAN"_qs);
        QCOMPARE(workspace().lastErrorMessage(), std::nullopt);

        // A failed write of the document is shown.
        m_failSaves = true;
        m_provider->enqueueText(u"plan"_qs);
        ai().runTransform(TextTransform::summarize, m_service);
        finish();
        ai().applyTransform();
        // The new text stays in the document although it could not be saved; only the message
        // tells of the failure.
        QCOMPARE(document().text(), u"plan"_qs);
        QCOMPARE(workspace().lastErrorMessage(), std::optional(u"The disk is full."_qs));
    }

    void aChangedDocumentIsNotReplaced()
    {
        open(u"Plan"_qs);
        m_provider->enqueueText(u"PLAN"_qs);
        ai().runTransform(TextTransform::summarize, m_service);
        finish();
        QTextCursor cursor = m_view->textView()->textCursor();
        cursor.setPosition(4);
        // One typed character is enough: "Plan!" no longer equals the original "Plan", so the
        // result is refused and the typing kept.
        cursor.insertText(u"!"_qs);
        QTRY_COMPARE(document().text(), u"Plan!"_qs);
        ai().applyTransform();
        QCOMPARE(ai().error(), AIController::noteChangedMessage());
        QCOMPARE(ai().result(), std::nullopt);
        QCOMPARE(document().text(), u"Plan!"_qs);
    }

    void findingTasks()
    {
        // Only a linked file open: nothing happens.
        open(u"- call Anna"_qs, true);
        ai().extractTasks(m_service);
        QCOMPARE(ai().inFlight(), std::nullopt);
        QVERIFY(m_provider->calls().isEmpty());

        open(u"- call Anna"_qs);
        const QUuid noteID = m_note->id();
        // Holds the reply back so that another note can be opened while the request is running.
        m_provider->hold();
        m_provider->enqueueText(QString::fromUtf8(R"({"tasks":[{"title":"Call Anna","due_date":"2024-05-20"}]})"));
        ai().extractTasks(m_service);
        // Another note opened meanwhile: the result still names the first.
        workspace().setOpenNoteID(QUuid::createUuid());
        m_provider->release();
        finish();
        QVERIFY(ai().result());
        // The target is fixed when the request starts, so the tasks cannot end up in whichever
        // note is open when the reply comes.
        QCOMPARE(ai().result()->targetNoteID, noteID);
        const auto tasks = std::get<QList<ExtractedTask>>(ai().result()->kind);
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.first().title, u"Call Anna"_qs);

        // Applying when the waiting result is no transform keeps it.
        ai().applyTransform();
        QVERIFY(ai().result());

        m_provider->enqueueText(QString::fromUtf8(R"({"tasks":[]})"));
        ai().extractTasks(m_service);
        finish();
        // An empty list is a valid reply, but it is reported as a message.
        QCOMPARE(ai().error(), AIController::noTasksFoundMessage());
    }

    void suggestingTags()
    {
        // The tags in use are gathered from the task titles. With #Work and #Errands in the store
        // and #work already in the note, only "errands" is left to prefer.
        m_fixture->insert<TodoTask>(u"Report #Work"_qs);
        m_fixture->insert<TodoTask>(u"Shop #Errands"_qs);
        open(u"Quarterly #work plan"_qs);
        m_provider->enqueueText(QString::fromUtf8(R"({"tags":["work","Budget"]})"));
        ai().suggestTags(m_service);
        finish();
        const QString message = m_provider->lastCall().userText;
        QVERIFY(message.startsWith(u"Existing tags to prefer: errands\n"));
        QCOMPARE(ai().result()->targetNoteID, m_note->id());
        // "work" is dropped because the note has it, and "Budget" is put in lower case.
        QCOMPARE(std::get<QStringList>(ai().result()->kind), QStringList { u"budget"_qs });

        // Without its "#" and in lower case this is again "work", so no suggestion remains and a
        // message is shown.
        m_provider->enqueueText(QStringLiteral("{\"tags\":[\"#Work\"]}"));
        ai().suggestTags(m_service);
        finish();
        QCOMPARE(ai().error(), AIController::noTagsFoundMessage());
    }

    // A whole-document transform that brings a task line gives it its task.
    void anAppliedTransformReachesTheTasks()
    {
        open(u"Plan"_qs);
        const QString marker = u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_qs;
        m_provider->enqueueText(u"Plan\n- [ ] Call Anna <!-- kelvo:task:"_qs + marker + u" -->"_qs);
        ai().runTransform(TextTransform::formatAsMarkdown, m_service);
        finish();
        ai().applyTransform();
        const QList<TodoTask *> tasks = m_fixture->context().fetch<TodoTask>();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.first()->title(), u"Call Anna"_qs);
        // The id in the comment at the end of the line becomes the new task's marker id, which
        // ties the task to its line in the note.
        QCOMPARE(tasks.first()->noteMarkerID(), marker);
        QCOMPARE(tasks.first()->noteID(), m_note->id());
    }

    // Extracted tasks and tags reach a note shown in the editor as edits of
    // the editor's own, which Undo takes back.
    void resultsGoThroughTheEditor()
    {
        open(u"Plan"_qs);
        // Calls the bridge directly, so no request or provider is involved.
        workspace().ai()->workspaceBridge().insertExtractedTasks(
            { ExtractedTask(u"Call Anna"_qs, u"2024-05-20"_qs) }, m_note->id());
        const QStringList lines = document().text().split(u'\n');
        // "Plan", the task line, and the empty string after the final line break.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(1).startsWith(u"- [ ] Call Anna <!-- kelvo:task:"));
        const QList<TodoTask *> tasks = m_fixture->context().fetch<TodoTask>();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.first()->noteID(), m_note->id());
        // A due date without a time is stored as midnight UTC, whatever the local time zone.
        QCOMPARE(tasks.first()->dueDate(), QDateTime(QDate(2024, 5, 20), QTime(0, 0), QTimeZone::utc()));
        // Saved like typing, not at once.
        QVERIFY(document().hasUnsavedChanges());

        // No note is named, and the tags go to the open one.
        workspace().ai()->workspaceBridge().insertSuggestedTags({ u"a"_qs, u"b"_qs }, std::nullopt);
        QVERIFY(document().text().endsWith(u" -->\n#a #b\n"));
        // Each insertion is one undo step: the first undo takes back the tags, the second the task
        // line.
        m_view->textView()->undo();
        QTRY_VERIFY(!document().text().contains(u"#a #b"));
        m_view->textView()->undo();
        QTRY_COMPARE(document().text(), u"Plan"_qs);
    }

    // Nothing is opened here, so there is neither a note nor an editor. The conversion still runs
    // and its result names no target.
    void convertingADrawingWithoutANote()
    {
        m_provider->enqueueText(QStringLiteral("{\"title\":\"Sketch\",\"markdown\":\"# Sketch\",\"tasks\":[]}"));
        ai().convertDrawing(QByteArray("png"), m_service);
        finish();
        QVERIFY(ai().result());
        QCOMPARE(ai().result()->targetNoteID, std::nullopt);
        QCOMPARE(std::get<BrainDump>(ai().result()->kind).markdown, u"# Sketch"_qs);
        // The image bytes reach the provider unchanged.
        QCOMPARE(m_provider->lastCall().pngImage, QByteArray("png"));
    }
};

QTEST_MAIN(TestAIOperations)
#include "tst_aioperations.moc"
