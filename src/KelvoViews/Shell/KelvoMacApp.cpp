#include "KelvoViews/Shell/KelvoMacApp.h"

#include "AIKit/AIConfigStore.h"
#include "AIKit/AIService.h"
#include "AIKit/APIKeyStore.h"
#include "AIKit/ClaudeProvider.h"
#include "AIKit/OpenAIProvider.h"
#include "AIKit/ProviderEndpoint.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoState/LinkedFolders/ExternalTaskMirror.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"
#include "KelvoViews/Shell/AfterFirstPaint.h"
#include "KelvoViews/Shell/HugePageHeap.h"
#include "KelvoState/Search/SearchModel.h"
#include "KelvoState/SystemServices/ReminderNotificationsState.h"
#include "KelvoState/SystemServices/FreedesktopNotificationCenter.h"
#include "KelvoState/SystemServices/FeedbackClient.h"
#include "KelvoState/SystemServices/HttpTransport.h"
#include "KelvoState/SystemServices/LauncherBadge.h"
#include "KelvoState/SystemServices/ServiceClock.h"
#include "KelvoState/SystemServices/UpdateChecker.h"
#include "KelvoState/TaskViews/BackgroundMigration.h"
#include "KelvoState/Workspace/OpenDocumentHooks.h"
#include "KelvoState/Workspace/SoftDeletePurge.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/KeychainSecretStore.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/MemorySecretStore.h"
#include "PersistenceKit/ModelContainer.h"
#include "PersistenceKit/SyncMonitor.h"
#include "PersistenceKit/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kelvo {

KelvoMacApp::Environment KelvoMacApp::Environment::standard()
{
    Environment environment;
    environment.openStore = [] {
        // A program that is ending (a quit just before this start) holds
        // the store until it has gone: wait for it a little.
        QElapsedTimer waited;
        waited.start();
        while (true) {
            StoreResult<std::unique_ptr<KelvoStore>> opened = KelvoStore::open(false);
            if (opened || opened.error().kind != StoreError::Kind::lockedByAnotherProcess
                || waited.elapsed() >= storeHolderWait.count())
                return opened;
            QThread::msleep(50);
        }
    };
    environment.now = [] { return QDateTime::currentDateTimeUtc(); };
    environment.sessionBus = [] { return QDBusConnection::sessionBus(); };
    environment.makeHttpTransport = [] { return std::make_unique<NetworkHttpTransport>(); };
    environment.aiConfigFetcher = AIConfigStore::networkFetcher();
    environment.makeSecretStore = [] { return std::make_unique<KeychainSecretStore>(); };
#if KELVO_TEST_ENDPOINTS
    // Stand-in servers for sign-in and AI requests; an installed build has
    // no such door.
    if (const QString server = qEnvironmentVariable("KELVO_MICROSOFT_TEST_SERVER"); !server.isEmpty())
        environment.microsoftEndpoints = GraphConfiguration::onLocalServer(QUrl(server));
    if (const QString server = qEnvironmentVariable("KELVO_AI_TEST_SERVER"); !server.isEmpty()) {
        // Only a loopback server, and only in builds with test endpoints
        // (ProviderEndpoint::local); it needs no key from the keyring.
        if (const std::optional<ProviderEndpoint> endpoint = ProviderEndpoint::local(QUrl(server))) {
            environment.settingsServices.makeAIService = [endpoint = *endpoint](AIProviderKind kind,
                                                             const QString &profile) {
                std::shared_ptr<const AIProvider> provider;
                if (kind == AIProviderKind::claude)
                    provider = std::make_shared<ClaudeProvider>(endpoint);
                else
                    provider = std::make_shared<OpenAIProvider>(endpoint);
                const QString trimmed = profile.trimmed();
                return std::make_shared<const AIService>(provider, defaultModel(kind), QStringLiteral("test"),
                    trimmed.isEmpty() ? std::nullopt : std::optional(trimmed), AIPromptCatalog::empty());
            };
        }
    }
#endif
    return environment;
}

