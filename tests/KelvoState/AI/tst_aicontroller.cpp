/*
 * Starts requests on the AI controller, ends them when the test chooses and checks what is left
 * behind: values, messages, the assistant's transcript and the task proposal. Plain requests wait
 * on a gate, while assistant requests take replies queued on the fake provider, which can hold
 * them back. Success handlers append to one shared list, so a dropped value shows up as a missing
 * entry. Requests end through the event loop, which is why most checks on their outcome wait
 * first.
 */
#include "AIKit/AIService.h"
#include "AITestCase.h"
#include "FakeAIProvider.h"
#include "KelvoState/AI/AIController.h"
#include "PersistenceKit/TodoTask.h"
#include "../Workspace/WorkspaceFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorotimer.h>

using namespace kelvo;
using kelvo::test::FakeAIProvider;
using kelvo::test::WorkspaceFixture;
using Operation = AIController::Operation;
using Role = AIController::AssistantTurn::Role;

// QTest::addColumn() needs a metatype for its column type; failures_data() has a column of this
// one.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A request that waits until the test opens its gate, then ends with the
// given result.
class Gate
{
public:
    Gate()
    {
        m_timer.setSingleShot(true);
        // Awaiting a stopped timer does not suspend, so the timer has to run from the beginning. A
        // day is far longer than a test lasts, which keeps the gate shut until open().
        m_timer.start(std::chrono::hours(24));
    }
    // Restarts the timer at zero, so it fires on a later pass of the event loop and not inside
    // this call. A gate may therefore be opened before its request is started.
    void open() { m_timer.start(0); }
    QTimer &timer() { return m_timer; }

private:
    QTimer m_timer;
};

// The gate is held by reference and must outlive the request; the result is copied. The
// cancellation token is ignored on purpose: the work still delivers its result after a cancel(),
// which is how the tests produce a late value.
AIController::Work<int> heldWork(Gate &gate, kelvo::AIResult<int> result)
{
    return [&gate, result](AICancellation) -> QCoro::Task<kelvo::AIResult<int>> {
        co_await gate.timer();
        co_return result;
    };
}

// Looks like a cancelled download, although no test calls cancel() for it.
const TransferError cancelledTransfer { QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled") };

// Gives the transfer error when `transfer` is set, otherwise an AI error that has a message for
// the user.
kelvo::AIResult<int> failureOf(bool transfer)
{
    if (transfer)
        return kelvo::AIResult<int>(cancelledTransfer);
    return kelvo::AIResult<int>(AIError::unparseableReply());
}

// Builds the assistant's JSON answer; reply("Done") gives
// {"reply":"Done","changes":[],"create":[]}. Both arguments go in unescaped, so `text` must not
// contain quotes or backslashes and `changes` must itself be a JSON array.
QString reply(const QString &text, const QString &changes = QStringLiteral("[]"))
{
    return QStringLiteral(R"({"reply":"%1","changes":%2,"create":[]})").arg(text, changes);
}

} // namespace

class TestAIController : public kelvo::test::AITestCase
{
    Q_OBJECT

private:
    // Values passed to the success handlers, in the order in which they arrived.
    QList<int> m_values;

    std::function<void(int)> record()
    {
        return [this](int value) { m_values.append(value); };
    }
    // Sends one instruction and waits for its end.
    void ask(const QString &instruction)
    {
        // Callers queue the provider's reply beforehand. The wait ends on success and failure
        // alike, so a caller that cares has to check error() itself.
        ai().askAssistant(instruction, m_service, 10);
        QTRY_VERIFY(!ai().inFlight());
    }

private Q_SLOTS:
    void init()
    {
        startFixture();
        // QtTest runs the test functions on one object, so values from the test before would still
        // be here.
        m_values.clear();
    }
    void cleanup() { stopFixture(); }

