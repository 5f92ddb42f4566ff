// Rows and controls of a screen that lead to another screen, used in the
// running program's main window as the user does: a press and a release of
// the pointer through the window, or Return to the control that has the
// keyboard. The screen whose handler made the switch is still inside that
// handler when the new one comes; it must stay alive until the handler is
// done, and the new screen must be there and take the keyboard. Run under
// AddressSanitizer (scripts/sanitize.sh), a screen destroyed under its own
// handler fails the row.

#include "DesignSystem/TaskCard.h"
#include "DesignSystem/TaskCardView.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Search/SearchModel.h"
#include "KelvoState/TaskViews/TaskBoardModel.h"
#include "KelvoState/TaskViews/TaskBoardState.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/EditorScreens/FileEditorScreen.h"
#include "KelvoViews/EditorScreens/NoteEditorScreen.h"
#include "KelvoViews/Search/CommandPaletteView.h"
#include "KelvoViews/Search/PaletteRowView.h"
#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/ContentView.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "KelvoViews/TaskViews/Detail/LinkedNoteCard.h"
#include "KelvoViews/TaskViews/TaskBoardDelegate.h"
#include "KelvoViews/TaskViews/TaskBoardListView.h"
#include "KelvoViews/TaskViews/TaskBoardView.h"
#include "KelvoViews/TaskViews/WeekBoardView.h"
#include "KelvoViews/TaskViews/WeekTaskCardView.h"
#include "KelvoViews/ViewKit/DetailLabelButton.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"
#include "ShellFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleOptionViewItem>

using namespace kelvo;
using namespace kelvo::test;

namespace {

const QString kMarker = QStringLiteral("5A0C1D2E-0000-4000-8000-000000000108");

QStyleOptionViewItem optionFor(TaskBoardListView *list, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    option.rect = list->visualRect(index);
    option.widget = list;
    option.font = list->font();
    option.palette = list->palette();
    return option;
}

// The first point of `area` (stepping 2 px) that `hit` accepts; null when
// none does.
std::optional<QPoint> firstPoint(const QRect &area, const std::function<bool(const QPoint &)> &hit)
{
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            if (hit(QPoint(x, y)))
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

} // namespace

class TestScreenSwitches : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<AppScenes> m_scenes;
    QString m_filePath;
    QUuid m_planNote; // "Quarry plan": tagged, holds the task line of "Sweep the floor"
    QUuid m_gravelNote; // "Gravel": tagged

    KelvoMacApp &app() { return *m_fixture->app; }
    WorkspaceState &workspace() { return app().workspace(); }
    MainWindow *window() { return m_scenes->mainWindow(); }
    ContentView *content() { return window()->contentView(); }

