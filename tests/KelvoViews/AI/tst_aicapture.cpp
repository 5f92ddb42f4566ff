/*
 * Runs the capture widgets and the code under them against a fresh workspace fixture for each
 * test, with the AI replaced by a local fake server or a fake provider. A test that needs the AI
 * first fills m_service, then builds the settings, which fetch that service through a callback,
 * and only then creates the widget under test. Replies are queued before the request that takes
 * them, and the test then waits on the event loop until the card, the chips or the idle controller
 * appears. The date tests need none of this: they pass a fixed "now" and a fixed calendar, so the
 * machine's clock and zone do not matter to them.
 */
#include "AIKit/AIService.h"
#include "AIKit/ClaudeProvider.h"
#include "AIKit/ParsedTask.h"
#include "DesignSystem/NewTaskBar.h"
#include "FakeAIProvider.h"
#include "../../KelvoState/AI/FakeAISettings.h"
#include "FakeProviderServer.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoState/Workspace/TaskCaptureDates.h"
#include "KelvoState/Workspace/TaskCaptureDraft.h"
#include "KelvoViews/AI/AICaptureButton.h"
#include "KelvoViews/AI/AITaskCaptureCard.h"
#include "KelvoViews/AI/AITaskTagSuggestions.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/ViewKit/ViewEnvironment.h"
#include "KelvoViews/ViewKit/DetailLabelButton.h"
#include "KelvoViews/ViewKit/DetailSymbolButton.h"
#include "KelvoViews/ViewKit/GrowingTextEdit.h"
#include "KelvoState/TaskViews/TaskBoardState.h"
#include "KelvoViews/TaskViews/TaskBoardView.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "../../KelvoState/Workspace/WorkspaceFixture.h"

#include <QApplication>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace kelvo;
using kelvo::test::FakeAIProvider;
using kelvo::test::FakeProviderServer;
using kelvo::test::WorkspaceFixture;
using DuePreset = TaskCaptureDates::DuePreset;
using ReminderPreset = TaskCaptureDates::ReminderPreset;

// QTest keeps the values of a data table by metatype, and several tables have columns of this
// type. An empty optional in such a column means "no date", which is different from an invalid
// QDateTime.
Q_DECLARE_METATYPE(std::optional<QDateTime>)

namespace {

// A fixed zone with daylight saving. The rows about 28 and 29 March depend on its change of
// clocks, so they give the same result on a machine in another zone.
const QTimeZone bratislava("Europe/Bratislava");
// The week of this locale begins on Monday, and the "next week" rows count on it: from Sunday 15
// March they expect the very next day, 16 March.
const Calendar calendar(bratislava, QLocale(QLocale::English, QLocale::UnitedKingdom));

// The year is fixed at 2026, so the weekdays named in the tables hold. A test that needs another
// year, as the server test does with 2024, has to build its date itself.
QDateTime at(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), bratislava);
}

// Takes ownership of the menu and deletes it, so a caller must read everything else it wants (a
// check mark, an action to trigger) before this call. A separator is listed as "--", so an
// unexpected one makes the comparison fail too.
QStringList actionTexts(QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->isSeparator() ? u"--"_qs : action->text());
    delete menu;
    return texts;
}

} // namespace

// The task capture: the card's date presets, the draft, the card, and the
// new-task bar's path to the AI over a fake provider server; and the task
// panel's tag suggestions.
class TestAICapture : public QObject
{
    Q_OBJECT

private:
    // QTest keeps one test object for the whole run, so these three would carry over from one test
    // to the next if init() and cleanup() did not replace and clear them.
    std::unique_ptr<WorkspaceFixture> m_fixture;
    std::unique_ptr<AppSettings> m_settings;
    std::shared_ptr<const AIService> m_service;

    WorkspaceState &workspace() const { return m_fixture->workspace(); }
    void makeSettings()
    {
        // The callback reads m_service when it is called, not when the settings are made. It also
        // captures this object, so the settings must not be used after the test object's members
        // are reset.
        m_settings
            = kelvo::test::fakeAISettings(m_fixture->path(u"settings.json"_qs), [this] { return m_service; });
    }
    TaskList *list(const QString &name, qint64 order)
    {
        return m_fixture->insert<TaskList>(name, order);
    }

private Q_SLOTS:
    // Sends QStandardPaths to its test locations, so that nothing the tests store there mixes with
    // the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // QTest calls this before every row of a data table as well as before every plain test, so a
    // task made by one row is never counted by the next.
    void init() { m_fixture = std::make_unique<WorkspaceFixture>(); }
    void cleanup()
    {
        // The settings go first, because their callback reaches m_service and their file path
        // comes from the fixture. Widgets are locals of the test functions and are already gone by
        // now, so none of them outlives the workspace it refers to.
        m_settings.reset();
        m_service.reset();
        m_fixture.reset();
    }

