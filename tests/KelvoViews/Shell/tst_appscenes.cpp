/*
 * Runs the program's windows and menus over a started app and checks what they do to the
 * workspace, the settings and open documents. Each test gets a fresh fixture from init(), then
 * builds the scenes, mostly with fake views, and acts through menu items, signals or key events.
 * Results are read from the workspace or the widgets, with a retrying check where the event loop
 * has to turn first. The scenes refer to the fixture's app, so they are built after it and must be
 * destroyed before it.
 */
#include "ShellFixture.h"

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSEnvironment.h"
#include "KelvoViews/Shell/AppMenus.h"
#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/AppTheme.h"
#include "KelvoViews/Shell/ContentView.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "KelvoViews/Shell/SettingsWindow.h"
#include "KelvoState/SystemServices/ReminderNotificationsState.h"
#include "KelvoState/SystemServices/UpdateChecker.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/EditorController.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QAbstractButton>
#include <QTimer>
#include <QStandardPaths>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// An open editor that records the commands it receives.
class RecordingEditor final : public EditorCommandTarget
{
public:
    // One entry per command, in the order received, with its argument in the text where it
    // matters, such as "wrap **" or "heading 2".
    QStringList calls;

    void toggleWrap(const QString &marker) override { calls << QStringLiteral("wrap ") + marker; }
    void setHeading(int level) override { calls << QStringLiteral("heading %1").arg(level); }
    void toggleChecklist() override { calls << QStringLiteral("checklist"); }
    void toggleBullet() override { calls << QStringLiteral("bullet"); }
    void convertLineToTask() override { calls << QStringLiteral("task"); }
    void insertEmbed(const QString &, const QString &) override { calls << QStringLiteral("embed"); }
    // The bool is formatted as a number, so switching raw mode on is recorded as "raw 1".
    void setRawMode(bool raw) override { calls << QStringLiteral("raw %1").arg(raw); }
    void restyleAll() override { }
    std::optional<EditorSelection> currentSelection() const override { return std::nullopt; }
    bool replaceExpectedText(const QString &, TextRange, const QString &) override { return false; }
    void appendText(const QString &) override { }
};

// What a user sees of one menu entry, flattened so that the whole menu bar can be compared as a
// list.
struct MenuItem
{
    QString menu;
    QString text;
    QString shortcut;
    bool enabled;
};

// Walks the bar in display order and skips separators. Each entry of the bar must have a menu,
// since its pointer is used unchecked.
QList<MenuItem> menuItems(QMenuBar *bar)
{
    QList<MenuItem> items;
    for (QAction *menuAction : bar->actions()) {
        // Drops the mnemonic marker, so "&File" is compared as "File".
        QString menu = menuAction->text().remove(u'&');
        for (QAction *action : menuAction->menu()->actions()) {
            if (action->isSeparator())
                continue;
            // In a menu text "&&" stands for one visible ampersand: "Search && Commands" becomes
            // "Search & Commands". A single "&" is left in, so a mnemonic on an item would show up
            // as a difference.
            items.append({ menu, action->text().replace(QStringLiteral("&&"), QStringLiteral("&")),
                action->shortcut().toString(QKeySequence::NativeText), action->isEnabled() });
        }
    }
    return items;
}

// Finds an item by its visible text and returns the first match over all menus. A text that isn't
// there aborts the program, so callers can trigger the result without a null check.
QAction *item(QMenuBar *bar, const QString &text)
{
    for (QAction *menuAction : bar->actions()) {
        for (QAction *action : menuAction->menu()->actions()) {
            if (action->text().replace(QStringLiteral("&&"), QStringLiteral("&")) == text)
                return action;
        }
    }
    qFatal("no menu item %s", qPrintable(text));
}

} // namespace

