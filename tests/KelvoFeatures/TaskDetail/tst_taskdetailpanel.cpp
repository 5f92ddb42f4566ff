#include "DetailFixture.h"
#include "KelvoFeatures/TaskViews/Detail/CompletionCircle.h"
#include "KelvoFeatures/TaskViews/Detail/DetailSymbolButton.h"
#include "KelvoFeatures/TaskViews/Detail/GrowingTextEdit.h"
#include "KelvoFeatures/TaskViews/Detail/TaskDetailPanels.h"
#include "KelvoFeatures/TaskViews/TaskBoardView.h"
#include "PersistenceKit/TaskNoteLink.h"

#include <QLabel>
#include <QTimer>

using namespace kelvo;
using kelvo::test::DetailFixture;

namespace {

const QString kA = QStringLiteral("AAAAAAAA");
const QString kB = QStringLiteral("BBBBBBBB");

// Replaces the title field's text the way a user does: select all, type.
void typeTitle(TaskDetailPanel &panel, const QString &text)
{
    GrowingTextEdit *field = panel.titleField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

} // namespace

// The panel on screen over a real store: the title row, its write-back into
// the task's line, the footer and the note field.
class TestTaskDetailPanel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DetailFixture> m_fixture;
    DetailFixture &f() { return *m_fixture; }

    // A note holding the lines of two tasks, and the two tasks bound to it.
    struct NoteTasks
    {
        Note *note = nullptr;
        TodoTask *first = nullptr;
        TodoTask *second = nullptr;
    };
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
    void init()
    {
        m_fixture = std::make_unique<DetailFixture>();
        // Short enough for a quick test, long enough that one burst of
        // synthetic keystrokes never spans it.
        f().writeBack().setDelay(std::chrono::milliseconds(150));
    }
    void cleanup() { m_fixture.reset(); }

    // A burst of keystrokes writes the note's line once, after the delay,
    // with the title of that moment; a second burst writes once more.
    // Opening the panel writes nothing.
    void titleWriteBackAfterABurst()
    {
        QCOMPARE(TaskTitleWriteBack(f().workspace()).delay(), std::chrono::milliseconds(600));
        const NoteTasks made = noteWithTwoTasks();
        QSignalSpy saves(&f().context(), &ModelContext::didSave);
        auto panel = f().panel(*made.first);
        QCOMPARE(panel->titleField()->text(), u"Call Ann"_qs);
        QTest::qWait(200);
        QVERIFY(!f().writeBack().isPending());
        QCOMPARE(saves.size(), 0);

        typeTitle(*panel, u"Call Ann today"_qs);
        QCOMPARE(made.first->title(), u"Call Ann today"_qs);
        QVERIFY(made.note->content().contains(u"Call Ann <!--"_qs));
        QTRY_VERIFY(made.note->content().contains(DetailFixture::line(kA, u"Call Ann today"_qs)));
        QCOMPARE(saves.size(), 1);

        QTest::keyClicks(panel->titleField(), u" at 9"_qs);
        QTRY_VERIFY(made.note->content().contains(DetailFixture::line(kA, u"Call Ann today at 9"_qs)));
        QCOMPARE(saves.size(), 2);
        QVERIFY(made.note->content().contains(DetailFixture::line(kB, u"Book hall"_qs)));
    }

    // Showing another task writes the previous task's waiting title at once;
    // the new task's title is not written back just for being shown.
    void switchingTasksFlushesTheWriteBack()
    {
        const NoteTasks made = noteWithTwoTasks();
        auto panel = f().panel(*made.first);
        typeTitle(*panel, u"Call Bob"_qs);
        QVERIFY(f().writeBack().isPending());
        panel->setTask(*made.second);
        QVERIFY(!f().writeBack().isPending());
        QVERIFY(made.note->content().contains(DetailFixture::line(kA, u"Call Bob"_qs)));
        QCOMPARE(panel->titleField()->text(), u"Book hall"_qs);
        QCOMPARE(made.first->title(), u"Call Bob"_qs);
        QTest::qWait(200);
        QVERIFY(!f().writeBack().isPending());
    }

