#pragma once

#include "GraphClient/GraphClient.h"
#include "GraphClient/GraphConfiguration.h"
#include "GraphClient/GraphTaskMapper.h"
#include "GraphClient/MicrosoftAuthenticator.h"
#include "KelvoState/MicrosoftSync/BrowserSignIn.h"
#include "KelvoState/MicrosoftSync/MicrosoftSyncStatus.h"
#include "KelvoState/MicrosoftSync/SyncScheduler.h"
#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/Record.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kelvo {

class GraphSession;
class MicrosoftChangeCapture;
class MicrosoftAccount;
class ModelContext;
class SecretStore;
class TaskList;
class TodoTask;

// The Microsoft To Do sync engine: the one object that mirrors the user's
// Microsoft accounts in the store.
//
// It drives the runs and holds the engine's caches (each account's Graph
// session, back-off deadlines, the hashes and names by which it recognises
// the echo of its own writes) and the timers that request runs. Beside it, and
// owned by it: what the views read (MicrosoftSyncStatus: each account's
// status, the hidden accounts, the progress and error of a connection), and
// the change capture that turns local changes into outbox records
// (MicrosoftChangeCapture).
//
// Runs are requested by start(), by the application becoming active, every
// five minutes, 1.5 s after local changes queued outbox records, at once
// after a sign-in and by "Sync Now"; requests within a delay fold into one.
// Local changes reach the outbox through change capture: each save of the main
// context that is not the engine's own (a sync write) is looked at one turn
// of the event loop later, and creates, updates and deletions of Microsoft
// tasks and lists become GraphOutboxOp records.
//
// A run visits every account in the order they were added: it pushes the
// account's outbox, then pulls its lists and tasks (a delta per list once a
// full read stored a link), records the outcome in status() and holds an
// account whose requests failed transiently back for 1 to 64 s, or for as
// long as Graph asked with Retry-After (never less than the back-off; the
// status tells when, and a run comes then). A run asked for while an account
// is held comes when the hold ends. A record or a list read that failed for
// a reason of its own does not hold the others up: it is tried again after
// 2, 4, 8 and 16 s, then every periodicInterval, for as long as it fails.
// One run works at a time; requests during a run make it do one more pass
// over the accounts. Every run ends by merging lists and tasks that exist
// twice with one Graph id.
//
// A change the user made waits in the outbox until Graph takes it or the
// user takes it back (deletes its task or list, signs the account out):
// never dropped for its tries, never counted as synced at a restart, and
// named with why it waits in the account's status. Only a deletion that To
// Do refuses for good (403, 400) ends after its quick tries: the item comes
// back here as To Do kept it, and the status says so for one sync interval.
// Everything about the wait is kept in its record (when it is tried next,
// why it waits, what Graph last had of its task), so a restart changes
// nothing of it. While it waits, a pull takes what another device changed
// of the task and keeps what the user changed here.
//
// What To Do once had is gone here by one rule (settleNotFound(),
// forgetRemovedTasks()): To Do's listing says so, as a delta's removal of
// it or a whole listing of its list read after its last 404 that leaves it
// out. A 404, or any number of them, erases nothing the user has here; it
// has the list's tasks read once, after every 404 of that push or round of
// reads, and a listing that still shows the item is a sighting: the item,
// and what waits of it, waits for its next try.
//
// Everything the engine writes is a sync write: saved so that change capture
// ignores it. Records are looked up by id again after every await, and a
// disconnect while a request runs ends that account's part of the run
// without touching anything after it.
//
// Created once at start-up with the store's main context, which must outlive
// it. Start-up installs clientID (asked afresh at each sign-in and each
// session build) and points changed() (after an account's run succeeded and
// after a disconnect) at a search update, then calls start(). Main thread
// only.
class MicrosoftSyncState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrosoftSyncState)

