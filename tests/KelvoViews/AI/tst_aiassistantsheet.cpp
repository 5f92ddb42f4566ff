// The assistant sheet over the real controller and workspace, answered by
// the fake provider: starter prompts, when it can send, the prefill, the
// proposal and what applying it reaches; and the texts it shows.

#include "AIKit/AIService.h"
#include "../../KelvoState/AI/AITestCase.h"
#include "DesignSystem/DSActivityIndicator.h"
#include "FakeAIProvider.h"
#include "../../KelvoState/AI/FakeAISettings.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoState/AI/InlineMarkdown.h"
#include "KelvoViews/AI/AIAssistantSheet.h"
#include "KelvoViews/AI/AICapsuleButton.h"
#include "KelvoViews/AI/AIToggleList.h"
#include "KelvoViews/AI/FlowingChips.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/ViewKit/GrowingTextEdit.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"
#include "../../KelvoState/Workspace/WorkspaceFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocument>

using namespace kelvo;
using kelvo::test::FakeAIProvider;
using kelvo::test::WorkspaceFixture;
using Run = InlineMarkdown::Run;
using Runs = QList<Run>;

// Registers the type with Qt's meta-type system for the data columns of summaries() and
// createSummaries(). The macro specializes a Qt template, so it has to stand outside the anonymous
// namespace.
Q_DECLARE_METATYPE(kelvo::TaskActionChange)
Q_DECLARE_METATYPE(kelvo::TaskActionCreate)

namespace {

// Builds the JSON the assistant's answer is read from. Nothing is escaped: `text` must already be
// valid inside a JSON string, so a line break is passed as a backslash and an n, and `changes` and
// `creates` must be complete JSON arrays. With the defaults the reply proposes nothing.
QString reply(const QString &text, const QString &changes = u"[]"_qs, const QString &creates = u"[]"_qs)
{
    return QStringLiteral(R"({"reply":"%1","changes":%2,"create":%3})").arg(text, changes, creates);
}

// An expected run with no styling and no link; the link rows of inlineMarkdown_data() start from
// it and set the link afterwards.
Run plain(const QString &text)
{
    return Run { text };
}

// The flags are positional, in the order strong, emphasis, code, strike: (true, true) is bold
// italic, (false, false, true) is code.
Run styled(const QString &text, bool strong, bool emphasis, bool code = false, bool strike = false)
{
    return Run { text, strong, emphasis, code, strike, std::nullopt };
}

// Gives the text as the reader sees it. A plain-text label is returned untouched, so typed tags
// remain; otherwise the markup is resolved by a QTextDocument, so "<b>Done</b>" gives "Done".
QString shownText(const QLabel *label)
{
    if (label->textFormat() == Qt::PlainText)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

} // namespace

// A typical test queues a reply on the fake provider, makes the sheet, sends a question with
// ask(), then compares what the sheet shows with what the controller holds. The reply has to be
// queued first, because the request goes out as soon as Return is pressed. The last tests need no
// sheet and check the static summary texts and the inline Markdown parser from data tables.
class TestAIAssistantSheet : public kelvo::test::AITestCase
{
    Q_OBJECT

private:

    // Waits until the window is exposed, since the visibility and focus checks depend on it; a
    // timeout only warns and the test goes on. The caller owns the sheet, and as a local it is
    // destroyed before cleanup() stops the fixture.
    std::unique_ptr<AIAssistantSheet> makeSheet(bool show = true)
    {
        auto sheet = std::make_unique<AIAssistantSheet>(workspace(), *m_settings);
        if (show) {
            sheet->show();
            if (!QTest::qWaitForWindowExposed(sheet.get()))
                qWarning("The sheet was not exposed");
        }
        return sheet;
    }

    // Sets the text without key events, so it also works while the field is disabled; busy()
    // relies on that.
    void type(AIAssistantSheet &sheet, const QString &text) { sheet.setInstruction(text); }

