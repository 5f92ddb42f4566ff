// A linked Markdown file open in the running program's main window while
// another program changes it: keys typed when a question pops up by itself
// never answer it and are never lost, a reload keeps the user's place, a
// file moved away is not written again unasked, and a page without an
// editor leaves the formatting buttons without effect. Keys go through the
// window system's path (to the window that has the keyboard), files are
// written from outside, and the folder watcher and the editor's delayed
// save run on their own timers.

#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSFocusRing.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/LinkedFolders/ExternalTaskMirror.h"
#include "KelvoState/Search/SearchModel.h"
#include "KelvoState/Sidebar/SidebarPresenter.h"
#include "KelvoState/SystemServices/ReminderNotificationsState.h"
#include "KelvoState/Workspace/WorkspaceSelection.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/EditorScreens/EditorHeaderLine.h"
#include "KelvoViews/EditorScreens/EmptyStateView.h"
#include "KelvoViews/EditorScreens/FileEditorHeader.h"
#include "KelvoViews/EditorScreens/FileEditorScreen.h"
#include "KelvoViews/EditorScreens/UnsavedEditsNotice.h"
#include "KelvoViews/Search/CommandPaletteView.h"
#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/ContentView.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "KelvoViews/Shell/WorkspaceToolbar.h"
#include "KelvoViews/Sidebar/SidebarView.h"
#include "KelvoViews/ViewKit/ToolbarIcon.h"
#include "MarkdownEditor/core/BackgroundThreads.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/view/EditorCoordinator.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownDocumentLayout.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "MarkdownEditor/view/SaveScheduler.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"
#include "ShellFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTextBlock>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <unistd.h>

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another program writes: the whole file, or a line at its end.
void writeOutside(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::Truncate)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | mode), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Keys as the keyboard sends them: to the window that has the keyboard, or
// to `window` (keys already on their way to it when another one opened).
void typeKeys(const QString &text, QWindow *window = nullptr)
{
    for (const QChar c : text) {
        QWindow *target = window ? window : QGuiApplication::focusWindow();
        QVERIFY(target);
        if (c == u'\n')
            QTest::keyClick(target, Qt::Key_Return);
        else
            QTest::keyClick(target, c.toLatin1());
    }
}

// The line at the top of the editor's view.
int topLine(const EditorTextView *view)
{
    return view->cursorForPosition(QPoint(0, 0)).blockNumber();
}

void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1)
{
    for (int i = 0; i < times; ++i)
        QTest::keyClick(QGuiApplication::focusWindow(), key, modifiers);
}

// A click as the pointer makes it: at a point of the widget's window, to
// whatever is there.
void clickThroughWindow(QWidget *widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mouseClick(
        widget->window()->windowHandle(), Qt::LeftButton, modifiers, widget->mapTo(widget->window(), at));
}