    void oneRequestAtATime()
    {
        Gate first;
        QSignalSpy inFlightChanged(&ai(), &AIController::inFlightChanged);
        QVERIFY(ai().start<int>(Operation::transform, heldWork(first, 1), record()));
        QCOMPARE(ai().inFlight(), Operation::transform);

        // This gate is already open: had the request been accepted, its 2 would turn up in the
        // list checked below.
        Gate second;
        second.open();
        QVERIFY(!ai().start<int>(Operation::suggestTags, heldWork(second, 2), record()));
        QCOMPARE(ai().inFlight(), Operation::transform);
        QCOMPARE(ai().error(), std::nullopt);
        // The one signal is from the first request's start; the refused one sends none and sets no
        // message either.
        QCOMPARE(inFlightChanged.size(), 1);

        first.open();
        QTRY_COMPARE(ai().inFlight(), std::nullopt);
        QCOMPARE(m_values, QList<int> { 1 });

        Gate third;
        third.open();
        QVERIFY(ai().start<int>(Operation::suggestTags, heldWork(third, 3), record()));
        QTRY_COMPARE(m_values, (QList<int> { 1, 3 }));
    }

    void aCancelledRequestChangesNothingWhenItEnds()
    {
        Gate old;
        QVERIFY(ai().start<int>(Operation::transform, heldWork(old, 1), record()));
        // The controller is free at once, although the cancelled work is still waiting at its
        // gate.
        ai().cancel();
        QCOMPARE(ai().inFlight(), std::nullopt);

        Gate current;
        QVERIFY(ai().start<int>(Operation::suggestTags, heldWork(current, 2), record()));
        old.open();
        // A single-shot timer turns inactive when it fires, so from here the old work has been let
        // go; the extra pass of the event loop gives its ending time to reach the controller.
        QTRY_VERIFY(!old.timer().isActive());
        QCoreApplication::processEvents();
        // The late value is dropped, and the new request is still running.
        QCOMPARE(m_values, QList<int>());
        QCOMPARE(ai().inFlight(), Operation::suggestTags);

        current.open();
        QTRY_COMPARE(m_values, QList<int> { 2 });
        QCOMPARE(ai().inFlight(), std::nullopt);
    }

    void aValueAfterCancellationIsDropped()
    {
        auto work = [](AICancellation cancel) -> QCoro::Task<kelvo::AIResult<int>> {
            // The work cancels its own token and still returns a value. The controller must
            // therefore look at the token after the work has ended, and not rely on its own
            // cancel() having been called.
            cancel.cancel();
            co_return 5;
        };
        QVERIFY(ai().start<int>(Operation::transform, work, record()));
        QTRY_COMPARE(ai().inFlight(), std::nullopt);
        QCOMPARE(m_values, QList<int>());
        QCOMPARE(ai().error(), std::nullopt);
    }

    void failures_data()
    {
        QTest::addColumn<bool>("transfer"); // else an AI error
        QTest::addColumn<std::optional<QString>>("message");
        // The two rows differ in what the user sees: an AI error shows its message, a cancelled
        // transfer ends the request without one.
        QTest::newRow("unparseable reply")
            << false << std::optional(u"The AI reply could not be understood. Please try again."_qs);
        QTest::newRow("cancelled transfer nobody asked for") << true << std::optional<QString>();
    }
    void failures()
    {
        QFETCH(bool, transfer);
        QFETCH(std::optional<QString>, message);
        Gate gate;
        gate.open();
        QVERIFY(ai().start<int>(Operation::extractTasks, heldWork(gate, failureOf(transfer)), record()));
        QTRY_COMPARE(ai().inFlight(), std::nullopt);
        QCOMPARE(ai().error(), message);
        QCOMPARE(m_values, QList<int>());

        // A new request does not clear the message that is still shown.
        Gate next;
        next.open();
        QVERIFY(ai().start<int>(Operation::extractTasks, heldWork(next, 7), record()));
        QTRY_COMPARE(m_values, QList<int> { 7 });
        // In the cancelled row `message` is empty, so there this checks that a success adds no
        // message.
        QCOMPARE(ai().error(), message);
    }