    // Sends `text` from the field and waits for the answer.
    void ask(AIAssistantSheet &sheet, const QString &text)
    {
        // Taken before sending, so ask() can be called several times in one test and still wait
        // for its own answer.
        const int answered = m_provider->answeredCount();
        sheet.setInstruction(text);
        QTest::keyClick(sheet.field(), Qt::Key_Return);
        // Two waits: first the provider has answered, then the controller has dealt with the
        // answer. A failed answer is counted as well, which lets failedQuestionSaysSo() use ask().
        QTRY_COMPARE(m_provider->answeredCount(), answered + 1);
        QTRY_VERIFY(!ai().inFlight());
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Unlike the action tests, these begin with a provider already chosen; prefill() removes it
    // for its second row.
    void init()
    {
        startFixture();
        makeSettings();
    }
    void cleanup() { stopFixture(); }

    // Only the third chip depends on the workspace: it offers a summary while a note is open and
    // asks about slipped tasks otherwise.
    void starterChips_data()
    {
        QTest::addColumn<bool>("noteOpen");
        QTest::addColumn<QString>("third");
        QTest::newRow("no note") << false << "What slipped from earlier?";
        QTest::newRow("note open") << true << "Summarize the open note";
    }
    // An empty conversation shows the introduction and three chips; a chip
    // fills and focuses the field and sends nothing.
    void starterChips()
    {
        QFETCH(bool, noteOpen);
        QFETCH(QString, third);
        if (noteOpen) {
            Note *note = m_fixture->insert<Note>(u"Plan"_qs, u"Plan"_qs);
            // Goes through the workspace's own openNote(), before the sheet is made, so the sheet
            // finds the note already open.
            QVERIFY(workspace().openNote(*note));
        }
        auto sheet = makeSheet();
        QCOMPARE(sheet->width(), 520);
        QVERIFY(sheet->introduction()->isVisible());
        QVERIFY(!sheet->transcriptArea()->isVisible());
        QCOMPARE(sheet->starterChips()->suggestions(),
            (QStringList { "What's due this week?", "Move today's tasks to next week", third }));
        // Clicks the chip that varies, so the text landing in the field also proves which
        // suggestion was offered.
        sheet->starterChips()->chips().at(2)->click();
        QCOMPARE(sheet->instruction(), third);
        // Focus arrives through the event loop, hence the wait.
        QTRY_VERIFY(sheet->field()->hasFocus());
        QVERIFY(sheet->canSend());
        // The filled field could be sent, yet no request has left: a chip only prepares the
        // question.
        QVERIFY(m_provider->calls().isEmpty());
    }

    // The blank check is narrower than trimmed(): "  \t " cannot be sent, while "\n\n" can,
    // although trimming leaves nothing of either.
    void canSend_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("canSend");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces and tabs") << "  \t " << false;
        QTest::newRow("line breaks") << "\n\n" << true;
        QTest::newRow("text") << "  Plan my day " << true;
    }
    // Only spaces and tabs count as blank; a field of line breaks can send,
    // empties, and the controller then ignores the blank request.
    void canSend()
    {
        QFETCH(QString, text);
        QFETCH(bool, canSend);
        auto sheet = makeSheet();
        type(*sheet, text);
        QCOMPARE(sheet->canSend(), canSend);
        QCOMPARE(sheet->sendButton()->isEnabled(), canSend);
        // Queued for every row, but only the row with real text uses it up.
        m_provider->enqueueText(reply(u"Hi"_qs));
        // Pressed in the disabled case too: Return must obey the same condition as the button,
        // leaving the text in place and the transcript empty.
        QTest::keyClick(sheet->field(), Qt::Key_Return);
        if (!canSend) {
            QCOMPARE(sheet->instruction(), text);
            QVERIFY(ai().assistantTranscript().isEmpty());
            return;
        }
        // The field empties at once, before any answer, even when the controller then ignores the
        // request.
        QCOMPARE(sheet->instruction(), QString());
        if (text.trimmed().isEmpty()) {
            QVERIFY(!ai().inFlight());
            QVERIFY(ai().assistantTranscript().isEmpty());
        } else {
            // Sent untrimmed; the controller trims it.
            QCOMPARE(ai().inFlight(), AIController::Operation::assistant);
            QTRY_VERIFY(!ai().inFlight());
            // "  Plan my day " is stored as "Plan my day".
            QCOMPARE(ai().assistantTranscript().first().text, text.trimmed());
        }
    }

