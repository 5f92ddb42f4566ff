// The started program's window while a Microsoft list is on screen and the
// list goes away: its account signed out in the settings, the list deleted
// at Microsoft and synced, or deleted here. The window then shows what it
// shows for a list the user deletes (the Tasks board), not a board of a list
// that is gone, and the keyboard that was on the list's board is on the new
// board's field.

#include "ShellFixture.h"

#include "DesignSystem/DSAlert.h"
#include "DesignSystem/NewTaskBar.h"
#include "DesignSystem/SidebarItemRowView.h"
#include "FakeGraph/FakeGraphServer.h"
#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/TaskViews/TaskBoardState.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/MicrosoftSync/AccountsSettingsPane.h"
#include "KelvoViews/Settings/SettingsView.h"
#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/ContentView.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "KelvoViews/Shell/ModalSurfaces.h"
#include "KelvoViews/Shell/SettingsWindow.h"
#include "KelvoViews/Shell/SidebarColumn.h"
#include "KelvoViews/Sidebar/SidebarDropRow.h"
#include "KelvoViews/Sidebar/SidebarView.h"
#include "KelvoViews/TaskViews/TaskBoardView.h"
#include "PersistenceKit/MemorySecretStore.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/UuidString.h"

#include <QApplication>
#include <QCoroTask>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace kelvo;
using namespace kelvo::test;