QString KelvoMacApp::desktopEntry()
{
    return QStringLiteral("app.kelvo.Kelvo");
}

QString KelvoMacApp::storeFailureMessage(const StoreError &error)
{
    return QCoreApplication::translate("KelvoMacApp", "Cannot open the Kelvo data store: ") + error.message;
}

StoreResult<std::unique_ptr<KelvoMacApp>> KelvoMacApp::start(Environment environment)
{
    if (!environment.onStep)
        environment.onStep = [](Step) {};
    if (!environment.defaults)
        environment.defaults = &UserDefaults::standard();
    environment.onStep(Step::openStore);
    useHugePageHeap();
    StoreResult<std::unique_ptr<KelvoStore>> opened = environment.openStore();
    if (!opened)
        return opened.error();
    std::unique_ptr<KelvoMacApp> app(new KelvoMacApp(opened.take()));
    app->m_serviceClock = std::make_unique<SystemServiceClock>();
    app->m_launcherBadge = std::make_unique<LauncherBadge>(environment.sessionBus(), desktopEntry());
    app->run(environment);
    return app;
}

KelvoMacApp::KelvoMacApp(std::unique_ptr<KelvoStore> store)
    : m_store(std::move(store))
{ }

KelvoMacApp::~KelvoMacApp() = default;

ModelContext &KelvoMacApp::context() const
{
    return m_store->mainContext();
}