    // Both rows take the prefill away from the controller; they differ in whether it turns into a
    // request.
    void prefill_data()
    {
        QTest::addColumn<bool>("withService");
        QTest::newRow("service") << true;
        QTest::newRow("no service") << false;
    }
    // A prefill is sent as the first request when the sheet shows; the field
    // stays empty. Without a service it is dropped.
    void prefill()
    {
        QFETCH(bool, withService);
        if (!withService)
            m_settings->setAIProvider(std::nullopt);
        // Set before the sheet exists, as the command palette does when it opens the assistant.
        ai().setAssistantPrefill(u"What's due?"_qs);
        m_provider->enqueueText(reply(u"Two things."_qs));
        auto sheet = makeSheet();
        // Cleared as soon as the sheet has taken it, so a later opening cannot send the same
        // question again.
        QCOMPARE(ai().assistantPrefill(), std::nullopt);
        QCOMPARE(sheet->instruction(), QString());
        if (!withService) {
            // With nothing to send, the field is never disabled and simply receives the focus.
            QTRY_VERIFY(sheet->field()->hasFocus());
            QVERIFY(ai().assistantTranscript().isEmpty());
            return;
        }
        QTRY_COMPARE(m_provider->answeredCount(), 1);
        QTRY_VERIFY(!ai().inFlight());
        // Disabled while the request ran, the field has the focus again.
        QTRY_VERIFY(sheet->field()->hasFocus());
        QVERIFY(m_provider->lastCall().userText.contains(u"What's due?"));
        QTRY_VERIFY(sheet->transcriptArea()->isVisible());
        QVERIFY(!sheet->introduction()->isVisible());
        // The question and its answer, in that order; the first exchange also replaces the
        // introduction with the transcript.
        QCOMPARE(sheet->turnLabels().size(), 2);
        QCOMPARE(shownText(sheet->turnLabels().at(1)), u"Two things."_qs);
    }

    // A question asked from the command palette while the sheet is already
    // open goes out at once, not at the sheet's next opening.
    void prefillWhileOpen()
    {
        auto sheet = makeSheet();
        // Establishes that showing the sheet without a prefill sends nothing, so the call seen
        // below comes from the setter.
        QVERIFY(m_provider->calls().isEmpty());
        m_provider->enqueueText(reply(u"Two things."_qs));
        ai().setAssistantPrefill(u"What's due?"_qs);
        // Checked without running the event loop: the open sheet takes the prefill during the
        // setter's own call.
        QCOMPARE(ai().assistantPrefill(), std::nullopt);
        QTRY_COMPARE(m_provider->answeredCount(), 1);
        QVERIFY(m_provider->lastCall().userText.contains(u"What's due?"));
        QTRY_COMPARE(sheet->turnLabels().size(), 2);
        QCOMPARE(shownText(sheet->turnLabels().at(1)), u"Two things."_qs);
    }

