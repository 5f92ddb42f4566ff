#pragma once

#include "KelvoState/AI/AIController.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/ViewKit/ViewEnvironment.h"
#include "KelvoState/SystemServices/HttpTransport.h"
#include "KelvoState/SystemServices/UpdateChecker.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/UserDefaults.h"
#include "../../support/TestStore.h"

#include <QCoroSignal>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace kelvo::test {

// Opens once the event loop turns after open(). A signal of our own: awaiting
// a private signal such as QTimer::timeout binds a null reference in QCoro.
class Gate final : public QObject
{
    Q_OBJECT
public:
    void open()
    {
        QTimer::singleShot(0, this, [this] { Q_EMIT opened(); });
    }
Q_SIGNALS:
    void opened();
};

// A network whose answers wait until the test opens the gate; then every
// request fails.
class GatedTransport final : public HttpTransport
{
public:
    Gate gate;

    QCoro::Task<HttpResult> send(HttpRequest) override
    {
        co_await qCoro(&gate, &Gate::opened);
        co_return HttpTransferError { QStringLiteral("offline") };
    }
    void open() { gate.open(); }
};

// The settings, a workspace and the linked folders over the program's store
// in memory, with a private settings file and an update checker whose
// requests wait at a gate. One per test function.
struct SettingsFixture
{
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<KelvoStore> store;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<WorkspaceState> workspace;
    std::unique_ptr<LinkedFoldersState> linkedFolders;
    GatedTransport transport;
    std::unique_ptr<UpdateChecker> updateChecker;

    SettingsFixture()
    {
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("settings.json")));
        store = openTestStore(folder.filePath(QStringLiteral("store")));
        settings = std::make_unique<AppSettings>(*defaults, AppSettings::Services {});
        workspace = std::make_unique<WorkspaceState>(context(), *defaults);
        workspace->setAI(std::make_shared<AIController>(*workspace));
        linkedFolders = std::make_unique<LinkedFoldersState>(context());
        updateChecker = std::make_unique<UpdateChecker>(
            *defaults, transport, UpdateChecker::Environment { QStringLiteral("1.0.0"), { 6, 1, 0 }, {} });
    }

    ~SettingsFixture()
    {
        // A check that still waits ends before the checker goes.
        if (updateChecker->isChecking()) {
            transport.open();
            QTRY_VERIFY(!updateChecker->isChecking());
        }
    }

    ModelContext &context() const { return store->mainContext(); }

    ViewEnvironment environment() const
    {
        ViewEnvironment environment;
        environment.context = &context();
        environment.settings = settings.get();
        environment.workspace = workspace.get();
        environment.linkedFolders = linkedFolders.get();
        environment.updateChecker = updateChecker.get();
        return environment;
    }

    template<typename T, typename... Args>
    T *insert(Args &&...args)
    {
        return context().insert(std::make_shared<T>(std::forward<Args>(args)...));
    }

    void commit()
    {
        saveTestStore(context());
    }
};

} // namespace kelvo::test