    void theSuccessHandlerSeesItsOperation()
    {
        Gate gate;
        gate.open();
        std::optional<Operation> seen;
        // The handler runs while its operation still counts as in flight; inFlight() is cleared
        // only afterwards. A handler can thus tell which request it belongs to.
        QVERIFY(ai().start<int>(Operation::convertDrawing, heldWork(gate, 1), [&](int) { seen = ai().inFlight(); }));
        QTRY_COMPARE(ai().inFlight(), std::nullopt);
        QCOMPARE(seen, Operation::convertDrawing);
    }

    void closingTheAssistantCancelsOnlyItsOwnRequest()
    {
        // A transform keeps running and still publishes.
        Gate transform;
        QVERIFY(ai().start<int>(Operation::transform, heldWork(transform, 1), record()));
        ai().setAssistantPresented(true);
        ai().closeAssistant();
        QVERIFY(!ai().isAssistantPresented());
        QCOMPARE(ai().inFlight(), Operation::transform);
        transform.open();
        QTRY_COMPARE(m_values, QList<int> { 1 });

        // The assistant's own request is cancelled; its reply never arrives.
        m_provider->hold();
        // With the provider on hold the reply stays back until release(), which leaves the request
        // open while the assistant is closed.
        m_provider->enqueueText(reply(u"Done"_qs));
        ai().setAssistantPrefill(u"Plan my day"_qs);
        ai().askAssistant(u"Plan my day"_qs, m_service, 10);
        QCOMPARE(ai().inFlight(), Operation::assistant);
        // The user's turn is in the transcript as soon as the question is asked, before there is a
        // reply.
        QCOMPARE(ai().assistantTranscript().size(), 1);
        ai().closeAssistant();
        QCOMPARE(ai().inFlight(), std::nullopt);
        QVERIFY(ai().assistantTranscript().isEmpty());
        QCOMPARE(ai().assistantPrefill(), std::nullopt);
        m_provider->release();
        // Waits until the provider has really answered; without this the checks below would pass
        // simply because nothing had arrived yet.
        QTRY_COMPARE(m_provider->answeredCount(), 1);
        QCoreApplication::processEvents();
        QVERIFY(ai().assistantTranscript().isEmpty());
        QCOMPARE(ai().taskActionPreview(), std::nullopt);
        QCOMPARE(ai().error(), std::nullopt);
    }

