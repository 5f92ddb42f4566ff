/*
 * Drives the week board through a real store held by a fixture, with the clock fixed at Wednesday
 * 30 December 2026 unless a test moves it, so expected dates and labels can be written out. Tests
 * of pure logic build a board state alone and call it directly; the others show a whole view and
 * send it clicks, keys and drop events. Both get a UTC calendar with a chosen locale, which keeps
 * the machine's own zone and language out of the results. Task changes made through the store are
 * committed, and a view already on screen shows them only after the event loop has run. The
 * fixture has to outlive the view, so teardown destroys the view first.
 */
#include "../../KelvoState/TaskViews/BoardFixture.h"
#include "DesignSystem/DSPaintedButton.h"
#include "DesignSystem/TaskCardView.h"
#include "KelvoState/Common/DragPayload.h"
#include "KelvoState/TaskViews/TaskRowActions.h"
#include "KelvoState/TaskViews/WeekBoardState.h"
#include "KelvoViews/TaskViews/FoldHeaderButton.h"
#include "KelvoViews/TaskViews/TaskDetailPanelFactory.h"
#include "KelvoViews/TaskViews/WeekBoardView.h"
#include "KelvoViews/TaskViews/WeekDayColumn.h"
#include "KelvoViews/TaskViews/WeekSuggestedStrip.h"
#include "KelvoViews/TaskViews/WeekTaskCardView.h"
#include "KelvoViews/ViewKit/ToolbarIcon.h"
#include "KelvoViews/ViewKit/ViewEnvironment.h"
#include "PersistenceKit/UserDefaults.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

using namespace kelvo;
using kelvo::test::BoardFixture;

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates); // weeks begin on Sunday
const QLocale german(QLocale::German, QLocale::Germany); // weeks begin on Monday

// Leaving out the time gives midnight, the form in which the board writes due dates: utc(2027, 1,
// 1) is what a task added in Friday's column must carry.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

// Takes the place of the real detail panel, so selecting a task needs nothing but a label. The
// label is parented to the widget passed in, which therefore owns it.
class FakePanels final : public TaskDetailPanelFactory
{
public:
    QWidget *makeTaskDetailPanel(TodoTask &task, QWidget *parent) override
    {
        auto *panel = new QLabel(task.title(), parent);
        panel->setFixedWidth(240);
        return panel;
    }
};

} // namespace

// The week board over a real store: the week arithmetic in two locales, the
// columns and the Suggested strip, the inline new-task field, drops, the
// strip's fold and the dismissal click.
class TestWeekBoard : public QObject
{
    Q_OBJECT

private:
    // The view holds pointers into the fixture, so the fixture may only go after the view. Reverse
    // member destruction gives that order, and cleanup() repeats it explicitly after each test.
    std::unique_ptr<BoardFixture> m_fixture;
    std::unique_ptr<WeekBoardView> m_view;
    FakePanels m_panels;
    BoardFixture &f() { return *m_fixture; }

    // Builds the board's logic without a window. A test that uses it reads results straight after
    // each call and need not wait for the event loop.
    std::unique_ptr<WeekBoardState> state(const QLocale &locale = german)
    {
        auto board = std::make_unique<WeekBoardState>(f().workspace(), f().settings(), &f().sync());
        // The locale is captured by value because the board calls the source later, when the
        // reference passed to state() may no longer be valid.
        board->setCalendarSource([locale] { return Calendar(QTimeZone::utc(), locale); });
        return board;
    }

    // Builds a fresh view over the current fixture, replacing an earlier one. Calling it again
    // within a test therefore shows what a new board reads from the same store and defaults.
    void show(const QLocale &locale = german, int width = 1100)
    {
        ViewEnvironment environment;
        environment.context = &f().context();
        environment.settings = &f().settings();
        environment.workspace = &f().workspace();
        environment.microsoftSync = &f().sync();
        m_view = std::make_unique<WeekBoardView>(environment, &m_panels);
        // The calendar is replaced before the window is shown, so the first visible week already
        // follows the requested locale.
        m_view->state().setCalendarSource([locale] { return Calendar(QTimeZone::utc(), locale); });
        m_view->resize(width, 700);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->activateWindow();
        // Waiting for activation matters to the typing tests: hasFocus() is true only for a widget
        // in the active window.
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    }

