#include "ShellFixture.h"
#include "../../PersistenceKit/OlderStoreFiles.h"
#include "../../PersistenceKit/StoreTestUsers.h"

#include "DesignSystem/DSAlert.h"
#include "KelvoViews/Shell/StoreFailureAlert.h"

#include "KelvoState/LinkedFolders/ExternalTaskMirror.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"
#include "KelvoState/Search/SearchModel.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/SyncMonitor.h"
#include "KelvoState/SystemServices/ReminderNotificationsState.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDirIterator>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QScreen>
#include <QTimer>
#include <QMetaEnum>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>
#include <QWidget>

using namespace kelvo;
using namespace kelvo::test;

using Step = KelvoMacApp::Step;

// Takes the URLs that the desktop would open.
class UrlCatcher final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void stepsRunInOrder()
    {
        ShellFixture fixture;
        fixture.start();
        // Every step once, in the order they are declared.
        const QMetaEnum steps = QMetaEnum::fromType<Step>();
        QList<Step> all;
        for (int i = 0; i < steps.keyCount(); ++i)
            all.append(Step(steps.value(i)));
        QCOMPARE(fixture.steps, all);
        const auto before = [&fixture](Step a, Step b) {
            return fixture.steps.indexOf(a) < fixture.steps.indexOf(b);
        };
        // The clean-ups run before any state object exists; the starter note
        // is imported before the selection is restored; the folders are
        // loaded before anything scans them.
        QVERIFY(before(Step::purgeTrash, Step::createSettings));
        QVERIFY(before(Step::removeTemporaryAttachments, Step::createWorkspace));
        QVERIFY(before(Step::importStarterNote, Step::restoreSelection));
        QVERIFY(before(Step::loadLinkedFolders, Step::scheduleFirstMirrorPass));
        QVERIFY(before(Step::createSyncMonitor, Step::startAIConfigRefresh));
    }

    // The launch jobs start once the event loop turns; a window that holds
    // them lets them start only once it has painted.
    void launchJobsWaitForTheFirstPaint()
    {
        for (const bool held : { false, true }) {
            ShellFixture fixture;
            int fetches = 0;
            KelvoMacApp::Environment environment = fixture.environment();
            environment.aiConfigFetcher = [&fetches](QUrl) -> QCoro::Task<std::optional<QByteArray>> {
                ++fetches;
                co_return std::nullopt;
            };
            auto started = KelvoMacApp::start(environment);
            QVERIFY(started.ok());
            QWidget window;
            if (held)
                started.value()->holdLaunchJobsUntilPainted(&window);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QCOMPARE(fetches, held ? 0 : 1);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_COMPARE(fetches, 1);
        }
    }

    // Building the tag index reads every note's text; the first screen shows
    // no tag, so the index is one of the jobs held until the window has
    // painted. Once it has, the index is the one a full build gives. The
    // store is on disk, as the program's is: its texts are read on a
    // background thread.
    void tagIndexWaitsForTheFirstPaint()
    {
        ShellFixture fixture;
        KelvoMacApp::Environment environment = fixture.environment();
        environment.openStore = [&fixture] {
            KelvoStore::Environment onDisk = KelvoStore::Environment::standard();
            onDisk.directory = fixture.folder.filePath(QStringLiteral("store"));
            auto store = KelvoStore::open(false, onDisk);
            ModelContext &context = store.value()->mainContext();
            context.insert(std::make_shared<TodoTask>(QStringLiteral("Call #Bob about #garden")));
            auto done = std::make_shared<TodoTask>(QStringLiteral("Done #finished"));
            done->setIsCompleted(true);
            context.insert(done);
            context.insert(std::make_shared<Note>(QStringLiteral("Plans #Garden and #alpha")));
            auto trashed = std::make_shared<Note>(QStringLiteral("#trashed"));
            trashed->setDeletedAt(QDateTime::currentDateTimeUtc());
            context.insert(trashed);
            context.save();
            return store;
        };
        auto started = KelvoMacApp::start(environment);
        QVERIFY(started.ok());
        KelvoMacApp &app = *started.value();
        QWidget window;
        app.holdLaunchJobsUntilPainted(&window);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(app.workspace().tagIndex().isEmpty());

        QSignalSpy built(&app.workspace(), &WorkspaceState::tagIndexBuilt);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(built.wait());
        const QStringList expected { "alpha", "bob", "garden" };
        QCOMPARE(app.workspace().tagIndex(), expected);
        UserDefaults defaults(fixture.folder.filePath(QStringLiteral("full.json")));
        QCOMPARE(WorkspaceState(app.context(), defaults).tagIndex(), expected);
    }

    // The program's start on a store whose files the user may not write (the
    // folder may be written) opens it, says that nothing can be saved, and
    // builds the tag index from the note texts, read on a connection of
    // their own as the store's own reads the files: nothing in the folder
    // changes, and nothing is made beside the files. So does a store that
    // the previous version wrote, which lacks a column this one adds.
    void readOnlyStartLeavesNothingBehind_data()
    {
        QTest::addColumn<bool>("previousVersion");
        QTest::newRow("a store of this version") << false;
        QTest::newRow("a store the previous version wrote") << true;
    }

    void readOnlyStartLeavesNothingBehind()
    {
        QFETCH(bool, previousVersion);
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("data/Kelvo"));
        {
            KelvoStore::Environment onDisk = KelvoStore::Environment::standard();
            onDisk.directory = data;
            auto store = KelvoStore::open(false, onDisk);
            QVERIFY(store);
            ModelContext &context = store.value()->mainContext();
            context.insert(std::make_shared<TodoTask>(QStringLiteral("Call #Bob")));
            context.insert(std::make_shared<Note>(QStringLiteral("Plans #garden")));
            QVERIFY(context.save() == std::nullopt);
        }
        if (previousVersion) {
            QCOMPARE(test::runSql(data + QStringLiteral("/device-local.store"),
                         "ALTER TABLE \"GraphOutboxOp\" DROP COLUMN \"listName\""),
                QString());
        }
        const QProcessEnvironment environment = programEnvironment(home);
        // The home is the user's, as are the files, which the user may read.
        if (::geteuid() == 0) {
            QVERIFY(::chown(QFile::encodeName(home.path()).constData(), 65534, 65534) == 0);
            QDirIterator entries(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                QDirIterator::Subdirectories);
            while (entries.hasNext())
                QVERIFY(::chown(QFile::encodeName(entries.next()).constData(), 65534, 65534) == 0);
        }
        for (const char *name : { "default.store", "device-local.store" })
            QVERIFY(setMode(data + u'/' + QLatin1StringView(name), 0444));
        const QMap<QString, QByteArray> before = folderHashes(data);
        const QMap<QString, QDateTime> times = folderTimes(data);

        QProcess program;
        runAsNobody(program);
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(KELVO_PROGRAM_START), {});
        QVERIFY(program.waitForFinished(60000));
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
        const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n');
        QCOMPARE(lines.value(0),
            QStringLiteral("The Kelvo data store %1/default.store cannot be written: changes cannot be saved "
                           "(Permission denied)")
                .arg(data));
        QCOMPARE(lines.value(1), QStringLiteral("tags: bob garden"));
        QCOMPARE(folderHashes(data), before);
        QCOMPARE(folderTimes(data), times);
    }

    // Tasks and notes in the Trash for more than 30 days are gone before the
    // workspace is made; younger ones stay.
    void purgesTheTrash()
    {
        ShellFixture fixture;
        const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc());
        KelvoMacApp::Environment environment = fixture.environment();
        environment.now = [now] { return now; };
        environment.openStore = [open = environment.openStore, now] {
            auto store = open();
            ModelContext &context = store.value()->mainContext();
            auto old = std::make_shared<TodoTask>(QStringLiteral("old #gone"));
            old->setDeletedAt(now.addDays(-31));
            context.insert(old);
            auto young = std::make_shared<Note>(QStringLiteral("young"));
            young->setDeletedAt(now.addDays(-29));
            context.insert(young);
            context.save();
            return store;
        };
        auto started = KelvoMacApp::start(environment);
        QVERIFY(started.ok());
        ModelContext &context = started.value()->context();
        QCOMPARE(context.fetchCount<TodoTask>(), 0);
        QCOMPARE(context.fetchCount<Note>(), 1);
    }

    void objectsAndCallbacks()
    {
        ShellFixture fixture;
        KelvoMacApp &app = fixture.start();
        // One main context for everything, and the linked folders handed on.
        QCOMPARE(&app.linkedFolders().context(), &app.context());
        QCOMPARE(&app.microsoftSync().context(), &app.context());
        QCOMPARE(app.searchModel().linkedFolders(), &app.linkedFolders());
        QCOMPARE(app.externalTaskMirror().linkedFolders(), &app.linkedFolders());
        // The store opens without iCloud, so the monitor says local only.
        QCOMPARE(app.syncMonitor().status().kind, SyncMonitor::Status::Kind::localOnly);

        // The weak callbacks read the settings when they are called.
        QCOMPARE(app.workspace().preferredDefaultNotebookID()(), std::nullopt);
        const QUuid notebook = QUuid::createUuid();
        app.settings().setDefaultNotebookID(notebook);
        QCOMPARE(app.workspace().preferredDefaultNotebookID()(), notebook);
        QCOMPARE(app.microsoftSync().clientID(), QString());
        app.settings().setMicrosoftClientID(QStringLiteral(" 1234-abcd\t"));
        QCOMPARE(app.microsoftSync().clientID(), QStringLiteral("1234-abcd"));

        // A clicked reminder shows its task in its list.
        auto *list = app.context().insert(std::make_shared<TaskList>(QStringLiteral("Errands")));
        auto *task = app.context().insert(std::make_shared<TodoTask>(QStringLiteral("Milk")));
        task->setList(list);
        Q_EMIT app.reminderNotifications().openTaskRequested(task->id(), QString());
        QCOMPARE(app.workspace().selection(), WorkspaceSelection::tasks(TaskScope::list(list->id())));
        QCOMPARE(app.workspace().selectedTaskID(), task->id());

        // What the state objects report reaches what follows them (checked
        // last: a disconnect tells whether the connection was there).
        QVERIFY(QObject::disconnect(&app.workspace(), &WorkspaceState::dataChanged, &app.searchModel(),
            &SearchModel::scheduleFileUpdate));
        QVERIFY(QObject::disconnect(&app.linkedFolders(), &LinkedFoldersState::changed, &app.searchModel(),
            &SearchModel::scheduleFileUpdate));
        QVERIFY(QObject::disconnect(&app.linkedFolders(), &LinkedFoldersState::changed,
            &app.externalTaskMirror(), &ExternalTaskMirror::schedulePass));
        QVERIFY(QObject::disconnect(&app.externalTaskMirror(), &ExternalTaskMirror::changed, &app.searchModel(),
            &SearchModel::scheduleFileUpdate));
        QVERIFY(QObject::disconnect(&app.microsoftSync(), &MicrosoftSyncState::changed, &app.searchModel(),
            &SearchModel::scheduleUpdate));
        QVERIFY(QObject::disconnect(&app.workspace(), &WorkspaceState::linkFolderRequested, &app.linkedFolders(),
            &LinkedFoldersState::linkFolder));

        // The windows' environments: the settings window has no search model.
        QCOMPARE(app.viewEnvironment().searchModel, &app.searchModel());
        QCOMPARE(app.settingsViewEnvironment().searchModel, nullptr);
        QCOMPARE(app.settingsViewEnvironment().workspace, &app.workspace());
    }

    void restoreSelection_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");

        const QString list = QStringLiteral("tasks:list:0A1B2C3D-4E5F-4061-8273-849506A7B8C9");
        QTest::newRow("not restoring, My Day") << false << "today" << "tasks:inbox" << "tasks:today";
        QTest::newRow("not restoring, Inbox") << false << "inbox" << list << "tasks:inbox";
        QTest::newRow("restoring a list") << true << "inbox" << list << list;
        QTest::newRow("restoring a list that is gone")
            << true << "today" << "tasks:list:9A1B2C3D-4E5F-4061-8273-849506A7B8C9" << "tasks:today";
        QTest::newRow("restoring nonsense") << true << "inbox" << "tasks:someday" << "tasks:inbox";
        QTest::newRow("nothing stored") << true << "today" << QString() << "tasks:today";
    }

    void restoreSelection()
    {
        QFETCH(bool, restore);
        QFETCH(QString, fallback);
        QFETCH(QString, stored);
        QFETCH(QString, shown);

        ShellFixture fixture;
        fixture.defaults = std::make_unique<UserDefaults>(fixture.folder.filePath(QStringLiteral("settings.json")));
        fixture.defaults->setBool(QStringLiteral("settings.restoresLastContext"), restore);
        fixture.defaults->setText(QStringLiteral("settings.fallbackScreen"), fallback);
        if (!stored.isNull())
            fixture.defaults->setText(QStringLiteral("workspace.lastSelection"), stored);
        // The list a stored selection may name lives in the store the
        // program opens.
        KelvoMacApp::Environment environment = fixture.environment();
        environment.openStore = [open = environment.openStore] {
            auto store = open();
            auto record = std::make_shared<TaskList>(QStringLiteral("Errands"));
            record->setId(QUuid::fromString(u"0A1B2C3D-4E5F-4061-8273-849506A7B8C9"));
            store.value()->mainContext().insert(record);
            return store;
        };
        auto started = KelvoMacApp::start(environment);
        QVERIFY(started.ok());
        QCOMPARE(started.value()->workspace().selection().encoded(), shown);
        QCOMPARE(fixture.defaults->textValue(QStringLiteral("workspace.lastSelection")), shown);
    }

    void storeThatCannotOpen()
    {
        ShellFixture fixture;
        KelvoMacApp::Environment environment = fixture.environment();
        environment.openStore = []() -> StoreResult<std::unique_ptr<KelvoStore>> {
            return StoreError { StoreError::Kind::notADatabase, QStringLiteral("file is not a database") };
        };
        auto started = KelvoMacApp::start(environment);
        QVERIFY(!started.ok());
        QCOMPARE(started.error().kind, StoreError::Kind::notADatabase);
        QCOMPARE(KelvoMacApp::storeFailureMessage(started.error()),
            QStringLiteral("Cannot open the Kelvo data store: file is not a database"));
        // Nothing after the store ran, and no window exists.
        QCOMPARE(fixture.steps, QList<Step> { Step::openStore });
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // A store that cannot be opened is told in a window, the program's
    // only one, as well as on standard error: what failed, the data folder,
    // and what the user can do. "Open Data Folder" shows the folder and keeps
    // the window; "Quit" ends the start.
    void refusedStoreIsShownInAWindow_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("advice");
        QTest::newRow("not a store") << "not a store"
                                     << "Kelvo left every file in the folder as it was.";
        QTest::newRow("open in another process") << "locked"
                                                 << "Kelvo may be running already";
    }

    void refusedStoreIsShownInAWindow()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, advice);
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("Kelvo"));
        QVERIFY(QDir().mkpath(data));
        std::unique_ptr<KelvoStore> holder;
        KelvoStore::Environment storeEnvironment = KelvoStore::Environment::standard();
        storeEnvironment.directory = data;
        if (refusal == u"locked") {
            auto opened = KelvoStore::open(false, storeEnvironment);
            QVERIFY(opened);
            holder = opened.take();
        } else {
            QFile notes(data + QStringLiteral("/default.store"));
            QVERIFY(notes.open(QIODevice::WriteOnly));
            notes.write(QByteArray("These are my notes.\n").repeated(300));
        }
        ShellFixture fixture;
        KelvoMacApp::Environment environment = fixture.environment();
        environment.openStore = [storeEnvironment] { return KelvoStore::open(false, storeEnvironment); };
        auto started = KelvoMacApp::start(environment);
        QVERIFY(!started.ok());

        StoreFailureAlert failure(started.error(), data);
        DSAlert &alert = failure.alert();
        QCOMPARE(alert.title(), QStringLiteral("Kelvo can't open your data"));
        const QString message = alert.message();
        QVERIFY2(message.startsWith(KelvoMacApp::storeFailureMessage(started.error()) + u"\n\n"),
            qPrintable(message));
        QVERIFY2(message.contains(u"Data folder: " + data), qPrintable(message));
        QVERIFY2(message.contains(advice), qPrintable(message));
        QCOMPARE(
            alert.buttons(), (QList<QPushButton *> { failure.openFolderButton(), failure.quitButton() }));
        QCOMPARE(failure.openFolderButton()->text(), QStringLiteral("Open Data Folder"));
        QCOMPARE(failure.quitButton()->text(), QStringLiteral("Quit"));

        // The user opens the folder, reads on, and quits.
        UrlCatcher opened;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
        int shown = 0;
        std::function<void()> answer = [&] {
            if (!alert.isVisible()) {
                QTimer::singleShot(10, &alert, answer);
                return;
            }
            ++shown;
            // The window stands in the middle of its screen.
            QTRY_COMPARE(alert.geometry().center(), alert.screen()->availableGeometry().center());
            QTest::mouseClick(shown == 1 ? failure.openFolderButton() : failure.quitButton(), Qt::LeftButton);
            if (shown == 1)
                QTimer::singleShot(10, &alert, answer);
        };
        QTimer::singleShot(0, &alert, answer);
        failure.runUntilQuit();
        QCOMPARE(shown, 2);
        QCOMPARE(opened.urls, QList<QUrl> { QUrl::fromLocalFile(data) });
        QVERIFY(!alert.isVisible());
    }

    // The program itself, started on a store folder that holds something
    // other than a store: it says why on standard error and in a window,
    // where it waits for the user, and ends non-zero.
    void programStopsOnAnUnopenableStore()
    {
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("data/Kelvo"));
        QVERIFY(QDir().mkpath(data));
        QFile garbage(data + QStringLiteral("/default.store"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
        garbage.close();

        QProcess program;
        program.setProcessEnvironment(programEnvironment(home));
        program.setReadChannel(QProcess::StandardError);
        program.start(QStringLiteral(KELVO_EXECUTABLE), {});
        QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine() || program.state() == QProcess::NotRunning, 30000);
        const QString error = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(error.startsWith(QStringLiteral("Cannot open the Kelvo data store: ")), qPrintable(error));
        // Its window waits for the user; a quit of the session ends it.
        program.waitForFinished(3000);
        QVERIFY2(program.state() == QProcess::Running, "the program must wait with its window, not end at once");
        program.terminate();
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
    }

    // A second start hands its arguments over and ends at once; the first
    // quits cleanly on SIGTERM and keeps where its window was.
    void secondStartHandsOver()
    {
        QTemporaryDir home;
        QProcess first;
        first.setProcessEnvironment(programEnvironment(home));
        first.start(QStringLiteral(KELVO_EXECUTABLE), {});
        QVERIFY(first.waitForStarted());
        // The first start is ready once its store is open and it listens.
        const QString lock = home.filePath(QStringLiteral("data/Kelvo/store.lock"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 30000);

        QProcess second;
        second.setProcessEnvironment(programEnvironment(home));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                second.start(QStringLiteral(KELVO_EXECUTABLE), { QStringLiteral("kelvotasks://auth?code=1") });
                return second.waitForFinished(30000) && second.exitCode() == 0
                    && second.readAllStandardError().isEmpty();
            }(),
            30000);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        UserDefaults written(home.filePath(QStringLiteral("config/Kelvo/settings.json")));
        QVERIFY(written.bytesValue(QStringLiteral("window.main.geometry")));
    }

    // A start right after a quit, while the program that quit still tears
    // down: it becomes the program that receives later starts' arguments
    // (one program, not two), and keeps its settings.
    void startRightAfterAQuitKeepsItsSettings()
    {
        QTemporaryDir home;
        const QString lock = home.filePath(QStringLiteral("data/Kelvo/store.lock"));
        const QString settings = home.filePath(QStringLiteral("config/Kelvo/settings.json"));
        QProcess first;
        first.setProcessEnvironment(programEnvironment(home));
        first.start(QStringLiteral(KELVO_EXECUTABLE), {});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 30000);
        QTest::qWait(500);

        first.terminate();
        QProcess second;
        second.setProcessEnvironment(programEnvironment(home));
        second.setReadChannel(QProcess::StandardError);
        second.start(QStringLiteral(KELVO_EXECUTABLE), {});
        QVERIFY(second.waitForStarted(30000));
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
        // Up, with its store open and its window shown.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock) || second.state() == QProcess::NotRunning, 30000);
        QCOMPARE(second.state(), QProcess::Running);
        QVERIFY(QFile::remove(settings));

        // A third start hands over to it.
        QProcess third;
        third.setProcessEnvironment(programEnvironment(home));
        third.start(QStringLiteral(KELVO_EXECUTABLE), { QStringLiteral("kelvotasks://auth?code=1") });
        QVERIFY(third.waitForFinished(30000));
        QCOMPARE(third.exitCode(), 0);
        QCOMPARE(second.state(), QProcess::Running);

        second.terminate();
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        const QString error = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(!error.contains(u"in use by another process") && !error.contains(u"cannot listen"),
            qPrintable(error));
        UserDefaults written(settings);
        QVERIFY(written.bytesValue(QStringLiteral("window.main.geometry")));
    }

    // Settings another program holds when the program starts: held a moment
    // (by a program that is ending), they are waited for and written; held
    // on, the window says that changes will not be saved.
    void heldSettingsAreWaitedForOrShown()
    {
        QTemporaryDir home;
        const QString settings = home.filePath(QStringLiteral("config/Kelvo/settings.json"));
        auto holder = std::make_unique<UserDefaults>(settings);
        QVERIFY(!holder->isLockedByAnotherProcess());
        QProcess program;
        program.setProcessEnvironment(programEnvironment(home));
        program.setReadChannel(QProcess::StandardError);
        program.start(QStringLiteral(KELVO_EXECUTABLE), {});
        QVERIFY(program.waitForStarted());
        QTest::qWait(300);
        holder.reset();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.filePath(QStringLiteral("data/Kelvo/store.lock"))), 30000);
        program.terminate();
        QVERIFY(program.waitForFinished(30000));
        const QString error = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(!error.contains(u"in use by another process"), qPrintable(error));
        QVERIFY(UserDefaults(settings).bytesValue(QStringLiteral("window.main.geometry")));

        // Held on: the program starts all the same and says so.
        ShellFixture fixture;
        const QString path = fixture.folder.filePath(QStringLiteral("settings.json"));
        UserDefaults keeper(path);
        fixture.defaults = std::make_unique<UserDefaults>(path);
        KelvoMacApp &app = fixture.start();
        const std::optional<QString> message = app.workspace().lastErrorMessage();
        QVERIFY(message);
        QVERIFY2(message->contains(u"is in use by another program") && message->contains(u"will not be saved"),
            qPrintable(*message));
    }

private:
    static QProcessEnvironment programEnvironment(const QTemporaryDir &home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        const QString runtime = home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