    // The busy indicators follow only the assistant's request; any request
    // disables the field and the send button.
    void busy()
    {
        auto sheet = makeSheet();
        // Keeps the answer back, so the busy state lasts until release() and can be examined
        // without racing the reply.
        m_provider->hold();
        m_provider->enqueueText(reply(u"Done"_qs));
        type(*sheet, u"Plan"_qs);
        QTest::keyClick(sheet->field(), Qt::Key_Return);
        QCOMPARE(ai().inFlight(), AIController::Operation::assistant);
        QVERIFY(sheet->headerSpinner()->isVisible());
        QTRY_VERIFY(sheet->busyRow()->isVisible());
        QVERIFY(!sheet->field()->isEnabled());
        // Puts text into the field so that the send button can only be disabled because of the
        // running request, not because the field is blank. The same text enables the button again
        // once the answer is in.
        type(*sheet, u"More"_qs);
        QVERIFY(!sheet->sendButton()->isEnabled());
        m_provider->release();
        QTRY_VERIFY(!ai().inFlight());
        QVERIFY(!sheet->headerSpinner()->isVisible());
        QVERIFY(!sheet->busyRow()->isVisible());
        QVERIFY(sheet->sendButton()->isEnabled());

        // Another operation: disabled, but no spinner.
        Note *note = m_fixture->insert<Note>(u"Plan"_qs, u"Plan the launch"_qs);
        // A transform works on the open document, so a note has to be open before runTransform().
        QVERIFY(workspace().openNote(*note));
        m_provider->hold();
        m_provider->enqueueText(u"Summary"_qs);
        // Started on the controller directly, past the sheet, which must still notice that a
        // request is running.
        ai().runTransform(TextTransform::summarize, m_service);
        QCOMPARE(ai().inFlight(), AIController::Operation::transform);
        QVERIFY(!sheet->field()->isEnabled());
        QVERIFY(!sheet->sendButton()->isEnabled());
        QVERIFY(!sheet->headerSpinner()->isVisible());
        QVERIFY(!sheet->busyRow()->isVisible());
        m_provider->release();
        // Lets the request finish, so none is in flight when the sheet and the fixture are taken
        // down.
        QTRY_VERIFY(!ai().inFlight());
    }