void KelvoMacApp::run(const Environment &environment)
{
    const auto step = [&environment](Step step) { environment.onStep(step); };
    ModelContext &context = m_store->mainContext();
    UserDefaults &defaults = *environment.defaults;

    // Launch clean-ups, before any state object exists.
    step(Step::migrateBackgrounds);
    BackgroundMigration::run(context, defaults);
    step(Step::purgeTrash);
    SoftDeletePurge::purge(context, environment.now());
    step(Step::removeTemporaryAttachments);
    WorkspaceState::removeTemporaryAttachments();

    step(Step::createSettings);
    m_secretStore
        = environment.makeSecretStore ? environment.makeSecretStore() : std::make_unique<MemorySecretStore>();
    m_aiKeys = std::make_unique<APIKeyStore>(*m_secretStore);
    AppSettings::Services settingsServices = environment.settingsServices;
    if (!settingsServices.makeAIService) {
        // Called whenever the provider, the profile or the key version
        // changed; the configuration store exists once start-up is done.
        settingsServices.makeAIService = [this](AIProviderKind kind, const QString &profile) {
            const AIPromptCatalog catalog
                = m_aiConfigStore ? m_aiConfigStore->catalog() : AIPromptCatalog::empty();
            const APIKeyStore *keys = m_aiKeys.get();
            return AIService::make(
                kind, profile, [keys](AIProviderKind provider) { return keys->key(provider); }, catalog);
        };
    }
    m_settings = std::make_unique<AppSettings>(defaults, settingsServices);
    m_settings->followKeys(*m_aiKeys);
    step(Step::createWorkspace);
    // The tag index waits for the launch jobs (startLaunchJobs): the first
    // screen shows no tag, and building it reads every note's text (on a
    // background thread).
    m_workspace = std::make_unique<WorkspaceState>(context, defaults, WorkspaceState::FirstTagIndex::onRequest);
    m_workspace->setAI(std::make_shared<AIController>(*m_workspace));
    step(Step::importStarterNote);
    m_workspace->importLegacyProposal();
    step(Step::restoreSelection);
    m_workspace->restoreSelection(m_settings->restoresLastContext(), scope(m_settings->fallbackScreen()));
    // A store whose files cannot be written opens all the same, as do
    // settings another program holds; the user learns at once that nothing
    // will be saved, and why.
    QStringList refusals;
    if (const std::optional<QString> &refusal = m_store->container().saveRefusal()) {
        qCWarning(storeLog, "%s", qUtf8Printable(*refusal));
        refusals.append(*refusal);
    }
    if (const std::optional<QString> refusal = defaults.saveRefusal())
        refusals.append(*refusal);
    if (!refusals.isEmpty())
        m_workspace->setLastErrorMessage(refusals.join(QStringLiteral("\n\n")));

    step(Step::createLinkedFolders);
    m_linkedFolders = std::make_unique<LinkedFoldersState>(context);
    // File operations on the open linked file store its edits first and the
    // document follows the file.
    m_openDocumentHooks = std::make_unique<OpenDocumentHooks>(*m_workspace);
    m_linkedFolders->setOpenFileHooks(m_openDocumentHooks.get());
    step(Step::loadLinkedFolders);
    m_linkedFolders->loadFolders();

    step(Step::wireDefaultNotebook);
    m_workspace->setPreferredDefaultNotebookID([settings = QPointer<AppSettings>(m_settings.get())] {
        return settings ? settings->defaultNotebookID() : std::nullopt;
    });
    step(Step::wireLinkFolder);
    connect(m_workspace.get(), &WorkspaceState::linkFolderRequested, m_linkedFolders.get(),
        &LinkedFoldersState::linkFolder);

    step(Step::createSearchModel);
    m_searchModel = std::make_unique<SearchModel>(context);
    m_searchModel->setLinkedFolders(m_linkedFolders.get());
    SearchModel *search = m_searchModel.get();
    step(Step::wireWorkspaceDataChanged);
    // A save may have written a linked file; the store's own changes reach the
    // search model by themselves.
    connect(m_workspace.get(), &WorkspaceState::dataChanged, search, &SearchModel::scheduleFileUpdate);

    step(Step::createExternalTaskMirror);
    m_externalTaskMirror = std::make_unique<ExternalTaskMirror>(context);
    m_externalTaskMirror->setLinkedFolders(m_linkedFolders.get());
    ExternalTaskMirror *mirror = m_externalTaskMirror.get();
    step(Step::wireMirrorChange);
    connect(m_externalTaskMirror.get(), &ExternalTaskMirror::changed, search, &SearchModel::scheduleFileUpdate);
    step(Step::wireLinkedFoldersChange);
    connect(m_linkedFolders.get(), &LinkedFoldersState::changed, search, &SearchModel::scheduleFileUpdate);
    connect(m_linkedFolders.get(), &LinkedFoldersState::changed, mirror, &ExternalTaskMirror::schedulePass);
    step(Step::scheduleFirstSearchUpdate);
    m_searchModel->scheduleUpdate();
    step(Step::scheduleFirstMirrorPass);
    m_externalTaskMirror->schedulePass();

    step(Step::createMicrosoftSync);
    m_microsoftSync = std::make_unique<MicrosoftSyncState>(context);
    m_microsoftSync->setClientID([settings = QPointer<AppSettings>(m_settings.get())] {
        return settings ? settings->resolvedMicrosoftClientID() : QString();
    });
    connect(m_microsoftSync.get(), &MicrosoftSyncState::changed, search, &SearchModel::scheduleUpdate);
    if (environment.microsoftEndpoints)
        m_microsoftSync->setEndpoints(*environment.microsoftEndpoints);
    step(Step::startMicrosoftSync);
    m_microsoftSync->start();

    step(Step::createReminderNotifications);
    m_notificationCenter = std::make_unique<FreedesktopNotificationCenter>(environment.sessionBus(),
        FreedesktopNotificationCenter::Identity { QStringLiteral("Kelvo"), desktopEntry(), desktopEntry() },
        *m_serviceClock);
    m_reminderNotifications
        = std::make_unique<ReminderNotificationsState>(context, *m_notificationCenter, *m_serviceClock);
    connect(m_reminderNotifications.get(), &ReminderNotificationsState::openTaskRequested, m_workspace.get(),
        &WorkspaceState::revealTask);
    step(Step::startReminderNotifications);
    m_reminderNotifications->start();

    step(Step::createSyncMonitor);
    m_syncMonitor = std::make_unique<SyncMonitor>(m_store->usesCloudKit());

    // The two launch jobs start once the event loop turns, after start-up has
    // returned; neither is awaited.
    step(Step::startAIConfigRefresh);
    m_aiConfigStore = std::make_unique<AIConfigStore>(
        defaults, [] { return QDateTime::currentDateTimeUtc(); }, environment.aiConfigFetcher);
    // Runs on by itself; nothing waits for it. The AI keys are read from the
    // keyring the same way, and the update check below runs alike
    // (startLaunchJobs).
    step(Step::startUpdateCheck);
    m_httpTransport = environment.makeHttpTransport();
    m_updateChecker
        = std::make_unique<UpdateChecker>(defaults, *m_httpTransport, UpdateChecker::Environment::standard());
    QTimer::singleShot(0, this, [this] {
        if (!m_launchJobsHeld)
            startLaunchJobs();
    });
    m_feedbackClient
        = std::make_unique<FeedbackClient>(defaults, *m_httpTransport, FeedbackClient::Environment::standard());
}

