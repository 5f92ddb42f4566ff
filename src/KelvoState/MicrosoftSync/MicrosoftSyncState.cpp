/*
 * Decides when syncs happen, adds and removes accounts, and keeps the records a sync compares
 * against. start() loads the baselines and statuses, then turns on change capture, the periodic
 * timer and the first run; later triggers go through requestRun() or a wake timer and end in
 * startRun() or readDueUnread(). performSyncWrite() saves and queues the user's edits before it
 * applies a change of the sync's own. Per-account state sits in maps keyed by account id, which
 * disconnect() clears while raising a generation number, so that suspended coroutines notice.
 * Queued ops carry the last synced state of a task, which lets it outlast the in-memory maps.
 */
#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"

#include "GraphClient/GraphSession.h"
#include "GraphClient/GraphTokenStore.h"
#include "KelvoState/MicrosoftSync/MicrosoftChangeCapture.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "PersistenceKit/KeychainSecretStore.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

namespace kelvo {

namespace {

bool isMicrosoft(const TodoTask &task)
{
    return task.source() == TaskSourceKind::microsoft;
}

// Destroys a scheduler handle once control is back in the event loop: a
// callback may be running inside the object.
void dropLater(SyncScheduler::Handle &handle)
{
    // release() empties the handle at once, so checks such as the one in wakeAt() see nothing
    // pending although the object is deleted later.
    if (handle)
        handle.release()->deleteLater();
}

} // namespace

MicrosoftSyncState::MicrosoftSyncState(ModelContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_capture(std::make_unique<MicrosoftChangeCapture>(*this))
{ }

MicrosoftSyncState::~MicrosoftSyncState() = default;

std::optional<QDateTime> MicrosoftSyncState::throttledUntil(const QString &accountID) const
{
    // The date may already have passed; callers compare it with the scheduler's clock.
    const auto found = m_throttledUntil.constFind(accountID);
    return found == m_throttledUntil.cend() ? std::nullopt : std::optional<QDateTime>(*found);
}

// --- start and run requests ----------------------------------------------------

void MicrosoftSyncState::start()
{
    // A second call would connect the activation signal twice and seed everything again.
    if (m_started)
        return;
    m_started = true;
    refreshHiddenAccounts();
    seedSyncedHashes();
    // What waited when the program last quit still waits: the status says so
    // before the first run.
    for (const MicrosoftAccount *account : fetchAccounts())
        setStatusBase(account->accountID(), SyncStatus());
    // Started after the hashes are seeded, so the baselines are in place when changes begin to be
    // captured.
    m_capture->start();
    // The cast gives null in a program without a GUI application; syncs then come from the other
    // triggers.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QObject::connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                appDidBecomeActive();
        });
    }
    schedulePeriodic();
    requestRun(startDelay);
}

void MicrosoftSyncState::schedulePeriodic()
{
    // Each timer serves one tick, and the callback sets up the next. That callback runs inside the
    // object being replaced, hence dropLater().
    dropLater(m_periodic);
    m_periodic = m_scheduler->after(periodicInterval, [this] {
        requestRun(activationDelay);
        schedulePeriodic();
    });
}

void MicrosoftSyncState::requestRun(std::chrono::milliseconds delay)
{
    // A new request replaces a pending delayed one, so several in quick succession give one run,
    // timed from the last. Destroying the handle at once works because the delayed callback below
    // empties it before calling startRun().
    m_debounce.reset();
    if (delay <= std::chrono::milliseconds(0)) {
        // Kept apart from the debounce: a later request does not cancel it.
        const quint64 key = ++m_lastImmediateRun;
        // Several immediate requests can be pending at once; the key lets each callback find its
        // own handle.
        m_immediateRuns.emplace(key, m_scheduler->after(std::chrono::milliseconds(0), [this, key] {
            // Moved out before the entry is erased, since erasing it with the handle inside would
            // destroy the object whose callback is running.
            SyncScheduler::Handle handle = std::move(m_immediateRuns[key]);
            m_immediateRuns.erase(key);
            dropLater(handle);
            startRun();
        }));
        return;
    }
    m_debounce = m_scheduler->after(delay, [this] {
        dropLater(m_debounce);
        startRun();
    });
}