    // A new proposal ticks all its rows; the count follows the ticks; apply
    // reaches only the operations with ticked rows, removes the proposal and
    // keeps the conversation.
    void proposal_data()
    {
        // There is no row with neither kept: that state has nothing to apply, and proposal()
        // passes through it on the way.
        QTest::addColumn<bool>("keepChange");
        QTest::addColumn<bool>("keepCreate");
        QTest::newRow("only the new task") << false << true;
        QTest::newRow("only the change") << true << false;
        QTest::newRow("both") << true << true;
    }
    void proposal()
    {
        QFETCH(bool, keepChange);
        QFETCH(bool, keepCreate);
        // The change in the reply refers to this task by ID, so the task must exist before the
        // question is asked.
        TodoTask *rent = m_fixture->insert<TodoTask>(u"Pay rent"_qs);
        m_fixture->commit();
        auto sheet = makeSheet();
        const QString changes
            = QStringLiteral(R"([{"id":"%1","important":true}])").arg(rent->id().toString(QUuid::WithoutBraces));
        // One change and two new tasks make the three rows behind "Apply 3 Changes". The second
        // new task has only a title, which exercises the fallback detail.
        m_provider->enqueueText(reply(u"Here is a plan."_qs, changes,
            u"[{\"title\":\"Call the landlord\",\"important\":true},{\"title\":\"Buy stamps\"}]"_qs));
        ask(*sheet, u"Plan the rent"_qs);

        QVERIFY(sheet->hasProposal());
        QVERIFY(sheet->proposalCard()->isVisible());
        QVERIFY(sheet->applyButton()->isVisible());
        QCOMPARE(sheet->applyButton()->text(), u"Apply 3 Changes"_qs);
        AIToggleList *changesList = sheet->changesList();
        AIToggleList *createsList = sheet->createsList();
        QVERIFY(changesList && createsList);
        QCOMPARE(changesList->rows().size(), 1);
        // The reply names only the ID, so this title was looked up from the task itself.
        QCOMPARE(changesList->rows()[0].title, u"Pay rent"_qs);
        QCOMPARE(changesList->rows()[0].detail, u"Mark important"_qs);
        QCOMPARE(createsList->rows()[0].detail, u"Important"_qs);
        QCOMPARE(createsList->rows()[1].detail, u"New task"_qs);

        // Untick everything: zero, plural, disabled, and Return does nothing.
        changesList->checkBox(changesList->rows()[0].id)->click();
        for (const AIToggleRow &row : createsList->rows())
            createsList->checkBox(row.id)->click();
        QCOMPARE(sheet->applyButton()->text(), u"Apply 0 Changes"_qs);
        QVERIFY(!sheet->applyButton()->isEnabled());
        // Sent to the close button on purpose: Return there must neither close the sheet nor apply
        // an empty selection, so the proposal is still present afterwards.
        QTest::keyClick(sheet->closeButton(), Qt::Key_Return);
        QVERIFY(ai().taskActionPreview());

        // Ticks come back only for the rows under test. "Buy stamps" stays unticked throughout, so
        // it must never become a task.
        if (keepChange)
            changesList->checkBox(changesList->rows()[0].id)->click();
        if (keepCreate)
            createsList->checkBox(createsList->rows()[0].id)->click();
        // One tick needs the singular; zero and two take the plural.
        QCOMPARE(sheet->applyButton()->text(), keepChange && keepCreate ? u"Apply 2 Changes"_qs : u"Apply 1 Change"_qs);
        // The same key on the same button as before, but with something ticked it now applies the
        // proposal.
        QTest::keyClick(sheet->closeButton(), Qt::Key_Return);

        QCOMPARE(ai().taskActionPreview(), std::nullopt);
        QVERIFY(!sheet->proposalCard()->isVisible());
        QVERIFY(!sheet->applyButton()->isVisible());
        // No tick may survive the proposal, or it could carry over into the next one.
        QVERIFY(sheet->selectedIDs().isEmpty());
        QCOMPARE(ai().assistantTranscript().size(), 2);
        QCOMPARE(sheet->turnLabels().size(), 2);
        // What was applied stays in the conversation, after the reply it
        // answered: the ticked rows, each with what happened to it.
        QCOMPARE(sheet->appliedReceipts().size(), 1);
        const AIAssistantSheet::AppliedReceipt &receipt = sheet->appliedReceipts().first();
        using Rows = QList<std::pair<QString, QString>>;
        // The receipt belongs after two turns, the question and the reply that proposed the
        // change; this position keeps it in place as the conversation grows.
        QCOMPARE(receipt.afterTurns, 2);
        // Only ticked rows are recorded. With just the change kept, `changed` has the rent row and
        // `added` is empty.
        const Rows changed = keepChange ? Rows { { u"Pay rent"_qs, u"Mark important"_qs } } : Rows {};
        const Rows added = keepCreate ? Rows { { u"Call the landlord"_qs, u"Important"_qs } } : Rows {};
        QCOMPARE(receipt.changed, changed);
        QCOMPARE(receipt.added, added);
        QCOMPARE(sheet->receiptCards().size(), 1);
        QWidget *card = sheet->receiptCards().first();
        QTRY_VERIFY(card->isVisible()); // shown once the transcript's layout has run
        // The card's accessible name carries the whole receipt as "title: detail" entries, so the
        // test can read it without knowing the card's inner widgets.
        QVERIFY(card->accessibleName().startsWith(u"Applied\n"_qs));
        QCOMPARE(card->accessibleName().contains(u"Pay rent: Mark important"_qs), keepChange);
        QCOMPARE(card->accessibleName().contains(u"Call the landlord: Important"_qs), keepCreate);
        // Both positions are mapped into the sheet's coordinates, since the widgets may have
        // different parents; a larger y means further down.
        QTRY_VERIFY(card->mapTo(sheet.get(), QPoint()).y()
            > sheet->turnLabels().last()->mapTo(sheet.get(), QPoint()).y());
        // A later turn comes after it.
        m_provider->enqueueText(reply(u"Anything else?"_qs));
        ask(*sheet, u"Thanks"_qs);
        QCOMPARE(sheet->receiptCards().size(), 1);
        // The order is now reversed: the newest turn lies below the receipt, which has not moved
        // to the end.
        QTRY_VERIFY(sheet->receiptCards().first()->mapTo(sheet.get(), QPoint()).y()
            < sheet->turnLabels().last()->mapTo(sheet.get(), QPoint()).y());
        // From here on the stored tasks are checked, not the sheet: the rent task changed only if
        // its row was ticked.
        QCOMPARE(rent->isImportant(), keepChange);
        QStringList titles;
        for (const TodoTask *task : m_fixture->context().fetch<TodoTask>())
            titles << task->title();
        // Sorted because the test should not depend on the order in which tasks are fetched.
        titles.sort();
        QCOMPARE(titles, keepCreate ? QStringList({ "Call the landlord", "Pay rent" }) : QStringList({ "Pay rent" }));
    }

