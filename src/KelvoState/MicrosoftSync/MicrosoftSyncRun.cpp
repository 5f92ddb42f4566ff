// The sync run of MicrosoftSyncState: every account pushed and pulled in
// turn, failures turned into statuses and back-off, duplicates merged.

#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"
#include "KelvoState/MicrosoftSync/MicrosoftSyncWording.h"
#include "PersistenceKit/LocaleDateFormat.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

#include <QCoreApplication>
#include <QPointer>

namespace kelvo {

namespace {

// Groups of two or more records that share one Graph id, each group in
// fetch order.
template<typename T>
QList<QList<T *>> duplicateGroups(const ModelContext &context)
{
    // The hash collects the groups, and order remembers which id was met first, because QHash
    // iterates in no fixed order.
    QHash<QString, QList<T *>> byGraphID;
    QStringList order;
    for (T *record : context.fetch(FetchDescriptor<T> { [](const T &r) { return r.graphID().has_value(); }, {}, {} })) {
        QList<T *> &group = byGraphID[*record->graphID()];
        // operator[] has just created this group, so the id enters order exactly once.
        if (group.isEmpty())
            order.append(*record->graphID());
        group.append(record);
    }
    QList<QList<T *>> groups;
    for (const QString &graphID : std::as_const(order)) {
        // Groups of one are left out, so callers can rely on two or more records and never meet an
        // empty group.
        if (byGraphID.value(graphID).size() > 1)
            groups.append(byGraphID.value(graphID));
    }
    return groups;
}

// The record kept of a group: the one whose id string sorts first.
template<typename T>
T *keptRecord(const QList<T *> &group)
{
    // Needs a non-empty group, which duplicateGroups() guarantees.
    T *kept = group.first();
    for (T *record : group) {
        // Comparing id strings makes the choice depend on the records alone, not on the order in
        // which they were fetched.
        if (uuidString(record->id()) < uuidString(kept->id()))
            kept = record;
    }
    return kept;
}

} // namespace

bool MicrosoftSyncState::isTransient(const GraphError &error)
{
    // Errors that pass this test put the account on hold for a back-off; others only show in its
    // status.
    return error.isNetwork() || error.isTransient();
}

std::chrono::seconds MicrosoftSyncState::backOffDelay(qint64 attempts)
{
    // Doubles with each attempt: 0 gives 1 s, 3 gives 8 s, 6 and more give 64 s. The clamp also
    // turns a negative count into 0 and keeps the shift in range.
    return std::chrono::seconds(qint64(1) << std::clamp<qint64>(attempts, 0, 6));
}

std::optional<QDateTime> MicrosoftSyncState::retryAfterDeadline(const GraphError &error, const QDateTime &now)
{
    if (!error.retryAfter())
        return std::nullopt;
    // The wait becomes a point in time and is clamped between now and now plus longestRetryAfter,
    // so a date already past becomes now and a very long wait is cut short.
    const QDateTime asked = error.retryAfter()->until(now);
    return std::clamp(asked, now, now.addSecs(longestRetryAfter.count()));
}

QString MicrosoftSyncState::waitText(const QDateTime &until, const QLocale &locale)
{
    // A time, not a count: it stays true for as long as the status shows.
    return tr("Microsoft asked to wait: the next sync is at %1.").arg(clockText(until, locale));
}

QString MicrosoftSyncState::clockText(const QDateTime &when, const QLocale &locale)
{
    // Converted to local time before the time of day is taken, since the date may be held in
    // another time zone.
    return LocaleDateFormat::formatTimeWithSeconds(when.toLocalTime().time(), locale);
}

void MicrosoftSyncState::startRun()
{
    // Starts the coroutine without waiting for it; nothing needs its result, so the continuation
    // is empty.
    QCoro::connect(run(), this, [] { });
}

QCoro::Task<> MicrosoftSyncState::run()
{
    // Emitted before the checks below, so listeners hear of a request even when no client id is
    // set or a run is already going.
    Q_EMIT runStarted();
    if (clientID().isEmpty())
        co_return;
    // A request during a run is not lost: the flag sends the loop below round once more. If
    // readDueUnread() holds m_isRunning instead, it turns the flag into a new run when it ends.
    if (m_isRunning) {
        m_needsAnotherPass = true;
        co_return;
    }
    // The object may be destroyed while the coroutine is suspended, so self is checked after each
    // await before a member is touched.
    QPointer<MicrosoftSyncState> self(this);
    m_isRunning = true;
    beginRun();
    do {
        // Cleared before the accounts are run, not after, so a request that arrives during one of
        // the awaits still brings another pass.
        m_needsAnotherPass = false;
        // Sync Now: this pass tries what waits.
        m_passSendsWaiting = std::exchange(m_sendWaitingNow, false);
        // Ids are kept instead of record pointers, because disconnect() can delete a record while
        // another account is being awaited. runAccount() looks the record up again.
        QStringList accountIDs;
        for (const MicrosoftAccount *account : fetchAccounts())
            accountIDs.append(account->accountID());
        for (const QString &accountID : std::as_const(accountIDs)) {
            co_await runAccount(accountID);
            if (!self)
                co_return;
        }
    } while (m_needsAnotherPass);
    m_passSendsWaiting = false;
    // Duplicates are looked for once, after the last pass. There is no await between this fetch
    // and the merge, and a run that finds none makes no write.
    const QList<QList<TaskList *>> listGroups = duplicateGroups<TaskList>(m_context);
    const QList<QList<TodoTask *>> taskGroups = duplicateGroups<TodoTask>(m_context);
    if (!listGroups.isEmpty() || !taskGroups.isEmpty())
        performSyncWrite([&] { mergeDuplicates(listGroups, taskGroups); });
    // Must come before readDueUnread() starts, which would otherwise see a run in progress, set
    // its flag again and return.
    m_isRunning = false;
    if (std::exchange(m_unreadAfterRun, false))
        QCoro::connect(readDueUnread(), this, [] {});
}

// Retries only the tasks an account has noted as unread, without pushing or pulling the rest. It
// shares m_isRunning with run(), so the two never overlap; whichever comes second leaves a flag
// that the first acts on when it ends.
QCoro::Task<> MicrosoftSyncState::readDueUnread()
{
    if (clientID().isEmpty())
        co_return;
    if (m_isRunning) {
        m_unreadAfterRun = true;
        co_return;
    }
    QPointer<MicrosoftSyncState> self(this);
    m_isRunning = true;
    QStringList accountIDs;
    for (const MicrosoftAccount *account : fetchAccounts())
        accountIDs.append(account->accountID());
    for (const QString &accountID : std::as_const(accountIDs)) {
        const MicrosoftAccount *record = account(accountID);
        // The account may have been removed during an earlier await, or may have nothing left to
        // read.
        if (!record || !record->unreadTasksData())
            continue;
        // A hold set by a failed run covers these reads too.
        if (const std::optional<QDateTime> until = throttledUntil(accountID);
            until && *until > m_scheduler->now())
            continue;
        // disconnect() raises this number, so the value taken before an await shows afterwards
        // whether the account was signed out meanwhile, even if it has been added again under the
        // same id.
        const quint64 generation = m_accountGenerations.value(accountID);
        const GraphClient client = this->client(accountID);
        QList<QUuid> listIDs;
        for (const TaskList *list : lists(accountID)) {
            // A list with its own pending retry is passed over here. Ids are collected first
            // because the list records may be gone after an await.
            if (!m_listRetries.contains(list->id()))
                listIDs.append(list->id());
        }
        for (const QUuid &listID : std::as_const(listIDs)) {
            const GraphResult<void> read = co_await readUnreadTasks(listID, accountID, client);
            if (!self)
                co_return;
            // Leaves this account only; the outer loop goes on with the next. If the account was
            // disconnected, publishStatus() below finds no base and does nothing.
            if (!isCurrent(self, accountID, generation))
                break;
            if (!read) {
                // The account's own trouble: its next run meets it and says
                // so; a wait Graph asked for holds until then.
                if (isTransient(read.error())) {
                    const QDateTime now = m_scheduler->now();
                    // No outbox attempts are counted here, so the shortest back-off, 1 s, is the
                    // floor. A Retry-After of 0 s still waits 1 s, one of 20 s gives the later
                    // date, and a missing one falls back to now and loses to the back-off.
                    const QDateTime until = std::max(now.addSecs(backOffDelay(0).count()),
                        retryAfterDeadline(read.error(), now).value_or(now));
                    m_throttledUntil.insert(accountID, until);
                    // This wake brings a full run, not just another read of unread tasks.
                    wakeAt(until);
                }
                break;
            }
        }
        // The tries may have changed what is unread or when it is due next, and the status text
        // names both.
        publishStatus(accountID);
    }
    m_isRunning = false;
    // A run() that was turned away while this read was going left the flag; it is cleared and
    // answered with a new run.
    if (std::exchange(m_needsAnotherPass, false))
        requestRun(std::chrono::milliseconds(0));
}

// Pushes and then pulls one account, and turns the outcome into its status and its hold. The id is
// taken by value so that the coroutine keeps its own copy across suspensions.
QCoro::Task<> MicrosoftSyncState::runAccount(QString accountID)
{
    QPointer<MicrosoftSyncState> self(this);
    // Disconnected since the run began: nothing to do.
    if (!account(accountID))
        co_return;
    if (const std::optional<QDateTime> until = throttledUntil(accountID); until && *until > m_scheduler->now()) {
        // Asked for while the account is held: the run comes when the hold
        // ends, not at the next periodic one.
        wakeAt(*until);
        co_return;
    }
    const quint64 generation = m_accountGenerations.value(accountID);
    setStatusBase(accountID, SyncStatus::syncing());
    // Local changes go out before the remote state is read. A failed push skips the pull, and its
    // error falls through to the handling below.
    GraphResult<void> result = co_await pushOutbox(accountID);
    if (!self)
        co_return;
    if (result && isCurrent(self, accountID, generation)) {
        result = co_await pullAccount(accountID);
        if (!self)
            co_return;
    }
    // Signed out meanwhile: its status went with it.
    if (!isCurrent(self, accountID, generation))
        co_return;
    if (!result) {
        const GraphError &error = result.error();
        // No hold and no wake are set: waiting does not help until the user signs in again.
        if (error.kind() == GraphError::Kind::notSignedIn) {
            setStatusBase(accountID, SyncStatus::needsSignIn());
            co_return;
        }
        QString message = error.isNetwork() ? tr("Waiting for a network connection.") : error.errorDescription();
        if (isTransient(error)) {
            const QDateTime now = m_scheduler->now();
            // The most-tried op sets the pace: attempts of 0, 3 and 1 give a back-off of 8 s. An
            // empty outbox gives 1 s.
            qint64 attempts = 0;
            for (const GraphOutboxOp *op : outboxOps(accountID))
                attempts = std::max(attempts, op->attempts());
            const QDateTime backOff = now.addSecs(backOffDelay(attempts).count());
            if (const std::optional<QDateTime> asked = retryAfterDeadline(error, now)) {
                // Graph said how long to wait: no request of the account goes
                // out before then (nor before the back-off ends: a wait of
                // 0 s or a date past is no reason to send at once), and a
                // run comes then, as the status says. Graph's own text is
                // left out: it may count seconds that do not stay true.
                const QDateTime until = std::max(*asked, backOff);
                m_throttledUntil.insert(accountID, until);
                message = waitText(until);
                wakeAt(until);
            } else {
                // No wake is set here. The hold only turns runs away, and the first one requested
                // before it ends sets the wake at the top of this method.
                m_throttledUntil.insert(accountID, backOff);
            }
        }
        // Notices about refused deletions are added to the failure message, so an error does not
        // hide them.
        const QString kept = keptText(accountID);
        setStatusBase(accountID, SyncStatus::error(kept.isEmpty() ? message : message + u' ' + kept));
        co_return;
    }
    // A complete push and pull lifts the hold, whichever kind it was.
    m_throttledUntil.remove(accountID);
    const QString kept = keptText(accountID);
    // A notice takes the place of "up to date", so the user learns that a deleted item came back.
    // publishStatus() adds what still waits.
    setStatusBase(
        accountID, kept.isEmpty() ? SyncStatus::upToDate(m_scheduler->now()) : SyncStatus::error(kept));
    Q_EMIT changed();
}

namespace {

using Wording = MicrosoftSyncWording;

// When what waits is tried next, as the end of a status sentence.
QString nextTryClause(const QDateTime &next, const QDateTime &now)
{
    // A time already reached is not shown as a clock time, since it would announce a try in the
    // past.
    return next > now
        ? QCoreApplication::translate("MicrosoftSyncState", "the next try is at %1.")
              .arg(MicrosoftSyncState::clockText(next))
        : QCoreApplication::translate("MicrosoftSyncState", "it is tried again with the next sync.");
}

} // namespace

// Names the target of a deletion from the op alone, as the record no longer exists. The task title
// comes from the snapshot that queueTaskOp() stored; a missing or unreadable one gives the generic
// wording.
QString MicrosoftSyncState::deletedName(const GraphOutboxOp &op)
{
    if (op.kind() == GraphOutboxOp::Kind::deleteList) {
        // The list is gone here; its name went with the record (none in a
        // record of an older version).
        if (const std::optional<QString> name = op.listName())
            return tr("the list %1").arg(Wording::quotedName(*name));
        return tr("a list");
    }
    // The task is gone here; its title went with the record.
    if (const std::optional<SyncedTask> synced = SyncedTask::fromJson(op.syncedData().value_or(QByteArray())))
        return Wording::quotedName(synced->title);
    return tr("a task");
}

QString MicrosoftSyncState::recordName(const GraphOutboxOp &op) const
{
    // Creations and updates are named after the live record, so a task renamed since shows its
    // present title. If the record is gone, the generic wording stands in.
    switch (op.kind()) {
    case GraphOutboxOp::Kind::createTask:
    case GraphOutboxOp::Kind::updateTask:
        if (const TodoTask *task = op.taskID() ? taskWithID(*op.taskID()) : nullptr)
            return Wording::quotedName(task->title());
        return tr("a task");
    case GraphOutboxOp::Kind::createList:
    case GraphOutboxOp::Kind::updateList:
        if (const TaskList *list = op.listID() ? listWithID(*op.listID()) : nullptr)
            return tr("the list %1").arg(Wording::quotedName(list->name()));
        return tr("a list");
    case GraphOutboxOp::Kind::deleteTask:
    case GraphOutboxOp::Kind::deleteList:
        return tr("the deletion of %1").arg(deletedName(op));
    }
    return tr("a change");
}

// Sorts the waiting ops into three groups, makes one sentence of each and appends unreadText(). An
// empty result means nothing waits, and publishStatus() relies on that to show an account as up to
// date.
QString MicrosoftSyncState::waitingText(const QString &accountID) const
{
    const QDateTime now = m_scheduler->now();
    // Changes Graph did not take yet, with why, and when they are tried next;
    // what To Do does not let the user do is said as its final notice says
    // it.
    struct Group
    {
        QStringList names;
        QStringList reasons;
        QDateTime next;
    };
    Group deletions; // forbidden
    Group changes; // forbidden
    Group others;
    for (const GraphOutboxOp *op : outboxOps(accountID)) {
        // An op without a next-try time is not mentioned, so an ordinary queued change does not
        // appear as a problem.
        if (!op->nextTryAt() || isTakenBack(*op))
            continue;
        const QString key = op->waitReason().value_or(QString());
        const bool deletion
            = op->kind() == GraphOutboxOp::Kind::deleteTask || op->kind() == GraphOutboxOp::Kind::deleteList;
        const bool forbidden = Wording::isForbidden(key);
        // Whether the reason is forbidden is decided first: a deletion that failed for another
        // reason goes to others, next to creations and updates.
        Group &group = !forbidden ? others : deletion ? deletions : changes;
        // The sentence for forbidden deletions already says "delete", so it takes the bare name.
        // In others the same op reads "the deletion of …".
        group.names.append(forbidden && deletion ? deletedName(*op) : recordName(*op));
        // Each reason is listed once however many ops share it. Forbidden ops add none, because
        // their sentence states it.
        if (const QString reason = Wording::reasonText(key);
            !forbidden && !reason.isEmpty() && !group.reasons.contains(reason))
            group.reasons.append(reason);
        // The group shows its earliest try: ops due at 10:05 and 10:02 give 10:02.
        if (!group.next.isValid() || *op->nextTryAt() < group.next)
            group.next = *op->nextTryAt();
    }
    QStringList sentences;
    if (!deletions.names.isEmpty()) {
        sentences.append(tr("Microsoft To Do does not let you delete %1; %2")
                             .arg(Wording::nameList(deletions.names), nextTryClause(deletions.next, now)));
    }
    if (!changes.names.isEmpty()) {
        sentences.append(tr("Microsoft To Do does not let you change %1; the change waits here, and %2")
                             .arg(Wording::nameList(changes.names), nextTryClause(changes.next, now)));
    }
    if (!others.names.isEmpty()) {
        QString sentence = tr("Microsoft To Do did not take %1 yet").arg(Wording::nameList(others.names));
        if (!others.reasons.isEmpty())
            sentence += tr(" (%1)").arg(others.reasons.join(QStringLiteral("; ")));
        sentences.append(sentence + u"; " + nextTryClause(others.next, now));
    }
    if (const QString unread = unreadText(accountID); !unread.isEmpty())
        sentences.append(unread);
    return sentences.join(u' ');
}

// Covers two separate cases: lists whose whole read failed, held in m_listRetries, and single
// tasks noted as unread in the account record.
QString MicrosoftSyncState::unreadText(const QString &accountID) const
{
    const QDateTime now = m_scheduler->now();
    QStringList sentences;
    // Lists whose read failed for a reason of their own.
    QStringList lists;
    QStringList reasons;
    QDateTime next;
    for (const TaskList *list : this->lists(accountID)) {
        const auto retry = m_listRetries.constFind(list->id());
        if (retry == m_listRetries.cend())
            continue;
        lists.append(Wording::quotedName(list->name()));
        if (const QString reason = Wording::reasonText(retry->reason);
            !reason.isEmpty() && !reasons.contains(reason))
            reasons.append(reason);
        // As in waitingText(), the earliest retry speaks for all the lists named.
        if (!next.isValid() || retry->retryAt < next)
            next = retry->retryAt;
    }
    if (!lists.isEmpty()) {
        // Stays empty when no reason has a text, so the parentheses vanish from the sentence.
        const QString why
            = reasons.isEmpty() ? QString() : tr(" (%1)").arg(reasons.join(QStringLiteral("; ")));
        // The three values go into one arg() call, which replaces the markers in a single pass; a
        // list name that itself contains "%2" is therefore left as it is.
        sentences.append(
            (lists.size() == 1 ? tr("The list %1 could not be read from Microsoft To Do%2, so what "
                                    "other devices change in it does not arrive yet; %3")
                               : tr("The lists %1 could not be read from Microsoft To Do%2, so what "
                                    "other devices change in them does not arrive yet; %3"))
                .arg(Wording::nameList(lists), why, nextTryClause(next, now)));
    }
    // Tasks To Do lists but cannot show, by list: their tries go on until To
    // Do shows them or its listing leaves them out.
    const MicrosoftAccount *record = account(accountID);
    const QHash<QString, MicrosoftAccount::UnreadTask> unread
        = record ? record->unreadTasks() : QHash<QString, MicrosoftAccount::UnreadTask>();
    // One sentence for each list, found by comparing the Graph list id of each unread entry.
    // Entries whose list is not among the account's lists produce no text.
    for (const TaskList *list : this->lists(accountID)) {
        QStringList names;
        QDateTime listNext;
        for (auto it = unread.cbegin(); it != unread.cend(); ++it) {
            if (it->graphListID != list->graphID())
                continue;
            // The local task's title is preferred; a task that has no record here is named by the
            // title kept with the entry.
            const TodoTask *task = taskWithGraphID(it.key());
            names.append(Wording::quotedName(task ? task->title() : it->title));
            // An entry without a try time counts as due now, which nextTryClause() words as the
            // next sync.
            const QDateTime next = it->nextTryAt.value_or(now);
            if (!listNext.isValid() || next < listNext)
                listNext = next;
        }
        if (names.isEmpty())
            continue;
        // The names come out of a QHash in no fixed order; sorting keeps the text the same from
        // one refresh to the next.
        names.sort();
        sentences.append((names.size() == 1
                ? tr("Microsoft To Do lists %1 in %2 but cannot show it yet: it stays here as it was, and "
                     "the list’s other changes still arrive; %3")
                : tr("Microsoft To Do lists %1 in %2 but cannot show them yet: they stay here as they were, "
                     "and the list’s other changes still arrive; %3"))
                             .arg(Wording::nameList(names), Wording::quotedName(list->name()),
                                 nextTryClause(listNext, now)));
    }
    return sentences.join(u' ');
}

// Words the notices about deletions that Microsoft To Do refused. Calling it also discards expired
// notices, so it changes state.
QString MicrosoftSyncState::keptText(const QString &accountID)
{
    const auto notices = m_keptNotices.find(accountID);
    if (notices == m_keptNotices.end())
        return QString();
    const QDateTime now = m_scheduler->now();
    // A notice lasts one periodicInterval and is dropped on reaching it. One dated in the future,
    // as after the clock is set back, is dropped too, or it could stay far longer.
    notices->removeIf([&now](const KeptNotice &notice) {
        return notice.since > now || notice.since.msecsTo(now) >= periodicInterval.count();
    });
    // One sentence for each kind and reason, in the order they came: eleven
    // deletions refused at once are one sentence with a count.
    struct Group
    {
        KeptNotice::Kind kind;
        QString reason;
        QStringList names;
    };
    QList<Group> groups;
    for (const KeptNotice &notice : std::as_const(*notices)) {
        // A linear search instead of a hash keeps the groups in the order their first notice came.
        auto group = std::find_if(groups.begin(), groups.end(),
            [&notice](const Group &g) { return g.kind == notice.kind && g.reason == notice.reason; });
        if (group == groups.end())
            group = groups.insert(groups.end(), Group { notice.kind, notice.reason, {} });
        // A name is listed once even when several notices carry it.
        if (!group->names.contains(notice.name))
            group->names.append(notice.name);
    }
    // Done only once the groups hold their own copies; the iterator is not valid after the erase.
    if (notices->isEmpty())
        m_keptNotices.erase(notices);
    QStringList sentences;
    for (const Group &group : std::as_const(groups)) {
        const bool one = group.names.size() == 1;
        const QString names = Wording::nameList(group.names);
        // Only a refused deletion quotes its reason; the forbidden wording already contains it.
        switch (group.kind) {
        case KeptNotice::Kind::forbiddenDeletion:
            sentences.append(
                (one ? tr("Microsoft To Do kept %1, which it does not let you delete. It is back here.")
                     : tr("Microsoft To Do kept %1, which it does not let you delete. They are back "
                          "here."))
                    .arg(names));
            break;
        case KeptNotice::Kind::refusedDeletion:
            sentences.append(
                (one ? tr("Microsoft To Do kept %1 and refused to delete it: %2 It is back here.")
                     : tr("Microsoft To Do kept %1 and refused to delete them: %2 They are back here."))
                    .arg(names, group.reason));
            break;
        }
    }
    return sentences.join(u' ');
}

void MicrosoftSyncState::setStatusBase(const QString &accountID, const SyncStatus &base)
{
    // The base is stored without the waiting text, so publishStatus() can combine the two afresh
    // each time and no sentence piles up.
    m_statusBases.insert(accountID, base);
    publishStatus(accountID);
}

void MicrosoftSyncState::publishStatus(const QString &accountID)
{
    // disconnect() removes the base, so a late call for that account cannot bring its status back.
    const auto base = m_statusBases.constFind(accountID);
    if (base == m_statusBases.cend())
        return;
    const QString waiting = waitingText(accountID);
    const auto joined = [&waiting](const QString &message) -> QString {
        // The space goes in only when both parts have text.
        if (waiting.isEmpty() || message.isEmpty())
            return message + waiting;
        return message + u' ' + waiting;
    };
    switch (base->kind) {
    // Waiting changes turn "up to date" into an error that carries their text; the stored base
    // stays upToDate, so the status recovers once nothing waits.
    case SyncStatus::Kind::upToDate:
        m_status.setStatus(accountID, waiting.isEmpty() ? *base : SyncStatus::error(waiting));
        break;
    case SyncStatus::Kind::error:
        m_status.setStatus(accountID, SyncStatus::error(joined(base->message)));
        break;
    case SyncStatus::Kind::idle:
        // Before its first run: what waits, if anything.
        if (waiting.isEmpty())
            m_status.removeStatus(accountID);
        else
            m_status.setStatus(accountID, SyncStatus::error(waiting));
        break;
    case SyncStatus::Kind::syncing:
    case SyncStatus::Kind::needsSignIn:
        // The kind is kept, so waiting text does not hide that the account is syncing or needs a
        // sign-in.
        m_status.setStatus(accountID, { base->kind, {}, waiting });
        break;
    }
}

void MicrosoftSyncState::refreshStatuses()
{
    // Only the published texts are rebuilt; the bases stay as the last run left them.
    const QStringList accountIDs = m_statusBases.keys();
    for (const QString &accountID : accountIDs)
        publishStatus(accountID);
}

// Runs inside performSyncWrite(), so its moves and deletions count as the sync's own and not as
// user edits. Lists come first, so tasks of a dropped list reach the kept one before duplicate
// tasks are removed.
void MicrosoftSyncState::mergeDuplicates(const QList<QList<TaskList *>> &listGroups, const QList<QList<TodoTask *>> &taskGroups)
{
    for (const QList<TaskList *> &group : listGroups) {
        TaskList *kept = keptRecord(group);
        for (TaskList *list : group) {
            // The groups were fetched before performSyncWrite() flushed pending edits, so a record
            // may have been deleted since.
            if (list == kept || list->isDeleted())
                continue;
            // The tasks are taken before the loop, so moving one cannot disturb the iteration.
            // They move before the list is deleted, so that none is left with a deleted list.
            const QList<TodoTask *> tasks = list->tasks();
            for (TodoTask *task : tasks)
                task->setList(kept);
            m_context.deleteRecord(list);
        }
    }
    for (const QList<TodoTask *> &group : taskGroups) {
        TodoTask *kept = keptRecord(group);
        for (TodoTask *task : group) {
            if (task != kept && !task->isDeleted())
                deleteTaskLocally(task);
        }
    }
}

} // namespace kelvo