void MicrosoftSyncState::syncNow()
{
    // The next pass of run() takes the flag and clears it. During a run it stays set until the
    // extra pass that this request brings.
    m_sendWaitingNow = true;
    requestRun(std::chrono::milliseconds(0));
}

void MicrosoftSyncState::wakeAt(const QDateTime &when)
{
    const QDateTime now = m_scheduler->now();
    // One pending at a time, the earliest: the run it brings asks again for
    // whatever still waits then.
    if (m_wake && m_wakeAt > now && m_wakeAt <= when)
        return;
    // With a wake pending for 10:05, a request for 10:10 keeps it and one for 10:02 replaces it. A
    // wake whose time has passed is replaced as well.
    dropLater(m_wake);
    m_wakeAt = when;
    // A date already past gives a delay of 0, never a negative one.
    m_wake = m_scheduler->after(std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(when))), [this] {
        dropLater(m_wake);
        // Cleared along with the handle, so that nextWakeUp() and the next wakeAt() do not go by
        // an old date.
        m_wakeAt = QDateTime();
        requestRun(std::chrono::milliseconds(0));
    });
}

void MicrosoftSyncState::wakeForUnread(const QDateTime &when)
{
    // Works like wakeAt() but with a timer of its own, because it brings only the read of unread
    // tasks. Sharing one timer would let either kind displace the other.
    const QDateTime now = m_scheduler->now();
    if (m_unreadWake && m_unreadWakeAt > now && m_unreadWakeAt <= when)
        return;
    dropLater(m_unreadWake);
    m_unreadWakeAt = when;
    m_unreadWake
        = m_scheduler->after(std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(when))), [this] {
              dropLater(m_unreadWake);
              m_unreadWakeAt = QDateTime();
              QCoro::connect(readDueUnread(), this, [] {});
          });
}

std::optional<QDateTime> MicrosoftSyncState::nextWakeUp() const
{
    // Gives the earlier of the two wakes still ahead. Periodic and delayed runs are not counted,
    // so an empty result does not mean that no run is coming.
    const QDateTime now = m_scheduler->now();
    std::optional<QDateTime> next;
    if (m_wake && m_wakeAt > now)
        next = m_wakeAt;
    if (m_unreadWake && m_unreadWakeAt > now && (!next || m_unreadWakeAt < *next))
        next = m_unreadWakeAt;
    return next;
}

void MicrosoftSyncState::appDidBecomeActive()
{
    // The delay lets quick switching between windows end in one run, as each activation replaces
    // the pending request.
    requestRun(activationDelay);
}

// --- accounts ------------------------------------------------------------------

SecretStore &MicrosoftSyncState::secrets()
{
    // A store set beforehand is used as it is. Otherwise a keychain store is created on first use
    // and owned by m_ownSecrets, while m_secrets only points to it.
    if (!m_secrets) {
        m_ownSecrets = std::make_unique<KeychainSecretStore>();
        m_secrets = m_ownSecrets.get();
    }
    return *m_secrets;
}

// disconnect() does not wait for this, so the id is taken by value and the store must outlive the
// call.
QCoro::Task<> MicrosoftSyncState::removeTokens(SecretStore &secrets, QString accountID)
{
    co_await GraphTokenStore(secrets).remove(accountID);
}

GraphConfiguration MicrosoftSyncState::configuration(const QString &clientID) const
{
    GraphConfiguration configuration = m_endpoints;
    configuration.clientID = clientID;
    configuration.redirectURI = GraphConfiguration::defaultRedirectURI();
    return configuration;
}

