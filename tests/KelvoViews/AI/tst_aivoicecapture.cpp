/*
 * Drives the voice capture sheet through idle, recording, review, structuring and preview by
 * clicking buttons and pressing keys, then checks what reached the workspace. A fake engine and
 * microphone feed the recorder and a fake provider answers the structuring request, so a test
 * decides when words, errors and answers arrive. `makeView` builds the sheet and `reviewing`
 * carries it as far as review. Stage changes that depend on the recorder or the provider come
 * through the event loop and are waited for, while clicks that save or cancel are checked at once.
 * The last test uses the Sphinx engine and a WAV file instead.
 */
#include "../../KelvoState/AI/AITestCase.h"
#include "FakeAIProvider.h"
#include "../../KelvoState/AI/FakeAISettings.h"
#include "../../KelvoState/Voice/FakeSpeech.h"
#include "KelvoViews/AI/AIToggleList.h"
#include "KelvoViews/AI/AIVoiceCaptureView.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Voice/SphinxSpeechEngine.h"
#include "KelvoState/Voice/VoiceRecorder.h"
#include "KelvoState/Voice/WavFileInput.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"
#include "../../KelvoState/Workspace/WorkspaceFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvo;
using namespace kelvo::testing;
using kelvo::test::FakeAIProvider;
using kelvo::test::WorkspaceFixture;
using Stage = AIVoiceCaptureView::Stage;

namespace {

// One task for each outcome of a due date: 2024-05-20 is shown as "20 May", null gives no detail,
// and "someday" cannot be read as a date, so that task is kept without one.
const QString answerWithTasks = QStringLiteral(R"({"title": "Dentist and groceries",
    "markdown": "- call the dentist\n- buy milk",
    "tasks": [{"title": "Call the dentist", "due_date": "2024-05-20"},
              {"title": "Buy milk", "due_date": null},
              {"title": "Book a table", "due_date": "someday"}]})");
// The empty task list leads to a preview without a toggle list and with a plain "Save Note"
// button.
const QString answerWithoutTasks
    = QStringLiteral(R"({"title": "Thoughts", "markdown": "Nothing to do today.", "tasks": []})");

// Titles come in the order findChildren() walks the widget tree, and the tests compare whole
// lists, so a changed button order fails them as well as a changed label.
QStringList buttonTitles(const QWidget &view)
{
    QStringList titles;
    for (const QAbstractButton *button : view.findChildren<QAbstractButton *>()) {
        // Visibility is judged relative to the sheet, which leaves out buttons on hidden stage
        // pages. A check box is a QAbstractButton too and would otherwise add the task rows to the
        // list.
        if (button->isVisibleTo(&view) && !qobject_cast<const QCheckBox *>(button))
            titles << button->text();
    }
    return titles;
}

// Finds a button by its exact label among the visible ones and gives null when there is none.
// Tests also use this to assert that a label with a count, such as "Save Note + 2 Tasks", is on
// screen.
QAbstractButton *button(const QWidget &view, const QString &title)
{
    for (QAbstractButton *button : view.findChildren<QAbstractButton *>()) {
        if (button->text() == title && button->isVisibleTo(&view))
            return button;
    }
    return nullptr;
}

} // namespace

class TestAIVoiceCapture : public kelvo::test::AITestCase
{
    Q_OBJECT

private:
    // Shared with the recorder, so a test can still reach the engine's analyzers after the
    // recorder has moved into the view.
    std::shared_ptr<FakeEngine> m_engine;
    // Kept outside the recorder's input because tests flip `granted` and read `running` while the
    // view already owns that input.
    std::unique_ptr<FakeInputState> m_input;

    QList<Note *> notes() const { return m_fixture->context().fetch<Note>(); }
    QList<TodoTask *> tasks() const { return m_fixture->context().fetch<TodoTask>(); }

    // The provider is chosen before the view is built, and `withAI` false clears it. The locale is
    // pinned to US English so the run does not depend on the machine's own language.
    std::unique_ptr<AIVoiceCaptureView> makeView(bool autoStart, bool withAI = true)
    {
        m_settings->setAIProvider(withAI ? std::optional(AIProviderKind::claude) : std::nullopt);
        auto recorder = std::make_unique<VoiceRecorder>(m_engine, std::make_unique<FakeInput>(*m_input));
        recorder->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        return std::make_unique<AIVoiceCaptureView>(autoStart, workspace(), *m_settings, std::move(recorder));
    }