    // ---- Dates --------------------------------------------------------------

    void presets_data()
    {
        QTest::addColumn<bool>("isDue");
        // Two different enums share this column as plain ints; isDue tells presets() which of them
        // to cast back to and which function to call.
        QTest::addColumn<int>("preset");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<std::optional<QDateTime>>("due");
        QTest::addColumn<std::optional<QDateTime>>("expected");
        const auto due = [](DuePreset preset, const QDateTime &now, const QDateTime &expected) {
            return std::tuple(true, int(preset), now, std::optional<QDateTime>(), std::optional(expected));
        };
        const auto remind = [](ReminderPreset preset, const QDateTime &now, std::optional<QDateTime> dueDate,
                                std::optional<QDateTime> expected) {
            return std::tuple(false, int(preset), now, dueDate, expected);
        };
        // Streams the tuple in the order of the addColumn calls above. QTest checks the type of
        // each value against its column while running, so a change to the columns must be made in
        // both lambdas and here.
        const auto row = [](const char *name, const auto &values) {
            QTest::newRow(name) << std::get<0>(values) << std::get<1>(values) << std::get<2>(values)
                                << std::get<3>(values) << std::get<4>(values);
        };
        // 14 March 2026 is a Saturday; 29 March the clocks go forward.
        row("today", due(DuePreset::today, at(3, 14, 23, 59), at(3, 14, 0)));
        row("tomorrow", due(DuePreset::tomorrow, at(3, 14, 10), at(3, 15, 0)));
        // On a Saturday or Sunday "this weekend" means the Saturday to come: both 14 and 15 March
        // give 21 March. Only from a weekday does it give the nearest one, as Friday 13 March
        // gives the 14th.
        row("weekend on Saturday", due(DuePreset::thisWeekend, at(3, 14, 10), at(3, 21, 0)));
        row("weekend on Sunday", due(DuePreset::thisWeekend, at(3, 15, 10), at(3, 21, 0)));
        row("weekend on Friday", due(DuePreset::thisWeekend, at(3, 13, 10), at(3, 14, 0)));
        // On a Monday the result is a full week on, 16 March to 23 March, and never the same day.
        row("next week on Monday", due(DuePreset::nextWeek, at(3, 16, 10), at(3, 23, 0)));
        row("next week on Sunday", due(DuePreset::nextWeek, at(3, 15, 10), at(3, 16, 0)));
        row("tomorrow is a daylight-saving day", due(DuePreset::tomorrow, at(3, 28, 12), at(3, 29, 0)));
        row("later today before 18:00", remind(ReminderPreset::laterToday, at(3, 14, 10), {}, at(3, 14, 18)));
        // At 18:00 sharp the fixed hour no longer lies ahead, so the next full hour is taken:
        // 18:00 gives 19:00, 19:20 gives 20:00, and 23:30 gives 00:00 on the following day,
        // although the preset is called "later today".
        row("later today at 18:00", remind(ReminderPreset::laterToday, at(3, 14, 18), {}, at(3, 14, 19)));
        row("later today after 18:00", remind(ReminderPreset::laterToday, at(3, 14, 19, 20), {}, at(3, 14, 20)));
        row("later today before midnight", remind(ReminderPreset::laterToday, at(3, 14, 23, 30), {}, at(3, 15, 0)));
        row("tomorrow morning", remind(ReminderPreset::tomorrowMorning, at(3, 14, 22), {}, at(3, 15, 9)));
        // Guards against adding hours instead of setting a clock time. From 20:00 on 28 March,
        // thirteen hours on would be 10:00, since the night is an hour short; the expected 09:00
        // is 07:00 UTC.
        row("tomorrow morning after the clocks change",
            remind(ReminderPreset::tomorrowMorning, at(3, 28, 20), {}, at(3, 29, 9)));
        row("on the due day", remind(ReminderPreset::onDueDay, at(3, 14, 10), at(3, 20, 0), at(3, 20, 9)));
        // With no due day there is nothing to count from, so the preset gives no date at all
        // instead of falling back to today.
        row("on the due day without one", remind(ReminderPreset::onDueDay, at(3, 14, 10), {}, {}));
    }
    void presets()
    {
        QFETCH(bool, isDue);
        QFETCH(int, preset);
        QFETCH(QDateTime, now);
        QFETCH(std::optional<QDateTime>, due);
        QFETCH(std::optional<QDateTime>, expected);
        // A due preset gives a plain date, which is wrapped here so that both branches have the
        // same type; a reminder preset already returns an optional.
        const std::optional<QDateTime> result = isDue
            ? std::optional(TaskCaptureDates::dueDate(DuePreset(preset), now, calendar))
            : TaskCaptureDates::reminderDate(ReminderPreset(preset), now, due, calendar);
        QCOMPARE(result.has_value(), expected.has_value());
        if (expected) {
            QCOMPARE(result->toUTC(), expected->toUTC());
            // A reminder must lie strictly after now, or it would be due the moment it is set. Due
            // dates are exempt: "today" at 23:59 gives the midnight that has already passed.
            if (!isDue)
                QVERIFY(*result > now);
        }
    }