public:
    using ClientIDProvider = std::function<QString()>;

    using SyncStatus = MicrosoftSyncStatus::SyncStatus;

    static constexpr std::chrono::milliseconds startDelay { 300 };
    static constexpr std::chrono::milliseconds activationDelay { 300 };
    static constexpr std::chrono::milliseconds changeDelay { 1500 };
    static constexpr std::chrono::milliseconds periodicInterval { 300'000 };

    explicit MicrosoftSyncState(ModelContext &context, QObject *parent = nullptr);
    ~MicrosoftSyncState() override;

    ModelContext &context() const { return m_context; }

    // The current application id: "" while no provider is installed.
    QString clientID() const { return m_clientID ? m_clientID() : QString(); }
    void setClientID(ClientIDProvider provider) { m_clientID = std::move(provider); }

    // For tests, before start(): the keychain (default: the desktop's), the
    // clock and timers (default: the system's), the identity and Graph
    // endpoints with the request timeout (the client id and redirect URI of
    // the given configuration are not used), and the mapper whose hashes
    // recognise echoes.
    void setSecretStore(SecretStore &secrets) { m_secrets = &secrets; }
    void setScheduler(SyncScheduler &scheduler) { m_scheduler = &scheduler; }
    void setEndpoints(const GraphConfiguration &endpoints) { m_endpoints = endpoints; }
    const GraphTaskMapper &mapper() const { return m_mapper; }
    void setMapper(GraphTaskMapper mapper) { m_mapper = std::move(mapper); }

    // The program's one browser sign-in; the host hands it the arguments of
    // every later program start (the sign-in's callback URL).
    BrowserSignIn &browserSignIn() { return m_browserSignIn; }

    // What the views read: statuses, hidden accounts, the connection's
    // progress and error.
    MicrosoftSyncStatus &status() { return m_status; }
    const MicrosoftSyncStatus &status() const { return m_status; }

    // --- start and run requests ------------------------------------------
    // Called once: refreshes the hidden accounts, seeds the echo hashes,
    // observes the main context's saves and the application becoming
    // active, starts the periodic loop and requests a run 0.3 s later.
    void start();
    // Requests a run after `delay`; a newer request replaces a pending one.
    // A request of zero delay (or less) starts its run from the event loop
    // and is not cancelled by a later request.
    void requestRun(std::chrono::milliseconds delay);
    // "Sync Now": a run at once, in which what waits for a later try (a
    // change Graph did not take, a list it did not let read) is tried at once
    // too. Holds Graph asked for with Retry-After still hold.
    void syncNow();
    void appDidBecomeActive();
    // One run over every account (see the class comment). Does nothing
    // while the client id is empty.
    QCoro::Task<> run();
    QCoro::Task<> runAccount(QString accountID);
    bool isRunning() const { return m_isRunning; }
    // Throttling, a server error or a failed connection.
    static bool isTransient(const GraphError &error);
    // How long an account waits after a transient failure, by the largest
    // attempts count of its outbox: 1, 2, 4, … 64 s.
    static std::chrono::seconds backOffDelay(qint64 attempts);
    // The end of the wait Graph asked for with Retry-After (429 and 503): from
    // `now` to at most longestRetryAfter later. None when the error asks for
    // no wait. The account waits for the later of this and its back-off.
    static std::optional<QDateTime> retryAfterDeadline(const GraphError &error, const QDateTime &now);
    static constexpr std::chrono::seconds longestRetryAfter { 3600 };
    // The wait as the account's status tells it: when the next sync comes.
    static QString waitText(const QDateTime &until, const QLocale &locale = QLocale());
    // A time as the statuses tell it: local time on the locale's clock, with
    // the seconds.
    static QString clockText(const QDateTime &when, const QLocale &locale = QLocale());
    // How long a record, or the read of a list, waits after its `failures`-th
    // failure for a reason of its own (any refusal but throttling, a server
    // error, the network and the sign-in: a 404 for an item Graph still has,
    // 400, 409, a reply that cannot be read): 2, 4, 8 and 16 s, then
    // periodicInterval each time. It waits for as long as it fails.
    static constexpr int quickTries = 4;
    static std::chrono::seconds retryDelay(qint64 failures);
    // When the engine runs by itself next, to try what waits (an account
    // Graph asked to wait, a record or list whose next try comes); none when
    // nothing waits.
    std::optional<QDateTime> nextWakeUp() const;

    // --- accounts ----------------------------------------------------------
    // Signs an account in through `authenticate` and adds or refreshes its
    // MicrosoftAccount. Failures end in status().connectError(); a cancelled
    // sign-in leaves it as it was.
    QCoro::Task<> connect(MicrosoftAuthenticator::WebAuthentication authenticate);
    // Removes the account and everything kept for it, locally only: its
    // outbox, lists (with their tasks), record, tokens, session, back-off and
    // status. Its list groups stay.
    void disconnect(const QString &accountID);
    // Reads which accounts are hidden into status().
    void refreshHiddenAccounts();
    // The accounts pane's choices, saved as sync writes: the list the
    // account's new tasks go to, and whether its tasks show in the unified
    // views (status() follows at once).
    void setDefaultList(MicrosoftAccount &account, const std::optional<QString> &graphListID);
    void setShownInUnifiedViews(MicrosoftAccount &account, bool shown);

    QList<MicrosoftAccount *> fetchAccounts() const;
    MicrosoftAccount *account(const QString &accountID) const;
    QList<GraphOutboxOp *> outboxOps(const QString &accountID) const;
    QList<TaskList *> lists(const QString &accountID) const;

    // The account's Graph client over its cached session; a session is built
    // anew when there is none or the client id changed since.
    GraphClient client(const QString &accountID);
    bool hasSession(const QString &accountID) const { return m_sessions.contains(accountID); }

    // --- sync writes -------------------------------------------------------
    // Saves the context so that change capture ignores the save: unsaved
    // changes made before are first saved as ordinary (captured) changes,
    // then `change` runs and its changes are saved as the engine's own.
    // Failures are logged, never thrown; nothing here suspends.
    void performSyncWrite(const std::function<void()> &change);
    void saveSyncWrites() { performSyncWrite({}); }
    bool isApplyingRemote() const { return m_isApplyingRemote; }

    // --- outbox records ----------------------------------------------------
    // A new record for the account, created now; saved with the next save.
    GraphOutboxOp *insertOp(const QString &accountID, GraphOutboxOp::Kind kind);
    qsizetype countListOps(const QUuid &listID, GraphOutboxOp::Kind kind) const;

    // A change of `task` for the account (createTask, updateTask or
    // deleteTask), with what Graph last had of the task when that is known (a
    // deletion keeps at least the task's title that way, for the status);
    // saved with the next save.
    GraphOutboxOp *queueTaskOp(const QString &accountID, GraphOutboxOp::Kind kind, const TodoTask &task);

    // The echo caches: each synced task's content hash, each synced list's
    // name by Graph id.
    const QHash<QUuid, qint64> &syncedHashes() const { return m_syncedHashes; }
    // Records the task's content hash, and the task as it is, as synced.
    void recordSyncedHash(const TodoTask &task);
    // Forgets the task's content hash: it is no longer synced.
    void forgetSyncedHash(const QUuid &taskID);
    // What Graph last had of the task: from the record of its waiting change,
    // else as it was last synced; none when neither is known.
    std::optional<SyncedTask> lastSynced(const TodoTask &task) const;
    // The record of the task's waiting create or update; null when none.
    GraphOutboxOp *changeRecord(const QUuid &taskID) const;
    // Whether the task's note is the one Graph last had. An update then
    // leaves Graph's body as it is: Graph may keep it as HTML, which this side
    // holds only as its plain text.
    bool isNoteSynced(const TodoTask &task) const;
    const QHash<QString, QString> &syncedNames() const { return m_syncedNames; }
    void recordSyncedName(const QString &graphListID, const QString &name) { m_syncedNames[graphListID] = name; }

    std::optional<QDateTime> throttledUntil(const QString &accountID) const;

    // --- outbox push ---------------------------------------------------------
    // Sends the account's outbox, oldest first, one request at a time, and
    // removes each record once Graph took it, or once the user took it back
    // (its task or list is gone or trashed). A transport error, 429 or a
    // server error adds an attempt to the record and ends the push with the
    // error, as does notSignedIn (the record stays as it is). A 404 for a
    // task (its update or deletion, its steps or files) holds its record like
    // any refusal, and after the records, one read of each such task's list
    // settles them (settleNotFound()): a task the list no longer shows goes
    // here as a removal pulled from Graph would, and its records with it (a
    // deletion is then done). A 404 for a list counts only when Graph no
    // longer lists it (forgetListIfRemoved()); the record then counts as
    // sent. A 404
    // for a step or attachment (its update or deletion) counts only when a
    // new read of the task's steps or attachments no longer lists it
    // (unlessPartRemoved()): then the step went in To Do (it goes here too)
    // or the deletion is done. Any other failure (a 404 for an item Graph
    // still has, 400, 409, an unreadable reply) holds back only that record
    // and the later records of its task or list: it waits, with why, and is
    // tried again after retryDelay(), for as long as Graph refuses it; but a
    // deletion refused with 403 or 400 ends after its quick tries
    // (endRefusedDeletion()). A task trashed, deleted, or moved out of the
    // account's lists while Graph made it goes from Graph too; one moved to
    // another account's list is sent to that account only. Updates send the note only when it changed here.
    // After a complete push every synced task whose content differs from what
    // was last synced is queued again (reconcileSyncedHashes()), each task at
    // most once per run (beginRun()). A disconnect while a request runs ends
    // the push at once with success, touching nothing after it.
    QCoro::Task<GraphResult<void>> pushOutbox(QString accountID);
    void reconcileSyncedHashes(const QString &accountID);
    // Task ids named by the account's outbox, and the Graph ids of tasks whose
    // deletion waits in it.
    QSet<QUuid> pendingTaskIDs(const QString &accountID) const;
    QSet<QString> pendingDeletedGraphTaskIDs(const QString &accountID) const;
    QSet<QString> pendingDeletedGraphListIDs(const QString &accountID) const;
    // What of the account waits for a later try, and why, as the status
    // says it; empty when nothing waits. Tasks and lists are named as they
    // are now.
    QString waitingText(const QString &accountID) const;
    // Shows each account's status again with what waits named as it is now
    // (the user renamed a task whose change waits).
    void refreshStatuses();
    // Set when the push queued records that the current pass over the accounts
    // does not reach: the run then does one more.
    bool needsAnotherPass() const { return m_needsAnotherPass; }
    void setNeedsAnotherPass(bool needed) { m_needsAnotherPass = needed; }
    // Starts the bounds that hold for one run.
    void beginRun();
    // The MIME type of a file name by its extension; "application/octet-stream"
    // when it has none or it is unknown.
    static QString mimeType(const QString &fileName);

    // --- remote pull -----------------------------------------------------------
    // Graph's attachments of one task, with the bytes of those not held
    // locally yet. `unread`: they could not be read for a reason of the
    // task's own (a 404, a refusal, an answer that cannot be read): the
    // reason key (MicrosoftSyncWording), and the task, listed all the same,
    // is left as it is here.
    struct AttachmentPayload
    {
        QList<GraphAttachmentDTO> items;
        QHash<QString, QByteArray> content;
        QString unread;
    };
    using AttachmentPayloads = QHash<QString, AttachmentPayload>; // by Graph task id

    // Reads the account's lists and mirrors them, then each list's changes
    // (its delta, or all its tasks when it has no link, the link expired, or
    // the stored link points to another server, which is then dropped).
    // A task whose change waits keeps what the user changed and takes the
    // rest from Graph (GraphTaskMapper::applyKeepingLocalChanges(), against
    // what Graph last had of it); one whose base is not known keeps its local
    // state whole. Graph's removal of a task in a delta wins over a waiting
    // change; a full read that does not list a task whose change waits leaves
    // it to that change, whose 404 has the list read again (Graph may not
    // list a task it has just made). A list Graph
    // no longer lists is deleted, but tasks not yet sent to Graph move to the
    // Inbox; an empty answer for an account that has lists removes nothing,
    // and a list whose deletion waits is not brought back. A task a listing
    // names but whose own reads (its steps, its attachments, itself) fail for
    // a reason of its own is left as it is here and read again on its own
    // (readUnreadTasks()); the rest of the listing is taken, and the list's
    // delta link moves on. A 404 for a list's
    // tasks removes the list only when a new read of the lists confirms it is
    // gone (forgetListIfRemoved); a list still listed is read whole instead
    // (after a 404 on its delta). A 404 for the steps or attachments of a
    // task the listing names removes nothing: the task waits. A list whose read
    // fails for a reason of its own (a 404 for it or a task of it that Graph
    // still has, an unreadable or refused reply) is left as it was, with its
    // delta link, and the other lists are read: it is read again after
    // retryDelay(), and the status names it. Throttling, server, network and
    // sign-in failures end the pull. Ends quietly when the account is signed
    // out meanwhile.
    QCoro::Task<GraphResult<void>> pullAccount(QString accountID);
    void applyRemoteLists(const QList<GraphTaskListDTO> &remote, const QString &accountID);
    // One list's changes: its delta, or all its tasks.
    QCoro::Task<GraphResult<void>> pullList(QUuid listID, QString accountID, GraphClient client);
    QCoro::Task<GraphResult<void>> pullListDelta(QString deltaLink, QUuid listID, QString accountID, GraphClient client);
    QCoro::Task<GraphResult<void>> pullFullList(QUuid listID, QString accountID, GraphClient client);
    // The link from which the list's delta reads start after its full read:
    // "from now", or, when Graph refuses that, the end of a whole delta round;
    // none when Graph refuses both (the list is still read). Transient errors,
    // 404 and sign-in errors pass up.
    QCoro::Task<GraphResult<std::optional<QString>>> fetchStartLink(QString graphListID, GraphClient client);
    QCoro::Task<GraphResult<AttachmentPayloads>> fetchAttachmentPayloads(
        QList<GraphTaskDTO> tasks, QString graphListID, QString accountID, GraphClient client);
    // Applies Graph's tasks to `list`; returns every Graph id it was given.
    QSet<QString> applyRemoteTasks(const QList<GraphTaskDTO> &tasks,
        const QHash<QString, QList<GraphChecklistItemDTO>> *checklists, const AttachmentPayloads *payloads,
        TaskList &list);
    qint64 nextTaskManualOrder() const;

    // --- tasks To Do lists but cannot show ---------------------------------
    // The invariant: a task that a listing (a delta or a full read) names but
    // that To Do cannot show (every read about it fails for a reason of its
    // own, as while To Do has not caught up with its removal on another
    // device) is left as it is here: it is still a sighting, never taken as
    // gone for that, and it holds back nothing else of its list. It waits in
    // the account's record (MicrosoftAccount::unreadTasks(), the one place
    // that says it waits, kept across restarts) and is read again on its own
    // after unreadRetryDelay(), until To Do shows it: each try reads the task
    // alone (readDueUnread()), in no run over the lists, and tries that
    // answer 404 have its list's tasks read once (settleNotFound()). Its next
    // listing of a new version, or a full read, reads it too, and its
    // removal listed by To Do, or a listing that leaves it out, ends the
    // wait. A listing of the same version brings nothing new and reads
    // nothing of it. The status names it for as long as it waits; Sync Now
    // tries it at once, and the list deleted here drops it.
    static constexpr std::chrono::seconds longestUnreadWait { 3600 };
    // The wait after a waiting task's `failures`-th try: the quick tries of
    // retryDelay(), then 5, 10, 20 and 40 minutes, then an hour each time.
    static std::chrono::seconds unreadRetryDelay(qint64 failures);
    // Whether a failure holds back the whole account (throttling, a server
    // error, the network, the sign-in) instead of the one item it was about.
    static bool holdsAccount(const GraphError &error);
    // A listed task the pull could not show, with the reason key.
    struct UnreadListing
    {
        GraphTaskDTO task;
        QString reason;
    };
    // What the read of the tasks' attachments found: tasks listed but not
    // shown (their parts could not be read) go into `unread`, with why.
    static void sortAttachmentOutcomes(
        const QList<GraphTaskDTO> &tasks, const AttachmentPayloads &payloads, QList<UnreadListing> &unread);
    // Brings the account's waiting tasks of the list in line with a listing,
    // inside the sync write that takes it: those it showed or that were
    // removed stop waiting; those it could not show wait (from their first
    // try, unless they wait already with the same listed version); with a
    // whole listing (`listed`, a full read), those it does not name stop
    // waiting too.
    void noteListing(const QString &accountID, const QString &graphListID, const QSet<QString> &shown,
        const QList<UnreadListing> &unread, const QSet<QString> &removed,
        const std::optional<QSet<QString>> &listed = std::nullopt);
    // Whether the task waits with the same listed version: a listing of it
    // brings nothing new.
    bool waitsUnchanged(const QString &accountID, const GraphTaskDTO &task) const;
    // Reads again, each on its own, the waiting tasks of the list whose next
    // try has come (every one with Sync Now), and takes those To Do shows
    // now; asks to be woken for the others (wakeForUnread()). Fails only as
    // the account does (holdsAccount()).
    QCoro::Task<GraphResult<void>> readUnreadTasks(QUuid listID, QString accountID, GraphClient client);
    // The task no longer waits; no save.
    void forgetUnread(const QString &accountID, const QSet<QString> &graphTaskIDs);
    // Nothing of the list waits any more (it went, here or in To Do); no save.
    void forgetUnreadOfList(const QString &accountID, const QString &graphListID);
    // A waiting task whose read failed once more: its next try.
    void noteUnreadFailure(
        const QString &accountID, const QString &graphTaskID, const QString &listedVersion);
    // The one rule by which a task To Do once had is gone here, for tasks of
    // one list that answered 404 (a request about them, or a read of them):
    // a 404 says little, since Graph is eventually consistent and may answer
    // so for a task it has, right after its creation or while it
    // replicates, however often it is asked. So the list's tasks are read,
    // once for all of them and after all their 404s: each one the listing
    // leaves out is gone (forgetRemovedTasks()), each one it shows was seen
    // and waits as it did. Nothing is judged when the listing cannot be read;
    // only the account's own failure (holdsAccount()) is the error.
    QCoro::Task<GraphResult<void>> settleNotFound(
        QString accountID, QString graphListID, QSet<QString> graphTaskIDs, GraphClient client);
    // To Do no longer has these tasks (a delta listed their removal, or a
    // listing left them out, see settleNotFound()): each local task goes, and
    // with it every record queued for it (a deletion that waited is done)
    // and its wait to be read, so nothing is sent for it again. Inside a
    // sync write.
    void forgetRemovedTasks(const QString &accountID, const QSet<QString> &graphTaskIDs);
    // The same for a list: it goes as the pull removes a list Graph no longer
    // lists (tasks not sent yet move to the Inbox), with its queued records
    // and its delta link.
    void forgetRemovedList(const QUuid &listID);
    // Graph answered 404 for a list (its tasks' read, a task made in it, its
    // rename). That alone does not remove it: a fresh read of all the lists
    // must confirm it is gone; then it goes (forgetRemovedList) and the
    // result is true. False when the list is still listed (or the read names
    // none at all): nothing is removed. The read's own failure is the error
    // (retriedIfUnreadable).
    QCoro::Task<GraphResult<bool>> forgetListIfRemoved(QUuid listID, GraphClient client);
    // Whether Graph still lists the list: a read of all the lists names it,
    // or names none at all (every account has its default list).
    static QCoro::Task<GraphResult<bool>> isListListed(QString graphListID, GraphClient client);
    void mergeDuplicates(const QList<QList<TaskList *>> &listGroups, const QList<QList<TodoTask *>> &taskGroups);

Q_SIGNALS:
    // A run task began (the debounce let a request through).
    void runStarted();
    // An account's run succeeded, or an account was disconnected: the engine
    // may have changed the store.
    void changed();

private:
    void seedSyncedHashes();
    void schedulePeriodic();
    void startRun();
    GraphConfiguration configuration(const QString &clientID) const;
    SecretStore &secrets();
    // Holds the token store for as long as the removal runs.
    static QCoro::Task<> removeTokens(SecretStore &secrets, QString accountID);
    TodoTask *taskWithID(const QUuid &id) const;
    TaskList *listWithID(const QUuid &id) const;
    // The list's ID at Microsoft, when the list is here and has been sent.
    std::optional<QString> graphIDOfList(const QUuid &id) const;
    GraphOutboxOp *outboxOp(const QUuid &id) const;
    // Whether the engine still exists and the account is the one a push began
    // with (not disconnected, nor disconnected and connected again).
    static bool isCurrent(const QPointer<MicrosoftSyncState> &self, const QString &accountID, quint64 generation);
    // The checks after each await of an account's pull, in one place: the
    // result the pull ends with, or none when it goes on. The account gone
    // meanwhile ends it quietly (nothing of it is left to write to); any
    // failure ends it with its error (a 404 for a list's tasks reaches
    // pullAccount, which asks forgetListIfRemoved()).
    template<typename T>
    static std::optional<GraphResult<void>> pullStopsAfter(const GraphResult<T> &result,
        const QPointer<MicrosoftSyncState> &self, const QString &accountID, quint64 generation)
    {
        if (!isCurrent(self, accountID, generation))
            return GraphResult<void>();
        if (result)
            return std::nullopt;
        return result.error();
    }
    // `error`, or when it is invalidResponse (an answer that could not be
    // read) the same marked to be retried later: it says nothing final.
    static GraphError retriedIfUnreadable(const GraphError &error);
    // Removes the list's delta link from the account's record; no save.
    void dropDeltaLink(const QString &accountID, const QString &graphListID);
    QCoro::Task<GraphResult<void>> push(QUuid opID, GraphClient client);
    // A deletion To Do refused for good after its quick tries: it ends, the
    // item comes back with the next pull (its list is read whole), and the
    // account's status tells what To Do kept and why (keptText()).
    void endRefusedDeletion(GraphOutboxOp &op, const GraphError &refusal);
    QCoro::Task<GraphResult<void>> createRemoteTask(
        QUuid taskID, QString graphListID, QString accountID, GraphClient client);
    // A task moved to another account's list while a create or update of it
    // waited in, or was on its way to, this account's To Do: change capture
    // queued nothing for the other account then, as a record of the task was
    // pending. Queues the task's creation there (inside a sync write) unless
    // the task has a Graph id or a record of it waits there; true when it did.
    bool queueCreationElsewhere(const TodoTask &task);
    QCoro::Task<std::optional<QString>> findUnknownRemoteTask(QString graphListID, QString title, GraphClient client);
    QCoro::Task<GraphResult<void>> updateInPlace(QUuid taskID, QString graphListID, GraphClient client);
    // Graph took the task as `sent` (its state before the requests), with
    // that content hash.
    void recordPushedHash(const QUuid &taskID, qint64 hash, const SyncedTask &sent);
    // `result`; when it is Graph's 404 for the task, the task is noted for
    // the read of its list that ends the push (settleNotFound()), and the
    // 404 is marked to be retried later: the record waits. A 404 already
    // marked so was settled on the way.
    GraphResult<void> notedNotFound(
        const GraphResult<void> &result, const QString &graphListID, const QString &graphTaskID);
    // A checklist item or an attachment of a task.
    enum class TaskPart { step, attachment };
    // `result`, unless it is Graph's 404 for one step or attachment of a task
    // (`itemID`): then a new read of the task's steps or attachments decides.
    // No longer listed: success (the item is gone). Still listed: the 404, to
    // be retried later. The read's own failure is the error (a 404 for the
    // task's items is the task's own, left to notedNotFound()).
    static QCoro::Task<GraphResult<void>> unlessPartRemoved(GraphResult<void> result, TaskPart part,
        QString graphListID, QString graphTaskID, QString itemID, GraphClient client);
    // Whether the user took the record's change back: its task is gone or in
    // the Trash, its list is gone. Such a record is settled without a request.
    bool isTakenBack(const GraphOutboxOp &op) const;
    // The Graph id of the task a record is about, when it is known.
    std::optional<QString> graphTaskIDOf(const GraphOutboxOp &op) const;
    // The records about the task of that Graph id.
    QList<GraphOutboxOp *> recordsOfTask(const QString &graphTaskID) const;
    // Runs again at `when`, unless a run by itself comes before then.
    void wakeAt(const QDateTime &when);
    // Reads the waiting tasks whose try has come at `when` (readDueUnread()),
    // the earliest asked for.
    void wakeForUnread(const QDateTime &when);
    // The tries of waiting tasks that came, outside a run over the lists:
    // only the tasks are read. Takes the run's turn (one run works at a
    // time); while a run works, it comes after it, and a run asked for
    // meanwhile comes after it. An account Graph holds back is left to its
    // next run, and so is one whose read fails as the account fails
    // (throttling, a server error: the account is held back as a run holds
    // it, for as long as Graph asked).
    QCoro::Task<> readDueUnread();
    // The account's status as the run (or the start) left it, shown with
    // what of the account waits, read from the outbox now.
    void setStatusBase(const QString &accountID, const SyncStatus &base);
    void publishStatus(const QString &accountID);
    // What To Do kept of the account's deletions (endRefusedDeletion()), as
    // the status says it: each for a sync interval from when its deletion
    // ended, then no more. Empty when nothing is to be said.
    QString keptText(const QString &accountID);
    // What of the account's tasks waits to be read again (its lists that
    // could not be read, the tasks To Do lists but cannot show), as the
    // status says it; empty when nothing does.
    QString unreadText(const QString &accountID) const;
    QString recordName(const GraphOutboxOp &op) const;
    // What a deletion removes, as the status names it: the task by its
    // title, the list by its name, as they were when it was queued.
    static QString deletedName(const GraphOutboxOp &op);
    void removeListLocally(TaskList *list);
    void forgetDeltaLink(const QString &accountID, const QString &graphListID);
    // Uploads each attachment and writes its Graph id back; stops at the
    // first error.
    QCoro::Task<GraphResult<void>> uploadAttachments(
        QList<QUuid> attachmentIDs, QString graphTaskID, QString graphListID, GraphClient client);
    TodoTask *taskWithGraphID(const QString &graphID) const;
    void deleteTaskLocally(TodoTask *task);

public:
    // Brings the Graph checklist of a synced task in line with its steps, and
    // its Graph attachments with its attachments (local data wins).
    QCoro::Task<GraphResult<void>> pushSteps(QUuid taskID, QString graphListID, GraphClient client);
    QCoro::Task<GraphResult<void>> pushAttachments(QUuid taskID, QString graphListID, GraphClient client);
    // Uploads one attachment: inline up to GraphClient::inlineAttachmentLimit,
    // through an upload session up to maxAttachmentSize; larger, empty or
    // missing data is skipped (none). A large upload whose new id cannot be
    // found gives none and is not sent again before a back-off (five minutes,
    // doubling, at most a day).
    QCoro::Task<GraphResult<std::optional<QString>>> uploadLocalAttachment(
        QUuid attachmentID, QString graphTaskID, QString graphListID, GraphClient client);

private:
    struct MissedUpload
    {
        int count = 0;
        QDateTime retryAt;
    };

    ModelContext &m_context;
    ClientIDProvider m_clientID;
    BrowserSignIn m_browserSignIn;

    std::unique_ptr<SecretStore> m_ownSecrets;
    SecretStore *m_secrets = nullptr;
    SyncScheduler *m_scheduler = &SyncScheduler::system();
    GraphConfiguration m_endpoints;
    GraphTaskMapper m_mapper;

    MicrosoftSyncStatus m_status;
    std::unique_ptr<MicrosoftChangeCapture> m_capture;

    QHash<QString, std::shared_ptr<GraphSession>> m_sessions;
    QHash<QString, QString> m_sessionClientIDs;
    QHash<QString, QDateTime> m_throttledUntil;
    bool m_isApplyingRemote = false;
    QHash<QUuid, qint64> m_syncedHashes;
    // Each synced task as Graph last had it; a task whose change waits keeps
    // it in its record instead.
    QHash<QUuid, SyncedTask> m_syncedTasks;
    QHash<QString, QString> m_syncedNames;

    SyncScheduler::Handle m_periodic;
    SyncScheduler::Handle m_debounce;
    std::map<quint64, SyncScheduler::Handle> m_immediateRuns;
    quint64 m_lastImmediateRun = 0;
    bool m_started = false;

    bool m_needsAnotherPass = false;
    bool m_isRunning = false;
    // Sync Now asked for a pass that tries what waits; the pass under way does.
    bool m_sendWaitingNow = false;
    bool m_passSendsWaiting = false;
    // Bumped by disconnect(): a push of an earlier generation stops.
    QHash<QString, quint64> m_accountGenerations;
    // A list read that failed for a reason of its own: how often, when it is
    // tried next, and why.
    struct Retry
    {
        int failures = 0;
        QDateTime retryAt;
        QString reason; // a reason key (MicrosoftSyncWording)
    };
    QHash<QUuid, Retry> m_listRetries; // by list id
    // Each account's status before what waits is added (publishStatus()).
    QHash<QString, SyncStatus> m_statusBases;
    // What the status says once, for a sync interval from `since`
    // (keptText()): a deletion To Do refused for good (403, or 400 with To
    // Do's reason).
    // Notices of one kind and reason make one sentence.
    struct KeptNotice
    {
        enum class Kind { forbiddenDeletion, refusedDeletion };
        QDateTime since;
        Kind kind = Kind::forbiddenDeletion;
        QString name; // quoted, as the status names it
        QString reason; // refusedDeletion: To Do's reason, as a sentence
    };
    QHash<QString, QList<KeptNotice>> m_keptNotices;
    SyncScheduler::Handle m_wake;
    QDateTime m_wakeAt;
    SyncScheduler::Handle m_unreadWake;
    QDateTime m_unreadWakeAt;
    bool m_unreadAfterRun = false;
    QSet<QUuid> m_requeuedThisRun;
    // The tasks that answered 404 in the push under way, by Graph list id:
    // settled by one read of each list when the push ends.
    QHash<QString, QSet<QString>> m_notFoundInPush;
    QHash<QUuid, MissedUpload> m_missedUploads;
};

} // namespace kelvo
