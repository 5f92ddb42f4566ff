/*
 * Drives a task detail panel with synthetic keystrokes and clicks, then checks what reached the
 * task, its note, a linked file and the store's saves. The test functions insert their models,
 * commit them, open a panel from the shared fixture and act through its widgets. Model changes are
 * mostly compared straight after the action, while rebuilt rows, icons and labels are often
 * awaited with QTRY because they follow once the event loop turns. Two things are watched
 * throughout: whether an edit saves or stays unsaved in the context, and whether a title waits in
 * the delayed write-back or is flushed. The fixture also holds the clock, so expected dates and
 * stamps are computed from it.
 */
#include "DetailFixture.h"
#include "../../../support/ShownText.h"

#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSEnvironment.h"
#include "KelvoViews/TaskViews/Detail/CompletionCircle.h"
#include "KelvoViews/ViewKit/DetailSymbolButton.h"
#include "KelvoViews/TaskViews/Detail/AttachmentRow.h"
#include "KelvoViews/TaskViews/Detail/DetailIconRow.h"
#include "KelvoViews/ViewKit/DetailLabelButton.h"
#include "KelvoViews/ViewKit/GrowingTextEdit.h"
#include "KelvoViews/TaskViews/Detail/LinkedNoteCard.h"
#include "KelvoViews/TaskViews/Detail/PlainLineEdit.h"
#include "KelvoViews/TaskViews/Detail/StepRow.h"
#include "KelvoState/TaskViews/Detail/TaskDetailActions.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoViews/TaskViews/Detail/TaskAttachmentsSection.h"
#include "KelvoViews/TaskViews/Detail/TaskPlanningRows.h"
#include "KelvoViews/TaskViews/Detail/TaskStepsSection.h"
#include "KelvoViews/TaskViews/Detail/TaskDetailPanels.h"
#include "KelvoViews/TaskViews/TaskBoardView.h"
#include "KelvoViews/Shell/AppTheme.h"
#include "DesignSystem/DSColor.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TaskStep.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimer>

using namespace kelvo;
using kelvo::test::DetailFixture;
using kelvo::test::shownRange;
namespace A = kelvo::TaskDetailActions;

namespace {

// Marker ids that tie a task to its line in a note or file. They differ so that a check can tell
// whose line was rewritten when one note holds both.
const QString kA = QStringLiteral("AAAAAAAA");
const QString kB = QStringLiteral("BBBBBBBB");

// Replaces the title field's text the way a user does: select all, type.
void typeTitle(TaskDetailPanel &panel, const QString &text)
{
    // Real key events go through the field's own editing path, so the model and the write-back
    // react as they do to a user. The first key replaces the selection.
    GrowingTextEdit *field = panel.titleField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

// The menu's action with this text.
QAction *item(QMenu *menu, const QString &text)
{
    // The match is exact and the first hit wins, so ellipses and capitals in the wanted text
    // count.
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    // Callers chain straight onto the result, so the item has to exist; the warning puts the name
    // of the missing one into the output.
    qWarning("No menu item %s", qUtf8Printable(text));
    return nullptr;
}

// The menu's texts in order, with a dash standing for a separator, so that one list comparison
// covers wording, order and where the groups split.
QStringList texts(QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->isSeparator() ? u"—"_qs : action->text());
    return texts;
}

} // namespace