QCoro::Task<> MicrosoftSyncState::connect(MicrosoftAuthenticator::WebAuthentication authenticate)
{
    // Pasted ids may carry spaces and tabs, never line breaks.
    const QString clientID = chars::trimmedBlanksAndTabs(this->clientID()).toString();
    if (clientID.isEmpty()) {
        m_status.setConnectError(tr("Enter the Azure application (client) ID first."));
        co_return;
    }
    // Each later return that still has the object must set this back to false, or the status stays
    // at connecting.
    m_status.setIsConnecting(true);
    QPointer<MicrosoftSyncState> self(this);
    const MicrosoftAuthenticator authenticator(configuration(clientID));
    GraphResult<GraphSignIn> signedIn = co_await authenticator.signIn(std::move(authenticate));
    if (!self)
        co_return;
    if (!signedIn) {
        // Cancelling is the user's choice, so it ends the attempt without an error message.
        if (signedIn.error().kind() != GraphError::Kind::signInCancelled)
            m_status.setConnectError(signedIn.error().errorDescription());
        m_status.setIsConnecting(false);
        co_return;
    }
    const GraphSignIn signIn = signedIn.take();
    // A refused keychain write is logged by the token store; the account is
    // added all the same and asks for a new sign-in at its first run.
    co_await GraphTokenStore(secrets()).save(signIn.tokens, signIn.account.id);
    if (!self)
        co_return;

    // Looked up only now: the account may have been added or removed while
    // the browser was open.
    if (MicrosoftAccount *existing = account(signIn.account.id)) {
        // Updated in place, so signing in again keeps the account's lists, default list and hidden
        // flag.
        existing->setUsername(signIn.account.username);
        existing->setDisplayName(signIn.account.displayName);
        existing->setIsPersonal(signIn.account.isPersonal);
    } else {
        auto added = std::make_shared<MicrosoftAccount>(
            signIn.account.id, signIn.account.username, signIn.account.displayName, signIn.account.isPersonal);
        added->setAddedAt(m_scheduler->now());
        m_context.insert(added);
    }
    saveSyncWrites();
    // Dropped once the new tokens are stored, so the next client() builds a session afresh instead
    // of going on with the earlier one.
    m_sessions.remove(signIn.account.id);
    requestRun(std::chrono::milliseconds(0));
    m_status.setIsConnecting(false);
}

void MicrosoftSyncState::disconnect(const QString &accountID)
{
    // Raised before anything is removed, so a suspended run finds itself outdated when it resumes.
    // The number is never reset, so an account connected again does not match an old run.
    ++m_accountGenerations[accountID];
    // Retries are keyed by list id, so they go while the lists can still be fetched.
    for (const TaskList *list : lists(accountID))
        m_listRetries.remove(list->id());
    // performSyncWrite() first queues edits not yet captured; fetching the ops inside the change
    // means those are deleted too.
    performSyncWrite([this, &accountID] {
        for (GraphOutboxOp *op : outboxOps(accountID))
            m_context.deleteRecord(op);
        for (TaskList *list : lists(accountID)) {
            // The hashes are keyed by task id and must be forgotten while the list still leads to
            // its tasks.
            for (const TodoTask *task : list->tasks())
                forgetSyncedHash(task->id());
            m_context.deleteRecord(list);
        }
        if (MicrosoftAccount *record = account(accountID))
            m_context.deleteRecord(record);
    });
    // Not awaited: the tokens go from the keychain in the background, and a
    // run still using the session gets notSignedIn from it.
    removeTokens(secrets(), accountID);
    // A client in use shares ownership of the session, so removing it from the map alone would not
    // stop it.
    if (const std::shared_ptr<GraphSession> session = m_sessions.value(accountID))
        session->invalidate();
    m_sessions.remove(accountID);
    m_sessionClientIDs.remove(accountID);
    m_throttledUntil.remove(accountID);
    // The base goes before the visible status, so a later publishStatus() has nothing to show
    // again.
    m_statusBases.remove(accountID);
    m_keptNotices.remove(accountID);
    m_status.removeStatus(accountID);
    refreshHiddenAccounts();
    Q_EMIT changed();
}

void MicrosoftSyncState::refreshHiddenAccounts()
{
    QSet<QString> hidden;
    for (const MicrosoftAccount *account : fetchAccounts()) {
        if (account->isHidden())
            hidden.insert(account->accountID());
    }
    m_status.setHiddenAccountIDs(std::move(hidden));
}

void MicrosoftSyncState::setDefaultList(MicrosoftAccount &account, const std::optional<QString> &graphListID)
{
    account.setDefaultListGraphID(graphListID);
    saveSyncWrites();
}

void MicrosoftSyncState::setShownInUnifiedViews(MicrosoftAccount &account, bool shown)
{
    account.setIsHidden(!shown);
    saveSyncWrites();
    // The record holds the choice, and the set of hidden ids is rebuilt from the records, so it
    // has to follow the change.
    refreshHiddenAccounts();
}