void clickAnswer(DSAlert *alert, const QString &title)
{
    QVERIFY(alert);
    QPushButton *button = alert->button(title);
    QVERIFY2(button, qPrintable(title));
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestLinkedFilePage : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<AppScenes> m_scenes;
    QString m_root;

    KelvoMacApp &app() { return *m_fixture->app; }
    WorkspaceState &workspace() { return app().workspace(); }
    MainWindow *window() { return m_scenes->mainWindow(); }

    // The program with the folder linked and its main window shown; the
    // watcher reports changes after `latency`.
    void start(std::chrono::milliseconds latency = 50ms)
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_fixture->start();
        m_root = QDir(m_fixture->folder.path()).canonicalPath() + QStringLiteral("/Linked");
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("/Sub")));
        app().linkedFolders().setWatchLatency(latency);
        workspace().requestLinkFolder(QUrl::fromLocalFile(m_root));
        QCOMPARE(app().linkedFolders().folders().size(), 1);
        m_scenes = std::make_unique<AppScenes>(app());
        m_scenes->showMainWindow();
        window()->resize(1180, 780);
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    // Selects the file in the workspace; the page the window shows for it.
    FileEditorScreen *select(const QString &path)
    {
        workspace().setSelection(WorkspaceSelection::file(path));
        auto *page = qobject_cast<FileEditorScreen *>(window()->contentView()->screen());
        return page && page->path() == path ? page : nullptr;
    }

    // Opens the file and puts the keyboard into its editor, at the end of
    // the text.
    FileEditorScreen *openForTyping(const QString &path)
    {
        FileEditorScreen *page = select(path);
        if (!page || !page->editor())
            return nullptr;
        page->editor()->textView()->setFocus(Qt::MouseFocusReason);
        typeKey(Qt::Key_End, Qt::ControlModifier);
        return page;
    }

    // Another program changes the open file while the editor holds "EDIT",
    // or the editor's first edit asks about bytes that are not UTF-8: the
    // page's question by that title is on screen.
    DSAlert *raiseQuestion(FileEditorScreen *page, const QString &question, const QString &path)
    {
        typeKeys(QStringLiteral("EDIT"));
        if (question == u"File changed on disk")
            writeOutside(path, "an outside line\n", QIODevice::Append);
        else if (question == u"File moved or deleted")
            QFile::rename(path, m_root + QStringLiteral("/Sub/Moved.md"));
        if (!QTest::qWaitFor(
                [page] { return page->diskConflictAlert() && page->diskConflictAlert()->isVisible(); }, 5000))
            return nullptr;
        DSAlert *alert = page->diskConflictAlert();
        return alert->title() == question ? alert : nullptr;
    }

    SidebarView *sidebar() { return window()->findChild<SidebarView *>(); }

    // Back to the file by a click on its row in the sidebar (at its old
    // place when it is gone from the disk); the page shown then, or null.
    FileEditorScreen *backByItsRow(const QString &path)
    {
        QWidget *row = sidebar()->scrollToLine(QStringLiteral("file:") + path);
        if (!row)
            return nullptr;
        clickThroughWindow(row, QPoint(row->width() / 2, row->height() / 2));
        if (!QTest::qWaitFor(
                [&] { return window()->contentView()->screenSelection() == WorkspaceSelection::file(path); }))
            return nullptr;
        return qobject_cast<FileEditorScreen *>(window()->contentView()->screen());
    }

    // Back to a file whose edits wait with their question, by its row: the
    // page shows the edits, says that they are not saved and asks the
    // question again; the file still holds `onDisk`.
    void backWithItsQuestion(
        const QString &path, const QString &edited, const QString &question, const QByteArray &onDisk)
    {
        FileEditorScreen *back = backByItsRow(path);
        QVERIFY(back && back->document());
        QCOMPARE(back->document()->text(), edited);
        QVERIFY(back->document()->hasUnsavedChanges());
        QVERIFY(back->unsavedEditsNotice()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(back->diskConflictAlert() && back->diskConflictAlert()->isVisible(), 5000);
        QCOMPARE(back->diskConflictAlert()->title(), question);
        QCOMPARE(readFile(path), onDisk);
    }

    // A file for raiseQuestion(): its heading has a byte that is not UTF-8
    // for "Save changes to this file?"; `more` follows the heading.
    QString questionFile(const QString &question, const QByteArray &more = {})
    {
        const QString path = m_root + QStringLiteral("/Question.md");
        const QByteArray heading = question == u"Save changes to this file?"
            ? QByteArray("# Question caf\xe9\n")
            : QByteArray("# Question\n");
        writeOutside(path, heading + more);
        return path;
    }

    // The palette opened by Ctrl+K in the main window, the file's name typed
    // into it and its hit shown: Return opens the file.
    void findInPalette(const QString &file)
    {
        // Once the folder's tree lists it, the index holds it.
        QTRY_VERIFY(sidebar() && sidebar()->scrollToLine(QStringLiteral("file:") + file));
        QSignalSpy written(&app().searchModel(), &SearchModel::writeFinished);
        app().searchModel().rebuild();
        QVERIFY(written.wait(5000));
        QTRY_COMPARE(QGuiApplication::focusWindow(), window()->windowHandle());
        QTest::keyClick(window()->windowHandle(), Qt::Key_K, Qt::ControlModifier);
        auto *palette = window()->findChild<CommandPaletteView *>();
        QVERIFY(palette);
        typeKeys(QFileInfo(file).baseName(), window()->windowHandle());
        QTRY_VERIFY_WITH_TIMEOUT(!palette->hits().isEmpty(), 5000);
    }

    // Leaves the page the way the user does: a click on another file or on
    // a smart view in the sidebar, a search hit chosen in the palette by
    // keys typed in the main window, a click on a reminder's notification,
    // Ctrl+click on a tag link in the text.
    void leaveBy(
        const QString &route, FileEditorScreen *page, const QString &otherFile, const QUuid &remindedTask)
    {
        if (route == u"sidebar file" || route == u"smart view") {
            const QString key = route == u"smart view" ? QStringLiteral("smart:today")
                                                       : QStringLiteral("file:") + otherFile;
            QWidget *row = sidebar()->scrollToLine(key);
            QVERIFY2(row, qPrintable(key));
            clickThroughWindow(row, QPoint(row->width() / 2, row->height() / 2));
        } else if (route == u"palette") {
            findInPalette(otherFile);
            QTest::keyClick(window()->windowHandle(), Qt::Key_Return);
        } else if (route == u"reminder") {
            Q_EMIT app().reminderNotifications().openTaskRequested(remindedTask, QString());
        } else if (route == u"tag link") {
            EditorTextView *view = page->editor()->textView();
            QTextCursor at(view->document());
            at.setPosition(view->document()->toPlainText().indexOf(QStringLiteral("[errand")) + 3);
            clickThroughWindow(view->viewport(), view->cursorRect(at).center(), Qt::ControlModifier);
        }
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup()
    {
        m_scenes.reset();
        m_fixture.reset();
    }

    // A file taller than the window opens at its top, its first line below
    // the page's margin, and the header's title stands where the text
    // below it starts; also a file that comes in in parts, once it is all
    // in and styled (its heading grows from the plain line it first was).
    void longFileOpensAtItsTop_data()
    {
        QTest::addColumn<QByteArray>("opening");
        QTest::addColumn<int>("paragraphs");
        QTest::newRow("prose") << QByteArray("Opening paragraph of a long file.") << 200;
        QTest::newRow("heading") << QByteArray("# Opening heading") << 200;
        QTest::newRow("heading, read in parts") << QByteArray("# Opening heading") << 40000;
    }
    void longFileOpensAtItsTop()
    {
        QFETCH(QByteArray, opening);
        QFETCH(int, paragraphs);
        start();
        QByteArray bytes = opening + "\n\n";
        for (int i = 0; i < paragraphs; ++i)
            bytes += "Paragraph " + QByteArray::number(i) + " of the file.\n\n";
        const QString path = m_root + QStringLiteral("/Long.md");
        writeOutside(path, bytes);
        FileEditorScreen *page = select(path);
        QVERIFY(page);
        QTRY_VERIFY(page->editor());
        EditorTextView *text = page->editor()->textView();
        QTRY_VERIFY(text->verticalScrollBar()->maximum() > 100);
        QTRY_VERIFY_WITH_TIMEOUT(!page->editor()->coordinator()->isLoading(), 30000);
        QTest::qWait(20);
        QCOMPARE(text->verticalScrollBar()->value(), 0);
        QTextCursor first(text->document());
        const QRect line = text->cursorRect(first);
        QCOMPARE(line.top(), int(MarkdownDocumentLayout::kVerticalInset));
        const EditorHeaderLine *title = page->header()->findChildren<EditorHeaderLine *>().value(0);
        QVERIFY(title);
        const int titleLeft = title->mapTo(window(), QPoint()).x();
        const int textLeft = text->viewport()->mapTo(window(), line.topLeft()).x();
        QVERIFY2(std::abs(textLeft - titleLeft) <= 1, qPrintable(u"title at %1, text at %2"_qs.arg(titleLeft).arg(textLeft)));
    }

    // The user types into the file; another program appends a line. "File
    // changed on disk" appears by itself: the keys already on their way to
    // the main window, and those that reach the alert (a window manager may
    // activate it), Return and Space among them, all land in the editor,
    // and none answers the question; the other program's line stays on disk
    // until the user picks an answer with the pointer.
    void typingNeitherAnswersNorGetsLost()
    {
        start();
        const QString path = m_root + QStringLiteral("/Log.md");
        writeOutside(path, "# Log\n");
        FileEditorScreen *page = openForTyping(path);
        QVERIFY(page);
        typeKeys(QStringLiteral("my edit"));
        QCOMPARE(page->document()->text(), QStringLiteral("# Log\nmy edit"));

        writeOutside(path, "line 1\n", QIODevice::Append);
        QTRY_VERIFY_WITH_TIMEOUT(page->diskConflictAlert() && page->diskConflictAlert()->isVisible(), 5000);
        DSAlert *alert = page->diskConflictAlert();
        QCOMPARE(alert->title(), QStringLiteral("File changed on disk"));
        QVERIFY(!alert->defaultButton());

        typeKeys(QStringLiteral(" one\n"), window()->windowHandle());
        typeKeys(QStringLiteral("\n \ntwo"));
        QCOMPARE(page->document()->text(), QStringLiteral("# Log\nmy edit one\n\n \ntwo"));
        QVERIFY(page->diskConflictAlert());
        QVERIFY(alert->isVisible());
        QCOMPARE(readFile(path), QByteArray("# Log\nline 1\n"));
        // The delayed save of these keys waits for the answer.
        QTRY_VERIFY_WITH_TIMEOUT(!page->editor()->coordinator()->saveScheduler().isPending(), 5000);
        QCOMPARE(readFile(path), QByteArray("# Log\nline 1\n"));

        clickAnswer(alert, QStringLiteral("Keep My Version"));
        QTRY_VERIFY(!page->diskConflictAlert());
        QCOMPARE(readFile(path), QByteArray("# Log\nmy edit one\n\n \ntwo"));
        QVERIFY(!page->document()->hasUnsavedChanges());
    }

    void reloadKeepsThePlace_data()
    {
        QTest::addColumn<bool>("edited"); // the user typed before the outside change

        QTest::newRow("quiet reload") << false;
        QTest::newRow("Reload from Disk") << true;
    }

    // Another program appends to a long file while the caret stands on line
    // 200 and the view is scrolled there: after the reload the caret is on
    // the same line and column and the view where it was, so the next key
    // lands there.
    void reloadKeepsThePlace()
    {
        QFETCH(bool, edited);
        start();
        QByteArray text;
        for (int i = 0; i < 300; ++i)
            text += "line " + QByteArray::number(i) + '\n';
        const QString path = m_root + QStringLiteral("/Long.md");
        writeOutside(path, text);
        FileEditorScreen *page = openForTyping(path);
        QVERIFY(page);
        typeKey(Qt::Key_Home, Qt::ControlModifier);
        typeKey(Qt::Key_Down, Qt::NoModifier, 200);
        typeKey(Qt::Key_Right, Qt::NoModifier, 4);
        const EditorTextView *before = page->editor()->textView();
        QCOMPARE(before->textCursor().blockNumber(), 200);
        QVERIFY(before->verticalScrollBar()->value() > 0);
        const int top = topLine(before);
        QVERIFY(top > 100 && top <= 200);
        // The edit is dropped by the reload; the caret stays where it took it.
        if (edited)
            typeKeys(QStringLiteral("X"));
        const int column = edited ? 5 : 4;

        writeOutside(path, "appended\n", QIODevice::Append);
        if (edited) {
            QTRY_VERIFY_WITH_TIMEOUT(page->diskConflictAlert(), 5000);
            clickAnswer(page->diskConflictAlert(), QStringLiteral("Reload from Disk"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(page->document()->text(), QString::fromUtf8(text + "appended\n"), 5000);
        QVERIFY(!page->diskConflictAlert());
        const EditorTextView *view = page->editor()->textView();
        QCOMPARE(view->textCursor().blockNumber(), 200);
        QCOMPARE(view->textCursor().positionInBlock(), column);
        QTRY_COMPARE(topLine(view), top);

        QTRY_COMPARE(QGuiApplication::focusWindow(), window()->windowHandle());
        typeKeys(QStringLiteral("Y"));
        QCOMPARE(page->document()->text().split(u'\n').value(200),
            QStringLiteral("line 200").insert(column, u'Y'));
        QVERIFY(page->document()->text().startsWith(QStringLiteral("line 0\n")));
    }

    // Typing into a long file while its delayed save writes it (on another
    // thread): every key is kept in place (nothing the program keeps shares
    // the text being edited, which would make the next key copy all of it),
    // the program's own writes are never taken for another program's
    // change, even with keys typed while they were written, and in the end
    // the file holds every key.
    void typingWhileTheFileIsSaved()
    {
        start();
        QByteArray text;
        while (text.size() < 3 * 1024 * 1024)
            text += "A line of a long file, as people keep them.\n";
        const QString path = m_root + QStringLiteral("/Long.md");
        writeOutside(path, text);
        FileEditorScreen *page = select(path);
        QVERIFY(page && page->editor());
        QTRY_VERIFY_WITH_TIMEOUT(!page->editor()->coordinator()->isLoading(), 60000);
        MarkdownDocument *document = page->document();
        page->editor()->textView()->setFocus(Qt::MouseFocusReason);
        typeKey(Qt::Key_End, Qt::ControlModifier);
        QSignalSpy rescans(&app().linkedFolders(), &LinkedFoldersState::treeVersionChanged);

        typeKeys(QStringLiteral("one"));
        QVERIFY(document->text().isDetached());
        // The delayed save starts; its snapshot takes a few turns of the
        // event loop and its write follows, so it is looked for turn by turn
        // (a wait of 50 ms may outlast the whole save).
        QElapsedTimer waited;
        waited.start();
        while (!document->isSavingInBackground()) {
            QVERIFY(waited.elapsed() < 5000);
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        typeKeys(QStringLiteral(" two"));
        QTRY_VERIFY_WITH_TIMEOUT(!document->hasUnsavedChanges(), 20000);
        QVERIFY(document->text().isDetached());
        typeKeys(QStringLiteral(" three"));
        QVERIFY(document->text().isDetached());
        QTRY_VERIFY_WITH_TIMEOUT(!document->hasUnsavedChanges(), 20000);
        // The watcher reports the writes, and the page looks at the disk as
        // each rescan ends.
        QTRY_VERIFY_WITH_TIMEOUT(rescans.size() >= 2, 10000);
        QVERIFY(!page->diskConflictAlert());
        QCOMPARE(readFile(path), text + "one two three");
        QCOMPARE(document->text(), QString::fromUtf8(text + "one two three"));
        QCOMPARE(workspace().lastErrorMessage(), std::nullopt);
    }

    void ownWriteSeenBeforeItIsReported_data()
    {
        QTest::addColumn<QString>("meanwhile"); // after the snapshot, before the write
        QTest::addColumn<QByteArray>("onDisk"); // the file in the end

        QTest::newRow("keys typed") << QStringLiteral("keys") << QByteArray("# Plan\none two");
        QTest::newRow("nothing typed") << QString() << QByteArray("# Plan\none");
        QTest::newRow("another program writes") << QStringLiteral("outside") << QByteArray("outside\n");
    }

    // The editor's delayed save writes the file on another thread and hears
    // back on the window's thread; a rescan that ends in between finds the
    // program's own bytes on disk. They are never taken for another
    // program's change (which would hold every later save behind "File
    // changed on disk"), also with keys typed after the save took its
    // snapshot; another program's write meanwhile still asks.
    void ownWriteSeenBeforeItIsReported()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QByteArray, onDisk);
        start();
        const QString path = m_root + QStringLiteral("/Plan.md");
        writeOutside(path, "# Plan\n");
        FileEditorScreen *page = openForTyping(path);
        QVERIFY(page);
        MarkdownDocument *document = page->document();
        const QUuid folder = app().linkedFolders().folders().constFirst().refID;

        // The write thread is held until the user and the other program
        // had their turn.
        QSemaphore gate;
        bool held = true;
        saveThread().start([&gate] { gate.acquire(); });
        const auto release = qScopeGuard([&] {
            if (std::exchange(held, false))
                gate.release();
            saveThread().waitForDone();
        });
        typeKeys(QStringLiteral("one"));
        // A short text is taken at once: its write waits behind the gate.
        QTRY_VERIFY_WITH_TIMEOUT(document->isSavingInBackground(), 5000);
        if (meanwhile == u"keys")
            typeKeys(QStringLiteral(" two"));
        else if (meanwhile == u"outside")
            writeOutside(path, "outside\n");
        app().linkedFolders().rescan(folder);
        if (meanwhile != u"outside")
            QVERIFY(!page->diskConflictAlert());

        // Written, not yet reported back: a rescan ends now.
        held = false;
        gate.release();
        saveThread().waitForDone();
        app().linkedFolders().rescan(folder);
        if (meanwhile != u"outside") {
            QVERIFY(!page->diskConflictAlert());
            QCOMPARE(workspace().openFileQuestion(), WorkspaceState::FileQuestion::none);
            QVERIFY(!page->unsavedEditsNotice()->isVisibleTo(page));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!document->isSavingInBackground(), 5000);
        if (meanwhile == u"outside") {
            QTRY_VERIFY_WITH_TIMEOUT(page->diskConflictAlert(), 5000);
            QCOMPARE(page->diskConflictAlert()->title(), QStringLiteral("File changed on disk"));
            QVERIFY(document->hasUnsavedChanges());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!document->hasUnsavedChanges(), 5000);
            QVERIFY(!page->diskConflictAlert());
        }
        QCOMPARE(readFile(path), onDisk);
    }

    // A long file is read and decoded away from the window's thread: the
    // page shows the file's header at once and its text when it is in. The
    // user picks another file meanwhile: that file shows, and
    // the long one, read to its end, never shows over it. Picked again, the
    // long file shows, and its first edit asks about its bytes that are not
    // UTF-8, as for any file.
    void anotherFilePickedWhileALongOneIsRead()
    {
        start();
        QByteArray text = "# Caf\xE9\n";
        while (text.size() <= WorkspaceState::kBackgroundReadBytes)
            text += "A line of a long file, as people keep them.\n";
        const QString longPath = m_root + QStringLiteral("/Long.md");
        writeOutside(longPath, text);
        const QString shortPath = m_root + QStringLiteral("/Short.md");
        writeOutside(shortPath, "short\n");

        const QPointer<FileEditorScreen> reading = select(longPath);
        QVERIFY(reading);
        QVERIFY(reading->header());
        QVERIFY(!reading->editor());
        QVERIFY(!reading->loadFailed());

        FileEditorScreen *page = select(shortPath);
        QVERIFY(page && page->editor());
        // The long file's read comes back. The page that went is gone once
        // control is back in the event loop; until then it stays hidden.
        foregroundThreads().waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QList<FileEditorScreen *> shown;
        for (FileEditorScreen *candidate : window()->findChildren<FileEditorScreen *>()) {
            if (candidate->isVisible())
                shown.append(candidate);
        }
        QCOMPARE(shown, QList<FileEditorScreen *> { page });
        QTRY_VERIFY(!reading);
        QCOMPARE(window()->findChildren<FileEditorScreen *>(), QList<FileEditorScreen *> { page });
        QCOMPARE(workspace().openFilePath(), std::optional(shortPath));
        QCOMPARE(page->editor()->coordinator()->editorText(), QStringLiteral("short\n"));
        QCOMPARE(workspace().document(), page->document());

        page = select(longPath);
        QVERIFY(page && !page->editor());
        QTRY_VERIFY_WITH_TIMEOUT(page->editor(), 30000);
        QCOMPARE(workspace().openFilePath(), std::optional(longPath));
        QCOMPARE(page->document()->text().size(), text.size());
        QTRY_VERIFY_WITH_TIMEOUT(!page->editor()->coordinator()->isLoading(), 60000);
        page->editor()->textView()->setFocus(Qt::MouseFocusReason);
        typeKey(Qt::Key_End, Qt::ControlModifier);
        QVERIFY(raiseQuestion(page, QStringLiteral("Save changes to this file?"), longPath));
        QCOMPARE(readFile(longPath), text);
    }

    void fileGoneIsNotWrittenAgain_data()
    {
        QTest::addColumn<QString>("change"); // what the other program does
        QTest::addColumn<bool>("watched"); // the watcher reports it before the delayed save
        QTest::addColumn<QString>("answer");

        QTest::newRow("renamed, save at the old place") << "rename" << true << "Save at Old Place";
        QTest::newRow("renamed, discard") << "rename" << true << "Discard Edits";
        QTest::newRow("deleted, found by the delayed save, discard") << "delete" << false << "Discard Edits";
        QTest::newRow("moved into a folder, found by the delayed save, save")
            << "move" << false << "Save at Old Place";
    }

    // The user types into a file; before the delayed save another program
    // renames, deletes or moves it. Whether the watcher or the delayed save
    // finds it first, nothing is written at the old place; the page says so
    // and each answer does what it says.
    void fileGoneIsNotWrittenAgain()
    {
        QFETCH(QString, change);
        QFETCH(bool, watched);
        QFETCH(QString, answer);
        start(watched ? 50ms : std::chrono::milliseconds(std::chrono::hours(1)));
        const QString path = m_root + QStringLiteral("/Plan.md");
        const QString elsewhere
            = m_root + (change == u"move" ? QStringLiteral("/Sub/Plan.md") : QStringLiteral("/Renamed.md"));
        writeOutside(path, "# Plan\n");
        FileEditorScreen *page = openForTyping(path);
        QVERIFY(page);
        SaveScheduler &autosave = page->editor()->coordinator()->saveScheduler();
        typeKeys(QStringLiteral("mine"));
        QVERIFY(autosave.isPending());

        if (change == u"delete")
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(QFile::rename(path, elsewhere));
        QTRY_VERIFY_WITH_TIMEOUT(page->diskConflictAlert(), 5000);
        DSAlert *alert = page->diskConflictAlert();
        QCOMPARE(alert->title(), QStringLiteral("File moved or deleted"));
        QVERIFY(alert->message().contains(QStringLiteral("“Plan.md”")));
        QVERIFY(!alert->defaultButton());
        QTRY_VERIFY_WITH_TIMEOUT(!autosave.isPending(), 5000);
        // Typing goes on into the editor, and nothing is written meanwhile.
        typeKeys(QStringLiteral(" more\n"));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(page->document()->text(), QStringLiteral("# Plan\nmine more\n"));

        clickAnswer(alert, answer);
        QTRY_VERIFY(!page->diskConflictAlert());
        QTRY_COMPARE(QGuiApplication::focusWindow(), window()->windowHandle());
        if (answer == u"Save at Old Place") {
            QCOMPARE(readFile(path), QByteArray("# Plan\nmine more\n"));
            QVERIFY(!page->document()->hasUnsavedChanges());
            // Saved there, the page goes on as before.
            typeKeys(QStringLiteral("again"));
            QTRY_COMPARE_WITH_TIMEOUT(readFile(path), QByteArray("# Plan\nmine more\nagain"), 5000);
        } else {
            QVERIFY(!page->editor());
            QVERIFY(page->loadFailed());
            QCOMPARE(page->failure()->title(), QStringLiteral("Couldn't open file"));
            QVERIFY(!QFileInfo::exists(path));
        }
        if (change != u"delete")
            QCOMPARE(readFile(elsewhere), QByteArray("# Plan\n"));
        QCOMPARE(workspace().lastErrorMessage(), std::nullopt);
    }

    void leavingWithAQuestionOpenKeepsEdits_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("route");

        for (const char *question :
            { "File changed on disk", "File moved or deleted", "Save changes to this file?" }) {
            for (const char *route : { "sidebar file", "smart view", "palette", "reminder", "tag link" })
                QTest::addRow("%s, %s", question, route)
                    << QString::fromUtf8(question) << QString::fromUtf8(route);
        }
    }

    // One of the page's questions is open, unanswered, when the user goes
    // elsewhere by any way the window offers. The program goes on, nothing
    // is written, no error is reported; back on the file, the editor holds
    // the edits and the same question is asked again.
    void leavingWithAQuestionOpenKeepsEdits()
    {
        QFETCH(QString, question);
        QFETCH(QString, route);
        start();
        const QString path = questionFile(question, "[errand](kelvo-tag://tag/errand)\n");
        const QString other = m_root + QStringLiteral("/Other.md");
        writeOutside(other, "# Other\n");
        TodoTask *task = app().context().insert(std::make_shared<TodoTask>(QStringLiteral("Reminded")));
        app().context().save();
        QTRY_VERIFY(sidebar() && sidebar()->scrollToLine(QStringLiteral("file:") + other));

        QPointer<FileEditorScreen> page = openForTyping(path);
        QVERIFY(page);
        typeKey(Qt::Key_Home, Qt::ControlModifier);
        typeKey(Qt::Key_End);
        QVERIFY(raiseQuestion(page, question, path));
        const QString edited = page->document()->text();
        QVERIFY(edited.contains(QStringLiteral("EDIT")));
        const QByteArray onDisk = readFile(path);

        leaveBy(route, page, other, task->id());
        QTRY_VERIFY_WITH_TIMEOUT(!page, 5000);
        QVERIFY(window()->contentView()->screenSelection() != WorkspaceSelection::file(path));
        QTest::qWait(50);
        QCOMPARE(readFile(path), onDisk);
        QCOMPARE(workspace().lastErrorMessage(), std::nullopt);

        // Back by the sidebar's row of the file: at its old place when it
        // is gone from the disk.
        backWithItsQuestion(path, edited, question, onDisk);
    }

    void keysAnswerTheQuestionOnceTurnedTo_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("keys"); // F6 in the main window, else Alt+Tab; then to the alert
        QTest::addColumn<QString>("answer"); // empty: closed unanswered

        const QString changed = QStringLiteral("File changed on disk");
        const QString gone = QStringLiteral("File moved or deleted");
        const QString bytes = QStringLiteral("Save changes to this file?");
        const auto row = [](const char *name, const QString &question, const char *keys, const char *answer) {
            QTest::newRow(name) << question << QString::fromUtf8(keys) << QString::fromUtf8(answer);
        };
        row("changed, F6 Tab Space", changed, "F6 Tab Space", "Reload from Disk");
        row("changed, F6 Return", changed, "F6 Return", "Keep My Version");
        row("changed, F6 Alt+Tab F6 Alt+Tab F6 Tab Return", changed, "F6 AltTab F6 AltTab F6 Tab Return",
            "Reload from Disk");
        row("gone, Alt+Tab there and back, F6 Space", gone, "AltTab F6 Space", "Save at Old Place");
        row("changed, Tab Space", changed, "Tab Space", "Reload from Disk");
        row("changed, Tab Tab Return", changed, "Tab Tab Return", "Keep My Version");
        row("changed, Escape", changed, "Escape", "");
        row("changed, closed by the window manager", changed, "Close", "");
        row("gone, Tab Tab Space", gone, "Tab Tab Space", "Save at Old Place");
        row("gone, closed by the window manager", gone, "Close", "");
        row("bytes, Escape", bytes, "Escape", "Keep Editing");
        row("bytes, closed by the window manager", bytes, "Close", "Keep Editing");
    }

    // A question came by itself while the user typed: the keyboard stays in
    // the main window, and what is typed there goes into the editor without
    // answering it. Once the window manager activates the alert (the user
    // turned to it), keys sent to it answer it and none reaches the main
    // window behind: not the editor, the palette or a menu command. Closed
    // without an answer (Escape without a Cancel, or the window manager's
    // close), nothing is written and nothing dropped, and it does not come
    // back by itself.
    void keysAnswerTheQuestionOnceTurnedTo()
    {
        QFETCH(QString, question);
        QFETCH(QString, keys);
        QFETCH(QString, answer);
        start();
        const QString path = questionFile(question);
        FileEditorScreen *page = openForTyping(path);
        QVERIFY(page);
        DSAlert *alert = raiseQuestion(page, question, path);
        QVERIFY(alert);

        QTRY_COMPARE(QGuiApplication::focusWindow(), window()->windowHandle());
        typeKeys(QStringLiteral(" more"));
        QString edited = page->document()->text();
        QVERIFY2(edited.endsWith(QStringLiteral("EDIT more")), qPrintable(edited.right(40)));
        const QByteArray onDisk = readFile(path);
        QVERIFY(alert->isVisible());

        // F6 typed in the main window, or Alt+Tab there (the window manager
        // activates the alert).
        if (keys.startsWith(u"F6 "))
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F6);
        else
            alert->activateWindow();
        QTRY_COMPARE(QGuiApplication::focusWindow(), alert->windowHandle());
        QStringList steps = keys.split(u' ');
        if (steps.first() == u"F6")
            steps.removeFirst();
        for (const QString &key : std::as_const(steps)) {
            // Turned to, the keys go to a button of the alert.
            if (QGuiApplication::focusWindow() == alert->windowHandle()) {
                QVERIFY(qobject_cast<QPushButton *>(QApplication::focusWidget()));
                QVERIFY(alert->isAncestorOf(QApplication::focusWidget()));
            }
            if (key == u"AltTab") {
                // Back to the main window, where typing goes into the editor
                // again, the question still waiting.
                window()->activateWindow();
                QTRY_COMPARE(QGuiApplication::focusWindow(), window()->windowHandle());
                typeKeys(QStringLiteral("+"));
                edited += u'+';
                QCOMPARE(page->document()->text(), edited);
                QVERIFY(alert->isVisible());
                continue;
            }
            if (key == u"F6") {
                QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F6);
                QTRY_COMPARE(QGuiApplication::focusWindow(), alert->windowHandle());
                continue;
            }
            if (key == u"Close")
                alert->windowHandle()->close();
            else
                QTest::keyClick(QGuiApplication::focusWindow(),
                    key == u"Tab"          ? Qt::Key_Tab
                        : key == u"Space"  ? Qt::Key_Space
                        : key == u"Return" ? Qt::Key_Return
                                           : Qt::Key_Escape);
        }
        QTRY_VERIFY(!page->diskConflictAlert() || page->diskConflictAlert() != alert);
        QTRY_COMPARE(QGuiApplication::focusWindow(), window()->windowHandle());
        QVERIFY(!workspace().isPaletteVisible());
        QCOMPARE(workspace().selection(), WorkspaceSelection::file(path));
        if (answer == u"Reload from Disk") {
            QCOMPARE(page->document()->text().toUtf8(), onDisk);
        } else if (answer == u"Keep My Version" || answer == u"Save at Old Place") {
            QCOMPARE(readFile(path), edited.toUtf8());
            QCOMPARE(page->document()->text(), edited);
        } else {
            // Nothing written, nothing dropped; the editor's delayed save
            // comes and goes without asking again.
            QCOMPARE(page->document()->text(), edited);
            QTRY_VERIFY_WITH_TIMEOUT(!page->editor()->coordinator()->saveScheduler().isPending(), 5000);
            QVERIFY(!page->diskConflictAlert());
            QCOMPARE(readFile(path), onDisk);
            QCOMPARE(page->document()->text(), edited);
        }
        QCOMPARE(workspace().lastErrorMessage(), std::nullopt);
    }

    void saveAsksTheWaitingQuestion_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("state"); // where the question is when the user saves

        for (const char *question :
            { "File changed on disk", "File moved or deleted", "Save changes to this file?" }) {
            for (const char *state : { "on screen", "closed unanswered", "left for a smart view" })
                QTest::addRow("%s, %s", question, state)
                    << QString::fromUtf8(question) << QString::fromUtf8(state);
        }
    }

    // Ctrl+S while one of the page's questions waits: on screen, closed
    // without an answer (Escape; for bytes that are not UTF-8, "Keep
    // Editing"), or left open when the user went to a smart view. The file's
    // page shows that question and it takes the keyboard; nothing is
    // written, no failure is reported, the edits stay.
    void saveAsksTheWaitingQuestion()
    {
        QFETCH(QString, question);
        QFETCH(QString, state);
        start();
        const QString path = questionFile(question);
        QPointer<FileEditorScreen> page = openForTyping(path);
        QVERIFY(page);
        QPointer<DSAlert> alert = raiseQuestion(page, question, path);
        QVERIFY(alert);
        const QString edited = page->document()->text();
        const QByteArray onDisk = readFile(path);
        QTRY_COMPARE(QGuiApplication::focusWindow(), window()->windowHandle());

        if (state == u"closed unanswered") {
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F6);
            QTRY_COMPARE(QGuiApplication::focusWindow(), alert->windowHandle());
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
            QTRY_VERIFY(!page->diskConflictAlert());
            QTRY_COMPARE(QGuiApplication::focusWindow(), window()->windowHandle());
        } else if (state == u"left for a smart view") {
            leaveBy(QStringLiteral("smart view"), page, QString(), QUuid());
            QTRY_VERIFY(!page);
            QTRY_COMPARE(QGuiApplication::focusWindow(), window()->windowHandle());
        }

        QTest::keyClick(window()->windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(window()->contentView()->screenSelection(), WorkspaceSelection::file(path));
        auto *shown = qobject_cast<FileEditorScreen *>(window()->contentView()->screen());
        QVERIFY(shown);
        QTRY_VERIFY(shown->diskConflictAlert() && shown->diskConflictAlert()->isVisible());
        QCOMPARE(shown->diskConflictAlert()->title(), question);
        QTRY_COMPARE(QGuiApplication::focusWindow(), shown->diskConflictAlert()->windowHandle());
        QVERIFY(shown->diskConflictAlert()->isTurnedTo());
        QCOMPARE(workspace().lastErrorMessage(), std::nullopt);
        QCOMPARE(readFile(path), onDisk);
        QCOMPARE(shown->document()->text(), edited);
    }

    void deletedWhileAskedAboutAChange_data()
    {
        QTest::addColumn<bool>("watched"); // the watcher reports the deletion while the alert is open

        QTest::newRow("seen by the watcher") << true;
        QTest::newRow("found at the answer") << false;
    }

    // "File changed on disk" is open when another program deletes the file.
    // The question changes to "File moved or deleted" (when the watcher
    // reports it), or "Keep My Version" finds the file gone: either way the
    // file is not created again unless the user picks "Save at Old Place".
    void deletedWhileAskedAboutAChange()
    {
        QFETCH(bool, watched);
        start(watched ? 50ms : std::chrono::milliseconds(std::chrono::hours(1)));
        const QString path = m_root + QStringLiteral("/Changing.md");
        writeOutside(path, "# Changing\n");
        FileEditorScreen *page = openForTyping(path);
        QVERIFY(page);
        typeKeys(QStringLiteral("mine"));
        writeOutside(path, "theirs\n");
        if (!watched)
            page->checkDiskVersion(); // what the watcher would have started
        QTRY_VERIFY_WITH_TIMEOUT(page->diskConflictAlert() && page->diskConflictAlert()->isVisible(), 5000);
        QCOMPARE(page->diskConflictAlert()->title(), QStringLiteral("File changed on disk"));

        QVERIFY(QFile::remove(path));
        if (watched) {
            QTRY_VERIFY_WITH_TIMEOUT(
                page->diskConflictAlert() && page->diskConflictAlert()->title() == u"File moved or deleted",
                5000);
        } else {
            clickAnswer(page->diskConflictAlert(), QStringLiteral("Keep My Version"));
            QTRY_VERIFY(
                page->diskConflictAlert() && page->diskConflictAlert()->title() == u"File moved or deleted");
        }
        QTRY_VERIFY(page->diskConflictAlert()->isVisible());
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(page->document()->text(), QStringLiteral("# Changing\nmine"));
        QCOMPARE(workspace().lastErrorMessage(), std::nullopt);

        clickAnswer(page->diskConflictAlert(), QStringLiteral("Save at Old Place"));
        QTRY_VERIFY(!page->diskConflictAlert());
        QCOMPARE(readFile(path), QByteArray("# Changing\nmine"));
    }

    void quitCancelledReturnsToTheQuestion_data()
    {
        QTest::addColumn<bool>("byMenu"); // Ctrl+Q, else the main window closed

        QTest::newRow("Ctrl+Q") << true;
        QTest::newRow("window closed") << false;
    }

    // Quitting while "File moved or deleted" is open asks whether to lose
    // the edits; Cancel goes back to the question and nothing else: no
    // other alert repeats what the quit question said.
    void quitCancelledReturnsToTheQuestion()
    {
        QFETCH(bool, byMenu);
        start();
        const QString path = m_root + QStringLiteral("/Leaving.md");
        writeOutside(path, "# Leaving\n");
        FileEditorScreen *page = openForTyping(path);
        QVERIFY(page);
        DSAlert *question = raiseQuestion(page, QStringLiteral("File moved or deleted"), path);
        QVERIFY(question);

        // The quit question runs its own loop until it is answered: Escape,
        // typed once it has the keyboard.
        QString asked;
        QString told;
        QTimer answerer;
        answerer.setInterval(20);
        QElapsedTimer waited;
        waited.start();
        connect(&answerer, &QTimer::timeout, this, [&] {
            auto *quit = qobject_cast<DSAlert *>(QApplication::activeModalWidget());
            if (!quit || QGuiApplication::focusWindow() != quit->windowHandle()) {
                // A question that never takes the keyboard would hold the
                // quit's own loop, and the test, for good: after 20 s it
                // fails, saying what it saw.
                if (waited.elapsed() < 20000)
                    return;
                answerer.stop();
                QWindow *focus = QGuiApplication::focusWindow();
                asked = u"no question with the keyboard after 20 s: modal %1, keyboard in %2"_qs.arg(
                    quit ? quit->title() : u"none"_qs,
                    focus ? focus->objectName() + u' ' + focus->title() : u"nothing"_qs);
                if (QWidget *modal = QApplication::activeModalWidget())
                    modal->close();
                return;
            }
            answerer.stop();
            asked = quit->title();
            told = quit->message();
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        });
        answerer.start();
        if (byMenu)
            QTest::keyClick(window()->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
        else
            window()->windowHandle()->close();
        QTRY_COMPARE(asked, QStringLiteral("Quit anyway and lose these changes?"));
        QCOMPARE(told, QStringLiteral("Leaving.md — another program moved, renamed or deleted the file"));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(window()->isVisible());

        QTest::qWait(50);
        QCOMPARE(workspace().lastErrorMessage(), std::nullopt);
        QList<DSAlert *> shown;
        for (DSAlert *alert : window()->findChildren<DSAlert *>()) {
            if (alert->isVisible() || alert->isWaiting())
                shown << alert;
        }
        QCOMPARE(shown, QList<DSAlert *> { question });
        QVERIFY(question->isVisible());
        QCOMPARE(page->document()->text(), QStringLiteral("# Leaving\nEDIT"));
    }

    void closingAQuestionIsNotNow_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("close"); // how the user closes it without choosing
        QTest::addColumn<QString>("notice"); // what the page says meanwhile

        const QString changed = QStringLiteral("File changed on disk");
        const QString gone = QStringLiteral("File moved or deleted");
        const QString bytes = QStringLiteral("Save changes to this file?");
        const QString changedNotice = QStringLiteral(
            "Your edits are not saved: another program changed this file while you were editing it.");
        const QString goneNotice
            = QStringLiteral("Your edits are not saved: another program moved, renamed or deleted this file.");
        const QString bytesNotice = QStringLiteral(
            "Your edits are not saved: saving would replace characters of this file that are not UTF-8.");
        for (const char *close : { "Escape", "window manager" }) {
            QTest::addRow("changed, %s", close) << changed << QString::fromUtf8(close) << changedNotice;
            QTest::addRow("gone, %s", close) << gone << QString::fromUtf8(close) << goneNotice;
            QTest::addRow("bytes, %s", close) << bytes << QString::fromUtf8(close) << bytesNotice;
        }
        QTest::newRow("bytes, Keep Editing") << bytes << "Keep Editing" << bytesNotice;
    }

    // One of the page's questions is closed without a choice: by Escape once
    // turned to, by the window manager, or by "Keep Editing". That means "not
    // now": nothing is written or dropped. The page says, in itself and
    // without taking the keyboard, that the edits are not saved and why;
    // what the user types on stays unsaved, and "Choose…" brings the
    // question back. Leaving the file keeps the edits and the question, and
    // coming back finds both.
    void closingAQuestionIsNotNow()
    {
        QFETCH(QString, question);
        QFETCH(QString, close);
        QFETCH(QString, notice);
        start();
        const QString path = questionFile(question);
        const QString other = m_root + QStringLiteral("/Other.md");
        writeOutside(other, "# Other\n");
        QTRY_VERIFY(sidebar() && sidebar()->scrollToLine(QStringLiteral("file:") + other));
        QPointer<FileEditorScreen> page = openForTyping(path);
        QVERIFY(page);
        QPointer<DSAlert> alert = raiseQuestion(page, question, path);
        QVERIFY(alert);
        const QByteArray onDisk = readFile(path);
        QTRY_COMPARE(QGuiApplication::focusWindow(), window()->windowHandle());
        // Said in the page already while the alert waits for the user.
        QVERIFY(page->unsavedEditsNotice()->isVisible());

        if (close == u"Keep Editing") {
            clickAnswer(alert, close);
        } else {
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F6);
            QTRY_COMPARE(QGuiApplication::focusWindow(), alert->windowHandle());
            if (close == u"Escape")
                QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
            else
                alert->windowHandle()->close();
        }
        QTRY_VERIFY(!page->diskConflictAlert());
        QTRY_COMPARE(QGuiApplication::focusWindow(), window()->windowHandle());
        UnsavedEditsNotice *said = page->unsavedEditsNotice();
        QVERIFY(said && said->isVisible());
        QCOMPARE(said->text(), notice);
        QVERIFY(page->editor()->textView()->hasFocus());

        // Typed on: into the editor, not saved.
        typeKeys(QStringLiteral(" more"));
        const QString edited = page->document()->text();
        QVERIFY2(edited.endsWith(QStringLiteral("EDIT more")), qPrintable(edited.right(40)));
        QTRY_VERIFY_WITH_TIMEOUT(!page->editor()->coordinator()->saveScheduler().isPending(), 5000);
        QCOMPARE(readFile(path), onDisk);
        QVERIFY(said->isVisible());
        QVERIFY(!page->diskConflictAlert());

        // "Choose…" asks again, and the question takes the keyboard: by the
        // pointer, or Shift+Tab from the editor and Space.
        if (close == u"Keep Editing") {
            QTest::mouseClick(said->chooseButton(), Qt::LeftButton);
        } else {
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), said->chooseButton());
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
        }
        QTRY_VERIFY(page->diskConflictAlert() && page->diskConflictAlert()->isVisible());
        QCOMPARE(page->diskConflictAlert()->title(), question);
        QTRY_COMPARE(QGuiApplication::focusWindow(), page->diskConflictAlert()->windowHandle());
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        QTRY_VERIFY(!page->diskConflictAlert());

        // Away to another file and back: the edits and the question wait.
        leaveBy(QStringLiteral("sidebar file"), page, other, QUuid());
        QTRY_VERIFY_WITH_TIMEOUT(!page, 5000);
        QCOMPARE(workspace().keptFilePaths(), QStringList { path });
        QCOMPARE(readFile(path), onDisk);
        QCOMPARE(workspace().lastErrorMessage(), std::nullopt);
        backWithItsQuestion(path, edited, question, onDisk);
    }

    void unlinkFromTheSidebarAsksFirst_data()
    {
        QTest::addColumn<bool>("changedOutside"); // another program changed the open file meanwhile
        QTest::addColumn<QString>("answer"); // typed to the question
        QTest::addColumn<bool>("lineAdded"); // another program adds a task line while the question waits

        QTest::newRow("edited, Return unlinks") << false << "Return" << false;
        QTest::newRow("edited, Escape cancels") << false << "Escape" << false;
        QTest::newRow("changed outside, Return unlinks") << true << "Return" << false;
        QTest::newRow("task line added while asked, Return asks again") << false << "Return" << true;
    }

    // "Unlink Folder" in the sidebar's menu asks what Settings' Remove asks
    // (with the count of tasks bound to its files that move to the Trash)
    // before anything happens. Cancelled, nothing changes. Unlinked, the
    // folder's open file closes as when another document opens: its edits
    // are written, or kept aside with their question when another program
    // changed the file; its page gives way; nothing is written into the
    // folder afterwards; the tasks the question named go to the Trash. A
    // task line that another program adds to the folder while the question
    // waits becomes a task: the answer then unlinks nothing, and the
    // question asks again with the new count, the keyboard on Cancel; the
    // answer to that one moves both tasks.
    void unlinkFromTheSidebarAsksFirst()
    {
        QFETCH(bool, changedOutside);
        QFETCH(QString, answer);
        QFETCH(bool, lineAdded);
        start();
        app().externalTaskMirror().setPassDelay(20ms);
        const QString path = m_root + QStringLiteral("/Plan.md");
        writeOutside(path, "# Plan\n- [ ] Call Bob <!-- kelvo:task:ABCD1234-0000-4000-8000-000000000001 -->\n");
        TodoTask *task = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<TodoTask *> tasks = app().context().fetch<TodoTask>();
                task = tasks.size() == 1 ? tasks.first() : nullptr;
                return task;
            }(),
            5000);
        QPointer<FileEditorScreen> page = openForTyping(path);
        QVERIFY(page);
        typeKeys(QStringLiteral("EDIT"));
        QByteArray onDisk = readFile(path);
        if (changedOutside) {
            writeOutside(path, "theirs\n", QIODevice::Append);
            onDisk = readFile(path);
            QTRY_VERIFY_WITH_TIMEOUT(page->diskConflictAlert() && page->diskConflictAlert()->isVisible(), 5000);
        }
        const QString edited = page->document()->text();

        const QUuid folderID = app().linkedFolders().folders().first().refID;
        const QString key = QStringLiteral("linkedfolder:") + uuidString(folderID);
        const SidebarEntry *entry = sidebar()->presenter().entry(key);
        QVERIFY(entry);
        for (const SidebarMenuItem &item : sidebar()->presenter().menu(*entry)) {
            if (item.title == u"Unlink Folder")
                item.action();
        }
        DSAlert *asked = nullptr;
        QTRY_VERIFY([&] {
            asked = window()->findChild<DSAlert *>(QStringLiteral("unlinkConfirmation"));
            return asked && asked->isVisible();
        }());
        QCOMPARE(asked->title(), QStringLiteral("Unlink “Linked”?"));
        QCOMPARE(asked->message(),
            QStringLiteral("The folder and its files stay where they are. 1 task bound to a task line in its files "
                           "moves to the Trash."));
        QCOMPARE(app().linkedFolders().folders().size(), 1);
        QTRY_COMPARE(QGuiApplication::focusWindow(), asked->windowHandle());
        TodoTask *added = nullptr;
        if (lineAdded) {
            writeOutside(m_root + QStringLiteral("/Other.md"),
                "- [ ] Call Ann <!-- kelvo:task:ABCD1234-0000-4000-8000-000000000002 -->\n");
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    const QList<TodoTask *> tasks = app().context().fetch<TodoTask>(
                        { [](const TodoTask &task) { return task.title() == u"Call Ann"; }, {}, {} });
                    added = tasks.value(0);
                    return added;
                }(),
                5000);
        }
        const QPointer<DSAlert> question = asked;
        QTest::keyClick(QGuiApplication::focusWindow(), answer == u"Return" ? Qt::Key_Return : Qt::Key_Escape);
        if (lineAdded) {
            QVERIFY2(question, "the question closed at the answer");
            QVERIFY(asked->isVisible());
            QCOMPARE(asked->message(),
                QStringLiteral("The tasks bound to its files changed meanwhile. The folder and its files stay where "
                               "they are. 2 tasks bound to task lines in its files move to the Trash."));
            QCOMPARE(app().linkedFolders().folders().size(), 1);
            QVERIFY(!task->deletedAt());
            QVERIFY(!added->deletedAt());
            QCOMPARE(asked->defaultButton(), asked->cancelButton());
            QTRY_COMPARE(QApplication::focusWidget(), asked->cancelButton());
            clickAnswer(asked, QStringLiteral("Unlink"));
            QVERIFY(task->deletedAt());
            QVERIFY(added->deletedAt());
        }
        QTRY_VERIFY(!window()->findChild<DSAlert *>(QStringLiteral("unlinkConfirmation")));

        if (answer == u"Escape") {
            QCOMPARE(app().linkedFolders().folders().size(), 1);
            QVERIFY(page);
            QCOMPARE(page->document()->text(), edited);
            QTest::qWait(100);
            QVERIFY(!task->deletedAt());
            return;
        }
        QVERIFY(app().linkedFolders().folders().isEmpty());
        QTRY_VERIFY(!page);
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::today()));
        QCOMPARE(workspace().document(), nullptr);
        QCOMPARE(workspace().openFilePath(), std::nullopt);
        if (changedOutside) {
            QCOMPARE(readFile(path), onDisk);
            QCOMPARE(workspace().keptFilePaths(), QStringList { path });
        } else {
            QCOMPARE(readFile(path), edited.toUtf8());
            QVERIFY(workspace().keptFilePaths().isEmpty());
        }
        QCOMPARE(workspace().lastErrorMessage(), std::nullopt);
        // The tasks bound to its files go to the Trash, as the question
        // said, and the mirror's next pass moves no others.
        QVERIFY(task->deletedAt());
        app().externalTaskMirror().runPass();
        QCOMPARE(app().context().fetchCount<TodoTask>(
                     { [](const TodoTask &task) { return task.deletedAt().has_value(); }, {}, {} }),
            lineAdded ? 2 : 1);
    }

    // Opening a long file whose read fails: the page says "Loading…" at once
    // and holds the keyboard (no ring round the window), then says why the
    // file could not be read. The document open before stays open, saved,
    // and is there again as it was.
    void aLongFileThatCannotBeRead()
    {
        start();
        const QString shortPath = m_root + QStringLiteral("/Short.md");
        writeOutside(shortPath, "short\n");
        // In the folder, but leading out of it: refused when it is read.
        const QString outside = m_fixture->folder.filePath(QStringLiteral("outside.md"));
        QByteArray text;
        while (text.size() <= WorkspaceState::kBackgroundReadBytes)
            text += "A line of a long file, as people keep them.\n";
        writeOutside(outside, text);
        const QString longPath = m_root + QStringLiteral("/Long.md");
        QVERIFY(QFile::link(outside, longPath));
        FileEditorScreen *page = openForTyping(shortPath);
        QVERIFY(page);
        typeKeys(QStringLiteral("typed"));
        MarkdownDocument *before = page->document();

        // Chosen while the keyboard is in the editor (as a link or the
        // palette does): the keyboard goes to the new page.
        workspace().setSelection(WorkspaceSelection::file(longPath));
        QCOMPARE(window()->contentView()->screenSelection(), WorkspaceSelection::file(longPath));
        auto *reading = qobject_cast<FileEditorScreen *>(window()->contentView()->screen());
        QVERIFY(reading);
        QVERIFY(reading->header());
        QVERIFY(!reading->editor());
        const QList<QLabel *> labels = reading->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
            [](const QLabel *label) { return label->text() == u"Loading…" && label->isVisible(); }));
        QTRY_COMPARE(QApplication::focusWidget(), reading);
        QVERIFY(!DSFocusRing::instance() || !DSFocusRing::instance()->isShown());
        QCOMPARE(readFile(shortPath), QByteArray("short\ntyped"));
        QCOMPARE(workspace().document(), before);

        foregroundThreads().waitForDone();
        QTRY_VERIFY(reading->loadFailed());
        QCOMPARE(reading->failure()->title(), QStringLiteral("Couldn't open file"));
        QVERIFY2(reading->failure()->description().contains(QStringLiteral("lies outside the linked folder")),
            qPrintable(reading->failure()->description()));
        QCOMPARE(workspace().document(), before);
        QCOMPARE(workspace().openFilePath(), std::optional(shortPath));

        FileEditorScreen *back = select(shortPath);
        QVERIFY(back && back->editor());
        QCOMPARE(back->document(), before);
        QCOMPARE(back->document()->text(), QStringLiteral("short\ntyped"));
    }

    void keysTypedWhileLoadingReachTheText_data()
    {
        QTest::addColumn<QString>("route"); // how the file is chosen
        QTest::newRow("with the keyboard in another file (a link)") << "link";
        QTest::newRow("in the palette") << "palette";
    }

    // Keys typed while a long file is read (its page says "Loading…" and
    // holds the keyboard; the read waits here until they are typed), right
    // after it was chosen: letters, Return, Backspace, Tab and a paste reach
    // its text once it is in, in the order typed, where the text opens, as
    // if typed there. A key typed once the text shows, while the rest of it
    // comes in, follows them.
    void keysTypedWhileLoadingReachTheText()
    {
        QFETCH(QString, route);
        start();
        const QString shortPath = m_root + QStringLiteral("/Short.md");
        writeOutside(shortPath, "short\n");
        QByteArray text = "Opening paragraph of a long file.\n\n";
        while (text.size() <= WorkspaceState::kBackgroundReadBytes)
            text += "A line of a long file, as people keep them.\n";
        const QString longPath = m_root + QStringLiteral("/Long.md");
        writeOutside(longPath, text);
        QVERIFY(openForTyping(shortPath));
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted "));
        if (route == u"palette")
            findInPalette(longPath);

        // Every thread that reads for the user is busy until the keys are in.
        QSemaphore gate;
        QThreadPool &reading = foregroundThreads();
        const int busy = reading.maxThreadCount();
        for (int i = 0; i < busy; ++i)
            reading.start([&gate] { gate.acquire(); });
        auto release = qScopeGuard([&gate, busy] { gate.release(busy); });
        if (route == u"palette")
            QTest::keyClick(window()->windowHandle(), Qt::Key_Return);
        else
            workspace().setSelection(WorkspaceSelection::file(longPath));
        auto *page = qobject_cast<FileEditorScreen *>(window()->contentView()->screen());
        QVERIFY(page && page->loadingText() && !page->editor());
        QTRY_COMPARE(QApplication::focusWidget(), page);
        typeKeys(QStringLiteral("ab\nc"));
        typeKey(Qt::Key_Backspace);
        typeKeys(QStringLiteral("d"));
        typeKey(Qt::Key_Tab);
        typeKey(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(!page->editor());
        QCOMPARE(QApplication::focusWidget(), page);

        release.dismiss();
        gate.release(busy);
        QTRY_VERIFY_WITH_TIMEOUT(page->editor(), 30000);
        typeKeys(QStringLiteral("Z"));
        QTRY_VERIFY_WITH_TIMEOUT(!page->editor()->coordinator()->isLoading(), 60000);
        const QString expected = QStringLiteral("ab\nd\tpasted Z") + QString::fromUtf8(text);
        QCOMPARE(page->document()->text().left(80), expected.left(80));
        QVERIFY(page->document()->text() == expected);
    }

    // A file the user may not read says that access was denied.
    void unreadableFileSaysAccessWasDenied()
    {
        start();
        const QString path = m_root + QStringLiteral("/Private.md");
        writeOutside(path, "# Private\n");
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        // Root reads whatever the permissions say: the page then opens as an
        // unprivileged user, who may pass through the folders but not read
        // the file.
        const bool root = ::geteuid() == 0;
        for (QString folder = m_root; folder.size() > 1 && folder != QDir::tempPath();
             folder = QFileInfo(folder).path())
            QVERIFY(QFile::setPermissions(
                folder, QFile::permissions(folder) | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                    | QFileDevice::ReadOther | QFileDevice::ExeOther));
        if (root)
            QCOMPARE(::seteuid(65534), 0);
        FileEditorScreen *page = select(path);
        if (root)
            QCOMPARE(::seteuid(0), 0);
        QVERIFY(page);
        QVERIFY(page->loadFailed());
        QCOMPARE(page->failure()->title(), QStringLiteral("Couldn't open file"));
        QCOMPARE(page->failure()->description(), QStringLiteral("Access to the file was denied."));

        // Gone is still said as before.
        FileEditorScreen *missing = select(m_root + QStringLiteral("/None.md"));
        QVERIFY(missing && missing->loadFailed());
        QCOMPARE(missing->failure()->description(), QStringLiteral("The file may have been moved or deleted."));
    }

    // A file too large to edit has no editor: the formatting buttons are
    // off, and a click on them changes neither file. They come back with
    // the next file's editor.
    void formattingNeedsAnEditor()
    {
        start();
        const QString open = m_root + QStringLiteral("/Open.md");
        writeOutside(open, "word\n");
        FileEditorScreen *page = openForTyping(open);
        QVERIFY(page);
        auto *toolbar = window()->findChild<WorkspaceToolbar *>();
        QVERIFY(toolbar);
        const QList<ToolbarIcon *> buttons = toolbar->trailingButtons();
        QVERIFY(buttons.size() >= 8);
        for (const ToolbarIcon *button : buttons)
            QVERIFY2(button->isEnabled(), qPrintable(button->label()));

        const QString huge = m_root + QStringLiteral("/Huge.md");
        writeOutside(huge, QByteArray());
        QVERIFY(QFile::resize(huge, MarkdownDocument::kLargestFileBytes + 1));
        FileEditorScreen *refused = select(huge);
        QVERIFY(refused && refused->loadFailed());
        QCOMPARE(refused->failure()->title(), QStringLiteral("File too large to edit"));
        for (ToolbarIcon *button : toolbar->trailingButtons()) {
            QVERIFY2(!button->isEnabled(), qPrintable(button->label()));
            if (button->label() == u"Bold" || button->label() == u"Checklist")
                QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE(readFile(open), QByteArray("word\n"));
        QCOMPARE(QFileInfo(huge).size(), MarkdownDocument::kLargestFileBytes + 1);
        QVERIFY(!workspace().document() || !workspace().document()->hasUnsavedChanges());

        QVERIFY(select(open));
        for (const ToolbarIcon *button : toolbar->trailingButtons())
            QVERIFY2(button->isEnabled(), qPrintable(button->label()));
    }
};

QTEST_MAIN(TestLinkedFilePage)
#include "tst_linkedfilepage.moc"