    // Completing through the circle: the next occurrence only for a
    // repeating task with a due date; the done state goes into the note's
    // line for a task with a marker, else into the linked file's line.
    void completion_data()
    {
        QTest::addColumn<RepeatRule>("rule");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<bool>("next");
        QTest::newRow("daily, due") << RepeatRule::daily << true << "none" << true;
        QTest::newRow("daily, undated") << RepeatRule::daily << false << "none" << false;
        QTest::newRow("never, due") << RepeatRule::never << true << "none" << false;
        QTest::newRow("note line") << RepeatRule::never << false << "note" << false;
        QTest::newRow("file line") << RepeatRule::weekly << true << "file" << true;
    }
    void completion()
    {
        QFETCH(RepeatRule, rule);
        QFETCH(bool, dated);
        QFETCH(QString, bound);
        QFETCH(bool, next);
        const QByteArray fileOpen = (u"# Tasks\n"_qs + DetailFixture::line(kA, u"Water"_qs) + u'\n').toUtf8();
        const QByteArray fileDone = (u"# Tasks\n"_qs + DetailFixture::line(kA, u"Water"_qs, true) + u'\n').toUtf8();
        const QString file = f().writeLinked(u"tasks.md"_qs, fileOpen);
        const QString noteOpen = u"# Note\n"_qs + DetailFixture::line(kA, u"Water"_qs) + u'\n';
        Note *note = f().note(noteOpen);
        TodoTask *task = f().task(u"Water"_qs, kA, note->id());
        if (bound != u"note") {
            task->setNoteMarkerID(std::nullopt);
            task->setNoteID(std::nullopt);
        }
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
        QCOMPARE(f().context().fetch<TodoTask>().size(), next ? 2 : 1);
        QVERIFY(!f().context().hasChanges());
        QCOMPARE(note->content().contains(DetailFixture::line(kA, u"Water"_qs, true)), bound == u"note");
        QCOMPARE(kelvo::test::readFile(file), bound == u"file" ? fileDone : fileOpen);
        QTRY_COMPARE(circle->accessibleName(), u"Reopen task"_qs);
        QVERIFY(panel->titleField()->font().strikeOut());

        // Reopening inserts nothing and puts the box back.
        circle->click();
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
        task->setCreatedAt(QDateTime(QDate(2024, 3, 5), QTime(23, 0), QTimeZone::utc()));
        f().commit();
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

        QSignalSpy closes(panel.get(), &TaskDetailPanel::closeRequested);
        panel->closeButton()->click();
        QCOMPARE(closes.size(), 1);
        QCOMPARE(panel->deleteButton()->toolTip(), u"Delete task"_qs);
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
        task->setModifiedAt(DetailFixture::earlier());
        f().commit();
        auto panel = f().panel(*task);
        QCOMPARE(panel->noteField()->placeholderText(), u"Add note"_qs);
        const int empty = panel->noteField()->height();
        panel->noteField()->setFocus();
        QTest::keyClicks(panel->noteField(), u"Passport"_qs);
        QTest::keyClick(panel->noteField(), Qt::Key_Return);
        QTest::keyClicks(panel->noteField(), u"Tickets"_qs);
        QCOMPARE(task->noteText(), u"Passport\nTickets"_qs);
        QCOMPARE(task->modifiedAt(), DetailFixture::earlier());
        QVERIFY(f().context().hasChanges());
        // Three lines of height from the start; more text grows it up to
        // eight lines.
        QCOMPARE(panel->noteField()->height(), empty);
        for (int line = 0; line < 12; ++line) {
            QTest::keyClick(panel->noteField(), Qt::Key_Return);
            QTest::keyClicks(panel->noteField(), u"more"_qs);
        }
        QTRY_VERIFY(panel->noteField()->height() > empty);
        const qreal lineHeight = QFontMetricsF(panel->noteField()->font()).lineSpacing();
        QVERIFY(panel->noteField()->height() <= std::ceil(lineHeight * 8) + 1);

        panel->titleField()->setFocus();
        QTest::keyClick(panel->titleField(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(panel->titleField(), Qt::Key_Return);
        QCOMPARE(task->title(), u"Pack"_qs);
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
        QCOMPARE(board.detailPanel(), panel);
        QCOMPARE(&panel->task(), made.second);
        QVERIFY(made.note->content().contains(DetailFixture::line(kA, u"Call Cy"_qs)));

        panel->closeButton()->click();
        QCOMPARE(f().workspace().selectedTaskID(), std::optional<QUuid>());
        QTRY_VERIFY(!board.detailPanel());
    }
};

QTEST_MAIN(TestTaskDetailPanel)
#include "tst_taskdetailpanel.moc"