// Plays the same scene once per row against a fake Microsoft server. The server, the program and
// its windows are made anew for each row, while the secret store is one object for the whole run.
// The small accessors look everything up at each call, so a waiting check sees the board or list
// that exists at that moment.
class TestShownListGone : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeGraphServer> m_server;
    MemorySecretStore m_keychain;
    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<AppScenes> m_scenes;
    QString m_groceriesID; // the list's id at Microsoft

    // Valid only between init() and cleanup(), since the accessors built on it do not check their
    // pointers.
    KelvoMacApp &app() const { return *m_fixture->app; }
    WorkspaceState &workspace() const { return app().workspace(); }
    MainWindow *window() const { return m_scenes->mainWindow(); }
    ContentView *content() const { return window()->contentView(); }
    // Null while the content shows a screen of another type, which is why callers wait for it
    // before using it.
    TaskBoardView *board() const { return qobject_cast<TaskBoardView *>(content()->screen()); }
    SidebarView *sidebar() const { return qobject_cast<SidebarView *>(content()->sidebarColumn()->sidebar()); }
    static QWidget *focus() { return QApplication::focusWidget(); }

    // Finds the list by its Microsoft id and gives null once it is gone, which is what the tests
    // wait for. Ask again after each step that may delete the list instead of keeping the pointer.
    TaskList *groceries() const
    {
        for (TaskList *list : app().microsoftSync().lists(m_server->userID())) {
            if (list->graphID() == m_groceriesID)
                return list;
        }
        return nullptr;
    }

    SidebarItemRowView *sidebarRow(const QString &key) const
    {
        // A missing line and a line of another widget type both end as null here.
        auto *row = qobject_cast<SidebarDropRow *>(sidebar()->lineWidget(key));
        return row ? row->rowView() : nullptr;
    }

    // A key pressed where the keyboard is, as the desktop delivers it.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // With no focus widget the key goes to the active window, so that window's shortcuts can
        // still be reached.
        QWidget *target = focus() ? focus() : QApplication::activeWindow();
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }

    static void clickButton(QAbstractButton *button)
    {
        // The null test comes first, so a button that a search did not find fails here instead of
        // being dereferenced.
        QVERIFY(button && button->isVisible() && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    // Moves the standard paths to test locations before any fixture is made, away from the user's
    // own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The fake server's user signed in, its lists synced, the window shown
    // on the Tasks board.
    void init()
    {
        m_server = std::make_unique<FakeGraphServer>();
        // The server must listen before its addresses are copied into the endpoints below.
        QVERIFY(m_server->listen());
        m_server->addList(QStringLiteral("Tasks"), QStringLiteral("defaultList"));
        m_groceriesID = m_server->addList(QStringLiteral("Groceries"));

        m_fixture = std::make_unique<ShellFixture>();
        KelvoMacApp::Environment environment = m_fixture->environment();
        GraphConfiguration endpoints { m_server->clientID() };
        endpoints.authority = m_server->authority();
        endpoints.graphBaseURL = m_server->graphBaseURL();
        // The endpoints go in before start(), which takes the environment over.
        environment.microsoftEndpoints = endpoints;
        m_fixture->start(std::move(environment));
        app().settings().setMicrosoftClientID(m_server->clientID());
        app().microsoftSync().setSecretStore(m_keychain);

        bool signedIn = false;
        // The callback stands in for the browser: it gets the sign-in address and returns the
        // redirect that the fake server answers with.
        QCoro::connect(app().microsoftSync().connect(
                           [this](QUrl url, QString) -> QCoro::Task<GraphResult<QUrl>> { co_return m_server->authorize(url); }),
            this, [&signedIn] { signedIn = true; });
        QTRY_VERIFY_WITH_TIMEOUT(signedIn, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(groceries(), 10000);
        // Waits for the first sync to finish, so that a row's own change does not meet a run still
        // in progress.
        QTRY_VERIFY_WITH_TIMEOUT(!app().microsoftSync().isRunning(), 10000);

        // Set before the windows are made, so that the main window opens on this board.
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        m_scenes = std::make_unique<AppScenes>(app());
        m_scenes->showMainWindow();
        window()->resize(1180, 780);
        window()->activateWindow();
        // Qt reports a focus widget only for an active window, and the key presses rely on it.
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    void cleanup()
    {
        // Undone in the reverse order of init(): the windows use the program, and the program
        // talks to the server.
        m_scenes.reset();
        m_fixture.reset();
        m_server.reset();
    }

    void listGoes_data()
    {
        // Selects the branch in listGoes(); a value other than "sign out" or "sync" takes the
        // deletion branch.
        QTest::addColumn<QString>("how");
        QTest::newRow("account signed out") << QStringLiteral("sign out");
        QTest::newRow("deleted at Microsoft") << QStringLiteral("sync");
        QTest::newRow("deleted here") << QStringLiteral("delete");
    }

    // The list is opened by a click on its sidebar row and the keyboard put
    // in its new-task field (Ctrl+N); then the list goes.
    void listGoes()
    {
        QFETCH(QString, how);
        // Taken while the list still exists, because the key is needed at the end to check that
        // its row is gone.
        const QString key = uuidString(groceries()->id(), u"list:");
        QTRY_VERIFY(sidebar() && sidebarRow(key));
        QTest::mouseClick(sidebarRow(key), Qt::LeftButton);
        QTRY_COMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::list(groceries()->id())));
        QTRY_VERIFY(board() && board()->newTaskBar());
        QCOMPARE(board()->state().title(), QStringLiteral("Groceries"));
        press(Qt::Key_N, Qt::ControlModifier);
        // The starting point of the test: the keyboard is in a field of the board that is about to
        // go away.
        QTRY_COMPARE(focus(), board()->newTaskBar()->lineEdit());

        if (how == u"sign out") {
            // Settings (Ctrl+,) → Accounts → "Sign Out…" → "Sign Out", then
            // Escape closes the settings.
            press(Qt::Key_Comma, Qt::ControlModifier);
            SettingsWindow *settings = nullptr;
            // The window appears some time after the key press, so the pointer is assigned anew at
            // each try.
            QTRY_VERIFY((settings = m_scenes->settingsWindow()) && settings->isVisible());
            auto *view = settings->findChild<SettingsView *>();
            QVERIFY(view);
            clickButton(view->findChild<QAbstractButton *>(SettingsView::rawValue(SettingsView::Pane::accounts)));
            QTRY_COMPARE(view->currentPane(), SettingsView::Pane::accounts);
            auto *pane = view->findChild<AccountsSettingsPane *>();
            QVERIFY(pane);
            clickButton(pane->findChild<QPushButton *>(QStringLiteral("signOut")));
            QTRY_VERIFY(pane->signOutDialog());
            QAbstractButton *confirm = nullptr;
            for (QAbstractButton *button : pane->signOutDialog()->buttons()) {
                // The whole text is compared, so "Sign Out…" with its ellipsis would not match. If
                // no button matches, confirm stays null and clickButton() fails.
                if (button->text() == u"Sign Out")
                    confirm = button;
            }
            clickButton(confirm);
            QTRY_VERIFY(!groceries());
            // Escape goes to whatever has the focus, so the dialog must have given activation back
            // to the settings first.
            QTRY_COMPARE(QApplication::activeWindow(), settings);
            press(Qt::Key_Escape);
            QTRY_VERIFY(!settings->isVisible());
            QTRY_COMPARE(QApplication::activeWindow(), window());
        } else if (how == u"sync") {
            m_server->removeList(m_groceriesID);
            // The list is gone only at the server so far; a run with no delay brings the deletion
            // here without waiting for a scheduled one.
            app().microsoftSync().requestRun(std::chrono::milliseconds(0));
            QTRY_VERIFY_WITH_TIMEOUT(!groceries(), 10000);
        } else {
            // As the row's "Delete List" asks; Return confirms in the alert.
            workspace().setPendingDeletion(WorkspaceState::PendingDeletion(groceries()));
            QTRY_VERIFY(content()->modalSurfaces()->deletionDialog());
            // Return must reach the dialog, not the new-task field that had the keyboard before.
            QTRY_COMPARE(QApplication::activeWindow(), content()->modalSurfaces()->deletionDialog());
            press(Qt::Key_Return);
            QTRY_VERIFY(!groceries());
            QTRY_COMPARE(QApplication::activeWindow(), window());
        }

        QTRY_COMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::inbox()));
        // The board is looked up again, since the one used above showed the deleted list.
        QTRY_VERIFY(board() && board()->newTaskBar());
        QCOMPARE(board()->state().title(), QStringLiteral("Tasks"));
        QTRY_VERIFY(sidebarRow(QStringLiteral("smart:inbox")));
        QVERIFY(sidebarRow(QStringLiteral("smart:inbox"))->row().isSelected);
        // Asks for the line itself, because sidebarRow() would also give null for a line of
        // another type.
        QTRY_VERIFY(!sidebar()->lineWidget(key));
        QLineEdit *field = board()->newTaskBar()->lineEdit();
        QTRY_COMPARE(focus(), field);
        // Typed into whatever has the focus, not into the field directly, so the text shows where
        // the user's keys really go.
        QTest::keyClicks(focus(), QStringLiteral("q"));
        QCOMPARE(field->text(), QStringLiteral("q"));
    }
};

// Widgets, focus and window activation need the QApplication that this macro creates.
QTEST_MAIN(TestShownListGone)
#include "tst_shownlistgone.moc"
