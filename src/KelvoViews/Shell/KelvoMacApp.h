#pragma once

#include "AIKit/AIConfigStore.h"
#include "GraphClient/GraphConfiguration.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/ViewKit/ViewEnvironment.h"
#include "PersistenceKit/StoreError.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

class QWidget;

namespace kelvo {

class APIKeyStore;
class ExternalTaskMirror;
class FeedbackClient;
class HttpTransport;
class KelvoStore;
class LauncherBadge;
class LinkedFoldersState;
class MicrosoftSyncState;
class NotificationCenter;
class OpenDocumentHooks;
class ReminderNotificationsState;
class SearchModel;
class SecretStore;
class ServiceClock;
class SyncMonitor;
class UpdateChecker;
class UserDefaults;
class WorkspaceState;

// The program's start-up and the long-lived state objects it creates.
//
// start() runs once, on the main thread, before any window exists: it opens
// the store, runs the launch clean-ups, creates every state object with the
// store's one main context, wires the callbacks through which they reach each
// other, and starts the launch jobs that run once the event loop turns. The
// objects then live as long as this object (the whole process); the windows
// get them through viewEnvironment(), never through globals.
//
// The callbacks between the objects: the workspace's data changes, the
// mirror's and the Microsoft sync's changes schedule a search rebuild; a
// change of the linked folders schedules a rebuild and a mirror pass (these
// hold their targets strongly); the workspace asks the settings for the
// default notebook and hands picked folders to the linked folders, and the
// Microsoft sync asks the settings for its application id (these three hold
// their targets weakly and read them when called); a clicked reminder reveals
// its task in the workspace.
//
// Unless the environment brings its own AI-service factory, the settings make
// the AI service from the AI key store and the catalogue of the remote
// configuration in effect when the service is made.
//
// Each object below is created in its place with the members start-up calls
// (see its header): the linked folders, the search model, the external task
// mirror, the Microsoft sync and the background migration. The step
// importStarterNote imports the proposal note an earlier version left in the
// data folder (WorkspaceState::importLegacyProposal), once, into a store that
// holds no note; the program brings no starter note of its own.
class KelvoMacApp final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KelvoMacApp)