    // ---- The draft ----------------------------------------------------------

    void reminderMark_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("reminder");
        QTest::addColumn<std::optional<QDateTime>>("suggested");
        QTest::addColumn<bool>("marked");
        const QDateTime nine = at(3, 15, 9);
        QTest::newRow("no reminder") << std::optional<QDateTime>() << std::optional(nine) << false;
        QTest::newRow("none suggested") << std::optional(nine) << std::optional<QDateTime>() << false;
        QTest::newRow("as suggested") << std::optional(nine) << std::optional(nine) << true;
        // The mark goes by the instant and not by how it is written: 09:00 in Bratislava on 15
        // March is 08:00 UTC, and the two still match. The row below shows that a change of one
        // minute is enough to lose the mark.
        QTest::newRow("same instant, other zone") << std::optional(nine.toUTC()) << std::optional(nine) << true;
        QTest::newRow("a minute later") << std::optional(nine.addSecs(60)) << std::optional(nine) << false;
    }
    void reminderMark()
    {
        QFETCH(std::optional<QDateTime>, reminder);
        QFETCH(std::optional<QDateTime>, suggested);
        QFETCH(bool, marked);
        TaskCaptureDraft draft;
        draft.reminderDate = reminder;
        QCOMPARE(draft.isReminderAISuggested(suggested), marked);
    }

    void confirmable_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("created");
        QTest::newRow("empty") << u""_qs << false << QString();
        QTest::newRow("spaces and tabs") << u" \t  "_qs << false << QString();
        // The button is enabled here, yet no task may come of it: a line break counts as text for
        // the button, but nothing is left once the title is cleaned. The empty "created" column
        // stands for that.
        QTest::newRow("only a line break") << u"\n"_qs << true << QString();
        QTest::newRow("two lines") << u"  Pay\nrent\n"_qs << true << u"Pay rent"_qs;
    }
    // "Add task" follows blanks and tabs only; the task made has no line
    // break in its title.
    void confirmable()
    {
        QFETCH(QString, title);
        QFETCH(bool, enabled);
        QFETCH(QString, created);
        TaskCaptureDraft draft;
        draft.title = title;
        AITaskCaptureCard card({}, {}, draft, std::nullopt);
        QCOMPARE(card.addButton()->isEnabled(), enabled);
        QSignalSpy confirmed(&card, &AITaskCaptureCard::confirmed);
        // Return in the title field takes the same way as the button, and must do nothing while
        // the button is disabled.
        QTest::keyClick(card.titleField(), Qt::Key_Return);
        QCOMPARE(confirmed.size(), enabled ? 1 : 0);
        if (!enabled)
            return;
        // The card passes the title on exactly as it was typed, line breaks included. Cleaning it
        // is left to createCapturedTask() below, which turns "  Pay\nrent\n" into "Pay rent".
        QCOMPARE(confirmed.at(0).at(0).value<TaskCaptureDraft>().title, title);
        workspace().ai()->workspaceBridge().createCapturedTask(draft, QString());
        const QList<TodoTask *> tasks = m_fixture->context().fetch<TodoTask>();
        QCOMPARE(tasks.size(), created.isEmpty() ? 0 : 1);
        if (!created.isEmpty())
            QCOMPARE(tasks.at(0)->title(), created);
    }

    // ---- The card -----------------------------------------------------------

    void tagsRow_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<bool>("rowShown");
        QTest::addColumn<QStringList>("available");
        QTest::newRow("nothing") << QStringList() << QStringList() << false << QStringList();
        // The expected order is by character code, where capitals come before small letters:
        // "Home", then "art", then "work". An order that ignored case would put "art" first.
        QTest::newRow("known tags only") << QStringList { u"work"_qs, u"Home"_qs, u"art"_qs } << QStringList() << true
                                         << QStringList { u"Home"_qs, u"art"_qs, u"work"_qs };
        // The row stays although no known tag is left to offer, because it still has to show the
        // tags on the draft.
        QTest::newRow("every known tag on the draft")
            << QStringList { u"work"_qs } << QStringList { u"work"_qs, u"new"_qs } << true << QStringList();
        QTest::newRow("a draft tag only") << QStringList() << QStringList { u"new"_qs } << true << QStringList();
    }
    void tagsRow()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, tags);
        QFETCH(bool, rowShown);
        QFETCH(QStringList, available);
        TaskCaptureDraft draft;
        draft.title = u"Task"_qs;
        draft.tags = tags;
        AITaskCaptureCard card(QSet<QString>(existing.cbegin(), existing.cend()), {}, draft, std::nullopt);
        // isVisible() is false for every child of a window that is not shown, so without this the
        // rows that expect the tags row would fail.
        card.show();
        QCOMPARE(card.tagsRow()->isVisible(), rowShown);
        QCOMPARE(card.availableTags(), available);
        if (!available.isEmpty()) {
            QStringList items;
            for (const QString &tag : available)
                items.append(u'#' + tag);
            QCOMPARE(actionTexts(card.makeTagMenu()), items);
        }
    }

    // The reminder field takes a date and time typed over its whole text as
    // typed, once the user leaves it.
    void cardReminderTypedWhole()
    {
        TaskCaptureDraft draft;
        draft.title = u"Pay rent"_qs;
        draft.reminderDate = at(3, 15, 9);
        AITaskCaptureCard card({}, {}, draft, draft.reminderDate);
        card.show();
        QDateTimeEdit *field = card.reminderField();
        // Sets the order of month and day and the AM/PM form that the typed text below uses,
        // whatever the locale of the machine.
        field->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, u"3/16/2026 2:30 PM"_qs);
        // The typed text is only pending here. Taking it over at each key would put half-typed
        // dates into the draft; leaving the field with Tab commits it.
        QCOMPARE(card.draft().reminderDate, at(3, 15, 9));
        QTest::keyClick(field, Qt::Key_Tab);
        // The card was given no calendar, so the typed time is compared as local time, unlike the
        // other dates of this test, which are in the fixed zone.
        QCOMPARE(card.draft().reminderDate, std::optional(QDateTime(QDate(2026, 3, 16), QTime(14, 30))));
        QVERIFY(!card.isReminderAISuggested());
    }

    // What the menus offer and set; a new tag taken off cannot come back.
    void cardEdits()
    {
        TaskCaptureDraft draft;
        draft.title = u"Pay rent"_qs;
        // "home" is there twice so that removeTag() can be seen to take off every copy. "Fresh" is
        // not among the known tags passed to the card.
        draft.tags = { u"home"_qs, u"Fresh"_qs, u"home"_qs };
        draft.newTags = { u"Fresh"_qs };
        draft.listName = u"Errands"_qs;
        QDateTime now = at(3, 14, 20);
        const QDateTime suggested = at(3, 15, 9);
        draft.reminderDate = suggested;
        AITaskCaptureCard card({ u"home"_qs, u"work"_qs }, { u"Home"_qs, u"Errands"_qs }, draft, suggested, nullptr,
            [&now] { return now; }, calendar);
        card.show();

        QCOMPARE(actionTexts(card.makeDueMenu()), (QStringList { u"Today"_qs, u"Tomorrow"_qs, u"This weekend"_qs, u"Next week"_qs }));
        // "On the due day" is missing as long as the draft has no due date; once one is chosen
        // below, it becomes the third entry.
        QCOMPARE(actionTexts(card.makeReminderMenu()), (QStringList { u"Later today"_qs, u"Tomorrow morning"_qs }));
        QMenu *lists = card.makeListMenu();
        // The check mark follows the draft's list: entry 2 is "Errands". It has to be read before
        // actionTexts() deletes the menu.
        QCOMPARE(lists->actions().at(2)->isChecked(), true);
        QCOMPARE(actionTexts(lists), (QStringList { u"Tasks"_qs, u"Home"_qs, u"Errands"_qs }));
        QVERIFY(card.isReminderAISuggested());

        card.chooseDueDate(DuePreset::thisWeekend);
        // The card's clock is fixed at Saturday 14 March, so the weekend chosen is the next one,
        // the 21st.
        QCOMPARE(card.draft().dueDate, at(3, 21, 0));
        QVERIFY(card.dueField()->isVisible());
        QCOMPARE(actionTexts(card.makeDueMenu()).last(), u"Remove"_qs);
        QMenu *reminders = card.makeReminderMenu();
        QCOMPARE(reminders->actions().size(), 3);
        reminders->actions().at(2)->trigger(); // "On the due day"
        delete reminders;
        QCOMPARE(card.draft().reminderDate, at(3, 21, 9));
        QVERIFY(!card.isReminderAISuggested());
        card.removeDueDate();
        // The reminder was worked out from the due date once and is a date of its own from then
        // on, so removing the due date neither clears nor moves it.
        QCOMPARE(card.draft().reminderDate, at(3, 21, 9));
        QVERIFY(card.reminderField()->isVisible());

        card.removeTag(u"home"_qs);
        card.removeTag(u"Fresh"_qs);
        QCOMPARE(card.draft().tags, QStringList());
        // "home" can be picked again because the workspace knows it; "Fresh" existed only on the
        // draft.
        QCOMPARE(card.availableTags(), (QStringList { u"home"_qs, u"work"_qs }));
        card.addTag(u"work"_qs);
        card.chooseList(std::nullopt);
        card.setImportant(true);

        QSignalSpy confirmed(&card, &AITaskCaptureCard::confirmed);
        QSignalSpy cancelled(&card, &AITaskCaptureCard::cancelled);
        card.addButton()->click();
        QCOMPARE(confirmed.size(), 1);
        const auto edited = confirmed.at(0).at(0).value<TaskCaptureDraft>();
        QCOMPARE(edited.tags, QStringList { u"work"_qs });
        QCOMPARE(edited.listName, std::nullopt);
        QVERIFY(edited.important);
        // The set of new tags keeps "Fresh" although the tag was removed, so a reader of the draft
        // must go by tags to learn what the task gets.
        QCOMPARE(edited.newTags, QSet<QString> { u"Fresh"_qs });
        QTest::keyClick(card.titleField(), Qt::Key_Escape);
        QCOMPARE(cancelled.size(), 1);
    }

    void cardRemovalsByKey_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("taker"); // the accessible name of what gets the keyboard
        QTest::newRow("reminder") << u"reminder"_qs << u"Add reminder"_qs;
        QTest::newRow("due date") << u"due date"_qs << u"Add date"_qs;
        QTest::newRow("a tag before another") << u"home"_qs << u"Remove tag work"_qs;
        QTest::newRow("the last tag") << u"work"_qs << u"Remove tag home"_qs;
    }

    // A due date, reminder or tag removed by keys, whose control goes with
    // it: the keyboard goes to what takes its place in the row ("Add date",
    // "Add reminder", the neighbouring tag), not on down the card.
    void cardRemovalsByKey()
    {
        QFETCH(QString, removed);
        QFETCH(QString, taker);
        TaskCaptureDraft draft;
        draft.title = u"Pay rent"_qs;
        draft.dueDate = at(3, 16, 0);
        draft.reminderDate = at(3, 15, 9);
        draft.tags = { u"home"_qs, u"work"_qs };
        AITaskCaptureCard card({ u"home"_qs, u"work"_qs, u"travel"_qs }, {}, draft, std::nullopt);
        card.show();
        card.activateWindow();
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // steps with the keyboard have to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&card));
        // Searches afresh at each call, because a removal can replace the controls in the row.
        // Hidden widgets are skipped, since a control that is out of use may still exist under the
        // same name.
        const auto named = [&card](const QString &name) -> QWidget * {
            for (QWidget *widget : card.findChildren<QWidget *>()) {
                if (widget->accessibleName() == name && widget->isVisible())
                    return widget;
            }
            return nullptr;
        };
        // A due date has no remove button of its own; it goes through the menu of the "Due date"
        // button, which is why the case with index 1 takes a longer way below.
        const QString names[] = { u"Remove reminder"_qs, u"Due date"_qs, u"Remove tag "_qs + removed };
        const qsizetype which = removed == u"reminder" ? 0 : removed == u"due date" ? 1 : 2;
        QWidget *button = nullptr;
        for (QWidget *widget : card.findChildren<DetailSymbolButton *>()) {
            if (widget->accessibleName() == names[which])
                button = widget;
        }
        QVERIFY(button);
        card.titleField()->setFocus(Qt::TabFocusReason);
        // Walks there as a user would, which also proves that Tab reaches the button. The limit of
        // 40 ends the loop if it does not, and the comparison below then fails.
        for (int step = 0; step < 40 && QApplication::focusWidget() != button; ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button);

        if (which == 1) {
            // The "…" button's menu, then "Remove" there.
            QTest::keyClick(button, Qt::Key_Space);
            QMenu *menu = nullptr;
            QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
            // Up in a menu just opened goes to its last entry, which is "Remove" when there is a
            // due date. The text is checked before Return, so a changed order of entries cannot
            // trigger another action unnoticed.
            QTest::keyClick(menu, Qt::Key_Up);
            QCOMPARE(menu->activeAction()->text(), u"Remove"_qs);
            QTest::keyClick(menu, Qt::Key_Return);
            // An open popup takes the keyboard, so the focus can be judged only after it has
            // closed.
            QTRY_VERIFY(!QApplication::activePopupWidget());
        } else {
            QTest::keyClick(button, Qt::Key_Space);
        }
        if (which == 0)
            QCOMPARE(card.draft().reminderDate, std::nullopt);
        else if (which == 1)
            QCOMPARE(card.draft().dueDate, std::nullopt);
        else
            QVERIFY(!card.draft().tags.contains(removed));
        QTRY_VERIFY(named(taker));
        // The focus may move only once the event loop runs, so both the widget and the focus are
        // looked up again at each try.
        QTRY_COMPARE(QApplication::focusWidget(), named(taker));
    }

    // ---- The new-task bar's way to the AI -----------------------------------

    // Return in the bar sends the text as typed with every list name, opens
    // the card on the reply, and "Add task" makes the task; a second Return
    // while the card is open sends nothing. Ctrl+Return adds the task
    // without the AI.
    void captureOverTheFakeServer()
    {
        FakeProviderServer server;
        m_service = std::make_shared<const AIService>(std::make_shared<ClaudeProvider>(server.endpoint()),
            u"claude-x"_qs, u"sk-ant"_qs, std::nullopt, AIPromptCatalog::empty());
        makeSettings();
        list(u"Home"_qs, 1);
        // This list shows that two sets of lists differ: the prompt names it along with "Home",
        // while the card's list menu further down leaves it out.
        TaskList *flagged = list(u"Flagged"_qs, 2);
        flagged->setSource(TaskSourceKind::microsoft);
        flagged->setGraphWellKnownName(u"flaggedEmails"_qs);
        m_fixture->insert<TodoTask>(u"Water plants #home"_qs);
        m_fixture->commit();
        // The task above carries "#home", and the index has to know it before the capture starts.
        // Otherwise "home" would count as a new tag along with "Bills".
        workspace().rebuildTagIndex();

        ViewEnvironment environment;
        environment.context = &m_fixture->context();
        environment.settings = m_settings.get();
        environment.workspace = &workspace();
        TaskBoardView board(TaskScope::inbox(), environment, nullptr);
        board.resize(600, 500);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        auto *button = qobject_cast<AICaptureButton *>(board.newTaskBar()->trailingWidget());
        QVERIFY(button && button->isVisible());

        // The reply is untidy on purpose: the title has blanks around it and the list is in small
        // letters. The draft must come out with "Pay rent" and with the list's real name, "Home".
        server.enqueueText(uR"({"title":"  Pay rent ","due_date":"2024-05-16","reminder":"2024-05-16T09:00",)"
                           uR"("list":"home","tags":["home","Bills"],"important":true})"_qs);
        QLineEdit *field = board.newTaskBar()->lineEdit();
        field->setFocus();
        QTest::keyClicks(field, u"  Pay rent tomorrow "_qs);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(button->card());
        QCOMPARE(server.requests().size(), 1);
        const QString sent = server.lastRequest().json().value(u"messages")[0][u"content"].toString();
        // The blanks on both sides are part of the check: the title is trimmed when the reply is
        // read, not when the text is sent.
        QVERIFY2(sent.contains(u"<user_content>\n  Pay rent tomorrow \n</user_content>"_qs), qPrintable(sent));
        QVERIFY2(sent.contains(u"List names: Home, Flagged"_qs), qPrintable(sent));

        const TaskCaptureDraft &draft = button->card()->draft();
        QCOMPARE(draft.title, u"Pay rent"_qs);
        QCOMPARE(draft.listName, u"Home"_qs);
        // The dates in the reply carry no zone and are read in the machine's own calendar, so the
        // expected value uses Calendar::current() and not the fixed one above.
        QCOMPARE(draft.dueDate, Calendar::current().startOfDay(QDate(2024, 5, 16)));
        QCOMPARE(draft.newTags, QSet<QString> { u"Bills"_qs });
        QVERIFY(button->card()->isReminderAISuggested());
        QCOMPARE(actionTexts(button->card()->makeListMenu()), (QStringList { u"Tasks"_qs, u"Home"_qs }));

        // Return in the bar again (the card has the keyboard focus now, so
        // the bar's submission stands in for the key).
        Q_EMIT board.newTaskBar()->submitted();
        // Gives a wrongly started second request the chance to go out before the requests are
        // counted.
        QCoreApplication::processEvents();
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(button->card());

        button->card()->addButton()->click();
        // The parsed reply is dropped at once, while the card itself goes later through the event
        // loop, hence the retry on the next line.
        QVERIFY(!button->parsed());
        QTRY_VERIFY(!button->card());
        // value(0) gives null for an empty list where at(0) would assert, so a task that was not
        // made is reported by the check below.
        const TodoTask *made = workspace().ai()->workspaceBridge().listNamed(u"Home"_qs)->tasks().value(0);
        QVERIFY(made);
        // The tags end up in the title as hashtags, in the draft's order and spelling; there is no
        // separate tag field to compare.
        QCOMPARE(made->title(), u"Pay rent #home #Bills"_qs);
        QVERIFY(made->isImportant());
        QCOMPARE(workspace().newTaskTitle(), QString());
        QCOMPARE(field->text(), QString());

        // Ctrl+Return: the ordinary way, nothing sent.
        board.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&board));
        field->setFocus();
        QTest::keyClicks(field, u"Call mum"_qs);
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(workspace().newTaskTitle(), QString());
        bool found = false;
        for (const TodoTask *task : m_fixture->context().fetch<TodoTask>())
            found = found || task->title() == u"Call mum";
        QVERIFY(found);
    }

    // A failed request opens nothing and keeps the text; blanks send nothing.
    void captureFailures()
    {
        FakeProviderServer server;
        m_service = std::make_shared<const AIService>(std::make_shared<ClaudeProvider>(server.endpoint()),
            u"claude-x"_qs, u"sk-ant"_qs, std::nullopt, AIPromptCatalog::empty());
        makeSettings();
        AICaptureButton button(workspace(), *m_settings, [] { return QList<TaskList *>(); });

        workspace().setNewTaskTitle(u" \t "_qs);
        QVERIFY(!button.button()->isEnabled());
        // Calls the method directly, past the disabled button, to show that startCapture() itself
        // also refuses a title of blanks.
        button.startCapture();
        QVERIFY(!workspace().ai()->inFlight());

        server.enqueue(FakeProviderServer::Reply::errorEnvelope(500, u"overloaded"_qs));
        workspace().setNewTaskTitle(u"Pay rent"_qs);
        QVERIFY(button.button()->isEnabled());
        button.startCapture();
        QVERIFY(button.isShowingSpinner());
        QTRY_VERIFY(!workspace().ai()->inFlight());
        QVERIFY(!button.isShowingSpinner());
        QVERIFY(!button.card());
        QVERIFY(workspace().ai()->error().has_value());
        QCOMPARE(workspace().newTaskTitle(), u"Pay rent"_qs);
        // Counts over the whole test: the blank title sent nothing, and the failed request was not
        // repeated.
        QCOMPARE(server.requests().size(), 1);
    }

    // ---- Tag suggestions -------------------------------------------------------

    void tagSuggestions_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("sentText");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QStringList>("shown");
        // The reply says "Home" but the chip reads "home": a tag the workspace already has is
        // shown in its known spelling. The order of the reply is kept, while the preferred tags
        // are sent sorted.
        QTest::newRow("title only") << u"Book flights"_qs << QString() << uR"({"tags":["travel","Home"]})"_qs
                                    << u"Book flights"_qs << u"home, travel, work"_qs
                                    << QStringList { u"travel"_qs, u"home"_qs };
        // The title already carries "#home", so that tag is missing from the preferred list and is
        // dropped from the reply even when written "HOME". The notes follow the title after a line
        // break, with their own blanks kept.
        QTest::newRow("with notes, a carried tag dropped")
            << u"Fix the tap #home"_qs << u"  kitchen\n"_qs << uR"({"tags":["HOME","plumbing"]})"_qs
            << u"Fix the tap #home\n  kitchen\n"_qs << u"travel, work"_qs << QStringList { u"plumbing"_qs };
        QTest::newRow("only carried tags") << u"Fix the tap #home"_qs << QString() << uR"({"tags":["Home"]})"_qs
                                           << u"Fix the tap #home"_qs << u"travel, work"_qs << QStringList();
    }
    void tagSuggestions()
    {
        QFETCH(QString, title);
        QFETCH(QString, notes);
        QFETCH(QString, reply);
        QFETCH(QString, sentText);
        QFETCH(QString, preferred);
        QFETCH(QStringList, shown);
        auto provider = std::make_shared<FakeAIProvider>();
        m_service = kelvo::test::fakeService(provider);
        makeSettings();
        m_fixture->insert<TodoTask>(u"Pack #travel #work #home"_qs);
        TodoTask *task = m_fixture->insert<TodoTask>(title);
        task->setNoteText(notes);
        AITaskTagSuggestions row(*task, workspace(), *m_settings);

        provider->enqueueText(reply);
        row.suggestButton()->click();
        QCOMPARE(row.state(), AITaskTagSuggestions::State::loading);
        QTRY_VERIFY(!workspace().ai()->inFlight());
        // Matching the markers on both sides pins the whole text, so anything added before or
        // after it would fail.
        QVERIFY2(provider->lastCall().userText.contains(u"<user_content>\n"_qs + sentText + u"\n</user_content>"),
            qPrintable(provider->lastCall().userText));
        QVERIFY2(provider->lastCall().userText.contains(u"Existing tags to prefer: "_qs + preferred),
            qPrintable(provider->lastCall().userText));
        QCOMPARE(row.shownSuggestions(), shown);
        QCOMPARE(row.state(),
            shown.isEmpty() ? AITaskTagSuggestions::State::none : AITaskTagSuggestions::State::suggestions);
    }

    // A chip adds its tag once and goes, with every copy of it; after the
    // last one the row offers to suggest again, and never reads "No fitting
    // tags" (which is for a reply with nothing in it).
    void chipsAddTags()
    {
        auto provider = std::make_shared<FakeAIProvider>();
        m_service = kelvo::test::fakeService(provider);
        makeSettings();
        TodoTask *task = m_fixture->insert<TodoTask>(u"Book flights"_qs);
        AITaskTagSuggestions row(*task, workspace(), *m_settings);
        provider->enqueueText(uR"({"tags":["travel","travel","plans"]})"_qs);
        row.askForSuggestions();
        QTRY_COMPARE(row.chips().size(), 2);
        QCOMPARE(row.chips().at(0)->accessibleName(), u"Add tag travel"_qs);

        // The title and the list of suggestions change within the click, so they are checked
        // directly. The chip widgets go later, which is why their number is waited for before the
        // next at(0), now "plans", is clicked.
        row.chips().at(0)->click();
        QCOMPARE(task->title(), u"Book flights #travel"_qs);
        QCOMPARE(row.shownSuggestions(), QStringList { u"plans"_qs });
        QTRY_COMPARE(row.chips().size(), 1);
        row.chips().at(0)->click();
        QCOMPARE(task->title(), u"Book flights #travel #plans"_qs);
        QCOMPARE(row.state(), AITaskTagSuggestions::State::idle);
        QTRY_COMPARE(row.chips().size(), 0);
    }

    // A reply that comes after the panel moved on is never shown; another
    // request running keeps the button from starting one.
    void staleReplyAndBusyController()
    {
        auto provider = std::make_shared<FakeAIProvider>();
        m_service = kelvo::test::fakeService(provider);
        makeSettings();
        TodoTask *first = m_fixture->insert<TodoTask>(u"Book flights"_qs);
        TodoTask *second = m_fixture->insert<TodoTask>(u"Call the bank"_qs);
        AITaskTagSuggestions row(*first, workspace(), *m_settings);

        // Holds the reply back, so that the panel can move to another task while the request is
        // still running.
        provider->hold();
        provider->enqueueText(uR"({"tags":["travel"]})"_qs);
        row.askForSuggestions();
        row.setTask(*second);
        // Changing the task does not end the request: the row stays loading until the reply
        // arrives, and only then goes back to idle.
        QCOMPARE(row.state(), AITaskTagSuggestions::State::loading);
        provider->release();
        QTRY_VERIFY(!workspace().ai()->inFlight());
        QCOMPARE(row.state(), AITaskTagSuggestions::State::idle);
        QCOMPARE(row.shownSuggestions(), QStringList());
        // Going back to the first task does not bring the late reply out again, even though it was
        // meant for that task.
        row.setTask(*first);
        QCOMPARE(row.state(), AITaskTagSuggestions::State::idle);

        provider->hold();
        provider->enqueueText(u"Shorter."_qs);
        // Keeps the workspace's one controller busy with a request that has nothing to do with
        // tags, as another part of the program could.
        workspace().ai()->start<QString>(
            AIController::Operation::transform,
            [this](AICancellation cancel) { return m_service->transform(u"text"_qs, TextTransform::summarize, cancel); },
            [](QString) {});
        const qsizetype calls = provider->calls().size();
        row.suggestButton()->click();
        QCOMPARE(provider->calls().size(), calls);
        QCOMPARE(row.state(), AITaskTagSuggestions::State::idle);
        // The held request must finish inside the test, because its callback reads m_service
        // through this object and cleanup() resets that pointer.
        provider->release();
        QTRY_VERIFY(!workspace().ai()->inFlight());
    }
};

// Creates the QApplication that the widgets need and runs the private slots as tests. The class is
// declared in a .cpp file, so its moc output has to be included here.
QTEST_MAIN(TestAICapture)
#include "tst_aicapture.moc"