// The panel on screen over a real store: the title row, its write-back into
// the task's line, the footer and the note field.
class TestTaskDetailPanel : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for every test function and data row, so no task, setting or clock change carries
    // over. f() may be used only between init() and cleanup(); a panel held in a local variable is
    // gone before cleanup() runs.
    std::unique_ptr<DetailFixture> m_fixture;
    DetailFixture &f() { return *m_fixture; }

    // A note holding the lines of two tasks, and the two tasks bound to it.
    struct NoteTasks
    {
        // Plain pointers to models that came from the fixture; the tests do not delete them.
        Note *note = nullptr;
        TodoTask *first = nullptr;
        TodoTask *second = nullptr;
    };
    // The note is made first because the tasks need its id. A task belongs to a line when its note
    // id and marker both match, so the marker given to line() must be the one given to task().
    NoteTasks noteWithTwoTasks()
    {
        NoteTasks made;
        made.note = f().note(u"# Plan\n"_qs + DetailFixture::line(kA, u"Call Ann"_qs) + u'\n'
            + DetailFixture::line(kB, u"Book hall"_qs) + u'\n');
        made.first = f().task(u"Call Ann"_qs, kA, made.note->id());
        made.second = f().task(u"Book hall"_qs, kB, made.note->id());
        return made;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and, for data-driven ones, before each row.
    void init()
    {
        m_fixture = std::make_unique<DetailFixture>();
        // Short enough for a quick test, long enough that one burst of
        // synthetic keystrokes never spans it.
        f().writeBack().setDelay(std::chrono::milliseconds(150));
    }
    // Qt Test runs this after a failed test too, so the next one still starts from a new store.
    void cleanup() { m_fixture.reset(); }

    // A burst of keystrokes writes the note's line once, after the delay,
    // with the title of that moment; a second burst writes once more.
    // Opening the panel writes nothing.
    void titleWriteBackAfterABurst()
    {
        // The default delay is read from a newly built object, because init() has already
        // shortened the fixture's own to 150 ms.
        QCOMPARE(TaskTitleWriteBack(f().workspace()).delay(), std::chrono::milliseconds(600));
        const NoteTasks made = noteWithTwoTasks();
        // The spy starts after the setup, so it counts only saves made from here on.
        QSignalSpy saves(&f().context(), &ModelContext::didSave);
        auto panel = f().panel(*made.first);
        QCOMPARE(panel->titleField()->text(), u"Call Ann"_qs);
        // 200 ms is longer than the 150 ms delay, so a write queued by merely opening the panel
        // would have shown up as a save by now.
        QTest::qWait(200);
        QVERIFY(!f().writeBack().isPending());
        QCOMPARE(saves.size(), 0);

        typeTitle(*panel, u"Call Ann today"_qs);
        // The task takes the new title with the typing, while the note lags behind. "Call Ann
        // <!--" matches the old title only: with "today" written in, the marker would no longer
        // follow "Ann" directly.
        QCOMPARE(made.first->title(), u"Call Ann today"_qs);
        QVERIFY(made.note->content().contains(u"Call Ann <!--"_qs));
        QTRY_VERIFY(made.note->content().contains(DetailFixture::line(kA, u"Call Ann today"_qs)));
        // Fourteen keystrokes, one save. A write per key would have counted many more.
        QCOMPARE(saves.size(), 1);

        // Nothing is selected this time, so the keys extend the title from where the cursor was
        // left, at its end.
        QTest::keyClicks(panel->titleField(), u" at 9"_qs);
        QTRY_VERIFY(made.note->content().contains(DetailFixture::line(kA, u"Call Ann today at 9"_qs)));
        QCOMPARE(saves.size(), 2);
        // The neighbour's line is intact after both writes, so the write-back changed just the
        // line carrying its own marker.
        QVERIFY(made.note->content().contains(DetailFixture::line(kB, u"Book hall"_qs)));
    }

    // Showing another task writes the previous task's waiting title at once;
    // the new task's title is not written back just for being shown.
    void switchingTasksFlushesTheWriteBack()
    {
        const NoteTasks made = noteWithTwoTasks();
        auto panel = f().panel(*made.first);
        typeTitle(*panel, u"Call Bob"_qs);
        // Proves that the first title is still waiting; otherwise the check after the switch could
        // pass because the delay had simply run out.
        QVERIFY(f().writeBack().isPending());
        panel->setTask(*made.second);
        // No event loop turns between setTask() and these checks, so the flush has to happen
        // inside setTask() itself.
        QVERIFY(!f().writeBack().isPending());
        QVERIFY(made.note->content().contains(DetailFixture::line(kA, u"Call Bob"_qs)));
        QCOMPARE(panel->titleField()->text(), u"Book hall"_qs);
        QCOMPARE(made.first->title(), u"Call Bob"_qs);
        // Waits past the 150 ms delay, so that a write-back wrongly started by showing the second
        // task would have had time to appear.
        QTest::qWait(200);
        QVERIFY(!f().writeBack().isPending());
    }

    // Completing through the circle: the next occurrence only for a
    // repeating task with a due date; the done state goes into the note's
    // line for a task with a marker, else into the linked file's line.
    void completion_data()
    {
        // "bound" names where the task's line lives: nowhere, in the note or in the linked file.
        // "next" says whether completing should leave a second task in the store.
        QTest::addColumn<RepeatRule>("rule");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<bool>("next");
        QTest::newRow("daily, due") << RepeatRule::daily << true << "none" << true;
        QTest::newRow("daily, undated") << RepeatRule::daily << false << "none" << false;
        QTest::newRow("never, due") << RepeatRule::never << true << "none" << false;
        QTest::newRow("note line") << RepeatRule::never << false << "note" << false;
        // Combines both effects: a weekly task with a due date gets its next occurrence and its
        // file line is ticked as well.
        QTest::newRow("file line") << RepeatRule::weekly << true << "file" << true;
    }
    void completion()
    {
        QFETCH(RepeatRule, rule);
        QFETCH(bool, dated);
        QFETCH(QString, bound);
        QFETCH(bool, next);
        // Whole file contents before and after, compared byte for byte below, so a change to the
        // heading or a line ending would fail too. The third argument of line() asks for the
        // ticked form.
        const QByteArray fileOpen = (u"# Tasks\n"_qs + DetailFixture::line(kA, u"Water"_qs) + u'\n').toUtf8();
        const QByteArray fileDone = (u"# Tasks\n"_qs + DetailFixture::line(kA, u"Water"_qs, true) + u'\n').toUtf8();
        const QString file = f().writeLinked(u"tasks.md"_qs, fileOpen);
        const QString noteOpen = u"# Note\n"_qs + DetailFixture::line(kA, u"Water"_qs) + u'\n';
        // The note and the file exist in every row and both hold a line with this marker. A row
        // therefore also fails if completing writes to the place the task is not bound to.
        Note *note = f().note(noteOpen);
        TodoTask *task = f().task(u"Water"_qs, kA, note->id());
        // The task starts out bound to the note. The other rows drop both the marker and the note
        // id, leaving it with no line or, further down, with the file's.
        if (bound != u"note") {
            task->setNoteMarkerID(std::nullopt);
            task->setNoteID(std::nullopt);
        }
        // For a file, the binding is a separate link object holding the task's id, the marker and
        // the path, not fields of the task.
        if (bound == u"file")
            f().insert<TaskNoteLink>(task->id(), kA, file);
        task->setRepeatRule(rule);
        if (dated)
            task->setDueDate(f().now());
        f().commit();
        auto panel = f().panel(*task);
        CompletionCircle *circle = panel->completionButton();
        QCOMPARE(circle->accessibleName(), u"Complete task"_qs);

        circle->click();
        QVERIFY(task->isCompleted());
        // The completed task stays in the store, so a repeat shows as a count of two: the finished
        // one and its successor.
        QCOMPARE(f().context().fetch<TodoTask>().size(), next ? 2 : 1);
        // Nothing is left unsaved, so the click has saved both the completion and any new
        // occurrence.
        QVERIFY(!f().context().hasChanges());
        // Comparing two truth values covers both directions: the note's line is ticked when the
        // task is bound to the note, and stays open when it is not.
        QCOMPARE(note->content().contains(DetailFixture::line(kA, u"Water"_qs, true)), bound == u"note");
        QCOMPARE(kelvo::test::readFile(file), bound == u"file" ? fileDone : fileOpen);
        QTRY_COMPARE(circle->accessibleName(), u"Reopen task"_qs);
        QVERIFY(panel->titleField()->font().strikeOut());

        // Reopening inserts nothing and puts the box back.
        circle->click();
        // The count below stays at two for a repeating task: reopening does not take back the
        // occurrence that completing made.
        QVERIFY(!task->isCompleted());
        QCOMPARE(f().context().fetch<TodoTask>().size(), next ? 2 : 1);
        QCOMPARE(note->content(), noteOpen);
        QCOMPARE(kelvo::test::readFile(file), fileOpen);
        QTRY_VERIFY(!panel->titleField()->font().strikeOut());
    }

    // The star, the footer's buttons and the created date.
    void titleRowAndFooter()
    {
        TodoTask *task = f().insert<TodoTask>(QString());
        // 23:00 in UTC is still 5 March there but already the 6th one hour further east, so the
        // label checked below depends on the zone in which the date is read.
        task->setCreatedAt(QDateTime(QDate(2024, 3, 5), QTime(23, 0), QTimeZone::utc()));
        f().commit();
        // The clock moves on after the setup, so a modified date equal to now() has to come from
        // the click on the star.
        f().setNow(f().now().addSecs(60));
        auto panel = f().panel(*task);
        QCOMPARE(panel->titleField()->placeholderText(), u"Title"_qs);
        QCOMPARE(panel->titleField()->text(), QString());
        QCOMPARE(panel->createdLabel()->text(), u"Created Mar 5, 2024"_qs);

        DetailSymbolButton *star = panel->importanceButton();
        QCOMPARE(star->accessibleName(), u"Mark as important"_qs);
        QSignalSpy saves(&f().context(), &ModelContext::didSave);
        star->click();
        QVERIFY(task->isImportant());
        QCOMPARE(task->modifiedAt(), f().now());
        QCOMPARE(saves.size(), 1);
        QCOMPARE(star->symbol(), u"star.fill"_qs);
        QCOMPARE(star->accessibleName(), u"Remove importance"_qs);

        // Close merely emits a signal and leaves the closing to whoever listens. The panel stays
        // usable, which the delete check below relies on.
        QSignalSpy closes(panel.get(), &TaskDetailPanel::closeRequested);
        panel->closeButton()->click();
        QCOMPARE(closes.size(), 1);
        QCOMPARE(panel->deleteButton()->toolTip(), u"Delete task"_qs);
        // Delete puts the task up for confirmation in the workspace. The task itself has no
        // deletion date yet, and the save count is still the one from the star.
        panel->deleteButton()->click();
        QVERIFY(f().workspace().pendingDeletion());
        QVERIFY(std::get<TodoTask *>(f().workspace().pendingDeletion()->target()) == task);
        QVERIFY(!task->deletedAt());
        QCOMPARE(saves.size(), 1);
    }

    // The note field writes noteText at once and stamps nothing; Return
    // makes no line break in the title.
    void noteAndTitleEdits()
    {
        TodoTask *task = f().insert<TodoTask>(u"Pack"_qs);
        // A known old date, so that any stamp made by the typing below would show.
        task->setModifiedAt(DetailFixture::earlier());
        f().commit();
        auto panel = f().panel(*task);
        QCOMPARE(panel->noteField()->placeholderText(), u"Add note"_qs);
        // Taken while the field is empty, as the baseline for both height checks below.
        const int empty = panel->noteField()->height();
        panel->noteField()->setFocus();
        QTest::keyClicks(panel->noteField(), u"Passport"_qs);
        QTest::keyClick(panel->noteField(), Qt::Key_Return);
        QTest::keyClicks(panel->noteField(), u"Tickets"_qs);
        QCOMPARE(task->noteText(), u"Passport\nTickets"_qs);
        QCOMPARE(task->modifiedAt(), DetailFixture::earlier());
        // The text is in the task but not yet saved; it waits in the context for a later save.
        QVERIFY(f().context().hasChanges());
        // Three lines of height from the start; more text grows it up to
        // eight lines.
        QCOMPARE(panel->noteField()->height(), empty);
        // Together with the two lines already typed this makes fourteen, well past the limit of
        // eight, so the upper bound is really reached.
        for (int line = 0; line < 12; ++line) {
            QTest::keyClick(panel->noteField(), Qt::Key_Return);
            QTest::keyClicks(panel->noteField(), u"more"_qs);
        }
        QTRY_VERIFY(panel->noteField()->height() > empty);
        // The limit follows from the font in use. With a line spacing of 17.5 it is 8 * 17.5 = 140
        // pixels, plus one pixel of tolerance for rounding.
        const qreal lineHeight = QFontMetricsF(panel->noteField()->font()).lineSpacing();
        QVERIFY(panel->noteField()->height() <= std::ceil(lineHeight * 8) + 1);

        panel->titleField()->setFocus();
        // Moves to the very end first, so a line break let through by Return would be appended to
        // the title and show in the comparison.
        QTest::keyClick(panel->titleField(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(panel->titleField(), Qt::Key_Return);
        QCOMPARE(task->title(), u"Pack"_qs);
    }

    // The steps: placeholder and progress follow the steps; Return adds a
    // trimmed step and empties the field, a blank one stays; rows toggle and
    // delete; typed text stays when the panel shows another task.
    void steps()
    {
        TodoTask *task = f().insert<TodoTask>(u"Trip"_qs);
        // A task without steps, shown at the end to see what the section keeps and what it resets.
        TodoTask *other = f().insert<TodoTask>(u"Other"_qs);
        f().commit();
        auto panel = f().panel(*task);
        TaskStepsSection *steps = panel->steps();
        PlainLineEdit *field = steps->newStepField();
        // isHidden() reports the row's own hidden flag, so the result does not depend on whether
        // the window around it is on screen.
        QVERIFY(steps->progressRow()->isHidden());
        QCOMPARE(field->placeholderText(), u"Add step"_qs);

        field->setFocus();
        // Blanks alone are no step. Return leaves them in the field rather than clearing it, which
        // is why the field is emptied by hand afterwards.
        QTest::keyClicks(field, u"   "_qs);
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(task->steps().isEmpty());
        QCOMPARE(field->text(), u"   "_qs);
        field->clear();
        // The blanks around " Film " are there to be cut off: the first row below reads "Film".
        // The field is compared without waiting, so Return empties it at once.
        for (const QString &title : { u" Film "_qs, u"Tickets"_qs, u"\tVisa"_qs }) {
            QTest::keyClicks(field, title);
            QTest::keyClick(field, Qt::Key_Return);
            QCOMPARE(field->text(), QString());
        }
        QTRY_COMPARE(steps->rows().size(), 3);
        QCOMPARE(steps->rows().first()->titleField()->text(), u"Film"_qs);
        QCOMPARE(steps->rows().last()->titleField()->text(), u"Visa"_qs);
        QVERIFY(!steps->progressRow()->isHidden());
        QCOMPARE(steps->progressText(), u"0 of 3"_qs);
        QCOMPARE(steps->progressFill(), 0.0);
        QCOMPARE(field->placeholderText(), u"Next step"_qs);

        // Moves the clock so that the modified date checked below can be told from the one left by
        // adding the steps.
        f().setNow(f().now().addSecs(60));
        QSignalSpy saves(&f().context(), &ModelContext::didSave);
        steps->rows().at(0)->completionButton()->click();
        steps->rows().at(2)->completionButton()->click();
        // Two toggles, two saves: ticking a step is saved straight away, not gathered up with
        // later changes.
        QCOMPARE(saves.size(), 2);
        QCOMPARE(task->modifiedAt(), f().now());
        QTRY_COMPARE(steps->progressText(), u"2 of 3"_qs);
        // The full bar is 72 wide, as the last check shows, so two steps of three fill 72 * 2 / 3
        // = 48.
        QCOMPARE(steps->progressFill(), 48.0);
        StepRow *first = steps->rows().at(0);
        QCOMPARE(first->completionButton()->accessibleName(), u"Reopen step"_qs);
        QVERIFY(first->titleField()->font().strikeOut());
        steps->rows().at(1)->completionButton()->click();
        QTRY_COMPARE(steps->progressFill(), 72.0);

        // Editing a title writes it at once; Return stamps and saves.
        PlainLineEdit *title = steps->rows().at(1)->titleField();
        title->setFocus();
        title->selectAll();
        QTest::keyClicks(title, u"Train tickets"_qs);
        // Reads the model directly before any Return, so typing alone must already have changed
        // the step's title.
        QCOMPARE(A::sortedSteps(*task).at(1)->title(), u"Train tickets"_qs);
        // Counted after the typing, so the difference of one belongs to Return and nothing else.
        const qsizetype before = saves.size();
        QTest::keyClick(title, Qt::Key_Return);
        QCOMPARE(saves.size(), before + 1);

        steps->rows().at(1)->deleteButton()->click();
        QTRY_COMPARE(steps->rows().size(), 2);
        QCOMPARE(task->steps().size(), 2);

        // The half-typed text belongs to the section, not to the task: it survives the switch,
        // while rows and placeholder follow the new task at once.
        QTest::keyClicks(field, u"Half typed"_qs);
        panel->setTask(*other);
        QCOMPARE(steps->rows().size(), 0);
        QCOMPARE(field->text(), u"Half typed"_qs);
        QCOMPARE(field->placeholderText(), u"Add step"_qs);
    }

    // A step too long for its row shows its start, cut at the end: when the
    // task is opened again, after the user edited it at its end and left
    // the field, and when it is only just too long (one letter cut).
    void longStepShowsItsStart_data()
    {
        // One row uses a fixed long title, the other a title measured while the test runs, because
        // how many letters fit depends on the font and the field's width.
        QTest::addColumn<bool>("justTooLong");
        QTest::newRow("long step") << false;
        QTest::newRow("only just too long") << true;
    }
    void longStepShowsItsStart()
    {
        QFETCH(bool, justTooLong);
        TodoTask *task = f().insert<TodoTask>(u"Taxes"_qs);
        TodoTask *other = f().insert<TodoTask>(u"Other"_qs);
        f().commit();
        auto panel = f().panel(*task);
        TaskStepsSection *steps = panel->steps();
        PlainLineEdit *newStep = steps->newStepField();
        // Adds a step the way a user does. The new row appears later, so callers wait for the row
        // count before they touch it.
        const auto addStep = [&](const QString &title) {
            newStep->setFocus();
            QTest::keyClicks(newStep, title);
            QTest::keyClick(newStep, Qt::Key_Return);
        };
        QString title = u"Call the accountant and ask about the quarterly VAT return deadline extension"_qs;
        if (justTooLong) {
            // The shortest start of a sentence the step's field cannot show
            // whole, and one letter more.
            addStep(u"Measure"_qs);
            QTRY_COMPARE(steps->rows().size(), 1);
            // The row's own field serves as the ruler, so the measurement has the same font and
            // width as the title that is checked later.
            PlainLineEdit *probe = steps->rows().first()->titleField();
            const QString sentence = u"Collect numbers from finance and the rest of the quarterly figures"_qs;
            qsizetype length = 1;
            // Grows the text letter by letter until the shown range no longer covers all of it. If
            // 40 letters still fit and 41 do not, the loop stops with length at 41.
            for (; length <= sentence.size(); ++length) {
                probe->setText(sentence.left(length));
                const kelvo::test::ShownRange shown = shownRange(*probe);
                if (shown.first != 0 || shown.end != length)
                    break;
            }
            // Makes sure that the loop stopped because the text was cut, not because the sentence
            // ran out, and that there is another letter to take.
            QVERIFY(length < sentence.size());
            title = sentence.left(length + 1);
            // A step's title is trimmed when it is added, so one ending in a blank would come back
            // shorter and no longer match. The loop takes more letters until the last is not a
            // blank; the sentence ends in a letter, so it ends.
            while (title.endsWith(u' '))
                title = sentence.left(title.size() + 1);
            // The ruler row has to go, because the checks below look at the first row.
            steps->rows().first()->deleteButton()->click();
            QTRY_COMPARE(steps->rows().size(), 0);
        }
        addStep(title);
        QTRY_COMPARE(steps->rows().size(), 1);

        // Captures by reference on purpose: steps is later pointed at a new panel's section and
        // title grows by " now", and the next call has to see both. The field is looked up on each
        // call because rows change when the panel shows another task.
        const auto showsStart = [&](const char *when) {
            PlainLineEdit *field = steps->rows().first()->titleField();
            QCOMPARE(field->text(), title);
            const kelvo::test::ShownRange shown = shownRange(*field);
            QVERIFY2(shown.first == 0,
                qPrintable(QString::fromLatin1(when) + u": shows from "_qs + QString::number(shown.first)
                    + u": "_qs + title.mid(shown.first)));
            // The end must be cut off as well; if the whole title fitted, a start at 0 would prove
            // nothing.
            QVERIFY2(shown.end < title.size(), when);
        };
        // Going to another task and back makes the section build its rows again. They are read
        // without waiting, so setTask() must have them ready when it returns.
        panel->setTask(*other);
        panel->setTask(*task);
        showsStart("reopened");
        // A failing check inside the lambda returns from the lambda alone, so the test function
        // has to stop itself.
        if (QTest::currentTestFailed())
            return;

        // Reopened in a panel of its own, as after a restart.
        panel = f().panel(*task);
        // The section belongs to the new panel and must be fetched again. newStep, and addStep
        // with it, still refers to the previous panel and is not used from here on.
        steps = panel->steps();
        showsStart("new panel");
        if (QTest::currentTestFailed())
            return;

        // Edited at its end, then left by Tab: the start shows again.
        PlainLineEdit *field = steps->rows().first()->titleField();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, u" now"_qs);
        title += u" now"_qs;
        // While the cursor stands at the end the field shows the end, so the check after Tab has a
        // scrolled field to bring back.
        QVERIFY(shownRange(*field).end == title.size());
        QTest::keyClick(field, Qt::Key_Tab);
        QVERIFY(!field->hasFocus());
        showsStart("left by Tab");
    }

    // Switching the theme with the panel open gives the title, the note and
    // the steps the new appearance's colours at once, both ways, and so
    // does a panel shown for another task afterwards.
    void themeSwitchWithThePanelOpen_data()
    {
        QTest::addColumn<ThemePreference>("from");
        QTest::addColumn<ThemePreference>("to");
        QTest::newRow("light to dark") << ThemePreference::light << ThemePreference::dark;
        QTest::newRow("dark to light") << ThemePreference::dark << ThemePreference::light;
    }
    void themeSwitchWithThePanelOpen()
    {
        QFETCH(ThemePreference, from);
        QFETCH(ThemePreference, to);
        // The starting theme is set before AppTheme and the panel are built, so the panel opens in
        // it and is not switched to it.
        f().settings().setTheme(from);
        AppTheme theme(f().settings());
        TodoTask *task = f().insert<TodoTask>(u"Trip"_qs);
        task->setNoteText(u"Pack light"_qs);
        TodoTask *other = f().insert<TodoTask>(u"Other"_qs);
        other->setNoteText(u"Second note"_qs);
        f().commit();
        // Each task gets a step, because the colour check reads the first step row and would have
        // none to read otherwise.
        f().workspace().taskCommands().addStep(u"Tickets"_qs, *task);
        f().workspace().taskCommands().addStep(u"Visa"_qs, *other);
        auto panel = f().panel(*task);
        QTRY_COMPARE(panel->steps()->rows().size(), 1);

        // Expected colours are resolved from the design tokens for the given appearance, not taken
        // from the panel. The step field is looked up on each call, since its row changes with the
        // task.
        const auto expectColours = [&panel](ThemePreference shown, const char *when) {
            const DSAppearance appearance(
                shown == ThemePreference::dark ? DSAppearance::Scheme::Dark : DSAppearance::Scheme::Light);
            const QColor text = DSColor::textPrimary().resolve(appearance);
            const QColor background = DSColor::windowBackground().resolve(appearance);
            const QList<std::pair<const char *, QWidget *>> fields {
                { "title", panel->titleField() },
                { "note", panel->noteField() },
                { "step", panel->steps()->rows().first()->titleField() },
            };
            for (const auto &[name, field] : fields) {
                const QString what = QStringLiteral("%1, %2").arg(QLatin1StringView(when), QLatin1StringView(name));
                QVERIFY2(field->palette().color(QPalette::Text) == text, qPrintable(what));
                QVERIFY2(field->palette().color(QPalette::Window) == background, qPrintable(what));
                // Compares the two expected colours with each other: they must be more than half
                // the lightness scale apart. 0.9 on 0.1 gives 0.8 and passes, 0.6 on 0.3 gives 0.3
                // and fails.
                QVERIFY2(std::abs(text.lightnessF() - background.lightnessF()) > 0.5, qPrintable(what));
            }
        };
        // Waits for the panel's own palette only. The colour checks that follow do not wait, so
        // the fields must have the new colours by the time the panel has them.
        const auto switchTo = [this, &panel](ThemePreference theme) {
            f().settings().setTheme(theme);
            const DSAppearance appearance(
                theme == ThemePreference::dark ? DSAppearance::Scheme::Dark : DSAppearance::Scheme::Light);
            // The application's new palette reaches the panel's widgets as
            // the event loop turns.
            QTRY_COMPARE(panel->palette().color(QPalette::Window), DSColor::windowBackground().resolve(appearance));
        };
        expectColours(from, "before the switch");
        switchTo(to);
        expectColours(to, "after the switch");
        panel->setTask(*other);
        // Waits for the second task's row, so the colour check does not read a step left from the
        // first task.
        QTRY_COMPARE(panel->steps()->rows().first()->titleField()->text(), u"Visa"_qs);
        expectColours(to, "for the next task");
        switchTo(from);
        expectColours(from, "switched back");
    }

    // My Day counts plannedFor only; adding and clearing stamp and save.
    void myDayRow()
    {
        TodoTask *task = f().insert<TodoTask>(u"Pay"_qs);
        // Due today and planned for yesterday: neither may count as My Day, so the row still
        // offers to add the task.
        task->setDueDate(f().now());
        task->setPlannedFor(f().now().addDays(-1));
        task->setModifiedAt(DetailFixture::earlier());
        f().commit();
        auto panel = f().panel(*task);
        DetailIconRow *row = panel->planning()->myDayRow();
        QCOMPARE(row->icon(), u"sun.max"_qs);
        QCOMPARE(panel->planning()->myDayButton()->title(), u"Add to My Day"_qs);
        QVERIFY(!row->isActive());
        // clearButton() is null while there is nothing to clear, so it has to be tested before
        // use.
        QVERIFY(!row->clearButton());

        QSignalSpy saves(&f().context(), &ModelContext::didSave);
        panel->planning()->myDayButton()->click();
        // The plan is stored as a day, not a moment: midnight UTC of the clock's date, whatever
        // the time of the click.
        QCOMPARE(task->plannedFor(), std::optional(QDateTime(f().now().date(), QTime(0, 0), QTimeZone::utc())));
        QCOMPARE(task->modifiedAt(), f().now());
        QCOMPARE(saves.size(), 1);
        QTRY_COMPARE(row->icon(), u"sun.max.fill"_qs);
        QCOMPARE(panel->planning()->myDayButton()->title(), u"Added to My Day"_qs);
        QVERIFY(row->clearButton());
        row->clearButton()->click();
        // Clearing leaves the plan empty; yesterday's value, overwritten by the click above, does
        // not come back.
        QCOMPARE(task->plannedFor(), std::optional<QDateTime>());
        QCOMPARE(saves.size(), 2);
        QTRY_VERIFY(!row->clearButton());
    }

    // The reminder field shows the date, hours and minutes (no seconds) in
    // the user's locale, and the whole text stays in view while the user
    // types a time into it.
    void reminderFieldShowsMinutes_data()
    {
        // The three locales differ in the order of day and month, in separators and in whether the
        // hour carries AM or PM, so both the format and the text's width vary.
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C locale") << QLocale::c();
        QTest::newRow("American English") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
    }
    void reminderFieldShowsMinutes()
    {
        QFETCH(QLocale, locale);
        // Set before the panel is built, because new widgets take the default locale. The default
        // is shared by the whole process, so the guard puts it back even when a check returns
        // early.
        QLocale::setDefault(locale);
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        TodoTask *task = f().insert<TodoTask>(u"Call"_qs);
        task->setReminderDate(QDateTime(QDate(2026, 12, 14), QTime(9, 0), QTimeZone::utc()));
        f().commit();
        auto panel = f().panel(*task);
        QDateTimeEdit *field = panel->planning()->reminderField();
        QVERIFY(field->isVisible());

        // Only these sections are required; the mask lets a locale add others, such as AM/PM.
        const QDateTimeEdit::Sections wanted = QDateTimeEdit::DaySection | QDateTimeEdit::MonthSection
            | QDateTimeEdit::YearSection | QDateTimeEdit::HourSection | QDateTimeEdit::MinuteSection;
        QCOMPARE(field->displayedSections() & wanted, wanted);
        QVERIFY2(!(field->displayedSections() & (QDateTimeEdit::SecondSection | QDateTimeEdit::MSecSection)),
            qPrintable(field->displayFormat()));
        QCOMPARE(field->text(), locale.toString(field->dateTime(), field->displayFormat()));

        // The spin box keeps its line edit protected, so it is found as a child object instead.
        auto *edit = field->findChild<QLineEdit *>();
        QVERIFY(edit);
        // The text cursor's place before the first and after the last
        // character: both inside the field unless the text has scrolled.
        const auto wholeTextInView = [edit] {
            // Measuring moves the real text cursor, so the code below sets the position anew
            // before it relies on it.
            const auto cursorAt = [edit](int position) {
                edit->setCursorPosition(position);
                return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            };
            const QRect inside = edit->contentsRect();
            return cursorAt(0) >= inside.left() && cursorAt(int(edit->text().size())) <= inside.right();
        };
        QVERIFY2(wholeTextInView(), qPrintable(edit->text()));

        // A click into the minutes and "30" typed sets them, the hour left
        // as it was: the click selects the part under it.
        field->setFocus();
        // With no seconds shown, the last colon stands right before the minutes. In a text such as
        // "12/14/2026 9:00 AM" it is at index 12, the digits are at 13 and 14, and cursor position
        // 14 lies between them.
        const qsizetype colon = edit->text().lastIndexOf(u':');
        QVERIFY(colon > 0);
        edit->setCursorPosition(int(colon) + 2); // between the minutes' digits
        const QPoint minutes = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        // Puts the cursor away from the minutes again, so their selection below has to come from
        // the mouse click.
        edit->setCursorPosition(0);
        QTest::mouseClick(edit, Qt::LeftButton, {}, minutes);
        QTRY_COMPARE(edit->selectedText(), u"00"_qs);
        QTest::keyClicks(edit, u"30"_qs);
        // Typing into one section reaches the task without Return, and the hour stays 9. The time
        // is compared in UTC, as it was set.
        QCOMPARE(task->reminderDate()->toUTC().time(), QTime(9, 30));
        QVERIFY2(wholeTextInView(), qPrintable(edit->text()));
    }

    // A date and time typed over the whole reminder field is saved as typed
    // when the user presses Return, and nothing is saved on the way.
    void reminderTypedWhole()
    {
        // The text typed below is in the American form, so the locale has to be in place before
        // the field is built.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        TodoTask *task = f().insert<TodoTask>(u"Call"_qs);
        const QDateTime before(QDate(2026, 12, 14), QTime(9, 0), QTimeZone::utc());
        task->setReminderDate(before);
        f().commit();
        auto panel = f().panel(*task);
        QDateTimeEdit *field = panel->planning()->reminderField();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, u"12/15/2026 1:09 PM"_qs);
        // Unlike typing into a single section, typing over the whole text leaves the task alone
        // until Return, so no half-read date gets stored on the way.
        QCOMPARE(task->reminderDate(), std::optional(before));
        QTest::keyClick(field, Qt::Key_Return);
        // 1:09 PM is 13:09. The expected value is built without a zone, so it means local time,
        // which is how typed text is read.
        QCOMPARE(task->reminderDate(), std::optional(QDateTime(QDate(2026, 12, 15), QTime(13, 9))));
        QCOMPARE(field->text(), u"12/15/2026 1:09 PM"_qs);

        // A form the locale does not read keeps the reminder, and the panel
        // says so under the field, lined up with it, until another task.
        QLabel *notice = panel->planning()->reminderNotice();
        QVERIFY(notice->isHidden());
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        // The same order of month, day and year, but a 24-hour time without AM or PM, so it does
        // not fit the field's format.
        QTest::keyClicks(field, u"12/21/2026 15:45"_qs);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(task->reminderDate(), std::optional(QDateTime(QDate(2026, 12, 15), QTime(13, 9))));
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->text(),
            u"\u201C12/21/2026 15:45\u201D was not read as a date and time. Type it in this form: 12/15/2026 1:09 PM"_qs);
        // Both boxes are mapped into the panel's coordinates, so they can be compared whatever
        // their parents are. The notice's contents rectangle leaves out its margins, so its text
        // area is what must line up with the field.
        const QRect fieldBox(field->mapTo(panel.get(), QPoint()), field->size());
        const QRect noticeText = notice->contentsRect().translated(notice->mapTo(panel.get(), QPoint()));
        QVERIFY(noticeText.top() >= fieldBox.bottom());
        QCOMPARE(noticeText.left(), fieldBox.left());
        TodoTask *other = f().insert<TodoTask>(u"Other"_qs);
        // The same date and time the field already has, so the notice must go because the task
        // changed and not because the value did.
        other->setReminderDate(QDateTime(QDate(2026, 12, 15), QTime(13, 9)));
        panel->setTask(*other);
        QVERIFY(notice->isHidden());
    }

    // "Remind me" sets today at the default time, tomorrow when it is past;
    // reminder and repeat edits neither stamp nor save.
    void reminderAndRepeat()
    {
        TodoTask *task = f().insert<TodoTask>(u"Call"_qs);
        task->setModifiedAt(DetailFixture::earlier());
        f().commit();
        // 540 minutes after midnight is 9:00. At 15:00 that is past, so the button has to choose
        // tomorrow at 9:00.
        f().setNow(QDateTime(f().now().date(), QTime(15, 0), QTimeZone::utc()));
        f().settings().setDefaultReminderMinutes(540);
        auto panel = f().panel(*task);
        TaskPlanningRows *rows = panel->planning();
        QVERIFY(rows->reminderField()->isHidden());
        QVERIFY(!rows->reminderRow()->clearButton());
        QSignalSpy saves(&f().context(), &ModelContext::didSave);

        rows->reminderButton()->click();
        QCOMPARE(task->reminderDate(),
            std::optional(QDateTime(f().now().date().addDays(1), QTime(9, 0), QTimeZone::utc())));
        // Button and field take turns: once a reminder is set, the field stands where the button
        // was.
        QVERIFY(!rows->reminderField()->isHidden());
        QVERIFY(rows->reminderButton()->isHidden());
        QCOMPARE(rows->reminderField()->dateTime(), *task->reminderDate());
        // Moves 9:00 on by 3600 seconds. The task follows the field's change at once, so it reads
        // 10:00 without any waiting.
        rows->reminderField()->setDateTime(task->reminderDate()->addSecs(3600));
        QCOMPARE(task->reminderDate()->time(), QTime(10, 0));
        rows->reminderRow()->clearButton()->click();
        QCOMPARE(task->reminderDate(), std::optional<QDateTime>());

        // Zero is a real time, midnight, and not "no default". It too is past at 15:00, so the
        // result is tomorrow at 0:00.
        f().settings().setDefaultReminderMinutes(0);
        rows->reminderButton()->click();
        QCOMPARE(task->reminderDate(),
            std::optional(QDateTime(f().now().date().addDays(1), QTime(0, 0), QTimeZone::utc())));

        // The caller owns the menu that is made here. It is built anew before "Never" is chosen,
        // so that it starts from the weekly rule.
        std::unique_ptr<QMenu> menu(rows->makeRepeatMenu());
        QCOMPARE(texts(menu.get()), (QStringList { u"Never"_qs, u"Daily"_qs, u"Weekly"_qs, u"Monthly"_qs, u"Yearly"_qs }));
        QVERIFY(item(menu.get(), u"Never"_qs)->isChecked());
        QVERIFY(!rows->repeatRow()->clearButton());
        item(menu.get(), u"Weekly"_qs)->trigger();
        QCOMPARE(task->repeatRule(), RepeatRule::weekly);
        QCOMPARE(rows->repeatButton()->title(), u"Weekly"_qs);
        QVERIFY(rows->repeatRow()->clearButton());
        menu.reset(rows->makeRepeatMenu());
        item(menu.get(), u"Never"_qs)->trigger();
        QCOMPARE(task->repeatRule(), RepeatRule::never);
        QVERIFY(!rows->repeatRow()->clearButton());

        // Covers everything since the panel opened: setting, changing and clearing the reminder
        // and both repeat choices wait unsaved in the context.
        QCOMPARE(saves.size(), 0);
        QCOMPARE(task->modifiedAt(), DetailFixture::earlier());
        QVERIFY(f().context().hasChanges());
    }

    // The due-date menu and its calendar, which stays open while days are
    // picked; Clear empties the date.
    void dueDateRow()
    {
        TodoTask *task = f().insert<TodoTask>(u"Rent"_qs);
        f().commit();
        auto panel = f().panel(*task);
        TaskPlanningRows *rows = panel->planning();
        QCOMPARE(rows->dueDateButton()->title(), u"Add due date"_qs);
        QVERIFY(!rows->dueDateRow()->clearButton());
        std::unique_ptr<QMenu> menu(rows->makeDueDateMenu());
        QCOMPARE(texts(menu.get()), (QStringList { u"Today"_qs, u"Tomorrow"_qs, u"Next Week"_qs, u"—"_qs, u"Choose a Date…"_qs }));
        item(menu.get(), u"Tomorrow"_qs)->trigger();
        QCOMPARE(task->dueDate(), std::optional(QDateTime(QDate(2024, 5, 16), QTime(0, 0), QTimeZone::utc())));
        QTRY_COMPARE(rows->dueDateButton()->title(), u"Due tomorrow"_qs);
        // The clock stands at Wednesday, 15 May 2024. Next week means its Monday, the 20th, and
        // not seven days on, which would be the 22nd.
        item(menu.get(), u"Next Week"_qs)->trigger();
        QCOMPARE(task->dueDate(), std::optional(QDateTime(QDate(2024, 5, 20), QTime(0, 0), QTimeZone::utc())));

        rows->dueDateRow()->clearButton()->click();
        QCOMPARE(task->dueDate(), std::optional<QDateTime>());
        rows->showDueDatePicker();
        QCalendarWidget *calendar = rows->dueDatePicker();
        QVERIFY(calendar);
        // With no due date set, the calendar opens on today.
        QCOMPARE(calendar->selectedDate(), QDate(2024, 5, 15));
        // In the accent of where it opens, today marked in the accent's text
        // colour; other days plain.
        const DSAppearance appearance = dsAppearance(panel.get());
        const DSAccent &accent = dsAccent(panel.get());
        QCOMPARE(calendar->palette().color(QPalette::Highlight), accent.color().resolve(appearance));
        QCOMPARE(calendar->palette().color(QPalette::HighlightedText), accent.onAccent().resolve(appearance));
        const QTextCharFormat today = calendar->dateTextFormat(QDate(2024, 5, 15));
        QCOMPARE(today.fontWeight(), int(QFont::Bold));
        QCOMPARE(today.foreground().color(), accent.textAccent().resolve(appearance));
        QCOMPARE(calendar->dateTextFormat(QDate(2024, 5, 16)).fontWeight(), int(QFont::Normal));
        QVERIFY(QTest::qWaitForWindowExposed(calendar->window()));
        // The signal is emitted directly, which avoids having to find a day's cell on screen. Two
        // picks in a row show that the first did not end the choosing.
        Q_EMIT calendar->clicked(QDate(2024, 6, 3));
        QCOMPARE(task->dueDate(), std::optional(QDateTime(QDate(2024, 6, 3), QTime(0, 0), QTimeZone::utc())));
        Q_EMIT calendar->clicked(QDate(2024, 6, 4));
        QCOMPARE(task->dueDate(), std::optional(QDateTime(QDate(2024, 6, 4), QTime(0, 0), QTimeZone::utc())));
        QVERIFY(calendar->isVisible());
        QTRY_COMPARE(rows->dueDateButton()->title(), u"Due Tue, Jun 4"_qs);
    }

    // The list row: "Tasks" and a muted icon without a list, no Clear; the
    // flagged-e-mail list only for a task in it; a move into a Microsoft
    // list waits for the confirmation and the row keeps the old list.
    void listRow()
    {
        // The number is the list's place in the menu: flagged 0, Home 1, Remote 2. "Tasks", which
        // stands for no list, comes before them all.
        TaskList *home = f().insert<TaskList>(u"Home"_qs, 1);
        TaskList *flagged = f().insert<TaskList>(u"Flagged email"_qs, 0);
        flagged->setSource(TaskSourceKind::microsoft);
        flagged->setGraphWellKnownName(u"flaggedEmails"_qs);
        TaskList *remote = f().insert<TaskList>(u"Remote"_qs, 2);
        remote->setSource(TaskSourceKind::microsoft);
        TodoTask *task = f().insert<TodoTask>(u"Call"_qs);
        f().commit();
        auto panel = f().panel(*task);
        TaskPlanningRows *rows = panel->planning();
        QCOMPARE(rows->listButton()->title(), u"Tasks"_qs);
        QVERIFY(!rows->listRow()->isActive());
        QVERIFY(!rows->listRow()->clearButton());
        std::unique_ptr<QMenu> menu(rows->makeListMenu());
        QCOMPARE(texts(menu.get()), (QStringList { u"Tasks"_qs, u"Home"_qs, u"Remote"_qs }));
        QVERIFY(item(menu.get(), u"Tasks"_qs)->isChecked());
        item(menu.get(), u"Home"_qs)->trigger();
        QCOMPARE(task->list(), home);
        QTRY_COMPARE(rows->listButton()->title(), u"Home"_qs);
        QVERIFY(rows->listRow()->isActive());
        // Even in a list the row has no Clear; the menu's "Tasks" entry is the way back to no
        // list.
        QVERIFY(!rows->listRow()->clearButton());

        menu.reset(rows->makeListMenu());
        item(menu.get(), u"Remote"_qs)->trigger();
        // Choosing the list only records a pending move. The task changes its list when the move
        // is confirmed, so until then both the task and the button must still say Home.
        QVERIFY(f().workspace().pendingSourceMove());
        QCOMPARE(task->list(), home);
        QCOMPARE(rows->listButton()->title(), u"Home"_qs);
        f().workspace().taskCommands().confirmPendingSourceMove();
        QCOMPARE(task->list(), remote);
        QTRY_COMPARE(rows->listButton()->title(), u"Remote"_qs);

        // Set on the model directly, because the menu does not offer this list to a task outside
        // it. Once the task is in it, a new menu does.
        task->setList(flagged);
        menu.reset(rows->makeListMenu());
        QCOMPARE(texts(menu.get()), (QStringList { u"Tasks"_qs, u"Flagged email"_qs, u"Home"_qs, u"Remote"_qs }));
    }

    // Rows oldest first, each followed by a hairline, then the paste row;
    // the kind's icon; removing drops the row.
    void attachmentRows()
    {
        TodoTask *task = f().insert<TodoTask>(u"Report"_qs);
        f().commit();
        auto panel = f().panel(*task);
        TaskAttachmentsSection *section = panel->attachments();
        QCOMPARE(section->rows().size(), 0);
        QCOMPARE(section->pasteButton()->title(), u"Paste file or image"_qs);

        TaskAttachment *drawing = f().insert<TaskAttachment>(QString(), AssetKind::drawing, QByteArray("x"));
        // Dated a day back, so the drawing sorts ahead of the photo. It has no name, so its button
        // falls back to "Attachment".
        drawing->setCreatedAt(f().now().addDays(-1));
        drawing->setTask(task);
        TaskAttachment *photo = f().insert<TaskAttachment>(u"a-rather-long-holiday-photo-name.jpeg"_qs,
            AssetKind::image, QByteArray(2048, 'x'));
        photo->setTask(task);
        f().commit();
        QTRY_COMPARE(section->rows().size(), 2);
        // Compares addresses: the row stands for the stored attachment itself, not for one that
        // merely looks alike.
        QCOMPARE(&section->rows().at(0)->attachment(), drawing);
        QCOMPARE(section->rows().at(0)->icon(), u"doc"_qs);
        QCOMPARE(section->rows().at(0)->openButton()->title(), u"Attachment"_qs);
        QCOMPARE(section->rows().at(1)->icon(), u"photo"_qs);
        QCOMPARE(section->rows().at(1)->openButton()->toolTip(), u"Open attachment"_qs);

        // Moves the clock so that the stamp below has to come from the removal.
        f().setNow(f().now().addSecs(60));
        section->rows().at(1)->removeButton()->click();
        QTRY_COMPARE(section->rows().size(), 1);
        QCOMPARE(task->attachments().size(), 1);
        QCOMPARE(task->modifiedAt(), f().now());
    }

    // The linked-note card: absent without a live note or link; the note
    // wins; a broken file link offers the repairs; Recreate asks first and
    // appends the exact line; Remove Link leaves the file untouched.
    void linkedNoteCard()
    {
        Note *note = f().note(u"text"_qs, QString());
        const QByteArray fileText = "# Plan\n";
        const QString file = f().writeLinked(u"Project Notes.md"_qs, fileText);
        TodoTask *task = f().insert<TodoTask>(u"Ship"_qs);
        f().commit();
        auto panel = f().panel(*task);
        QVERIFY(!panel->linkedNote());

        // The task gets a note and a broken file link together, to show that the note takes
        // precedence and hides the file's side.
        task->setNoteID(note->id());
        TaskNoteLink *link = f().insert<TaskNoteLink>(task->id(), u"ABCD1234"_qs, file);
        link->setState(TaskNoteLinkState::broken);
        f().commit();
        QTRY_VERIFY(panel->linkedNote());
        LinkedNoteCard *card = panel->linkedNote();
        QVERIFY(!card->noteButton()->isHidden());
        QCOMPARE(card->noteButton()->title(), u"Untitled"_qs);
        QVERIFY(card->fileButton()->isHidden());
        card->noteButton()->click();
        QCOMPARE(f().workspace().selection(), WorkspaceSelection::note(note->id()));

        // A deletion date is enough for the note to stop counting as live, though the object still
        // exists. The same card must then turn to the file link, because the checks go on using
        // its pointer.
        note->setDeletedAt(f().now());
        f().commit();
        QTRY_VERIFY(card->noteButton()->isHidden());
        QVERIFY(!card->fileButton()->isHidden());
        QCOMPARE(card->fileButton()->title(), u"Project Notes"_qs);
        QVERIFY(!card->fileButton()->isEnabled());
        QVERIFY(!card->warning()->isHidden());
        QVERIFY(card->relinkButton()->isVisible());

        card->recreateButton()->click();
        DSAlert *question = card->recreateConfirmation();
        QVERIFY(question);
        QCOMPARE(question->title(), u"Recreate the task marker?"_qs);
        QCOMPARE(question->message(), u"A task line will be appended to “Project Notes.md”."_qs);
        // Asking alone must not touch the file; it changes after the answer.
        QCOMPARE(kelvo::test::readFile(file), fileText);
        QPushButton *recreate = nullptr;
        for (QAbstractButton *button : question->buttons()) {
            if (button->text() == u"Recreate Marker")
                recreate = qobject_cast<QPushButton *>(button);
        }
        QVERIFY(recreate);
        recreate->click();
        // The old text is kept and one line added, open because the task is not completed, with
        // the marker the link already holds, so link and line match again.
        QCOMPARE(kelvo::test::readFile(file), fileText + "- [ ] Ship <!-- kelvo:task:ABCD1234 -->\n");
        QTRY_VERIFY(card->warning()->isHidden());
        QVERIFY(card->fileButton()->isEnabled());
        QVERIFY(!card->relinkButton()->isVisible());
        card->fileButton()->click();
        QCOMPARE(f().workspace().selection(), WorkspaceSelection::file(file));

        // Broken again by hand, because the repair above has hidden the buttons that Remove Link
        // belongs to.
        link->setState(TaskNoteLinkState::broken);
        f().commit();
        QTRY_VERIFY(card->removeLinkButton()->isVisible());
        const QByteArray before = kelvo::test::readFile(file);
        card->removeLinkButton()->click();
        // With the note deleted and the link gone nothing is left to show, so the card disappears.
        // The task itself stays.
        QTRY_VERIFY(!panel->linkedNote());
        QCOMPARE(kelvo::test::readFile(file), before);
        QVERIFY(!task->deletedAt());
    }

    // Quitting right after edits keeps them: the store writes the pending
    // fields and the title waiting for its line is written at once.
    void quitKeepsEdits()
    {
        const NoteTasks made = noteWithTwoTasks();
        auto panel = f().panel(*made.first);
        typeTitle(*panel, u"Call Ann at noon"_qs);
        panel->noteField()->setFocus();
        QTest::keyClicks(panel->noteField(), u"Bring slides"_qs);
        QVERIFY(f().context().hasChanges());
        QVERIFY(f().writeBack().isPending());

        // quit() has no effect before the event loop runs, so it is queued to fire as soon as
        // exec() starts. Both checks come right after exec() returns, so the edits must be written
        // during the shutdown and not by the 150 ms delay.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        QVERIFY(!f().context().hasChanges());
        QVERIFY(!f().writeBack().isPending());
        QVERIFY(made.note->content().contains(DetailFixture::line(kA, u"Call Ann at noon"_qs)));
        QCOMPARE(made.first->noteText(), u"Bring slides"_qs);
    }

    // The board with the program's panels: selecting a task opens its panel,
    // another task keeps the same panel (the waiting title written at once),
    // and Close closes it.
    void onTheBoard()
    {
        const NoteTasks made = noteWithTwoTasks();
        // These panels have a write-back of their own, so the delay set on the fixture's in init()
        // does not apply. They are declared before the board because locals are destroyed in
        // reverse order and the board holds a pointer to them.
        TaskDetailPanels panels(f().environment());
        panels.titleWriteBack().setDelay(std::chrono::milliseconds(150));
        TaskBoardView board(TaskScope::inbox(), f().environment(), &panels);
        board.resize(900, 700);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));

        f().workspace().setSelectedTaskID(made.first->id());
        auto *panel = qobject_cast<TaskDetailPanel *>(board.detailPanel());
        QVERIFY(panel);
        QCOMPARE(&panel->task(), made.first);
        panel->titleField()->setFocus();
        panel->titleField()->selectAll();
        QTest::keyClicks(panel->titleField(), u"Call Cy"_qs);
        QVERIFY(panels.titleWriteBack().isPending());

        f().workspace().setSelectedTaskID(made.second->id());
        // The same object as before, now showing the second task, so focus and half-typed text
        // need not be carried over to a new panel.
        QCOMPARE(board.detailPanel(), panel);
        QCOMPARE(&panel->task(), made.second);
        QVERIFY(made.note->content().contains(DetailFixture::line(kA, u"Call Cy"_qs)));

        panel->closeButton()->click();
        // Closing works through the selection: the button clears it at once and the board drops
        // the panel afterwards. From then on the panel pointer must not be used.
        QCOMPARE(f().workspace().selectedTaskID(), std::optional<QUuid>());
        QTRY_VERIFY(!board.detailPanel());
    }
};

// Supplies main() with an application object and runs the private slots as tests. The moc output
// is included below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestTaskDetailPanel)
#include "tst_taskdetailpanel.moc"