void KelvoMacApp::startLaunchJobs()
{
    if (m_launchJobsStarted)
        return;
    m_launchJobsStarted = true;
    // The start is painted: from now on the heap grows as a long text's
    // buffers want it to, also for a file the window opened to restore the
    // last context, which may still be coming in.
    endHeapReservation();
#if defined(__GLIBC__)
    // Loading the store, building the window and reading every note's text
    // for the tags free a good deal of temporary memory, which glibc keeps
    // mapped unless asked to give it back. Not before the first paint: giving
    // it back splits the heap's huge pages, and the paint that follows would
    // fault its fresh memory in page by page.
    connect(
        m_workspace.get(), &WorkspaceState::tagIndexBuilt, this, [] { ::malloc_trim(0); },
        Qt::SingleShotConnection);
#endif
    // The note texts are read on a background thread: the window answers
    // meanwhile.
    m_workspace->buildTagIndexInBackground();
    // The others follow in turns of the event loop of their own, so that the
    // window answers between them: the AI refresh alone sets up the network
    // (TLS) for its first request.
    QTimer::singleShot(0, this, [this] {
        m_aiConfigStore->refresh(false);
        QTimer::singleShot(0, this, [this] {
            m_aiKeys->load();
            m_updateChecker->checkAutomatically();
        });
    });
}

void KelvoMacApp::holdLaunchJobsUntilPainted(QWidget *window)
{
    if (m_launchJobsStarted || !window)
        return;
    m_launchJobsHeld = true;
    QPointer<KelvoMacApp> self(this);
    afterFirstPaint(window, [self] {
        if (self)
            self->startLaunchJobs();
    });
    QTimer::singleShot(launchJobsHoldLimit, this, &KelvoMacApp::startLaunchJobs);
}

ViewEnvironment KelvoMacApp::viewEnvironment() const
{
    ViewEnvironment environment;
    environment.context = &context();
    environment.settings = m_settings.get();
    environment.workspace = m_workspace.get();
    environment.syncMonitor = m_syncMonitor.get();
    environment.linkedFolders = m_linkedFolders.get();
    environment.searchModel = m_searchModel.get();
    environment.externalTaskMirror = m_externalTaskMirror.get();
    environment.microsoftSync = m_microsoftSync.get();
    environment.updateChecker = m_updateChecker.get();
    environment.feedbackClient = m_feedbackClient.get();
    environment.aiKeys = m_aiKeys.get();
    environment.aiConfig = m_aiConfigStore.get();
    return environment;
}

ViewEnvironment KelvoMacApp::settingsViewEnvironment() const
{
    ViewEnvironment environment = viewEnvironment();
    environment.searchModel = nullptr;
    return environment;
}

} // namespace kelvo
