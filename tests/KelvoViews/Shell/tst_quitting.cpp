// Quitting the started program while some edits cannot be stored: a linked
// file kept aside with a question, a task or a note's text that the store
// refused (a full disk, a store that refuses writes). However the user quits (Ctrl+Q, File → Quit,
// the window's close, the window manager), the program asks once, names
// what would be lost, and either ends (taking an error alert on screen with
// it) or goes on with everything kept. Each case runs the program's own
// event loop, as the program does, so that the quit's own closing of the
// windows takes part.

#include "DesignSystem/DSAlert.h"
#include "DesignSystem/NewTaskBar.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Workspace/WorkspaceSelection.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/EditorScreens/FileEditorScreen.h"
#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/ContentView.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "PersistenceKit/ModelContainer.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"
#include "ShellFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QAction *menuItem(QMenuBar *bar, const QString &text)
{
    for (QAction *menuAction : bar->actions()) {
        for (QAction *action : menuAction->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

void typeKeys(const QString &text)
{
    for (const QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        else
            QTest::keyClick(QGuiApplication::focusWindow(), c.toLatin1());
    }
}

// Exit codes of the program's loop in these tests.
constexpr int ended = 0; // the quit ended it
constexpr int goesOn = 3; // still running a while after the answer
constexpr int hung = 4; // neither, for too long

} // namespace

class TestQuitting : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<AppScenes> m_scenes;
    QString m_root;

    KelvoMacApp &app() { return *m_fixture->app; }
    WorkspaceState &workspace() { return app().workspace(); }
    MainWindow *window() { return m_scenes->mainWindow(); }

    void start()
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_fixture->start();
        m_root = QDir(m_fixture->folder.path()).canonicalPath() + QStringLiteral("/Linked");
        QVERIFY(QDir().mkpath(m_root));
        app().linkedFolders().setWatchLatency(50ms);
        workspace().requestLinkFolder(QUrl::fromLocalFile(m_root));
        m_scenes = std::make_unique<AppScenes>(app());
        m_scenes->showMainWindow();
        window()->resize(1180, 780);
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    // The user types into a linked file; another program changes it; the
    // user goes to another file, then to the Inbox. The file's edits are
    // kept aside with the question "File changed on disk".
    void keepAFile()
    {
        const QString path = m_root + QStringLiteral("/Leaving.md");
        const QString other = m_root + QStringLiteral("/Other.md");
        writeFile(path, "# Leaving\n");
        writeFile(other, "# Other\n");
        workspace().setSelection(WorkspaceSelection::file(path));
        auto *page = qobject_cast<FileEditorScreen *>(window()->contentView()->screen());
        QVERIFY(page && page->editor());
        page->editor()->textView()->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_End, Qt::ControlModifier);
        typeKeys(QStringLiteral("EDIT"));
        writeFile(path, "theirs\n");
        QTRY_VERIFY_WITH_TIMEOUT(page->diskConflictAlert() && page->diskConflictAlert()->isVisible(), 5000);
        workspace().setSelection(WorkspaceSelection::file(other));
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        QCOMPARE(workspace().keptFilePaths(), QStringList { path });
    }

    // The store refuses writes; the user types a task into the Inbox's new-task
    // field: "Something went wrong" says that it couldn't be saved.
    void typeATaskIntoARefusingStore()
    {
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        workspace().requestNewTaskFocus();
        auto *bar = window()->contentView()->screen()->findChild<NewTaskBar *>();
        QVERIFY(bar);
        QTRY_VERIFY(bar->lineEdit()->hasFocus());
        typeKeys(QStringLiteral("Buy milk\n"));
        QTRY_COMPARE(workspace().lastErrorMessage(),
            std::optional<QString>(QStringLiteral("Some changes couldn't be saved. Please try again.")));
        QVERIFY(app().context().hasChanges());
    }

    // A note the user types into while the store refuses writes.
    void typeIntoANote()
    {
        auto note = std::make_shared<Note>(QStringLiteral("# Meeting\n"), QStringLiteral("Meeting"));
        app().context().insert(note);
        QVERIFY(!app().context().save());
        app().store().container().simulateFailureForTesting(ModelContainer::SimulatedFailure::readOnly);
        workspace().setSelection(WorkspaceSelection::note(note->id()));
        auto *editor = window()->contentView()->screen()->findChild<MarkdownEditorView *>();
        QVERIFY(editor);
        editor->textView()->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_End, Qt::ControlModifier);
        typeKeys(QStringLiteral("typed"));
        QVERIFY(workspace().document()->hasUnsavedChanges());
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup()
    {
        m_scenes.reset();
        m_fixture.reset();
    }

    void asksOnceAndNamesWhatWouldBeLost_data()
    {
        QTest::addColumn<QString>("unsaved");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("answer");

        for (const char *unsaved : { "kept file", "typed task", "note text", "kept file and typed task" }) {
            for (const char *how : { "Ctrl+Q", "File → Quit", "window closed" })
                QTest::addRow("%s, %s, Discard", unsaved, how)
                    << QString::fromUtf8(unsaved) << QString::fromUtf8(how) << QStringLiteral("Discard");
        }
        QTest::newRow("typed task, Ctrl+Q, Cancel") << "typed task" << "Ctrl+Q" << "Cancel";
        QTest::newRow("typed task, window closed, Cancel") << "typed task" << "window closed" << "Cancel";
        QTest::newRow("kept file, File → Quit, Cancel") << "kept file" << "File → Quit" << "Cancel";
        // Closing the question is not an answer that loses anything.
        QTest::newRow("typed task, window closed, question closed")
            << "typed task" << "window closed" << "window manager";
    }

    // The quit question comes once, names each thing that would be lost
    // (one per line, its name first), and Return keeps it all. "Discard"
    // ends the program with every window, an error alert on screen
    // included. Cancel (or the question closed by the window manager)
    // leaves it running with everything kept, and the store's own retry
    // saves the task once there is room again.
    void asksOnceAndNamesWhatWouldBeLost()
    {
        QFETCH(QString, unsaved);
        QFETCH(QString, how);
        QFETCH(QString, answer);
        start();
        QStringList lost;
        if (unsaved.contains(u"kept file")) {
            keepAFile();
            lost << QStringLiteral("Leaving.md — another program changed the file since Kelvo last read or saved it");
        }
        if (unsaved.contains(u"typed task")) {
            app().store().container().simulateFailureForTesting(ModelContainer::SimulatedFailure::readOnly);
            typeATaskIntoARefusingStore();
            lost << QStringLiteral("Task “Buy milk” — the data store refuses changes");
        }
        if (unsaved == u"note text") {
            typeIntoANote();
            lost << QStringLiteral("Note “Meeting” — the data store refuses changes");
        }

        QStringList asked;
        QString told;
        bool returnKeeps = false;
        QTimer answerer;
        answerer.setInterval(20);
        connect(&answerer, &QTimer::timeout, this, [&] {
            auto *quit = qobject_cast<DSAlert *>(QApplication::activeModalWidget());
            if (!quit || !quit->isVisible() || quit->title() != u"Quit anyway and lose these changes?"
                || quit->clickedButton())
                return;
            asked << quit->title();
            told = quit->message();
            returnKeeps = quit->defaultButton() == quit->cancelButton();
            if (answer == u"Cancel" || answer == u"window manager") {
                if (answer == u"Cancel")
                    QTest::keyClick(quit, Qt::Key_Escape);
                else
                    quit->windowHandle()->close();
                QTimer::singleShot(300, qApp, [] { QCoreApplication::exit(goesOn); });
            } else {
                quit->button(answer)->click();
            }
        });
        answerer.start();
        QTimer::singleShot(0, this, [this, how] {
            if (how == u"Ctrl+Q")
                QTest::keyClick(window()->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
            else if (how == u"File → Quit")
                menuItem(window()->menuBar(), QStringLiteral("Quit"))->trigger();
            else
                window()->windowHandle()->close();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(hung); });
        watchdog.start(15000);
        const int code = QApplication::exec();
        answerer.stop();

        QCOMPARE(asked.size(), 1);
        QCOMPARE(told, lost.join(u'\n'));
        QVERIFY(returnKeeps);
        if (answer == u"Discard") {
            QCOMPARE(code, ended);
            for (const QWidget *widget : QApplication::topLevelWidgets())
                QVERIFY2(!widget->isVisible(), qPrintable(widget->metaObject()->className()));
            return;
        }
        QCOMPARE(code, goesOn);
        QVERIFY(window()->isVisible());
        QCOMPARE(workspace().keptFilePaths().size(), unsaved.contains(u"kept file") ? 1 : 0);
        if (unsaved.contains(u"typed task")) {
            // Room again: the store's retry takes the task by itself.
            app().store().container().simulateFailureForTesting(ModelContainer::SimulatedFailure::none);
            app().context().setAutosaveInterval(20ms);
            app().context().setAutosaveEnabled(true);
            QTRY_VERIFY_WITH_TIMEOUT(!app().context().hasChanges(), 10000);
            const QList<TodoTask *> tasks = app().context().fetch<TodoTask>();
            QCOMPARE(tasks.size(), 1);
            QCOMPARE(tasks.first()->title(), QStringLiteral("Buy milk"));
            QTRY_COMPARE(workspace().lastErrorMessage(), std::nullopt);
        }
    }
};

QTEST_MAIN(TestQuitting)
#include "tst_quitting.moc"