    // A shown sheet with `words` recognised and "Done" pressed: in review.
    std::unique_ptr<AIVoiceCaptureView> reviewing(const QString &words, bool withAI = true)
    {
        // The QTRY macros leave a function with a bare `return`, which does not compile where a
        // value is returned. A timeout therefore gives null, and callers check the view before
        // using it.
        std::unique_ptr<AIVoiceCaptureView> view = makeView(true, withAI);
        view->show();
        if (!QTest::qWaitFor([&] { return view->stage() == Stage::recording; }))
            return nullptr;
        // An analyzer is there once recording has begun. Its final words have to be set before
        // "Done" is clicked, since finishing is what delivers them.
        m_engine->analyzers.last()->finalOnFinish = words;
        button(*view, u"Done"_qs)->click();
        if (!QTest::qWaitFor([&] { return view->stage() == Stage::review; }))
            return nullptr;
        return view;
    }

private Q_SLOTS:
    // Test mode points the standard paths at separate locations, away from the real settings and
    // data of whoever runs the tests.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The engine and the microphone state are new for each test, so a pending install or a refused
    // permission cannot leak into the next one, and `analyzers.last()` belongs to the current
    // test.
    void init()
    {
        startFixture();
        makeSettings(false);
        m_engine = std::make_shared<FakeEngine>();
        m_input = std::make_unique<FakeInputState>();
    }
    void cleanup() { stopFixture(); }

    void autoStartRecords()
    {
        std::unique_ptr<AIVoiceCaptureView> view = makeView(true);
        // Building the view starts nothing: the automatic start comes with show(), and recording
        // is reached some turns of the event loop later.
        QCOMPARE(view->stage(), Stage::idle);
        view->show();
        QTRY_COMPARE(view->stage(), Stage::recording);
        QVERIFY(m_input->running);
        QCOMPARE(buttonTitles(*view), (QStringList { "Cancel", "Done" }));
        QVERIFY(button(*view, u"Done"_qs)->isEnabled());
        QCOMPARE(view->recordingStatus(), u"Listening — speak your thoughts, then hit Done"_qs);
        // The placeholder names the chosen provider. The second view below is made without one and
        // falls back to "your AI provider".
        QCOMPARE(view->transcriptPlaceholder(),
            u"Everything you say is transcribed on this device; only the text goes to Claude (Anthropic)."_qs);
        m_engine->analyzers.last()->say(u"buy milk"_qs, false);
        QCOMPARE(view->recorder().transcript(), u"buy milk"_qs);

        // Without autoStart the sheet waits for a click.
        std::unique_ptr<AIVoiceCaptureView> waiting = makeView(false, false);
        waiting->show();
        QCOMPARE(waiting->stage(), Stage::idle);
        QCOMPARE(buttonTitles(*waiting), (QStringList { "Cancel", "Start Recording" }));
        QCOMPARE(waiting->transcriptPlaceholder(),
            u"Everything you say is transcribed on this device; only the text goes to your AI provider."_qs);
    }

    void refusedMicrophoneStaysIdle()
    {
        m_input->granted = false;
        std::unique_ptr<AIVoiceCaptureView> view = makeView(true);
        view->show();
        // The refusal arrives after show() has returned, hence the wait. The stage is compared
        // only once the error is there, because idle is also the stage before the attempt.
        QTRY_VERIFY(view->errorMessage());
        QCOMPARE(*view->errorMessage(), VoiceCaptureError::microphoneDenied().errorDescription());
        QCOMPARE(view->stage(), Stage::idle);
        QCOMPARE(buttonTitles(*view), (QStringList { "Cancel", "Start Recording" }));

        // "Start Recording" tries again and clears the line.
        m_input->granted = true;
        button(*view, u"Start Recording"_qs)->click();
        QTRY_COMPARE(view->stage(), Stage::recording);
        QVERIFY(!view->errorMessage());
    }

    void nothingHeard()
    {
        std::unique_ptr<AIVoiceCaptureView> view = makeView(true);
        view->show();
        QTRY_COMPARE(view->stage(), Stage::recording);
        // No analyzer was given any words, so finishing ends with an empty transcript and the
        // sheet goes back to idle instead of opening an empty review.
        button(*view, u"Done"_qs)->click();
        QTRY_COMPARE(view->stage(), Stage::idle);
        QCOMPARE(view->errorMessage(), u"Nothing was heard — try again closer to the microphone."_qs);
        button(*view, u"Start Recording"_qs)->click();
        // The old message has to go at the click itself, before the new recording is under way.
        QVERIFY(!view->errorMessage());
        QTRY_COMPARE(view->stage(), Stage::recording);
    }