QList<MicrosoftAccount *> MicrosoftSyncState::fetchAccounts() const
{
    // Oldest account first, which is also the order in which run() takes them.
    return m_context.fetch(FetchDescriptor<MicrosoftAccount> {
        {}, { SortDescriptor<MicrosoftAccount>::by(&MicrosoftAccount::addedAt) }, {} });
}

MicrosoftAccount *MicrosoftSyncState::account(const QString &accountID) const
{
    // Null when the account does not exist. Look it up again after an await instead of keeping the
    // pointer, as disconnect() may have deleted the record.
    const QList<MicrosoftAccount *> found = m_context.fetch(FetchDescriptor<MicrosoftAccount> {
        [&accountID](const MicrosoftAccount &account) { return account.accountID() == accountID; }, {}, 1 });
    return found.isEmpty() ? nullptr : found.first();
}

QList<GraphOutboxOp *> MicrosoftSyncState::outboxOps(const QString &accountID) const
{
    // Sorted by creation time, so changes come back in the order they were queued.
    return m_context.fetch(FetchDescriptor<GraphOutboxOp> {
        [&accountID](const GraphOutboxOp &op) { return op.accountID() == accountID; },
        { SortDescriptor<GraphOutboxOp>::by(&GraphOutboxOp::createdAt) }, {} });
}

QList<TaskList *> MicrosoftSyncState::lists(const QString &accountID) const
{
    return m_context.fetch(FetchDescriptor<TaskList> {
        [&accountID](const TaskList &list) { return list.graphAccountID() == accountID; },
        { SortDescriptor<TaskList>::by(&TaskList::manualOrder) }, {} });
}

GraphClient MicrosoftSyncState::client(const QString &accountID)
{
    const QString clientID = this->clientID();
    const auto cached = m_sessions.constFind(accountID);
    // A session is built for one client id. When the id in the settings changes, the cached
    // session no longer matches and is replaced below.
    if (cached != m_sessions.cend() && m_sessionClientIDs.value(accountID) == clientID)
        return GraphClient(*cached);
    auto session = std::make_shared<GraphSession>(accountID, configuration(clientID), secrets());
    m_sessions.insert(accountID, session);
    m_sessionClientIDs.insert(accountID, clientID);
    return GraphClient(session);
}

// --- echo hashes and sync writes ---------------------------------------------

void MicrosoftSyncState::seedSyncedHashes()
{
    // A task with a queued op holds content Graph has not taken. Recording it as synced would hide
    // that, so lastSynced() reads its baseline from the op instead.
    QSet<QUuid> queued;
    for (const GraphOutboxOp *op : m_context.fetch<GraphOutboxOp>()) {
        if (op->taskID())
            queued.insert(*op->taskID());
    }
    const QList<TodoTask *> tasks = m_context.fetch(FetchDescriptor<TodoTask> {
        [](const TodoTask &task) { return isMicrosoft(task) && task.graphID(); }, {}, {} });
    for (const TodoTask *task : tasks) {
        if (!queued.contains(task->id()))
            recordSyncedHash(*task);
    }
}

void MicrosoftSyncState::recordSyncedHash(const TodoTask &task)
{
    // Hash and snapshot are written and removed together, so both maps describe the same moment.
    m_syncedHashes.insert(task.id(), m_mapper.contentHash(task));
    m_syncedTasks.insert(task.id(), m_mapper.snapshot(task));
}

void MicrosoftSyncState::forgetSyncedHash(const QUuid &taskID)
{
    m_syncedHashes.remove(taskID);
    m_syncedTasks.remove(taskID);
}

GraphOutboxOp *MicrosoftSyncState::changeRecord(const QUuid &taskID) const
{
    const QString create = rawValue(GraphOutboxOp::Kind::createTask);
    const QString update = rawValue(GraphOutboxOp::Kind::updateTask);
    const QList<GraphOutboxOp *> found = m_context.fetch(FetchDescriptor<GraphOutboxOp> {
        [&](const GraphOutboxOp &op) {
            // Only creations and updates count; a queued deletion is not a change record. The
            // oldest match is returned.
            return op.taskID() == taskID && (op.kindRaw() == create || op.kindRaw() == update);
        },
        { SortDescriptor<GraphOutboxOp>::by(&GraphOutboxOp::createdAt) }, 1 });
    return found.isEmpty() ? nullptr : found.first();
}