    // The program with two notes and a linked file that carry #quarry, the
    // task "Sweep the floor" of the first note in My Day, and tasks that
    // carry the tag in their titles (one due today, on the week's board).
    void start()
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_fixture->start();
        const QString root = QDir(m_fixture->folder.path()).canonicalPath() + QStringLiteral("/Linked");
        QVERIFY(QDir().mkpath(root));
        m_filePath = root + QStringLiteral("/Quarry log.md");
        QFile file(m_filePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Quarry log\nStones from the #quarry\n");
        file.close();
        workspace().requestLinkFolder(QUrl::fromLocalFile(root));
        QCOMPARE(app().linkedFolders().folders().size(), 1);

        ModelContext &context = app().context();
        const QDateTime now = workspace().now();
        Note *plan = context.insert(std::make_shared<Note>(
            QStringLiteral("Quarry plan\nWalk to the #quarry\n- [ ] Sweep the floor <!-- kelvo:task:%1 -->\n")
                .arg(kMarker),
            QStringLiteral("Quarry plan")));
        m_planNote = plan->id();
        m_gravelNote = context
                           .insert(std::make_shared<Note>(
                               QStringLiteral("Gravel\nMore from the #quarry\n"), QStringLiteral("Gravel")))
                           ->id();
        TodoTask *sweep = context.insert(std::make_shared<TodoTask>(QStringLiteral("Sweep the floor")));
        sweep->setNoteMarkerID(kMarker);
        sweep->setNoteID(m_planNote);
        sweep->setPlannedFor(now);
        context.insert(std::make_shared<TodoTask>(QStringLiteral("Visit the #quarry")));
        TodoTask *trip = context.insert(std::make_shared<TodoTask>(QStringLiteral("Drive to the #quarry")));
        trip->setDueDate(now);
        QVERIFY(!context.save());

        m_scenes = std::make_unique<AppScenes>(app());
        m_scenes->showMainWindow();
        window()->resize(1180, 780);
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    // Shows `selection` and waits for its screen; the board's list when it
    // is a task board.
    TaskBoardListView *show(const WorkspaceSelection &selection)
    {
        workspace().setSelection(selection);
        if (!QTest::qWaitFor(
                [&] { return content()->screenSelection() == selection && content()->screen(); }))
            return nullptr;
        auto *board = qobject_cast<TaskBoardView *>(content()->screen());
        return board ? board->list() : nullptr;
    }

    // The index of the first row of `kind` (and, for a task row, of the task
    // titled `title`), once the board lists it and has laid it out; invalid
    // when it does not come.
    static QModelIndex rowOf(
        TaskBoardListView *list, TaskBoardRow::Kind kind, const QString &title = QString())
    {
        QModelIndex found;
        const bool listed = QTest::qWaitFor(
            [&] {
                TaskBoardModel &model = list->boardModel();
                for (int row = 0; row < model.rowCount(); ++row) {
                    const TaskBoardRow &entry = model.row(row);
                    if (entry.kind == kind
                        && (title.isEmpty() || (entry.task && entry.task->title() == title))) {
                        found = model.index(row, 0);
                        return list->visualRect(found).isValid()
                            && list->viewport()->rect().contains(list->visualRect(found));
                    }
                }
                return false;
            },
            10000);
        return listed ? found : QModelIndex();
    }

    // A press and a release of the left button at `at` of `widget`, through
    // the window as the pointer makes them.
    void click(QWidget *widget, const QPoint &at)
    {
        QWindow *handle = window()->windowHandle();
        const QPoint point = widget->mapTo(window(), at);
        QTest::mousePress(handle, Qt::LeftButton, {}, point);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, point);
    }

    // Return to whatever has the keyboard, through the window.
    void pressReturn() { QTest::keyClick(window()->windowHandle(), Qt::Key_Return); }

    // Clicks the row at `index` where `hit` says (anywhere on it when no
    // `hit` is given), or makes it current and presses Return.
    void useRow(TaskBoardListView *list, const QModelIndex &index, bool byReturn,
        const std::function<bool(const QPoint &)> &hit = {})
    {
        QVERIFY(index.isValid());
        if (byReturn) {
            list->setFocus(Qt::OtherFocusReason);
            list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
            pressReturn();
            return;
        }
        const QRect row = list->visualRect(index);
        const std::optional<QPoint> at = hit ? firstPoint(row, hit) : std::optional(row.center());
        QVERIFY2(at, "no point of the row takes the click");
        click(list->viewport(), *at);
    }