class TestAppScenes : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> m_fixture;
    FakeViews *m_views = nullptr; // owned by the scenes
    std::unique_ptr<AppScenes> m_scenes;

    WorkspaceState &workspace() const { return m_fixture->app->workspace(); }
    AppSettings &settings() const { return m_fixture->app->settings(); }
    // Needs makeScenes() to have run, since the main window belongs to the scenes.
    QMenuBar *menuBar() const { return m_scenes->mainWindow()->menuBar(); }

    // The palette switch is set before the scenes are built, so the menus already find the answer
    // when they are made. With it off, "Search & Commands" is disabled.
    void makeScenes(bool palette = false)
    {
        auto views = std::make_unique<FakeViews>();
        views->palette = palette;
        m_views = views.get();
        m_scenes = std::make_unique<AppScenes>(*m_fixture->app, std::move(views), std::make_unique<FakeViews>());
        m_scenes->showMainWindow();
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_fixture->start();
    }

    void cleanup()
    {
        // The scenes hold a reference to the app inside the fixture; destroying the fixture first
        // would leave them pointing at a dead object.
        m_scenes.reset();
        m_fixture.reset();
    }

    // A clicked reminder brings the main window forward, from minimised or
    // from behind another window, and shows its task; the desktop's token
    // is used for that one activation only.
    void reminderClickBringsTheWindowForward_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<QString>("token");
        QTest::newRow("minimised, with a token") << true << u"token-1"_qs;
        QTest::newRow("behind another, without a token") << false << QString();
    }
    void reminderClickBringsTheWindowForward()
    {
        QFETCH(bool, minimised);
        QFETCH(QString, token);
        makeScenes();
        MainWindow *window = m_scenes->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *list = m_fixture->app->context().insert(std::make_shared<TaskList>(u"Errands"_qs));
        auto *task = m_fixture->app->context().insert(std::make_shared<TodoTask>(u"Milk"_qs));
        task->setList(list);
        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        if (minimised)
            window->showMinimized();
        // The other window has to be seen active first. Otherwise the main window might still be
        // active from being shown, and the check after the click would prove nothing.
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        QVERIFY(!window->isActiveWindow());

        // Emitting the signal directly plays the click, as the fixture has no session bus for a
        // notification to come through.
        Q_EMIT m_fixture->app->reminderNotifications().openTaskRequested(task->id(), token);
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
        // The window state changes at once, but activation is granted by the window system later,
        // so this check retries.
        QTRY_VERIFY(window->isActiveWindow());
        QCOMPARE(workspace().selectedTaskID(), task->id());
        // A variable left set would also be inherited by any process started later.
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    }

    void menus()
    {
        makeScenes();
        // Items whose command the program lacks yet are disabled.
        const QList<MenuItem> expected {
            { "File", "New Task", "Ctrl+N", true },
            { "File", "Quick Capture to Inbox", "Ctrl+Shift+N", true },
            { "File", "New Note", "Ctrl+Alt+N", true },
            { "File", "New List", "Ctrl+Alt+Shift+L", true },
            { "File", "New Group", "", true },
            { "File", "Save", "Ctrl+S", true },
            { "File", "Export Notes…", "", true },
            { "File", "Settings…", "Ctrl+,", true },
            { "File", "Quit", "Ctrl+Q", true },
            { "View", "Toggle Sidebar", "Ctrl+Alt+S", true },
            { "Go", "Search & Commands", "Ctrl+K", false },
            { "Format", "Bold", "Ctrl+B", true },
            { "Format", "Italic", "Ctrl+I", true },
            { "Format", "Checklist", "Ctrl+Shift+L", true },
            { "Format", "Promote to Task", "Ctrl+Shift+T", true },
            { "Format", "Raw Markdown", "Ctrl+Shift+M", true },
            { "Help", "Check for Updates…", "", true },
            { "Help", "About Kelvo", "", true },
        };
        const QList<MenuItem> items = menuItems(menuBar());
        // The size is checked first: QCOMPARE leaves the function on failure, so the loop below
        // can't index past the shorter list.
        QCOMPARE(items.size(), expected.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i].menu, expected[i].menu);
            QCOMPARE(items[i].text, expected[i].text);
            QCOMPARE(items[i].shortcut, expected[i].shortcut);
            QCOMPARE(items[i].enabled, expected[i].enabled);
        }
    }

    void menuTargets()
    {
        makeScenes(true);
        QObject lifetime;
        RecordingEditor editor;
        workspace().editor()->attach(&editor, &lifetime);
        const QStringList formats { "Bold", "Italic", "Checklist", "Promote to Task", "Raw Markdown" };
        // Triggered in list order, so the recorded calls below must come in the same order. Raw
        // mode starts off, which makes the last one "raw 1".
        for (const QString &text : formats)
            item(menuBar(), text)->trigger();
        QCOMPARE(editor.calls,
            (QStringList { "wrap **", "wrap *", "checklist", "task", "raw 1" }));

        item(menuBar(), QStringLiteral("Toggle Sidebar"))->trigger();
        QVERIFY(!workspace().isSidebarVisible());

        // New Task stays on a task view and asks for the field's focus; Quick
        // Capture always goes to the Inbox.
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::important()));
        // The request is a counter, so the checks below are relative to this value: New Task makes
        // it focus + 1 and Quick Capture focus + 2.
        const int focus = workspace().newTaskFocusRequest();
        item(menuBar(), QStringLiteral("New Task"))->trigger();
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::important()));
        QCOMPARE(workspace().newTaskFocusRequest(), focus + 1);
        item(menuBar(), QStringLiteral("Quick Capture to Inbox"))->trigger();
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::inbox()));
        QCOMPARE(workspace().newTaskFocusRequest(), focus + 2);
        // A random id is enough, since only the kind of selection matters: from a note, New Task
        // has no task view to stay on and goes to the Inbox.
        workspace().setSelection(WorkspaceSelection::note(QUuid::createUuid()));
        item(menuBar(), QStringLiteral("New Task"))->trigger();
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::inbox()));

        // The items that create select what they made and start its rename.
        item(menuBar(), QStringLiteral("New List"))->trigger();
        const QList<TaskList *> lists = m_fixture->app->context().fetch<TaskList>();
        // The fixture's store starts without lists, so the single one found is the one the menu
        // item made.
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.first()->name(), QStringLiteral("Untitled list"));
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::list(lists.first()->id())));
        QCOMPARE(workspace().renamingItemID(), lists.first()->id());
        item(menuBar(), QStringLiteral("New Group"))->trigger();
        QCOMPARE(m_fixture->app->context().fetch<ListGroup>().size(), 1);
        item(menuBar(), QStringLiteral("New Note"))->trigger();
        const QList<Note *> notes = m_fixture->app->context().fetch<Note>();
        QCOMPARE(notes.size(), 1);
        QCOMPARE(workspace().selection(), WorkspaceSelection::note(notes.first()->id()));
        QAction *palette = item(menuBar(), QStringLiteral("Search & Commands"));
        // Enabled here because makeScenes(true) switched the palette on; menus() covers the other
        // case.
        QVERIFY(palette->isEnabled());
        palette->trigger();
        QVERIFY(workspace().isPaletteVisible());
        QCOMPARE(workspace().paletteMode(), WorkspaceState::PaletteMode::all);
    }

    // The check of the menu always reports; without a network, that it failed.
    void checkForUpdates()
    {
        makeScenes();
        item(menuBar(), QStringLiteral("Check for Updates…"))->trigger();
        // The offline transport fails every request, so the check ends as failed. The result may
        // arrive through the event loop, hence the retry.
        QTRY_COMPARE(m_fixture->app->updateChecker().manualCheckStatus(), UpdateChecker::ManualCheckStatus::failed);
    }

    // Without an open editor the formatting items change nothing; Raw
    // Markdown flips the controller's flag.
    void formatWithoutEditor()
    {
        makeScenes();
        item(menuBar(), QStringLiteral("Bold"))->trigger();
        item(menuBar(), QStringLiteral("Raw Markdown"))->trigger();
        // The flag lives in the controller and not in the editor, so it changes with nothing
        // attached.
        QVERIFY(workspace().editor()->isRawMarkdown());
    }

    void oneSettingsWindow()
    {
        makeScenes();
        // The window is made on first request; until then the pointer is null.
        QVERIFY(!m_scenes->settingsWindow());
        item(menuBar(), QStringLiteral("Settings…"))->trigger();
        SettingsWindow *window = m_scenes->settingsWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Settings"));
        // The window takes its content's size and keeps it.
        QCOMPARE(window->content()->objectName(), QStringLiteral("settingsView"));
        QCOMPARE(window->size(), QSize(500, 320));
        // Equal minimum and maximum sizes mean the user can't resize the window.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        // The two triggers that follow cover both cases: reopening a closed window and asking for
        // one that is already open.
        window->close();
        item(menuBar(), QStringLiteral("Settings…"))->trigger();
        item(menuBar(), QStringLiteral("Settings…"))->trigger();
        // The same pointer after a close means that closing must hide the window and not delete
        // it.
        QCOMPARE(m_scenes->settingsWindow(), window);
        QVERIFY(window->isVisible());
        int settingsWindows = 0;
        // topLevelWidgets() also lists hidden windows, so a second settings window would be
        // counted even if it weren't showing.
        for (QWidget *widget : QApplication::topLevelWidgets())
            settingsWindows += qobject_cast<SettingsWindow *>(widget) ? 1 : 0;
        QCOMPARE(settingsWindows, 1);
    }

    void quickCaptureShortcutFollowsSettings()
    {
        makeScenes();
        QAction *quickCapture = m_scenes->mainWindow()->menus()->quickCaptureAction();
        QCOMPARE(quickCapture->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+N")));
        settings().setQuickCaptureKey(QStringLiteral("j"));
        // The action follows the setting at once, with no restart and no wait.
        QCOMPARE(quickCapture->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+J")));
        // The stored modifiers replace the old ones instead of adding to them, so Shift is gone.
        settings().setQuickCaptureModifiers((Qt::ControlModifier | Qt::AltModifier).toInt());
        QCOMPARE(quickCapture->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+J")));
        // An empty key falls back to N, while the modifiers stay as set: Ctrl+Alt+N and not the
        // full default.
        settings().setQuickCaptureKey(QString());
        QCOMPARE(quickCapture->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+N")));
    }

    void themeAndAccent()
    {
        makeScenes();
        item(menuBar(), QStringLiteral("Settings…"))->trigger();
        // Taken before any theme is chosen, to compare with at the end, when the system theme must
        // bring this colour back.
        const QColor systemWindow = QApplication::palette().color(QPalette::Window);

        settings().setTheme(ThemePreference::dark);
        // The windows take the application palette at the next turn of the
        // event loop.
        QTRY_VERIFY(dsAppearance(m_scenes->mainWindow()).isDark());
        QTRY_VERIFY(dsAppearance(m_scenes->settingsWindow()).isDark());
        settings().setAccentID(QStringLiteral("blue"));
        QCOMPARE(dsAccent(m_scenes->mainWindow()->contentView()), DSAccent::blue());
        QCOMPARE(dsAccent(m_scenes->settingsWindow()), DSAccent::blue());
        // The highlight is the accent resolved for the current scheme. The blue accent is set
        // once, and after the switch to light below the same accent must be resolved again for
        // that scheme.
        QCOMPARE(QApplication::palette().color(QPalette::Highlight),
            DSAccent::blue().color().resolve(DSAppearance(DSAppearance::Scheme::Dark)));

        settings().setTheme(ThemePreference::light);
        QTRY_VERIFY(!dsAppearance(m_scenes->mainWindow()).isDark());
        QCOMPARE(QApplication::palette().color(QPalette::Highlight),
            DSAccent::blue().color().resolve(DSAppearance(DSAppearance::Scheme::Light)));
        settings().setTheme(ThemePreference::system);
        QCOMPARE(QApplication::palette().color(QPalette::Window), systemWindow);
    }

    // "Save" stores the open note's edits; "Export Notes…" asks for a folder.
    void saveAndExport()
    {
        makeScenes();
        // The test keeps its own shared pointer, so it can read the note's content after the save.
        auto note = std::make_shared<Note>(QStringLiteral("text"), QStringLiteral("Note"));
        m_fixture->app->context().insert(note);
        MarkdownDocument *document = workspace().openNote(*note);
        // The edit lives in the document until Save carries it into the note, which is what the
        // next two checks tell apart.
        document->setText(QStringLiteral("edited"));
        item(menuBar(), QStringLiteral("Save"))->trigger();
        QCOMPARE(note->content(), QStringLiteral("edited"));
        QVERIFY(!document->hasUnsavedChanges());

        item(menuBar(), QStringLiteral("Export Notes…"))->trigger();
        QVERIFY(workspace().isFilePickerPresented());
        // "inode/directory" is the MIME type for a folder, so the picker asks for a folder and not
        // a file.
        QCOMPARE(workspace().filePickerRequest()->contentTypes, QStringList { QStringLiteral("inode/directory") });
        workspace().setFilePickerPresented(false);
    }

    // Edits that cannot be written keep the program open unless the user
    // chooses to lose them.
    void quittingKeepsEditsThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("quits");
        QTest::newRow("cancel") << "Cancel" << false;
        QTest::newRow("discard") << "Discard" << true;
    }

    void quittingKeepsEditsThatCannotBeWritten()
    {
        QFETCH(QString, answer);
        QFETCH(bool, quits);
        makeScenes();
        int writes = 0;
        // A document whose save handler counts the attempt and then reports failure, so it can't
        // be saved however often it is tried.
        workspace().setDocument(std::make_unique<MarkdownDocument>(
            QStringLiteral("text"), QUrl(), [&writes](const QString &) -> std::optional<DocumentError> {
                ++writes;
                return DocumentError { DocumentError::Kind::WriteFailed, QStringLiteral("The disk is full.") };
            }));
        workspace().document()->setText(QStringLiteral("edited"));

        QString shown;
        // Queued before close() because that call blocks in the alert's own event loop. The timer
        // fires inside that loop, when the alert is the active modal widget, and answers it.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<DSAlert *>(QApplication::activeModalWidget());
            QVERIFY(box);
            shown = box->message();
            // Losing the edits is never the answer Return gives.
            QCOMPARE(box->defaultButton(), box->cancelButton());
            // The click ends the alert's loop, and only then does close() below return.
            box->button(answer)->click();
        });
        MainWindow *window = m_scenes->mainWindow();
        window->close();
        // One attempt for either answer: neither Cancel nor Discard tries the write again.
        QCOMPARE(writes, 1);
        QVERIFY(shown.contains(QStringLiteral("The disk is full.")));
        QCOMPARE(window->isVisible(), !quits);
        // Holds for Discard too: the edits are given up by quitting, not by marking the document
        // as saved.
        QVERIFY(workspace().document()->hasUnsavedChanges());
        // The quit question said it; no other alert says it again.
        QCOMPARE(workspace().lastErrorMessage(), std::nullopt);
        workspace().setDocument(nullptr); // its handler counts into this frame
    }

    void scrollBarsShowWhereTheViewIs_data()
    {
        QTest::addColumn<ThemePreference>("theme");
        QTest::newRow("light") << ThemePreference::light;
        QTest::newRow("dark") << ThemePreference::dark;
    }

    // The program's scroll bars (the editor's among them) leave one mark: a
    // handle that stands at the top while the view shows its top, and at the
    // bottom at its end. No track that could be taken for a handle, no
    // arrows.
    void scrollBarsShowWhereTheViewIs()
    {
        QFETCH(ThemePreference, theme);
        // Chosen before the windows are built, so they come up in this theme.
        settings().setTheme(theme);
        makeScenes();
        auto *area = new QPlainTextEdit(m_scenes->mainWindow());
        area->setFrameShape(QFrame::NoFrame);
        // At 200 lines the text is far taller than the 300 pixels of the area, so there is
        // something to scroll.
        area->setPlainText(QStringList(200, u"A line of a long note"_qs).join(u'\n'));
        area->setGeometry(0, 0, 400, 300);
        area->show();
        QScrollBar *bar = area->verticalScrollBar();
        // The range is known only after the text has been laid out, so wait for it before using
        // maximum().
        QTRY_VERIFY(bar->maximum() > 0);
        const QColor page = QApplication::palette().color(QPalette::Base);
        // Paints the bar over a plain page colour and returns the first and last pixel rows that
        // differ from it, or -1 and -1 when nothing was painted.
        const auto marked = [bar, &page] {
            QImage image(bar->size(), QImage::Format_RGB32);
            image.fill(page);
            // Only DrawChildren is passed, without DrawWindowBackground, so the system background
            // isn't filled in and can't count as a mark.
            bar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            std::pair<int, int> rows { -1, -1 };
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixel(x, y) != page.rgb()) {
                        // The first row is set once and the last moves on with each marked row: a
                        // handle on rows 2 to 40 gives { 2, 40 }.
                        rows = { rows.first < 0 ? y : rows.first, y };
                        break;
                    }
                }
            }
            return rows;
        };
        bar->setValue(0);
        const auto [topFirst, topLast] = marked();
        // The lower bound catches the -1 of an empty picture; the upper one allows a gap of up to
        // four rows above the handle.
        QVERIFY2(topFirst >= 0 && topFirst <= 4, qPrintable(QString::number(topFirst)));
        // A visible track or a bottom arrow would put the last marked row in the lower half and
        // fail here.
        QVERIFY2(topLast < bar->height() / 2, qPrintable(QString::number(topLast)));
        bar->setValue(bar->maximum());
        const auto [endFirst, endLast] = marked();
        QVERIFY2(endFirst > bar->height() / 2, qPrintable(QString::number(endFirst)));
        // The same gap of four rows as at the top: in a bar 300 high the last row is 299, so 295
        // is the smallest value that passes.
        QVERIFY2(endLast >= bar->height() - 5, qPrintable(QString::number(endLast)));
    }

    // Quitting and starting again shows the window, the sidebar and the
    // selection as they were.
    void reopenRestores()
    {
        makeScenes();
        MainWindow *window = m_scenes->mainWindow();
        QCOMPARE(window->size(), MainWindow::defaultSize);
        window->resize(1000, 700);
        // Set through the settings instead of by dragging the splitter; the new window must lay
        // itself out from this value.
        settings().setSidebarWidth(312);
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        window->close();
        m_scenes.reset();
        // Only the app is dropped. The fixture, with its folder and defaults object, stays, and
        // that carries the settings over to the second start.
        m_fixture->app.reset();

        // The store is opened anew in memory, so the selection restored below is one that needs no
        // saved list or note: the Inbox.
        m_fixture->start();
        makeScenes();
        QCOMPARE(m_scenes->mainWindow()->size(), QSize(1000, 700));
        QCOMPARE(settings().sidebarWidth(), 312.0);
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::inbox()));
        // The screen begins after the sidebar: the restored width of 312 plus 16 more pixels gives
        // 328.
        QCOMPARE(m_scenes->mainWindow()->contentView()->screen()->x(), 328);
    }

    // A new note's name is typed in the sidebar; once it is in, what the user
    // types next is the note's text. Renaming a note that has text leaves the
    // keyboard out of its text.
    void newNoteNameThenText_data()
    {
        QTest::addColumn<int>("endKey");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expectedBody");
        QTest::newRow("new note, Return") << int(Qt::Key_Return) << QString() << u"milk"_qs;
        // Escape keeps the typed name as well; the title check below expects "Groceries" in all
        // three rows.
        QTest::newRow("new note, Escape") << int(Qt::Key_Escape) << QString() << u"milk"_qs;
        QTest::newRow("note with text, Return") << int(Qt::Key_Return) << u"eggs"_qs << u"eggs"_qs;
    }

    void newNoteNameThenText()
    {
        QFETCH(int, endKey);
        QFETCH(QString, body);
        QFETCH(QString, expectedBody);
        // Built without the fake factories, because this test needs a real rename field and a real
        // editor to type into.
        m_scenes = std::make_unique<AppScenes>(*m_fixture->app);
        m_scenes->showMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_scenes->mainWindow()));
        workspace().newNote();
        const QUuid noteID = workspace().selection().noteID();
        // The text goes in while the rename is still open, so the note is no longer empty at the
        // moment its name is finished.
        if (!body.isEmpty()) {
            QTRY_VERIFY(workspace().document());
            workspace().document()->setText(body);
        }
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        // Sends keys to the focused window and not to a chosen widget, so where the text lands
        // shows where the focus is. toLatin1() limits it to Latin-1 characters.
        const auto type = [](const QString &text) {
            for (QChar c : text)
                QTest::keyClick(QGuiApplication::focusWindow(), c.toLatin1());
        };
        type(u"Groceries"_qs);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key(endKey));
        QTRY_VERIFY(!workspace().renamingItemID());
        // The rename has ended, but focus may move a moment later; typing at once could miss the
        // editor.
        QTest::qWait(50);
        type(u"milk"_qs);
        QCOMPARE(workspace().fetchNote(noteID)->title(), u"Groceries"_qs);
        QTRY_COMPARE(workspace().document()->text(), expectedBody);
        // With "eggs" the check above passes at once, before a stray "milk" could arrive. Waiting
        // and comparing again catches text that reaches the note late.
        QTest::qWait(50);
        QCOMPARE(workspace().document()->text(), expectedBody);
    }
};

// Creates the QApplication and runs the slots above; the moc output is included after the class
// because Q_OBJECT is used in a source file.
QTEST_MAIN(TestAppScenes)
#include "tst_appscenes.moc"
