#include "AIKit/AIService.h"
#include "../../KelvoState/AI/AITestCase.h"
#include "FakeAIProvider.h"
#include "../../KelvoState/AI/FakeAISettings.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoState/Workspace/MyDayBriefing.h"
#include "KelvoViews/AI/MyDaySummaryCard.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/ViewKit/DetailSymbolButton.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"
#include "../../KelvoState/Workspace/WorkspaceFixture.h"

#include <QLabel>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>

using namespace kelvo;
using kelvo::test::FakeAIProvider;
using kelvo::test::WorkspaceFixture;
using BodyLine = MyDaySummaryCard::BodyLine;

Q_DECLARE_METATYPE(QList<BodyLine>)

namespace {

MyDayCounts day(int overdue, int today, int carried, int tomorrow, int completed)
{
    return { .overdue = overdue,
        .dueToday = today,
        .carriedOver = carried,
        .completedRecently = completed,
        .dueTomorrow = tomorrow };
}

const QString briefingReply = uR"({"headline":"Busy morning","body":"- **Rent** first\nThen rest."})"_qs;

} // namespace

// The My Day card: its own text, its lines, the briefing that is only asked
// for on request and cached per day; and the note a briefing task relates to.
class TestAIMyDay : public kelvo::test::AITestCase
{
    Q_OBJECT

private:
    const Calendar m_calendar { QTimeZone::utc(), QLocale(QLocale::English) };

    std::unique_ptr<MyDaySummaryCard> card(const MyDayCounts &day)
    {
        auto card = std::make_unique<MyDaySummaryCard>(day, workspace(), *m_settings, nullptr, m_calendar);
        card->show();
        return card;
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { startFixture(); }
    void cleanup() { stopFixture(); }

    void localSummary_data()
    {
        QTest::addColumn<MyDayCounts>("day");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("body");
        QTest::newRow("empty") << day(0, 0, 0, 0, 0) << u"Clean slate"_qs
                               << u"Nothing on your plate today — enjoy the calm, or add a task below."_qs;
        QTest::newRow("one overdue") << day(1, 0, 0, 0, 0) << u"A few things need catching up"_qs
                                     << u"- **1** overdue — reschedule or tackle first"_qs;
        QTest::newRow("today and two tomorrow") << day(0, 1, 0, 2, 0) << u"Here's your day at a glance"_qs
                                                << u"- **1** task for today\n- **2** tasks due tomorrow"_qs;
        // The completions are all the card counts: it says so rather than
        // show a headline over nothing.
        QTest::newRow("only completed") << day(0, 0, 0, 0, 3) << u"Here's your day at a glance"_qs
                                        << u"- **3** tasks done since yesterday"_qs;
        QTest::newRow("only one completed") << day(0, 0, 0, 0, 1) << u"Here's your day at a glance"_qs
                                            << u"- **1** task done since yesterday"_qs;
        QTest::newRow("every group") << day(2, 3, 1, 1, 1) << u"A few things need catching up"_qs
                                     << u"- **2** overdue — reschedule or tackle first\n- **3** tasks for today\n"
                                        u"- **1** task carried over from earlier\n- **1** task due tomorrow"_qs;
    }
    void localSummary()
    {
        QFETCH(MyDayCounts, day);
        QFETCH(QString, headline);
        QFETCH(QString, body);
        const MyDaySummaryCard::Text text = MyDaySummaryCard::localSummary(day);
        QCOMPARE(text.headline, headline);
        QCOMPARE(text.body, body);
    }

    // Whatever the day holds, the card shows at least one line under its
    // headline, as the board shows it.
    void neverAHeadlineOverNothing()
    {
        makeSettings(false);
        for (int code = 0; code < 3 * 3 * 3 * 3 * 3; ++code) {
            int digits = code;
            const auto next = [&digits] {
                const int count = digits % 3;
                digits /= 3;
                return count;
            };
            const MyDayCounts counts = day(next(), next(), next(), next(), next());
            const auto shown = card(counts);
            QVERIFY2(!MyDaySummaryCard::bodyLines(shown->shownText().body).isEmpty(), qPrintable(QString::number(code)));
            const QList<QLabel *> lines = shown->findChildren<QLabel *>();
            const bool bodyShown = std::any_of(lines.cbegin(), lines.cend(), [&shown](const QLabel *label) {
                return label->isVisibleTo(shown.get()) && label->text() != shown->shownText().headline;
            });
            QVERIFY2(bodyShown, qPrintable(QString::number(code)));
        }
    }

    void bodyLines_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QList<BodyLine>>("lines");
        QTest::newRow("bullets") << u"- **2** due\n• one\n  * two"_qs
                                 << QList<BodyLine> { { true, u"**2** due"_qs }, { true, u"one"_qs }, { true, u"two"_qs } };
        QTest::newRow("plain and blank lines") << u"-dash\n\n \t \nText"_qs
                                               << QList<BodyLine> { { false, u"-dash"_qs }, { false, u"Text"_qs } };
        QTest::newRow("hyphen and space alone") << u"- "_qs << QList<BodyLine> { { false, u"-"_qs } };
    }
    void bodyLines()
    {
        QFETCH(QString, body);
        QFETCH(QList<BodyLine>, lines);
        QCOMPARE(MyDaySummaryCard::bodyLines(body), lines);
    }