    // A second click while the automatic start prepares: the sheet shows the
    // recording stage with "Done" disabled, and returns to idle when that
    // start fails or is given up.
    void secondStartWhilePreparing_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("automatic start fails") << true;
        QTest::newRow("automatic start given up") << false;
    }
    void secondStartWhilePreparing()
    {
        QFETCH(bool, fails);
        // The held gate stops the automatic start in the middle of the model install, which leaves
        // a window for the second click. The error must be set before the gate opens.
        m_engine->needsInstall = true;
        m_engine->installGate.hold();
        if (fails)
            m_engine->installError = VoiceCaptureError::platform(u"The model could not be installed."_qs);
        std::unique_ptr<AIVoiceCaptureView> view = makeView(true);
        view->show();
        QTRY_VERIFY(view->recorder().isDownloadingModel());
        // The download of the automatic start alone does not move the sheet out of idle; the click
        // below does.
        QCOMPARE(view->stage(), Stage::idle);

        button(*view, u"Start Recording"_qs)->click();
        QTRY_COMPARE(view->stage(), Stage::recording);
        QVERIFY(!button(*view, u"Done"_qs)->isEnabled());
        QCOMPARE(view->recordingStatus(), u"Downloading the on-device speech model…"_qs);

        // Cancelling comes before the gate opens, so the install finishes for a start that has
        // already been given up. The sheet must then not end up recording.
        if (!fails)
            view->recorder().cancel();
        m_engine->installGate.open();
        QTRY_COMPARE(view->stage(), Stage::idle);
        if (fails)
            QCOMPARE(view->errorMessage(), u"The model could not be installed."_qs);
        QCOMPARE(buttonTitles(*view), (QStringList { "Cancel", "Start Recording" }));
    }

    void reviewOffersStructuringOnlyWithAService_data()
    {
        QTest::addColumn<bool>("withAI");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("with a service") << true << QStringList { "Cancel", "Save Note", "Make Note + Tasks" };
        QTest::newRow("without") << false << QStringList { "Cancel", "Save Note" };
    }
    void reviewOffersStructuringOnlyWithAService()
    {
        QFETCH(bool, withAI);
        QFETCH(QStringList, buttons);
        std::unique_ptr<AIVoiceCaptureView> view = reviewing(u"call the dentist"_qs, withAI);
        QVERIFY(view);
        QCOMPARE(view->stageTranscript(), u"call the dentist"_qs);
        QCOMPARE(buttonTitles(*view), buttons);
        // Return runs the prominent button only; without one, nothing.
        QTest::keyClick(view.get(), Qt::Key_Return);
        // With a service, Return starts structuring at once. Without one, "Save Note" is visible
        // but not prominent, so the key leaves the sheet in review and no note is made.
        QCOMPARE(view->stage(), withAI ? Stage::structuring : Stage::review);
        QVERIFY(notes().isEmpty());
    }

    void saveNoteCreatesTheTranscriptNote()
    {
        std::unique_ptr<AIVoiceCaptureView> view = reviewing(u"call the dentist"_qs);
        QVERIFY(view);
        // The spy is attached before the click because `done` is emitted during it, and the count
        // is read without waiting.
        QSignalSpy done(view.get(), &AIVoiceCaptureView::done);
        button(*view, u"Save Note"_qs)->click();
        QCOMPARE(done.count(), 1);
        QCOMPARE(notes().size(), 1);
        QCOMPARE(notes().first()->content(), u"call the dentist"_qs);
        QVERIFY(notes().first()->title().startsWith(u"Voice note — "_qs));
        // Saving the plain transcript goes past the provider even though one is configured here.
        QVERIFY(m_provider->calls().isEmpty());
    }

    void structuringFailureReturnsToReview()
    {
        std::unique_ptr<AIVoiceCaptureView> view = reviewing(u"call the dentist"_qs);
        QVERIFY(view);
        m_provider->enqueue(AIError::http(529, u"Overloaded"_qs));
        button(*view, u"Make Note + Tasks"_qs)->click();
        // The queued error is delivered later through the event loop, so structuring can be
        // observed right after the click, with "Cancel" as the one button left.
        QCOMPARE(view->stage(), Stage::structuring);
        QCOMPARE(buttonTitles(*view), QStringList { "Cancel" });
        QTRY_COMPARE(view->stage(), Stage::review);
        QCOMPARE(view->errorMessage(), AIFailure(AIError::http(529, u"Overloaded"_qs)).description());
        // The failure must not cost the user the spoken text: the transcript is still in review
        // and a second attempt can be made from there.
        QCOMPARE(view->stageTranscript(), u"call the dentist"_qs);
        QVERIFY(m_provider->lastCall().userText.contains(u"call the dentist"_qs));

        m_provider->enqueueText(answerWithoutTasks);
        button(*view, u"Make Note + Tasks"_qs)->click();
        QVERIFY(!view->errorMessage());
        QTRY_COMPARE(view->stage(), Stage::preview);
    }

    void answerWithoutTasksSavesTheNoteOnly()
    {
        std::unique_ptr<AIVoiceCaptureView> view = reviewing(u"nothing much"_qs);
        QVERIFY(view);
        m_provider->enqueueText(answerWithoutTasks);
        button(*view, u"Make Note + Tasks"_qs)->click();
        QTRY_COMPARE(view->stage(), Stage::preview);
        QCOMPARE(buttonTitles(*view), (QStringList { "Cancel", "Save Note" }));
        QVERIFY(!view->findChild<AIToggleList *>());
        QSignalSpy done(view.get(), &AIVoiceCaptureView::done);
        // In preview "Save Note" is the prominent button, so Return saves, unlike in a review
        // without a service.
        QTest::keyClick(view.get(), Qt::Key_Return);
        QCOMPARE(done.count(), 1);
        QCOMPARE(notes().size(), 1);
        QCOMPARE(notes().first()->title(), u"Thoughts"_qs);
        QCOMPARE(notes().first()->content(), u"Nothing to do today."_qs);
        QVERIFY(tasks().isEmpty());
    }

    void keptTasksAreSavedInAnswerOrder()
    {
        std::unique_ptr<AIVoiceCaptureView> view = reviewing(u"dentist milk table"_qs);
        QVERIFY(view);
        m_provider->enqueueText(answerWithTasks);
        button(*view, u"Make Note + Tasks"_qs)->click();
        QTRY_COMPARE(view->stage(), Stage::preview);
        const BrainDump &dump = *view->previewDump();
        // All tasks start out selected, the one with the unreadable date included.
        QCOMPARE(view->selectedTaskIDs().size(), 3);
        QVERIFY(button(*view, u"Save Note + 3 Tasks"_qs));

        auto *list = view->findChild<AIToggleList *>();
        QVERIFY(list);
        QCOMPARE(list->rows().size(), 3);
        QCOMPARE(list->rows()[0].detail, u"20 May"_qs);
        QCOMPARE(list->rows()[1].detail, std::nullopt);
        QCOMPARE(list->rows()[2].detail, std::nullopt); // "someday" does not parse

        // The label follows the selection: clearing tasks 1, 0 and 2 in turn gives "2 Tasks", "1
        // Task" in the singular, then "0 Tasks".
        list->checkBox(dump.tasks[1].id)->click();
        QVERIFY(button(*view, u"Save Note + 2 Tasks"_qs));
        list->checkBox(dump.tasks[0].id)->click();
        QVERIFY(button(*view, u"Save Note + 1 Task"_qs));
        list->checkBox(dump.tasks[2].id)->click();
        QVERIFY(button(*view, u"Save Note + 0 Tasks"_qs));
        // Task 2 is ticked again before task 0, the reverse of the answer's order. A selection
        // saved in click order would put "Book a table" first, which the index comparison below
        // catches.
        list->checkBox(dump.tasks[2].id)->click();
        list->checkBox(dump.tasks[0].id)->click();

        QSignalSpy done(view.get(), &AIVoiceCaptureView::done);
        button(*view, u"Save Note + 2 Tasks"_qs)->click();
        QCOMPARE(done.count(), 1);
        QCOMPARE(notes().size(), 1);
        const Note *note = notes().first();
        QCOMPARE(note->title(), u"Dentist and groceries"_qs);
        QVERIFY(note->content().startsWith(u"- call the dentist\n- buy milk\n\n"_qs));
        QVERIFY(note->content().indexOf(u"Call the dentist"_qs) < note->content().indexOf(u"Book a table"_qs));
        // The search is case-sensitive. The markdown's own "- buy milk" line stays in the note,
        // and only the capitalised title of the dropped task must be missing.
        QVERIFY(!note->content().contains(u"Buy milk"_qs));
        QStringList titles;
        for (const TodoTask *task : tasks())
            titles << task->title();
        // Sorted so that the check does not depend on the order in which fetch() returns the
        // tasks.
        titles.sort();
        QCOMPARE(titles, (QStringList { "Book a table", "Call the dentist" }));
    }

    void cancelClosesAndCreatesNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelClosesAndCreatesNothing()
    {
        QFETCH(bool, escape);
        std::unique_ptr<AIVoiceCaptureView> view = makeView(true);
        view->show();
        QTRY_COMPARE(view->stage(), Stage::recording);
        m_engine->analyzers.last()->say(u"buy milk"_qs, true);
        QSignalSpy done(view.get(), &AIVoiceCaptureView::done);
        if (escape)
            QTest::keyClick(view.get(), Qt::Key_Escape);
        else
            button(*view, u"Cancel"_qs)->click();
        QCOMPARE(done.count(), 1);
        // Cancelling takes effect before the click or key press returns: the recorder is idle, its
        // words are dropped, the microphone is off and the analyzer is told to stop.
        QCOMPARE(view->recorder().phase(), VoiceRecorder::Phase::idle);
        QCOMPARE(view->recorder().transcript(), QString());
        QVERIFY(!m_input->running);
        QVERIFY(m_engine->analyzers.last()->cancelled);
        QVERIFY(notes().isEmpty());
    }

    void cancelWhileStructuringCreatesNothing()
    {
        std::unique_ptr<AIVoiceCaptureView> view = reviewing(u"call the dentist"_qs);
        QVERIFY(view);
        // Held before the click, so the request reaches the provider but gets no answer. Waiting
        // for the recorded call makes sure "Cancel" meets a request that is already under way.
        m_provider->hold();
        m_provider->enqueueText(answerWithTasks);
        button(*view, u"Make Note + Tasks"_qs)->click();
        QTRY_COMPARE(m_provider->calls().size(), 1);
        QSignalSpy done(view.get(), &AIVoiceCaptureView::done);
        button(*view, u"Cancel"_qs)->click();
        QCOMPARE(done.count(), 1);
        m_provider->release();
        QTRY_COMPARE(m_provider->answeredCount(), 1);
        // One more pass through the event loop gives handlers queued by the late answer a chance
        // to run. The stage staying at structuring shows that the answer was dropped and not
        // turned into a preview.
        QTest::qWait(0);
        QCOMPARE(view->stage(), Stage::structuring);
        QVERIFY(notes().isEmpty());
        QVERIFY(tasks().isEmpty());
    }

    // The real recogniser hears a WAV file, the fake provider structures it.
    void endToEndFromAWavFile()
    {
        // A missing synthesiser counts as a failure and not as a skip, so this path cannot
        // silently go untested.
        if (QStandardPaths::findExecutable(u"espeak-ng"_qs).isEmpty())
            QFAIL("espeak-ng is not installed (scripts/setup.sh installs it)");
        QTemporaryDir folder;
        const QString wav = folder.filePath(u"speech.wav"_qs);
        // The US English voice matches the recorder's locale below, and 110 words a minute is
        // slower than the tool's default speed.
        QCOMPARE(QProcess::execute(u"espeak-ng"_qs,
                     { u"-v"_qs, u"en-us"_qs, u"-s"_qs, u"110"_qs, u"-w"_qs, wav, u"call the dentist tomorrow morning"_qs }),
            0);
        m_settings->setAIProvider(AIProviderKind::claude);
        auto input = std::make_unique<WavFileInput>(wav);
        // The recorder takes ownership of the input on the next line; this pointer stays usable as
        // long as the view that holds the recorder.
        WavFileInput *file = input.get();
        auto recorder = std::make_unique<VoiceRecorder>(std::make_shared<SphinxSpeechEngine>(), std::move(input));
        recorder->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        AIVoiceCaptureView view(true, workspace(), *m_settings, std::move(recorder));
        view.show();
        QTRY_COMPARE(view.stage(), Stage::recording);
        // Pressing "Done" before the file has run out would cut the sentence short.
        QTRY_VERIFY(file->hasPlayedToEnd());
        QTRY_VERIFY(button(view, u"Done"_qs)->isEnabled());
        button(view, u"Done"_qs)->click();
        // Real recognition can outlast the default wait of five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(view.stage(), Stage::review, 15000);
        // The exact wording depends on the recogniser, so the test asks for some text here and
        // later that this same text reached the provider.
        QVERIFY(!view.stageTranscript().isEmpty());

        m_provider->enqueueText(answerWithTasks);
        button(view, u"Make Note + Tasks"_qs)->click();
        QTRY_COMPARE(view.stage(), Stage::preview);
        QVERIFY(m_provider->lastCall().userText.contains(view.stageTranscript()));
        button(view, u"Save Note + 3 Tasks"_qs)->click();
        QCOMPARE(notes().size(), 1);
        QCOMPARE(tasks().size(), 3);
    }
};

QTEST_MAIN(TestAIVoiceCapture)
#include "tst_aivoicecapture.moc"