    // An empty reply adds no bubble; the user's words are shown as typed,
    // a reply with its inline Markdown and any HTML in it as text.
    void turns()
    {
        auto sheet = makeSheet();
        // The controller still records the empty reply as a turn, so the transcript has two
        // entries while the sheet shows a single label.
        m_provider->enqueueText(reply(QString()));
        ask(*sheet, u"<i>hello</i>"_qs);
        QCOMPARE(ai().assistantTranscript().size(), 2);
        QCOMPARE(sheet->turnLabels().size(), 1);
        QCOMPARE(shownText(sheet->turnLabels().at(0)), u"<i>hello</i>"_qs);

        // The doubled backslash leaves \n for the JSON parser, which turns it into a real line
        // break. The asterisks disappear as formatting, while the tags and the # remain as text.
        m_provider->enqueueText(reply(u"**Done** with <b>x</b>\\n# Not a heading"_qs));
        ask(*sheet, u"Again"_qs);
        // One label from the first exchange plus the new question and its reply, which puts the
        // reply at index 2.
        QCOMPARE(sheet->turnLabels().size(), 3);
        QCOMPARE(shownText(sheet->turnLabels().at(2)), u"Done with <b>x</b>\n# Not a heading"_qs);
    }

    // A question whose request failed stays in the conversation and says
    // that it got no answer; one answered later does not.
    void failedQuestionSaysSo_data()
    {
        // Selects the error to queue: 0 for a failed transfer, 1 for an answer that arrives but
        // cannot be parsed. Both must leave the same mark on the question.
        QTest::addColumn<int>("failure");
        QTest::newRow("no network") << 0;
        QTest::newRow("a reply that cannot be read") << 1;
    }

    void failedQuestionSaysSo()
    {
        QFETCH(int, failure);
        auto sheet = makeSheet();
        m_provider->enqueue(failure == 0
                ? kelvo::AIResult<QString>(TransferError { QNetworkReply::HostNotFoundError, u"Host not found"_qs })
                : kelvo::AIResult<QString>(AIError::unparseableReply()));
        ask(*sheet, u"Plan my week"_qs);
        QVERIFY(ai().error());
        // Only the question is there; a failure adds no turn for the assistant.
        QCOMPARE(ai().assistantTranscript().size(), 1);
        QVERIFY(ai().assistantTranscript().constFirst().unanswered);
        // Collects the notes by object name. isVisibleTo() ignores whether the window itself is on
        // screen and skips labels hidden within the sheet, so a note that exists but is hidden
        // does not count.
        const auto notes = [&sheet] {
            QStringList shown;
            for (const QLabel *label : sheet->findChildren<QLabel *>(u"unansweredNote"_qs)) {
                if (label->isVisibleTo(sheet.get()))
                    shown << label->text();
            }
            return shown;
        };
        QTRY_COMPARE(notes(), QStringList { u"No answer: the request failed"_qs });
        // Clears the error only. The mark belongs to the turn, which is why one note is still
        // shown at the end.
        ai().setError(std::nullopt);

        m_provider->enqueueText(reply(u"Done"_qs));
        ask(*sheet, u"Plan my week"_qs);
        // The failed question, the repeated question and its reply; index 1 is therefore the
        // repeated one, which must not be marked.
        QCOMPARE(ai().assistantTranscript().size(), 3);
        QVERIFY(!ai().assistantTranscript().at(1).unanswered);
        QTRY_COMPARE(sheet->turnLabels().size(), 3);
        QTRY_COMPARE(notes().size(), 1);
    }