    // Showing the card asks nothing of the provider: it shows today's cached
    // briefing, or its own text when yesterday's is all there is.
    void nothingIsSentWithoutAsking()
    {
        makeSettings(true);
        auto first = card(day(1, 2, 0, 0, 0));
        QCoreApplication::processEvents();
        QCOMPARE(m_provider->calls().size(), 0);
        QCOMPARE(first->shownText().headline, u"A few things need catching up"_qs);
        QVERIFY(first->refreshButton()->isVisible());

        m_settings->storeMyDaySummary(u"Old"_qs, u"Yesterday's"_qs, m_fixture->now().addDays(-1), m_calendar);
        QCOMPARE(card(day(1, 0, 0, 0, 0))->aiSummary(), std::nullopt);
        m_settings->storeMyDaySummary(u"Cached"_qs, u"Today's"_qs, m_fixture->now().addSecs(-3600), m_calendar);
        auto cached = card(day(0, 0, 0, 0, 0));
        QCOMPARE(cached->shownText(), (MyDaySummaryCard::Text { u"Cached"_qs, u"Today's"_qs }));
        QCOMPARE(m_provider->calls().size(), 0);

        m_settings->setAIProvider(std::nullopt);
        auto withoutAI = card(day(1, 0, 0, 0, 0));
        QVERIFY(!withoutAI->refreshButton()->isVisible());
    }

    // The refresh button asks, shows the briefing and caches it for the day;
    // a later card of the day shows it without a request. Nothing is sent
    // for an empty day.
    void refreshShowsAndCaches()
    {
        makeSettings(true);
        m_fixture->insert<TodoTask>(u"Pay rent"_qs)->setDueDate(m_fixture->now());
        auto shown = card(day(0, 1, 0, 0, 0));
        m_provider->enqueueText(briefingReply);
        shown->refreshButton()->click();
        QVERIFY(shown->isLoading());
        QVERIFY(!shown->refreshButton()->isVisible());
        QTRY_VERIFY(!shown->isLoading());
        QCOMPARE(m_provider->calls().size(), 1);
        QVERIFY(m_provider->lastCall().userText.contains(u"Pay rent"_qs));
        const MyDaySummaryCard::Text briefing { u"Busy morning"_qs, u"- **Rent** first\nThen rest."_qs };
        QCOMPARE(shown->shownText(), briefing);
        QCOMPARE(m_settings->cachedMyDaySummary(m_fixture->now(), m_calendar),
            (MyDaySummary { briefing.headline, briefing.body }));

        // The held briefing stays when the day empties.
        shown->setCounts(day(0, 0, 0, 0, 1));
        QCOMPARE(shown->shownText(), briefing);

        auto again = card(day(0, 1, 0, 0, 0));
        QCOMPARE(again->shownText(), briefing);
        auto empty = card(day(0, 0, 0, 0, 0));
        empty->refreshSummary();
        QVERIFY(!empty->isLoading());
        QCOMPARE(m_provider->calls().size(), 1);
    }