    // The palette opened with Ctrl+K, `query` typed into it; then the row
    // titled `title` clicked, or Return on it as the first row.
    void usePalette(const QString &query, const QString &title, bool byReturn)
    {
        QTest::keyClick(window()->windowHandle(), Qt::Key_K, Qt::ControlModifier);
        CommandPaletteView *palette = nullptr;
        QTRY_VERIFY((palette = window()->findChild<CommandPaletteView *>()) && palette->field()->hasFocus());
        QTest::keyClicks(palette->field(), query);
        PaletteRowView *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<QWidget *> entries = palette->listEntries();
                for (QWidget *entry : entries) {
                    auto *candidate = qobject_cast<PaletteRowView *>(entry);
                    if (candidate && candidate->isVisible() && candidate->item().title == title) {
                        row = candidate;
                        return true;
                    }
                }
                return false;
            }(),
            10000);
        if (byReturn) {
            QCOMPARE(palette->items().value(palette->selectedIndex()).title, title);
            pressReturn();
        } else {
            click(row, row->rect().center());
        }
        QTRY_VERIFY(!window()->findChild<CommandPaletteView *>());
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void cleanup()
    {
        m_scenes.reset();
        m_fixture.reset();
    }

    void leadsToAnotherScreen_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("byReturn");
        for (const char *control :
            { "tag page: note row", "tag page: file row", "My Day: related note", "tag page: filter chip",
                "detail panel: linked note", "palette: command", "palette: search hit" }) {
            QTest::newRow(qPrintable(QStringLiteral("%1, clicked").arg(QLatin1StringView(control))))
                << QString::fromLatin1(control) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, Return").arg(QLatin1StringView(control))))
                << QString::fromLatin1(control) << true;
        }
        // A link in a title has no key of its own: Return on the task's row
        // or card opens the task's details.
        QTest::newRow("task board: #tag link in a title, clicked")
            << QStringLiteral("task board: tag link") << false;
        QTest::newRow("week board: #tag link on a card, clicked")
            << QStringLiteral("week board: tag link") << false;
    }

    // The switch happens inside the handler of the screen that goes; the
    // program lives on, the new screen shows and has the keyboard, and the
    // old one is gone once the handler is done.
    void leadsToAnotherScreen()
    {
        QFETCH(QString, control);
        QFETCH(bool, byReturn);
        start();
        const WorkspaceSelection tagPage
            = WorkspaceSelection::tasks(TaskScope::tag(QStringLiteral("quarry")));
        QPointer<QWidget> before;
        std::optional<WorkspaceSelection> expected;

        if (control.startsWith(u"tag page")) {
            TaskBoardListView *list = show(tagPage);
            QVERIFY(list);
            before = content()->screen();
            if (control == u"tag page: note row") {
                const QModelIndex index = rowOf(list, TaskBoardRow::Kind::taggedNote);
                QVERIFY(index.isValid());
                expected = WorkspaceSelection::note(list->boardModel().row(index.row()).noteID);
                useRow(list, index, byReturn);
            } else if (control == u"tag page: file row") {
                const QModelIndex index = rowOf(list, TaskBoardRow::Kind::taggedFile);
                QVERIFY(index.isValid());
                QCOMPARE(list->boardModel().row(index.row()).path, m_filePath);
                expected = WorkspaceSelection::file(m_filePath);
                useRow(list, index, byReturn);
            } else {
                // The chips keep the page: it shows the notes only.
                const QModelIndex index = rowOf(list, TaskBoardRow::Kind::tagChips);
                QVERIFY(index.isValid());
                expected = tagPage;
                if (byReturn) {
                    list->setFocus(Qt::OtherFocusReason);
                    QVERIFY(list->setCurrentToEnd(false));
                    QTest::keyClick(window()->windowHandle(), Qt::Key_Right);
                    QTest::keyClick(window()->windowHandle(), Qt::Key_Right);
                    pressReturn();
                } else {
                    const QRectF chip = list->boardDelegate()->chipRect(
                        optionFor(list, index), index, TagContentFilter::notesOnly);
                    QVERIFY(!chip.isEmpty());
                    click(list->viewport(), chip.center().toPoint());
                }
                QCOMPARE(list->boardModel().state().tagFilter(), TagContentFilter::notesOnly);
            }
        } else if (control == u"My Day: related note") {
            TaskBoardListView *list = show(WorkspaceSelection::tasks(TaskScope::today()));
            QVERIFY(list);
            before = content()->screen();
            const QModelIndex index = rowOf(list, TaskBoardRow::Kind::relatedNote);
            expected = WorkspaceSelection::note(m_planNote);
            useRow(list, index, byReturn, [&](const QPoint &at) {
                return list->boardDelegate()->isOnRelatedNote(optionFor(list, index), index, at);
            });
        } else if (control == u"task board: tag link") {
            TaskBoardListView *list = show(WorkspaceSelection::tasks(TaskScope::inbox()));
            QVERIFY(list);
            before = content()->screen();
            const QModelIndex index
                = rowOf(list, TaskBoardRow::Kind::task, QStringLiteral("Visit the #quarry"));
            expected = tagPage;
            useRow(list, index, false, [&](const QPoint &at) {
                return list->boardDelegate()->linkAt(optionFor(list, index), index, at).has_value();
            });
        } else if (control == u"week board: tag link") {
            workspace().setSelection(WorkspaceSelection::tasks(TaskScope::week()));
            WeekTaskCardView *card = nullptr;
            QTRY_VERIFY([&] {
                for (WeekTaskCardView *candidate : window()->findChildren<WeekTaskCardView *>()) {
                    if (candidate->isVisible() && candidate->task().title() == u"Drive to the #quarry")
                        card = candidate;
                }
                return card != nullptr;
            }());
            before = content()->screen();
            QVERIFY(qobject_cast<WeekBoardView *>(before));
            expected = tagPage;
            // Late in the week today's column stands right of where the
            // week starts: the board scrolls it into view.
            QScrollArea *area = nullptr;
            for (QWidget *up = card->parentWidget(); up && !area; up = up->parentWidget())
                area = qobject_cast<QScrollArea *>(up);
            QVERIFY(area);
            QTRY_VERIFY(area->viewport()->rect().contains(
                QRect(card->mapTo(area->viewport(), QPoint()), card->size())));
            TaskCardCompactView *view = card->cardView();
            const std::optional<QPoint> at = firstPoint(view->rect(), [&](const QPoint &point) {
                const TaskCard &title = view->card();
                return !title.linkAt(title.layout(view->width()), QPointF(point)).isEmpty();
            });
            QVERIFY2(at, "no point of the card's title holds the link");
            click(view, *at);
        } else if (control == u"detail panel: linked note") {
            TaskBoardListView *list = show(WorkspaceSelection::tasks(TaskScope::today()));
            QVERIFY(list);
            before = content()->screen();
            const QModelIndex index
                = rowOf(list, TaskBoardRow::Kind::task, QStringLiteral("Sweep the floor"));
            QVERIFY(index.isValid());
            workspace().setSelectedTaskID(list->boardModel().row(index.row()).task->id());
            LinkedNoteCard *card = nullptr;
            QTRY_VERIFY((card = content()->screen()->findChild<LinkedNoteCard *>())
                && card->noteButton()->isVisible());
            DetailLabelButton *button = card->noteButton();
            expected = WorkspaceSelection::note(m_planNote);
            if (byReturn) {
                button->setFocus(Qt::TabFocusReason);
                QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(button));
                pressReturn();
            } else {
                click(button, button->rect().center());
            }
        } else if (control == u"palette: command") {
            show(WorkspaceSelection::tasks(TaskScope::inbox()));
            before = content()->screen();
            expected = WorkspaceSelection::tasks(TaskScope::important());
            usePalette(QStringLiteral("Go to Important"), QStringLiteral("Go to Important"), byReturn);
        } else if (control == u"palette: search hit") {
            show(WorkspaceSelection::tasks(TaskScope::inbox()));
            before = content()->screen();
            QSignalSpy written(&app().searchModel(), &SearchModel::writeFinished);
            app().searchModel().rebuild();
            QVERIFY(written.wait(10000));
            expected = WorkspaceSelection::note(m_gravelNote);
            usePalette(QStringLiteral("Gravel"), QStringLiteral("Gravel"), byReturn);
        } else {
            QFAIL(qPrintable(control));
        }

        QVERIFY(expected);
        QTRY_VERIFY(content()->screenSelection() == *expected);
        QWidget *screen = content()->screen();
        QVERIFY(screen && screen->isVisible());
        if (expected->kind() == WorkspaceSelection::Kind::note) {
            auto *page = qobject_cast<NoteEditorScreen *>(screen);
            QVERIFY(page);
            QCOMPARE(page->noteID(), expected->noteID());
            QTRY_VERIFY(page->editor());
        } else if (expected->kind() == WorkspaceSelection::Kind::file) {
            auto *page = qobject_cast<FileEditorScreen *>(screen);
            QVERIFY(page);
            QTRY_VERIFY(page->editor());
        } else {
            auto *board = qobject_cast<TaskBoardView *>(screen);
            QVERIFY(board);
            QVERIFY(board->state().scope() == expected->scope());
        }
        // The screen that went is gone once its handler is done; the chips
        // keep theirs.
        if (*expected == tagPage && control.startsWith(u"tag page"))
            QCOMPARE(screen, before.data());
        else
            QTRY_VERIFY(!before);
        // The keyboard went with the screen (the palette's rows give it back
        // to where it was, which is not the old screen).
        if (!control.startsWith(u"palette"))
            QTRY_VERIFY(screen->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(window()->isVisible());
    }
};

QTEST_MAIN(TestScreenSwitches)
#include "tst_screenswitches.moc"