std::optional<SyncedTask> MicrosoftSyncState::lastSynced(const TodoTask &task) const
{
    // The queued op takes precedence, because it keeps the state from before the unsent edits and
    // survives a restart. If its data cannot be read, the in-memory snapshot is used.
    if (const GraphOutboxOp *record = changeRecord(task.id()); record && record->syncedData()) {
        if (std::optional<SyncedTask> kept = SyncedTask::fromJson(*record->syncedData()))
            return kept;
    }
    const auto synced = m_syncedTasks.constFind(task.id());
    return synced == m_syncedTasks.cend() ? std::nullopt : std::optional<SyncedTask>(*synced);
}

bool MicrosoftSyncState::isNoteSynced(const TodoTask &task) const
{
    const std::optional<SyncedTask> synced = lastSynced(task);
    // A task that was never synced counts as not synced, whatever its note holds.
    return synced && synced->note == task.noteText();
}

GraphOutboxOp *MicrosoftSyncState::queueTaskOp(
    const QString &accountID, GraphOutboxOp::Kind kind, const TodoTask &task)
{
    GraphOutboxOp *op = insertOp(accountID, kind);
    std::optional<SyncedTask> synced = lastSynced(task);
    // The task will be gone when the deletion is sent, so the op must carry all it needs: the
    // Graph ids and a snapshot, taken from the present content if none was synced.
    if (kind == GraphOutboxOp::Kind::deleteTask) {
        if (!synced)
            synced = m_mapper.snapshot(task);
        // The list id noted on the task comes first; its current list is only the fallback.
        op->setGraphListID(
            task.graphListID() ? task.graphListID() : (task.list() ? task.list()->graphID() : std::nullopt));
        op->setGraphTaskID(task.graphID());
    } else {
        op->setTaskID(task.id());
    }
    // Left empty for a task that was never synced, which tells it apart from one with a baseline.
    if (synced)
        op->setSyncedData(synced->toJson());
    return op;
}

void MicrosoftSyncState::performSyncWrite(const std::function<void()> &change)
{
    // Pending user edits are saved on their own, before the flag below marks what follows as the
    // sync's. A failed save is logged and the change still goes ahead.
    if (!m_isApplyingRemote && m_context.hasChanges()) {
        if (const std::optional<StoreError> error = m_context.save())
            qCCritical(syncLog, "Pre-flush save failed: %s", qUtf8Printable(error->message));
    }
    // The user's edits just saved are queued now, not a turn later: the
    // change below (a pull's apply) then finds them pending instead of
    // overwriting them.
    if (!m_isApplyingRemote)
        m_capture->processPendingChanges();
    // The flag covers both the change and its save, so neither is taken for a user edit.
    m_isApplyingRemote = true;
    // An empty function is allowed; the call then only flushes and queues what is pending.
    if (change)
        change();
    if (const std::optional<StoreError> error = m_context.save())
        qCCritical(syncLog, "Microsoft mirror save failed: %s", qUtf8Printable(error->message));
    m_isApplyingRemote = false;
}

GraphOutboxOp *MicrosoftSyncState::insertOp(const QString &accountID, GraphOutboxOp::Kind kind)
{
    auto op = std::make_shared<GraphOutboxOp>(accountID, kind);
    // The scheduler's clock is used as everywhere in the sync; outboxOps() sorts by this time.
    op->setCreatedAt(m_scheduler->now());
    return m_context.insert(op);
}

qsizetype MicrosoftSyncState::countListOps(const QUuid &listID, GraphOutboxOp::Kind kind) const
{
    // Kinds are compared by raw value, as in changeRecord().
    const QString raw = rawValue(kind);
    return m_context.fetchCount(FetchDescriptor<GraphOutboxOp> {
        [&](const GraphOutboxOp &op) { return op.listID() == listID && op.kindRaw() == raw; }, {}, {} });
}

} // namespace kelvo