    // The briefing outlives the program for the rest of its day: the
    // settings and the card made anew over the settings file show it, and
    // on the next day they no longer do.
    void briefingOutlivesARestart()
    {
        makeSettings(true);
        m_fixture->insert<TodoTask>(u"Pay rent"_qs)->setDueDate(m_fixture->now());
        auto shown = card(day(0, 1, 0, 0, 0));
        m_provider->enqueueText(briefingReply);
        shown->refreshButton()->click();
        QTRY_VERIFY(!shown->isLoading());
        const MyDaySummaryCard::Text briefing { u"Busy morning"_qs, u"- **Rent** first\nThen rest."_qs };
        QCOMPARE(shown->shownText(), briefing);
        shown.reset();

        // Quit: the settings write their file. Start: they read it again.
        m_settings.reset();
        makeSettings(true);
        m_fixture->setNow(m_fixture->now().addSecs(3600));
        QCOMPARE(card(day(0, 1, 0, 0, 0))->shownText(), briefing);
        QCOMPARE(m_provider->calls().size(), 1);

        m_settings.reset();
        makeSettings(true);
        m_fixture->setNow(m_calendar.startOfDay(m_fixture->now()).addDays(1));
        QCOMPARE(card(day(0, 1, 0, 0, 0))->shownText(), MyDaySummaryCard::localSummary(day(0, 1, 0, 0, 0)));
    }

    // A failure is silent: the text stays, nothing is cached, the button
    // comes back.
    void failureIsSilent()
    {
        makeSettings(true);
        auto shown = card(day(1, 0, 0, 0, 0));
        m_provider->enqueueText(uR"({"headline":"No body","body":"  "})"_qs);
        shown->refreshSummary();
        QTRY_VERIFY(!shown->isLoading());
        QCOMPARE(shown->aiSummary(), std::nullopt);
        QCOMPARE(shown->shownText(), MyDaySummaryCard::localSummary(day(1, 0, 0, 0, 0)));
        QCOMPARE(m_settings->cachedMyDaySummary(m_fixture->now(), m_calendar), std::nullopt);
        QVERIFY(shown->refreshButton()->isVisible());
        QCOMPARE(workspace().ai()->error(), std::nullopt);
    }

    void briefingNote_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("linked"); // index of the linked note, -1 for none
        QTest::addColumn<int>("expected"); // index among the candidates, -1 for none
        // Candidates: 0 "Ďalší krok: Budget review", 1 "😀😀😀😀 party", 2 "Plans"
        // (linked only); a note in the Trash is not a candidate.
        QTest::newRow("linked note") << u"#home"_qs << 2 << 2;
        QTest::newRow("linked note in the Trash") << u"BUDGET review #work"_qs << 3 << 0;
        QTest::newRow("accents and case") << u"dalsi KROK"_qs << -1 << 0;
        QTest::newRow("tags only") << u"#budget #review"_qs << -1 << -1;
        QTest::newRow("four characters") << u"Krok #x"_qs << -1 << -1;
        QTest::newRow("four emoji") << u"😀😀😀😀"_qs << -1 << -1;
        QTest::newRow("five emoji and letters") << u"😀😀😀😀 p"_qs << -1 << 1;
    }
    void briefingNote()
    {
        QFETCH(QString, title);
        QFETCH(int, linked);
        QFETCH(int, expected);
        QList<Note *> notes { m_fixture->insert<Note>(u"Ďalší krok: Budget review"_qs),
            m_fixture->insert<Note>(u"😀😀😀😀 party"_qs), m_fixture->insert<Note>(u"Plans"_qs),
            m_fixture->insert<Note>(u"Budget review, trashed"_qs) };
        TodoTask *task = m_fixture->insert<TodoTask>(title);
        if (linked >= 0)
            task->setNoteID(notes.at(linked)->id());
        const QList<Note *> candidates = notes.mid(0, 3);
        const QStringList folded = MyDayBriefing::foldedNoteTexts(candidates);
        Note *found = MyDayBriefing::briefingNote(*task, candidates, folded);
        QCOMPARE(found, expected < 0 ? nullptr : notes.at(expected));
    }
};

QTEST_MAIN(TestAIMyDay)
#include "tst_aimyday.moc"