    // Close and Escape end the conversation through the controller.
    void closing()
    {
        auto sheet = makeSheet();
        m_provider->enqueueText(reply(u"Hi"_qs));
        ask(*sheet, u"Hello"_qs);
        // The sheet was made directly instead of through the controller, so the flag is raised by
        // hand; otherwise there would be nothing for closing to clear.
        ai().setAssistantPresented(true);
        QTest::keyClick(sheet->field(), Qt::Key_Escape);
        QVERIFY(!ai().isAssistantPresented());
        QVERIFY(ai().assistantTranscript().isEmpty());
        // Escape cleared the flag but the sheet object lives on, so it is raised again to test the
        // button separately.
        ai().setAssistantPresented(true);
        sheet->closeButton()->click();
        QVERIFY(!ai().isAssistantPresented());
    }

    // Each field distinguishes "not mentioned" from a value: completed = false reads "Reopen",
    // while an unset field adds nothing. Dates and the list name have a third state, clear(), with
    // its own wording; a cleared list means the Inbox.
    void summaries_data()
    {
        QTest::addColumn<TaskActionChange>("change");
        QTest::addColumn<QString>("expected");
        // Chosen close to midnight: 23:30 UTC on May 20 is 1:30 on May 21 in the UTC+2 calendar,
        // so formatting in the wrong zone would show the wrong day.
        const QDateTime due(QDate(2024, 5, 20), QTime(23, 30), QTimeZone::utc());
        TaskActionChange reopen;
        reopen.completed = false;
        QTest::newRow("reopen") << reopen << "Reopen";
        TaskActionChange inbox;
        inbox.listName = TaskActionUpdate<QString>::clear();
        QTest::newRow("inbox") << inbox << "Move to Inbox";
        TaskActionChange several;
        several.dueDate = TaskActionUpdate<QDateTime>::set(due);
        several.reminderDate = TaskActionUpdate<QDateTime>::clear();
        several.important = true;
        // In the calendar's zone (UTC+2) the day is the 21st.
        QTest::newRow("due, cleared reminder, important")
            << several << "Due May 21, 2024 · Clear reminder · Mark important";
        TaskActionChange all;
        all.dueDate = TaskActionUpdate<QDateTime>::clear();
        all.reminderDate = TaskActionUpdate<QDateTime>::set(due);
        all.plannedToday = true;
        all.completed = true;
        all.important = false;
        all.listName = TaskActionUpdate<QString>::set(u"Home"_qs);
        QTest::newRow("every field")
            << all << "Clear due date · Remind May 21, 2024, 1:30\u202FAM · Add to My Day · Complete · Not important · "
                      "Move to “Home”";
        TaskActionChange nothing;
        nothing.plannedToday = false;
        QTest::newRow("off My Day") << nothing << "Remove from My Day";
        // A change without content gives an empty text, whereas a new task without details gives
        // "New task".
        QTest::newRow("nothing") << TaskActionChange() << "";
    }
    void summaries()
    {
        QFETCH(TaskActionChange, change);
        QFETCH(QString, expected);
        // A fixed zone and locale keep the expected texts the same on every machine.
        const Calendar calendar(QTimeZone(2 * 3600), QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(AIAssistantSheet::changeSummary(change, calendar), expected);
    }

    // The fallback "New task" appears only when there is no other detail; as soon as one part
    // exists, it stands without the fallback.
    void createSummaries_data()
    {
        QTest::addColumn<TaskActionCreate>("create");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare") << TaskActionCreate { u"A"_qs } << "New task";
        TaskActionCreate myDay { u"A"_qs };
        myDay.plannedToday = true;
        myDay.important = true;
        QTest::newRow("my day, important") << myDay << "My Day · Important";
        TaskActionCreate full { u"A"_qs };
        full.dueDate = QDateTime(QDate(2024, 5, 20), QTime(9, 0), QTimeZone::utc());
        // 7:05 UTC becomes 9:05 in the UTC+2 calendar. The due date moves from 9:00 to 11:00 and
        // so keeps its day.
        full.reminderDate = QDateTime(QDate(2024, 5, 19), QTime(7, 5), QTimeZone::utc());
        // Assigning an empty string still sets the field, so the list part is shown with empty
        // quotes instead of being left out.
        full.listName = QString();
        QTest::newRow("dates and an empty list name")
            << full << "Due May 20, 2024 · Remind May 19, 2024, 9:05\u202FAM · List “”";
    }
    void createSummaries()
    {
        QFETCH(TaskActionCreate, create);
        QFETCH(QString, expected);
        const Calendar calendar(QTimeZone(2 * 3600), QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(AIAssistantSheet::createSummary(create, calendar), expected);
    }

    // Only inline marks are recognized; headings, list items and HTML remain literal text.
    // Neighbouring plain text must come back as a single run, because the lists are compared run
    // by run.
    void inlineMarkdown_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Runs>("runs");
        QTest::newRow("bold and code") << "Use **bold** and `code`."
                                       << Runs { plain(u"Use "_qs), styled(u"bold"_qs, true, false), plain(u" and "_qs),
                                              styled(u"code"_qs, false, false, true), plain(u"."_qs) };
        QTest::newRow("heading stays literal")
            << "# Title\n- item" << Runs { plain(u"# Title\n- item"_qs) };
        QTest::newRow("html is text") << "<b>x</b>" << Runs { plain(u"<b>x</b>"_qs) };
        QTest::newRow("emphasis, strike, strong emphasis")
            << "*a* _b_ ~~c~~ ***d***"
            << Runs { styled(u"a"_qs, false, true), plain(u" "_qs), styled(u"b"_qs, false, true), plain(u" "_qs),
                   styled(u"c"_qs, false, false, false, true), plain(u" "_qs), styled(u"d"_qs, true, true) };
        // A star with spaces on both sides, an opening ** without its partner and underscores
        // inside a word all stay as typed, so the whole line is one plain run.
        QTest::newRow("unpaired and spaced delimiters") << "2 * 3 * 4, **open, snake_case_name"
                                                         << Runs { plain(u"2 * 3 * 4, **open, snake_case_name"_qs) };
        // The parser receives single backslashes; each one disappears and keeps the following mark
        // from acting as a delimiter.
        QTest::newRow("escapes") << "\\*not\\* \\`" << Runs { plain(u"*not* `"_qs) };
        // Code wins over the stars inside it: one code run, with no bold.
        QTest::newRow("code keeps its stars") << "`**x**`" << Runs { styled(u"**x**"_qs, false, false, true) };
        QTest::newRow("spaces and line breaks kept") << "a  b\n\nc" << Runs { plain(u"a  b\n\nc"_qs) };
        Run link = plain(u"site"_qs);
        link.link = QUrl(u"https://example.com/a?b=1"_qs);
        QTest::newRow("https link") << "[site](https://example.com/a?b=1)" << Runs { link };
        // The javascript address is dropped and the label becomes an ordinary run without a link,
        // while the http and https rows keep theirs.
        QTest::newRow("script link shows its text only") << "[site](javascript:alert(1))" << Runs { plain(u"site"_qs) };
        Run autolink = plain(u"http://example.com"_qs);
        autolink.link = QUrl(u"http://example.com"_qs);
        QTest::newRow("autolink") << "<http://example.com>" << Runs { autolink };
    }
    void inlineMarkdown()
    {
        QFETCH(QString, text);
        QFETCH(Runs, runs);
        // Compares whole runs, so a wrong style flag or link fails even if the text is right.
        QCOMPARE(InlineMarkdown::parse(text), runs);
        // Whatever the text, the rich text reads back as the runs' text.
        QTextDocument document;
        // Renders the expected runs, not the parsed ones, so this half tests toHtml()
        // independently of parse(). Markup characters, double spaces and line breaks must survive
        // the trip through HTML.
        document.setHtml(InlineMarkdown::toHtml(runs));
        QString joined;
        for (const Run &run : runs)
            joined += run.text;
        QCOMPARE(document.toPlainText(), joined);
    }
};

// As the test class lives in this .cpp file, the moc output included below supplies its
// meta-object, through which Qt Test finds the private slots to run.
QTEST_MAIN(TestAIAssistantSheet)
#include "tst_aiassistantsheet.moc"
