/*
 * Lets a test run the real program object with its outside world replaced. A fixture builds an
 * environment whose store, settings, transport and session bus are private or absent, starts the
 * app from it and keeps it. A fake view factory hands the shell plain labels in place of real
 * screens, found by their object names. Tests set the factory's switches, start the fixture and
 * then build the windows on the running app.
 */
#pragma once

#include "KelvoViews/Shell/KelvoMacApp.h"
#include "KelvoViews/Shell/ShellViewFactory.h"
#include "KelvoState/SystemServices/HttpTransport.h"
#include "KelvoState/Common/TaskScope.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/UserDefaults.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace kelvo::test {

// A ShellViewFactory that makes plain named widgets for the pieces a test
// switches on, and counts what it was asked to make.
class FakeViews final : public ShellViewFactory
{
public:
    // Which pieces have views; the rest answer null as the program's own
    // factory does for what it lacks.
    bool screens = true;
    bool sidebar = true;
    // This flag and backgroundPicker each drive both the "provides" answer and the matching make
    // function, so the two can't disagree.
    bool palette = false;
    bool backgroundPicker = false;
    bool sheets = false;

    // Filled in named(), so a piece that is switched off and answered with null leaves no entry.
    QStringList made; // "taskBoard:<scope kind>", "weekBoard", "note", "file", ...

    QWidget *makeTaskBoard(const TaskScope &scope, QWidget *parent) override
    {
        // The scope's kind is written as its enum number, for example "taskBoard:2" for a kind
        // whose value is 2, so an expected string depends on the order of that enum.
        return screen(QStringLiteral("taskBoard:%1").arg(int(scope.kind())), parent);
    }
    QWidget *makeWeekBoard(QWidget *parent) override { return screen(QStringLiteral("weekBoard"), parent); }
    QWidget *makeNoteScreen(const QUuid &, QWidget *parent) override
    {
        return screen(QStringLiteral("note"), parent);
    }
    QWidget *makeFileScreen(const QString &, QWidget *parent) override
    {
        return screen(QStringLiteral("file"), parent);
    }
    QWidget *makeSidebar(QWidget *parent) override
    {
        return sidebar ? named(QStringLiteral("sidebar"), parent) : nullptr;
    }
    QWidget *makeBackground(const std::optional<TaskScope> &, QWidget *parent) override
    {
        return named(QStringLiteral("background"), parent);
    }
    bool providesBackgroundPicker() const override { return backgroundPicker; }
    QWidget *makeBackgroundPicker(const TaskScope &, QWidget *parent) override
    {
        return backgroundPicker ? named(QStringLiteral("backgroundPicker"), parent) : nullptr;
    }
    bool providesCommandPalette() const override { return palette; }
    QWidget *makeCommandPalette(QWidget *parent) override
    {
        return palette ? named(QStringLiteral("palette"), parent) : nullptr;
    }
    QWidget *makeNewItemButton(QWidget *) override { return nullptr; }
    QWidget *makeAIHubButton(QWidget *) override { return nullptr; }
    QWidget *makeAIEditorMenu(QWidget *) override { return nullptr; }
    QWidget *makeHeadingMenu(EditorController *, QWidget *) override { return nullptr; }
    QWidget *makeAIResultSheet(const AIController::AIResult &, QWidget *parent) override
    {
        return sheets ? named(QStringLiteral("resultSheet"), parent) : nullptr;
    }
    QWidget *makeVoiceCaptureSheet(std::function<void()> onDone, QWidget *parent) override
    {
        // The callback is kept even when no sheet is made, so a test can call it to play the end
        // of a capture.
        voiceCaptureDone = std::move(onDone);
        return sheets ? named(QStringLiteral("voiceCaptureSheet"), parent) : nullptr;
    }
    QWidget *makeAssistantSheet(QWidget *parent) override
    {
        return sheets ? named(QStringLiteral("assistantSheet"), parent) : nullptr;
    }
    QWidget *makeSettingsView(QWidget *parent) override
    {
        QWidget *view = named(QStringLiteral("settingsView"), parent);
        // The fixed size gives tests a known number to compare the settings window with.
        view->setFixedSize(500, 320);
        return view;
    }

    std::function<void()> voiceCaptureDone;

private:
    QWidget *screen(const QString &name, QWidget *parent) { return screens ? named(name, parent) : nullptr; }
    QWidget *named(const QString &name, QWidget *parent)
    {
        made.append(name);
        // The parent owns the label; the factory keeps no pointer to it.
        auto *widget = new QLabel(name, parent);
        widget->setObjectName(name);
        return widget;
    }
};

// A network that is never there: every request fails at once.
class OfflineTransport final : public HttpTransport
{
public:
    // A coroutine that finishes with an error value, without suspending or throwing, so callers
    // take their ordinary failure path.
    QCoro::Task<HttpResult> send(HttpRequest) override { co_return HttpTransferError { QStringLiteral("offline") }; }
};

// A started program over an in-memory store and a private defaults file,
// without a session bus or a network.
struct ShellFixture
{
    // Members are destroyed in reverse order: the app goes before the defaults it points to, and
    // both before the folder that holds their files.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<KelvoMacApp> app;
    QList<KelvoMacApp::Step> steps;

    KelvoMacApp::Environment environment()
    {
        // Made once and reused, so an app started a second time from the same fixture finds the
        // settings the first one left.
        if (!defaults)
            defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("settings.json")));
        KelvoMacApp::Environment environment;
        // Captures the fixture by pointer, as onStep does, so the fixture must stay at its address
        // while an app made from this environment is alive.
        environment.openStore = [this] {
            KelvoStore::Environment store = KelvoStore::Environment::standard();
            store.directory = folder.filePath(QStringLiteral("store"));
            return KelvoStore::open(true, store);
        };
        environment.defaults = defaults.get();
        environment.now = [] { return QDateTime::currentDateTimeUtc(); };
        // No connection was opened under this name, so the object returned is a disconnected one.
        environment.sessionBus = [] { return QDBusConnection(QStringLiteral("kelvo-test-no-bus")); };
        environment.makeHttpTransport = [] { return std::make_unique<OfflineTransport>(); };
        environment.aiConfigFetcher = [](QUrl) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
        environment.onStep = [this](KelvoMacApp::Step step) { steps.append(step); };
        return environment;
    }

    KelvoMacApp &start() { return start(environment()); }

    // Starts with an environment made by environment() and changed by the
    // test (a stand-in Microsoft server, say).
    KelvoMacApp &start(KelvoMacApp::Environment environment)
    {
        auto started = KelvoMacApp::start(std::move(environment));
        // The function returns a reference and has no way to report failure, so a failed start
        // aborts the whole test program with the message.
        if (!started)
            qFatal("Cannot start: %s", qUtf8Printable(started.error().message));
        // Replaces an earlier app only after the new one has started. A test that wants the two
        // runs apart resets app first.
        app = started.take();
        // Done once the start is over, so it affects what the test does and not the start itself.
        app->context().setAutosaveEnabled(false);
        return *app;
    }
};

} // namespace kelvo::test