    void askingTheAssistant()
    {
        // Blank instructions send nothing.
        ai().askAssistant(u" \n\t"_qs, m_service, 10);
        // A blank instruction neither adds a turn nor reaches the provider.
        QVERIFY(ai().assistantTranscript().isEmpty());
        QVERIFY(m_provider->calls().isEmpty());

        // Any running request makes the assistant wait.
        Gate tags;
        QVERIFY(ai().start<int>(Operation::taskTagSuggestions, heldWork(tags, 1), record()));
        ai().askAssistant(u"Plan"_qs, m_service, 10);
        QCOMPARE(ai().error(), AIController::waitMessage());
        QVERIFY(ai().assistantTranscript().isEmpty());
        tags.open();
        QTRY_COMPARE(ai().inFlight(), std::nullopt);
        // Cleared by hand, because a new request leaves an old message standing and the checks of
        // error() below would see it.
        ai().setError(std::nullopt);

        // A failed request leaves its turn unanswered, and the next request's
        // conversation skips it.
        m_provider->enqueue(kelvo::AIResult<QString>(AIError::unparseableReply()));
        ask(u"first"_qs);
        QVERIFY(ai().error());
        m_provider->enqueueText(reply(u""_qs));
        ask(u" second "_qs);
        // Three turns: "first" without an answer, "second" with its spaces trimmed, and the reply
        // to it.
        QCOMPARE(ai().assistantTranscript().size(), 3);
        QCOMPARE(ai().assistantTranscript().at(1).text, u"second"_qs);
        QCOMPARE(ai().assistantTranscript().at(2).role, Role::assistant);
        QCOMPARE(ai().assistantTranscript().at(2).text, QString());
        // An empty reply still counts as an answer, so "second" is kept as an exchange while
        // "first" is left out.
        QCOMPARE(ai().conversationSoFar(), (QList<AssistantExchange> { { u"second"_qs, QString() } }));
        QVERIFY(ai().taskActionPreview());
        QVERIFY(ai().taskActionPreview()->items.isEmpty());

        // After eight answered exchanges the ninth request carries the last six.
        for (int i = 3; i <= 8; ++i) {
            m_provider->enqueueText(reply(QString::number(i)));
            ask(u"request %1"_qs.arg(i));
        }
        // Requests 3 to 8 follow the answered "second", which makes seven exchanges. The last six
        // begin at "request 3", so "second" falls out.
        const QList<AssistantExchange> conversation = ai().conversationSoFar();
        QCOMPARE(conversation.size(), 6);
        QCOMPARE(conversation.first().request, u"request 3"_qs);
        QCOMPARE(conversation.last().reply, u"8"_qs);
        m_provider->enqueueText(reply(u"9"_qs));
        ask(u"request 9"_qs);
        QVERIFY(m_provider->lastCall().userText.contains(u"request 3"));
        QVERIFY(!m_provider->lastCall().userText.contains(u"second"));
    }

    void theProposalKeepsKnownTasksOnly()
    {
        TodoTask *task = m_fixture->insert<TodoTask>(u"Pay rent"_qs);
        m_fixture->commit();
        const QString id = task->id().toString(QUuid::WithoutBraces);
        // Four changes: the task's id in lower case, text that is no UUID, a UUID that belongs to
        // no task, and the task's id in upper case. Only the first and last name a known task, and
        // case does not matter.
        const QString changes = QStringLiteral(
            R"([{"id":"%1","important":true},{"id":"not-a-uuid","important":true},)"
            R"({"id":"%2","completed":true},{"id":"%3","planned_today":true}])")
                                    .arg(id.toLower(), QUuid::createUuid().toString(QUuid::WithoutBraces), id.toUpper());
        m_provider->enqueueText(reply(u"Sure"_qs, changes));
        ask(u"Mark rent important"_qs);

        QVERIFY(ai().taskActionPreview());
        const QList<AIController::TaskActionItem> items = ai().taskActionPreview()->items;
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).taskID, task->id());
        QCOMPARE(items.at(1).taskID, task->id());
        // Two changes to one task stay two separate items, so each needs an id of its own besides
        // the shared taskID.
        QVERIFY(items.at(0).id != items.at(1).id);
        QCOMPARE(items.at(0).task.title, u"Pay rent"_qs);
        QCOMPARE(ai().taskActionPreview()->reply, u"Sure"_qs);
    }

    void plannedTodayInTheSnapshot_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("plannedToday");
        QTest::newRow("yesterday") << -1 << false;
        QTest::newRow("today") << 0 << true;
        QTest::newRow("tomorrow") << 1 << false;
    }
    void plannedTodayInTheSnapshot()
    {
        QFETCH(int, days);
        QFETCH(bool, plannedToday);
        TodoTask task(u"Call"_qs);
        // Ten hours on top of the day offset keep the time apart from now, so "today" has to match
        // by day and not by instant. The row relies on the fixture's clock being early enough for
        // ten more hours to fall on the same day.
        task.setPlannedFor(m_fixture->now().addDays(days).addSecs(3600 * 10));
        QCOMPARE(ai().snapshot(task).plannedToday, plannedToday);
    }
};

QTEST_MAIN(TestAIController)
#include "tst_aicontroller.moc"