    // Lets the store's coalesced change notice reach the board.
    void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }

    // Keeps the order of the cards, so comparing the result with a list checks sorting as well as
    // membership.
    static QStringList titles(const QList<WeekTaskCardView *> &cards)
    {
        QStringList titles;
        for (const WeekTaskCardView *card : cards)
            titles << card->task().title();
        return titles;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so rows never
    // see one another's tasks or defaults.
    void init()
    {
        m_fixture = std::make_unique<BoardFixture>();
        // Wednesday 30 December 2026: the week runs across the new year.
        f().setNow(utc(2026, 12, 30, 10, 30));
    }
    void cleanup()
    {
        // The order matters: the view still refers to the fixture's context, settings and
        // workspace while it is being destroyed.
        m_view.reset();
        m_fixture.reset();
    }

    // The rows reach the same turn of the year from different clocks, locales and offsets. The
    // first day depends on where the locale starts its week: 30 December belongs to the week of
    // the 27th in one and of the 28th in the other.
    void weekArithmetic_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QDate>("firstDay");
        QTest::addColumn<QString>("label");
        QTest::newRow("Sunday-first, across the year end")
            << english << utc(2026, 12, 30, 10) << 0 << QDate(2026, 12, 27) << u"Dec 27 – Jan 2, 2027"_qs;
        QTest::newRow("Monday-first, across the year end")
            << german << utc(2026, 12, 30, 10) << 0 << QDate(2026, 12, 28) << u"28. Dez. – 3. Jan. 2027"_qs;
        // In a Monday week, Sunday 27 December at 23:59 is still the last day of the week begun on
        // the 21st, so one step forward must give the 28th.
        QTest::newRow("Monday-first, on the Sunday, next week")
            << german << utc(2026, 12, 27, 23, 59) << 1 << QDate(2026, 12, 28) << u"28. Dez. – 3. Jan. 2027"_qs;
        // The opposite edge: at midnight on Sunday 3 January a new Sunday week has just begun, so
        // one step back gives 27 December.
        QTest::newRow("Sunday-first, on the Sunday, last week")
            << english << utc(2027, 1, 3, 0, 0) << -1 << QDate(2026, 12, 27) << u"Dec 27 – Jan 2, 2027"_qs;
        // Wednesday 13 January lies in the week of Monday 11 January, and fourteen days earlier is
        // 28 December.
        QTest::newRow("Monday-first, two weeks back")
            << german << utc(2027, 1, 13, 12) << -2 << QDate(2026, 12, 28) << u"28. Dez. – 3. Jan. 2027"_qs;
    }
    void weekArithmetic()
    {
        QFETCH(QLocale, locale);
        QFETCH(QDateTime, now);
        QFETCH(int, offset);
        QFETCH(QDate, firstDay);
        QFETCH(QString, label);
        f().setNow(now);
        auto board = state(locale);
        // The offset is reached one week at a time through the public steps, as a user would do
        // it; an offset of 0 skips the loop and checks the opening week.
        for (int step = 0; step < qAbs(offset); ++step)
            offset > 0 ? board->showNextWeek() : board->showPreviousWeek();
        QCOMPARE(board->weekOffset(), offset);
        const QList<QDateTime> days = board->weekDays();
        QCOMPARE(days.size(), 7);
        // Whole date-times are compared, so a day that starts at anything but midnight UTC fails
        // even if its date is right.
        for (int index = 0; index < 7; ++index)
            QCOMPARE(days.at(index), QDateTime(firstDay.addDays(index), QTime(0, 0), QTimeZone::utc()));
        QCOMPARE(board->weekRangeLabel(), label);
        board->showThisWeek();
        QCOMPARE(board->weekOffset(), 0);
    }

    // Who sits in which column and who is suggested, in the shown week and
    // the weeks around it; hidden accounts drop out of both.
    void columnsAndSuggestions()
    {
        // The number passed to the fixture is the task's manual order. This task has 3 and the
        // starred one 9, yet the starred one is expected first, so manual order alone does not
        // decide a column's order. Its time of 23:59 also checks that the last minute still
        // belongs to Thursday.
        TodoTask *lateEvening = f().task(u"Late evening"_qs, 3);
        lateEvening->setDueDate(utc(2026, 12, 31, 23, 59));
        TodoTask *starred = f().task(u"Starred"_qs, 9);
        starred->setDueDate(utc(2026, 12, 31, 8));
        starred->setIsImportant(true);
        // Has a plan for the shown week but no due date, so it belongs in the suggestions and in
        // no column.
        TodoTask *plannedOnly = f().task(u"Planned only"_qs, 2);
        plannedOnly->setPlannedFor(utc(2026, 12, 31));
        TodoTask *overdue = f().task(u"Overdue"_qs, 1);
        overdue->setDueDate(utc(2026, 12, 10));
        // This task and the trashed one have due dates before the shown week, just as the overdue
        // one does. Only completion and deletion keep them out of the suggestions.
        TodoTask *doneOverdue = f().completed(u"Done overdue"_qs, 4, utc(2026, 12, 11));
        doneOverdue->setDueDate(utc(2026, 12, 9));
        TodoTask *trashed = f().task(u"Trashed"_qs, 5);
        trashed->setDueDate(utc(2026, 12, 1));
        trashed->setDeletedAt(utc(2026, 12, 2));
        TaskList *hidden = f().microsoftList(u"Work"_qs, u"acc-hidden"_qs, true);
        // By date alone the two hidden tasks would qualify, one for Thursday's column and one for
        // the suggestions, so their absence can only come from the account being hidden.
        TodoTask *hiddenTask = f().task(u"Hidden account"_qs, 0, hidden);
        hiddenTask->setDueDate(utc(2026, 12, 31, 9));
        TodoTask *hiddenOverdue = f().task(u"Hidden overdue"_qs, 0, hidden);
        hiddenOverdue->setDueDate(utc(2026, 12, 3));
        f().workspace().setSelectedTaskID(hiddenTask->id());

        auto board = state(german);
        const QList<TaskWeekColumn> columns = board->columns();
        QCOMPARE(columns.size(), 7);
        // Thursday 31 December is the fourth day of a Monday week.
        QCOMPARE(BoardFixture::titles(columns.at(3).tasks), (QStringList { u"Starred"_qs, u"Late evening"_qs }));
        // Catches a task that appears in a second column, or a planned or overdue one that strays
        // into a column; the index is printed on failure.
        for (int index : { 0, 1, 2, 4, 5, 6 })
            QVERIFY2(columns.at(index).tasks.isEmpty(), qPrintable(QString::number(index)));
        QCOMPARE(BoardFixture::titles(board->suggested()), (QStringList { u"Overdue"_qs, u"Planned only"_qs }));
        QVERIFY(board->isToday(columns.at(2).day));
        QVERIFY(!board->isToday(columns.at(3).day));
        // The selected task of a hidden account keeps its panel.
        QCOMPARE(board->selectedTask(), hiddenTask);

        board->showNextWeek();
        // The shown week is now 4 to 10 January. The plan for 31 December lies outside it, and the
        // tasks due on the 31st are not suggested either, since the clock still says the 30th.
        QCOMPARE(BoardFixture::titles(board->suggested()), QStringList { u"Overdue"_qs });
        // Returning to offset 0 first makes the three steps back count from 28 December, which
        // lands on 7 December. The task due on the 10th then falls inside the shown week.
        board->showThisWeek();
        for (int step = 0; step < 3; ++step)
            board->showPreviousWeek();
        // 7 December: the overdue task is not due yet then.
        QCOMPARE(BoardFixture::titles(board->suggested()), QStringList {});
    }

    void stepping()
    {
        show();
        QAbstractButton *thisWeek = m_view->thisWeekButton();
        QVERIFY(!thisWeek->isVisible());
        // Opens a new-task field so that the step to the next week has something to close; the
        // checks below expect both the state and the columns to have dropped it.
        m_view->columns().at(1)->addButton()->click();
        QVERIFY(m_view->columns().at(1)->newTaskField());
        m_view->nextButton()->click();
        QVERIFY(thisWeek->isVisible());
        QCOMPARE(m_view->rangeText(), u"4. Jan. – 10. Jan. 2027"_qs);
        QVERIFY(!m_view->state().addingDay());
        for (WeekDayColumn *column : m_view->columns())
            QVERIFY(!column->newTaskField());
        // The third column is now Wednesday 6 January. Being today must follow the date and not
        // the position in the week.
        QVERIFY(!m_view->columns().at(2)->isToday());
        thisWeek->click();
        QVERIFY(!thisWeek->isVisible());
        QVERIFY(m_view->columns().at(2)->isToday());
        // Compares opacity with the neighbouring column instead of naming a colour, so the palette
        // can change as long as today's column stays more opaque.
        QCOMPARE(m_view->columns().at(2)->fillColor().alphaF() > m_view->columns().at(3)->fillColor().alphaF(), true);
    }

    // Return adds and keeps the field open, with the keyboard, for the next
    // task; blank adds nothing and closes it; Escape and another column's
    // plus discard the text.
    void inlineAdd()
    {
        show();
        WeekDayColumn *friday = m_view->columns().at(4);
        friday->addButton()->click();
        QLineEdit *field = friday->newTaskField();
        QVERIFY(field);
        // Focus may arrive only once events have been handled, hence the retrying check. Keys
        // typed after it reach a field that is ready.
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, u"Buy bread"_qs);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(m_view->state().addingDay(), std::optional(friday->day()));
        settle();
        QCOMPARE(titles(friday->cards()), QStringList { u"Buy bread"_qs });
        // Column 4 of the Monday week is 1 January 2027, and the new task is due at its midnight.
        QCOMPARE(friday->cards().first()->task().dueDate(), std::optional(utc(2027, 1, 1)));
        // The same pointer must survive the refresh that adds the card. Rebuilding the field there
        // would take the keyboard away between two tasks.
        QCOMPARE(friday->newTaskField(), field);
        QVERIFY(field->hasFocus());
        QCOMPARE(field->text(), QString());

        // Spaces alone count as blank: Return then ends adding, whereas after real text it keeps
        // the field open.
        QTest::keyClicks(friday->newTaskField(), u"   "_qs);
        QTest::keyClick(friday->newTaskField(), Qt::Key_Return);
        QVERIFY(!m_view->state().addingDay());

        friday->addButton()->click();
        QTest::keyClicks(friday->newTaskField(), u"Forget me"_qs);
        QTest::keyClick(friday->newTaskField(), Qt::Key_Escape);
        QVERIFY(!m_view->state().addingDay());
        QVERIFY(!friday->newTaskField());

        friday->addButton()->click();
        QTest::keyClicks(friday->newTaskField(), u"Switch away"_qs);
        WeekDayColumn *monday = m_view->columns().at(0);
        monday->addButton()->click();
        QVERIFY(!friday->newTaskField());
        QVERIFY(monday->newTaskField());
        QTRY_VERIFY(monday->newTaskField()->hasFocus());
        QCOMPARE(monday->newTaskField()->text(), QString());
        // Reopening the first column must give an empty field, which shows that "Switch away" was
        // discarded and not kept for later.
        friday->addButton()->click();
        QCOMPARE(friday->newTaskField()->text(), QString());

        settle();
        // Counts the whole store, so text saved by Escape or by the switch between columns would
        // show up here, whatever day it was given.
        QCOMPARE(f().context().fetch<TodoTask>().size(), 1);
    }

    // A column given another day while its field has the focus lets go of
    // the field before destroying it (the field's destructor still tells it
    // of the lost focus, when it is no line edit any more): the old day's new
    // task is given up, and the field goes with it.
    void anotherDayWithTheFieldFocused()
    {
        show();
        WeekDayColumn *tuesday = m_view->columns().at(1);
        tuesday->addButton()->click();
        // The guarded pointer turns null when the field is destroyed, which a plain pointer could
        // not report.
        const QPointer<QLineEdit> field = tuesday->newTaskField();
        QVERIFY(field);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, u"Half typed"_qs);

        const TaskWeekColumn thursday = m_view->state().columns().at(3);
        tuesday->setColumn(thursday, m_view->state().weekDays(), false);
        // No events are processed between setColumn() and this check, so the field has to be gone
        // by the time the call returns; a deferred deletion would fail here.
        QVERIFY(!field);
        QVERIFY(!tuesday->newTaskField());
        QCOMPARE(tuesday->day(), thursday.day);
        QVERIFY(!m_view->state().addingDay());
        settle();
        QVERIFY(f().context().fetch<TodoTask>().isEmpty());
    }

    void drops_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<int>("dayIndex");
        QTest::addColumn<bool>("taken");
        QTest::newRow("another day") << u"task"_qs << 5 << true;
        // Index 3 is Thursday 31 December, the task's own day. Refusing the drop also preserves
        // its time of 15:00, which a taken drop would replace with midnight.
        QTest::newRow("the same day") << u"task"_qs << 3 << false;
        QTest::newRow("a list") << u"list"_qs << 5 << false;
        QTest::newRow("a note") << u"note"_qs << 5 << false;
        QTest::newRow("nothing") << QString() << 5 << false;
    }
    void drops()
    {
        QFETCH(QString, payload);
        QFETCH(int, dayIndex);
        QFETCH(bool, taken);
        TodoTask *task = f().task(u"Move me"_qs, 0);
        task->setDueDate(utc(2026, 12, 31, 15));
        TaskList *list = f().list(u"Errands"_qs);
        Note *note = f().insert<Note>(u"text"_qs, u"A note"_qs);
        f().commit();
        // Stays empty for the "nothing" row, which covers a drop that carries no strings at all.
        QStringList strings;
        if (payload == u"task")
            strings << TaskRowActions::dragText(*task);
        else if (payload == u"list")
            strings << DragPayload::list(list->id());
        else if (payload == u"note")
            strings << DragPayload::record(note->id());
        auto board = state(german);
        const QDateTime day = board->weekDays().at(dayIndex);
        QCOMPARE(board->handleDrop(strings, day), taken);
        // A taken drop sets the due date to the start of the target day: index 5 gives 2 January
        // at 00:00. A refused one must leave 31 December, 15:00, untouched.
        QCOMPARE(task->dueDate(), taken ? std::optional(day) : std::optional(utc(2026, 12, 31, 15)));
    }

    // The columns take only the program's own drags; text from elsewhere
    // that happens to be a task id moves nothing.
    void foreignDropRefused()
    {
        TodoTask *task = f().task(u"Move me"_qs, 0);
        task->setDueDate(utc(2026, 12, 31, 15));
        f().commit();
        show();
        WeekDayColumn *saturday = m_view->columns().at(5);
        const QPoint centre = saturday->rect().center();
        // The foreign drag goes first, while the task still has its old date; after an accepted
        // drop, a wrongly accepted foreign one would change nothing and go unnoticed.
        for (bool ours : { false, true }) {
            std::unique_ptr<QMimeData> mime(ours ? DragPayload::mimeData(TaskRowActions::dragText(*task)) : new QMimeData);
            // Both drags carry the same task text. Here it is plain text only, so the way it is
            // packed is the sole difference the column can go by.
            if (!ours)
                mime->setText(TaskRowActions::dragText(*task));
            // The events are sent straight to the column, without a drag session. They only borrow
            // the mime data, which the unique pointer keeps alive until both have been handled.
            QDragEnterEvent enter(centre, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, {});
            QCoreApplication::sendEvent(saturday, &enter);
            QCOMPARE(saturday->isDropTargeted(), ours);
            QDropEvent drop(QPointF(centre), Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, {});
            QCoreApplication::sendEvent(saturday, &drop);
            QCOMPARE(drop.isAccepted(), ours);
            // The highlight must be gone after the drop in both cases, whether it had been lit by
            // the program's own drag or never lit.
            QVERIFY(!saturday->isDropTargeted());
            QCOMPARE(task->dueDate(), ours ? std::optional(utc(2027, 1, 2)) : std::optional(utc(2026, 12, 31, 15)));
        }
    }

    // The strip comes and goes with its tasks, keeps its fold in the user
    // defaults and counts its cards.
    void suggestedStrip()
    {
        show();
        QVERIFY(!m_view->suggestedStrip());
        TodoTask *overdue = f().task(u"Overdue"_qs, 0);
        overdue->setDueDate(utc(2026, 12, 1));
        TodoTask *planned = f().task(u"Planned"_qs, 1);
        // A reminder within the shown week, with no due date, is enough to be suggested.
        planned->setReminderDate(utc(2027, 1, 2, 9));
        f().commit();
        settle();
        WeekSuggestedStrip *strip = m_view->suggestedStrip();
        QVERIFY(strip);
        QCOMPARE(strip->header()->count(), 2);
        QCOMPARE(titles(strip->cards()), (QStringList { u"Overdue"_qs, u"Planned"_qs }));
        QCOMPARE(strip->cards().first()->width(), WeekSuggestedStrip::cardWidth);
        QVERIFY(strip->scrollArea()->isVisible());

        strip->header()->click();
        QVERIFY(!strip->scrollArea()->isVisible());
        QVERIFY(!strip->header()->isExpanded());
        QCOMPARE(f().workspace().defaults().boolValue(WeekBoardState::suggestedCollapsedKey), std::optional(true));

        // Another board opens folded too, and nothing suggested hides it all.
        m_view.reset();
        // 29 December is already past for a clock at the 30th, but it lies in the shown week. The
        // task therefore moves from the suggestions to Tuesday's column, and with the reminder
        // cleared the strip has nothing left.
        overdue->setDueDate(utc(2026, 12, 29));
        planned->setReminderDate(std::nullopt);
        f().commit();
        show();
        QVERIFY(!m_view->suggestedStrip());
        overdue->setDueDate(utc(2026, 12, 1));
        f().commit();
        settle();
        QVERIFY(m_view->suggestedStrip());
        // The strip is created anew here, by a second view, so its fold can only come from the
        // stored default.
        QVERIFY(!m_view->suggestedStrip()->scrollArea()->isVisible());
    }

    // A large library suggests thousands of overdue tasks: the row keeps the
    // width and the height of all their cards, but only the cards within
    // reach of what is shown are widgets, and scrolling brings the others.
    void longSuggestedRow()
    {
        const int count = 300;
        for (int i = 0; i < count; ++i)
            f().task(u"Overdue %1"_qs.arg(i), i)->setDueDate(utc(2026, 12, 1));
        // The tallest card lies at the far end: its title takes three lines.
        f().task(u"Overdue %1 with a title long enough to take three lines of a narrow card"_qs.arg(count), count)
            ->setDueDate(utc(2026, 12, 1));
        f().commit();
        show();
        WeekSuggestedStrip *strip = m_view->suggestedStrip();
        QVERIFY(strip);
        QCOMPARE(strip->header()->count(), count + 1);
        QScrollArea *area = strip->scrollArea();
        QScrollBar *bar = area->horizontalScrollBar();
        const int pitch = WeekSuggestedStrip::cardWidth + WeekSuggestedStrip::cardSpacing;
        // The content is as wide as if all 301 cards existed, with no spacing after the last, so
        // the scroll bar has its full range from the start.
        QCOMPARE(area->widget()->width(), (count + 1) * pitch - WeekSuggestedStrip::cardSpacing);

        // The cards built are consecutive, each in its place, and cover what
        // the strip shows.
        const auto checkShown = [&] {
            const QList<WeekTaskCardView *> cards = strip->cards();
            QVERIFY(!cards.isEmpty());
            // The bound of 40 leaves room for cards built just beyond the edges while still
            // failing if the row builds anything near all 301.
            QVERIFY2(cards.size() < 40, qPrintable(QString::number(cards.size())));
            // The second word of a title is the task's index, so "Overdue 17" gives 17. From the
            // first card's index the loop derives the expected index and x position of the ones
            // after it.
            const int first = cards.first()->task().title().section(u' ', 1, 1).toInt();
            for (qsizetype i = 0; i < cards.size(); ++i) {
                QCOMPARE(cards[i]->task().title().section(u' ', 1, 1).toInt(), first + int(i));
                QCOMPARE(cards[i]->x(), (first + int(i)) * pitch);
                QVERIFY(cards[i]->isVisible());
            }
            QVERIFY(cards.first()->x() <= bar->value());
            // At the far end the content may stop before the viewport does, hence the smaller of
            // the two edges. The 1 is taken off because QRect::right() is left plus width minus 1.
            QVERIFY(cards.last()->geometry().right() >= std::min(bar->value() + area->viewport()->width(),
                                                          area->widget()->width()) - 1);
        };
        checkShown();
        // A failed check inside the lambda returns only from the lambda, so the test has to ask
        // for the failure and leave by itself.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(strip->cards().first()->task().title(), u"Overdue 0"_qs);
        const QPointer<WeekTaskCardView> firstCard = strip->cards().first();
        const int shortHeight = firstCard->height();

        bar->setValue(bar->maximum() / 2);
        checkShown();
        if (QTest::currentTestFailed())
            return;
        bar->setValue(bar->maximum());
        checkShown();
        if (QTest::currentTestFailed())
            return;
        WeekTaskCardView *last = strip->cards().last();
        QCOMPARE(last->task().manualOrder(), count);
        QVERIFY(last->height() > shortHeight);
        // The row must be as high as its tallest card, or the three-line title at the end would be
        // cut off.
        QCOMPARE(area->height(), last->height());
        // The first card has scrolled far out of reach and must be destroyed, not merely hidden.
        // The retry allows for a deletion that happens later in the event loop.
        QTRY_VERIFY(!firstCard);
    }

    // At the width the board has in the default window (1,180 px less the
    // sidebar) the columns keep their least width and the board scrolls
    // In a window too narrow for the week, the board opens with today's
    // column in view, on every day of the week; another week opens at its
    // first day, and "This Week" brings today back.
    void todayInView()
    {
        // Counts past the end of December to keep one running number: 32 becomes 1 January, 34
        // becomes 3 January, and day - 28 is the column index from 0 to 6.
        for (int day = 28; day <= 34; ++day) {
            // Monday 28 December 2026 to Sunday 3 January 2027.
            f().setNow(day <= 31 ? utc(2026, 12, day, 10) : utc(2027, 1, day - 31, 10));
            show(german, 900);
            settle();
            QScrollArea *area = m_view->findChild<QScrollArea *>();
            // Makes sure the scroll area found is the one holding the columns, since the scroll
            // positions below would mean nothing for another.
            QVERIFY(area && area->widget() == m_view->columns().first()->parentWidget());
            QTRY_VERIFY(area->horizontalScrollBar()->maximum() > 0);
            // Maps the column into the viewport's coordinates and asks for the whole rectangle, so
            // a column that is only partly visible does not count.
            const auto inView = [area](const QWidget *column) {
                const QRect shown(column->mapTo(area->viewport(), QPoint()), column->size());
                return area->viewport()->rect().contains(shown);
            };
            const WeekDayColumn *today = m_view->columns().at(day - 28);
            QVERIFY(today->isToday());
            QTRY_VERIFY2(inView(today), qPrintable(QString::number(day)));
            // No day's title is cut at the left, but where the week ends
            // in view.
            QVERIFY(std::any_of(m_view->columns().cbegin(), m_view->columns().cend(),
                        [area](const QWidget *column) {
                            return column->mapTo(area->viewport(), QPoint()).x() == 0;
                        })
                || area->horizontalScrollBar()->value() == area->horizontalScrollBar()->maximum());
            m_view->nextButton()->click();
            QTRY_COMPARE(area->horizontalScrollBar()->value(), 0);
            m_view->thisWeekButton()->click();
            QTRY_VERIFY2(inView(m_view->columns().at(day - 28)), qPrintable(QString::number(day)));
        }
    }

    // sideways: titles break between words, several words a line, and every
    // card names its list ("Tasks" without one).
    void columnsKeepAReadableWidth()
    {
        TaskList *errands = f().list(u"Errands"_qs);
        f().task(u"Buy #shopping bags for the picnic"_qs, 0, errands)->setDueDate(utc(2026, 12, 29, 9));
        f().task(u"Call the bank"_qs, 1)->setDueDate(utc(2026, 12, 29, 10));
        f().commit();
        show();
        m_view->resize(900, 700);
        settle();

        QScrollArea *area = nullptr;
        // The view may hold several scroll areas; the right one is recognised by its content
        // widget being the parent of the day columns.
        for (QScrollArea *scroll : m_view->findChildren<QScrollArea *>()) {
            if (scroll->widget() == m_view->columns().first()->parentWidget())
                area = scroll;
        }
        QVERIFY(area);
        QTRY_VERIFY(area->horizontalScrollBar()->maximum() > 0);
        for (const WeekDayColumn *column : m_view->columns())
            QVERIFY(column->width() >= WeekDayColumn::minimumWidth);

        const QList<WeekTaskCardView *> cards = m_view->columns().at(1)->cards();
        QCOMPARE(titles(cards), (QStringList { u"Buy #shopping bags for the picnic"_qs, u"Call the bank"_qs }));
        const QStringList lists { u"Errands"_qs, u"Tasks"_qs };
        for (qsizetype i = 0; i < cards.size(); ++i) {
            const TaskCard &card = cards[i]->cardView()->card();
            // Lays the card out again at its present width, so the line breaks examined are those
            // for the column's actual size.
            const TaskCard::Layout l = card.layout(cards[i]->cardView()->width());
            const QString title = cards[i]->task().title();
            // Stops before the last line, which ends with the title and so need not end in a
            // space.
            for (int line = 0; line + 1 < l.titleLines; ++line) {
                const QTextLine text = l.titleText->lineAt(line);
                // A text line counts its trailing space, so a break between words ends in one, and
                // a break inside a word ends in a letter.
                QVERIFY2(title.at(text.textStart() + text.textLength() - 1) == u' ', qPrintable(title));
                // Asks for at least two words a line: "Buy #shopping " passes, while "Buy " alone
                // would mean the column is too narrow.
                QVERIFY2(title.mid(text.textStart(), text.textLength()).trimmed().contains(u' '), qPrintable(title));
            }
            QStringList listNames;
            for (const TaskCard::Item &item : l.meta) {
                if (item.role == TaskCard::Role::ListName)
                    listNames << item.text;
            }
            // Comparing the whole list also rejects a name shown twice. The second task was given
            // no list and must show "Tasks".
            QCOMPARE(listNames, QStringList { lists[i] });
        }
    }

    // Cards select, complete and move between sections; a click on empty
    // board space deselects and closes the field.
    void cardsAndDismissal()
    {
        TodoTask *task = f().task(u"Call the bank"_qs, 0);
        task->setDueDate(utc(2026, 12, 29, 9));
        f().commit();
        show();
        WeekDayColumn *tuesday = m_view->columns().at(1);
        QCOMPARE(titles(tuesday->cards()), QStringList { u"Call the bank"_qs });
        WeekTaskCardView *card = tuesday->cards().first();
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() - 6));
        QCOMPARE(f().workspace().selectedTaskID(), std::optional(task->id()));
        QVERIFY(card->cardView()->card().data.isSelected);
        QVERIFY(m_view->detailPanel());

        // A field is opened while the task is still selected, so that the single click below has a
        // selection, a panel and a field to clear.
        tuesday->addButton()->click();
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(m_view->width() / 2, 12));
        QVERIFY(!f().workspace().selectedTaskID());
        QVERIFY(!m_view->detailPanel());
        QVERIFY(!m_view->state().addingDay());

        // Uses the card obtained before the selection, so selecting and deselecting must update
        // the existing card and not replace it.
        card->cardView()->toggleButton()->click();
        QVERIFY(task->isCompleted());
        settle();
        QVERIFY(tuesday->completedHeader());
        QCOMPARE(tuesday->completedHeader()->count(), 1);
        // The completed section may be folded or open according to the workspace. The header
        // counts the task either way, but its card exists only when the section is open.
        QCOMPARE(titles(tuesday->cards()), f().workspace().showsCompleted() ? QStringList { u"Call the bank"_qs }
                                                                           : QStringList {});
        // With completed tasks hidden, the header goes as well as the card, although the task is
        // still due on this day.
        f().settings().setCompletedTasksDisplay(CompletedTasksDisplay::hidden);
        settle();
        QVERIFY(!tuesday->completedHeader());
        QVERIFY(tuesday->cards().isEmpty());
    }
};

// Supplies main() and the application object the widgets need. The include after it is required
// because a class with Q_OBJECT is defined in a source file, so its generated code has to be
// compiled here.
QTEST_MAIN(TestWeekBoard)
#include "tst_weekboard.moc"