public:
    // The steps of the start-up, in the order they run.
    enum class Step {
        openStore,
        migrateBackgrounds,
        purgeTrash,
        removeTemporaryAttachments,
        createSettings,
        createWorkspace,
        importStarterNote,
        restoreSelection,
        createLinkedFolders,
        loadLinkedFolders,
        wireDefaultNotebook,
        wireLinkFolder,
        createSearchModel,
        wireWorkspaceDataChanged,
        createExternalTaskMirror,
        wireMirrorChange,
        wireLinkedFoldersChange,
        scheduleFirstSearchUpdate,
        scheduleFirstMirrorPass,
        createMicrosoftSync,
        startMicrosoftSync,
        createReminderNotifications,
        startReminderNotifications,
        createSyncMonitor,
        startAIConfigRefresh,
        startUpdateCheck,
    };
    Q_ENUM(Step)

    // What start-up needs from the system; tests replace parts of it.
    struct Environment
    {
        // Opens the store: the local store in the XDG data folder by default,
        // waiting up to storeHolderWait for a program that holds it.
        std::function<StoreResult<std::unique_ptr<KelvoStore>>()> openStore;
        // The user defaults the settings, the workspace and the migration use;
        // must outlive the app. None: the standard domain, made when the
        // start-up needs it.
        UserDefaults *defaults = nullptr;
        // The current moment, read once for the purge of the Trash.
        std::function<QDateTime()> now;
        // What the settings store calls in other parts of the program. In
        // builds with test endpoints the standard environment makes the AI
        // service on a local stand-in provider from KELVO_AI_TEST_SERVER
        // ("http://127.0.0.1:<port>", see tests/AIKit/FakeAI), without a key.
        AppSettings::Services settingsServices;
        // The session bus the reminders and the launcher badge talk over.
        std::function<QDBusConnection()> sessionBus;
        // What the update check asks the maker's service through.
        std::function<std::unique_ptr<HttpTransport>()> makeHttpTransport;
        // What the refresh of the remote AI configuration fetches with.
        AIConfigStore::Fetcher aiConfigFetcher;
        // The keyring the AI provider keys live in: the desktop's by default;
        // when empty, a keyring in memory that starts empty.
        std::function<std::unique_ptr<SecretStore>()> makeSecretStore;
        // Where the Microsoft sync signs in and talks to Graph: Microsoft's
        // services when none. In builds with test endpoints the standard
        // environment takes a local stand-in server from
        // KELVO_MICROSOFT_TEST_SERVER ("http://127.0.0.1:<port>"); anything
        // but plain http on a loopback host is ignored.
        std::optional<GraphConfiguration> microsoftEndpoints;
        // Called with each step just before it runs; may be empty.
        std::function<void(Step)> onStep;

        static Environment standard();
    };

    // How long a start waits for a program that is ending (one that quit
    // just before) to let go of the store.
    static constexpr std::chrono::milliseconds storeHolderWait { 5000 };

    // Runs the whole start-up. When no store can be opened it stops before
    // anything else runs and returns the store's error (see
    // storeFailureMessage()).
    static StoreResult<std::unique_ptr<KelvoMacApp>> start(Environment environment);

    // "Cannot open the Kelvo data store: " followed by the error's message:
    // what the program says when it cannot start.
    static QString storeFailureMessage(const StoreError &error);

    // The program's desktop entry id (the .desktop file without its
    // extension), also its icon's name.
    static QString desktopEntry();

    ~KelvoMacApp() override;

    KelvoStore &store() const { return *m_store; }
    ModelContext &context() const;
    AppSettings &settings() const { return *m_settings; }
    WorkspaceState &workspace() const { return *m_workspace; }
    SyncMonitor &syncMonitor() const { return *m_syncMonitor; }
    LinkedFoldersState &linkedFolders() const { return *m_linkedFolders; }
    SearchModel &searchModel() const { return *m_searchModel; }
    ExternalTaskMirror &externalTaskMirror() const { return *m_externalTaskMirror; }
    MicrosoftSyncState &microsoftSync() const { return *m_microsoftSync; }
    ReminderNotificationsState &reminderNotifications() const { return *m_reminderNotifications; }
    // The one update checker of the program ("Check for Updates…", the
    // launch check, the update alerts).
    UpdateChecker &updateChecker() const { return *m_updateChecker; }
    // What the feedback pane sends through.
    FeedbackClient &feedbackClient() const { return *m_feedbackClient; }
    // The remote AI configuration in effect (models and prompts).
    AIConfigStore &aiConfigStore() const { return *m_aiConfigStore; }
    // The AI provider keys. Read from the keyring once the event loop turns;
    // the settings' AI service is made again when they are known.
    APIKeyStore &aiKeyStore() const { return *m_aiKeys; }
    // The clock and the launcher badge of the system services, for the
    // badge updater the main window keeps.
    ServiceClock &serviceClock() const { return *m_serviceClock; }
    LauncherBadge &launcherBadge() const { return *m_launcherBadge; }

    // The launch jobs (the first build of the workspace's tag index, whose
    // note texts are read on a background thread, the AI configuration
    // refresh, reading the AI keys, the automatic update check) start once
    // the event loop turns after start(). The main window
    // holds them until it has painted for the first time, so their work
    // (every note's text, TLS, the keyring) does not delay the first screen;
    // they start at the latest `launchJobsHoldLimit` after the hold.
    void holdLaunchJobsUntilPainted(QWidget *window);
    static constexpr std::chrono::milliseconds launchJobsHoldLimit { 2000 };

    // What the main window's views receive.
    ViewEnvironment viewEnvironment() const;
    // What the settings window's views receive: the same without the search
    // model.
    ViewEnvironment settingsViewEnvironment() const;

private:
    explicit KelvoMacApp(std::unique_ptr<KelvoStore> store);
    void run(const Environment &environment);
    // Once; later calls do nothing.
    void startLaunchJobs();

    bool m_launchJobsHeld = false;
    bool m_launchJobsStarted = false;

    // Declared in the order they are created; destroyed in reverse, so the
    // store outlives every object that uses its context.
    std::unique_ptr<KelvoStore> m_store;
    std::unique_ptr<ServiceClock> m_serviceClock;
    std::unique_ptr<LauncherBadge> m_launcherBadge;
    std::unique_ptr<SecretStore> m_secretStore;
    std::unique_ptr<APIKeyStore> m_aiKeys;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<WorkspaceState> m_workspace;
    // Declared before the linked folders, which use them until they go.
    std::unique_ptr<OpenDocumentHooks> m_openDocumentHooks;
    std::unique_ptr<LinkedFoldersState> m_linkedFolders;
    std::unique_ptr<SearchModel> m_searchModel;
    std::unique_ptr<ExternalTaskMirror> m_externalTaskMirror;
    std::unique_ptr<MicrosoftSyncState> m_microsoftSync;
    std::unique_ptr<NotificationCenter> m_notificationCenter;
    std::unique_ptr<ReminderNotificationsState> m_reminderNotifications;
    std::unique_ptr<SyncMonitor> m_syncMonitor;
    std::unique_ptr<AIConfigStore> m_aiConfigStore;
    std::unique_ptr<HttpTransport> m_httpTransport;
    std::unique_ptr<UpdateChecker> m_updateChecker;
    std::unique_ptr<FeedbackClient> m_feedbackClient;
};

} // namespace kelvo
