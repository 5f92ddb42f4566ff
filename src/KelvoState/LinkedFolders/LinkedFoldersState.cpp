/*
 * Keeps the list of linked folders in step with their stored records, the disk and the watchers.
 * loadFolders() and linkFolder() both go through activate(), where findRoot() resolves the
 * bookmark, starts the watcher and scans the tree; a folder not found stays listed, and a timer
 * tries findRoot() again. Later changes arrive through the watcher or rescan(), which first report
 * the files and then rebuild the folder's items. Unlinking takes two steps, a confirmation and
 * then unlinkFolder(), which compares that confirmation with a fresh one before it removes
 * anything. Folders are passed around by id, since pointers into m_folders do not survive changes
 * to the list.
 */
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"

#include "FileAccessKit/FileError.h"
#include "FileAccessKit/FolderBoundary.h"
#include "FileAccessKit/FolderWatcher.h"
#include "FileAccessKit/SecurityBookmark.h"
#include "NotesEngine/LinkedFolderScanner.h"
#include "NotesEngine/TaskMirrorEngine.h"
#include "PersistenceKit/LinkedFolderRef.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TodoTask.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <sys/stat.h>

namespace kelvo {

namespace {

// lstat() does not follow a symbolic link, so an entry of any type counts: a directory, the plain
// file a Git worktree has, or a link whose target is gone.
bool hasGitEntry(const QString &root)
{
    struct stat info;
    return ::lstat(QFile::encodeName(root + QStringLiteral("/.git")).constData(), &info) == 0;
}

} // namespace

LinkedFoldersState::LinkedFoldersState(ModelContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_lookAgain(new QTimer(this))
{
    // Only set up here; activate() starts the timer when a folder with a known path is missing.
    m_lookAgain->setInterval(std::chrono::seconds(1));
    connect(m_lookAgain, &QTimer::timeout, this, &LinkedFoldersState::lookForMissingFolders);
}

// The watchers stop as they are destroyed, before the object they call back.
LinkedFoldersState::~LinkedFoldersState() = default;

const LinkedFoldersState::LinkedFolder *LinkedFoldersState::folder(const QUuid &id) const
{
    for (const LinkedFolder &folder : m_folders) {
        if (folder.refID == id)
            return &folder;
    }
    return nullptr;
}

// The pointer leads into m_folders, so it must not be kept across anything that adds, removes or
// moves folders, signals included.
LinkedFoldersState::LinkedFolder *LinkedFoldersState::mutableFolder(const QUuid &id)
{
    for (LinkedFolder &folder : m_folders) {
        if (folder.refID == id)
            return &folder;
    }
    return nullptr;
}

const LinkedFoldersState::LinkedFolder *LinkedFoldersState::containingFolder(const QString &path) const
{
    return kelvo::containingFolder(m_folders, path);
}

LinkedFolderRef *LinkedFoldersState::folderRef(const QUuid &folderID) const
{
    const QList<LinkedFolderRef *> found = m_context.fetch<LinkedFolderRef>(
        { [&folderID](const LinkedFolderRef &ref) { return ref.id() == folderID; }, {}, 1 });
    return found.isEmpty() ? nullptr : found.first();
}

void LinkedFoldersState::saveRecords()
{
    if (const auto error = m_context.save())
        qCCritical(filesLog, "Linked folders save failed: %s", qUtf8Printable(error->message));
}

void LinkedFoldersState::loadFolders()
{
    const QList<LinkedFolderRef *> records
        = m_context.fetch<LinkedFolderRef>({ {}, { SortDescriptor<LinkedFolderRef>::by(&LinkedFolderRef::manualOrder) }, {} });
    for (LinkedFolderRef *record : records)
        activate(*record);
    // Set after the last record, so a slot that runs on foldersChanged() during the loop still
    // sees the folders as not loaded. The task mirror and linksTrashedByUnlinking() pass this
    // state on to the engine.
    m_loaded = true;
}

void LinkedFoldersState::activate(LinkedFolderRef &record)
{
    LinkedFolder folder;
    folder.refID = record.id();
    folder.displayName = record.displayName();
    folder.assetFolderName = record.assetFolderName();
    folder.showsGitStatus = record.showsGitStatus();
    // A missing folder is listed with its settings, neither scanned nor
    // watched, and looked for again where it was linked.
    if (!findRoot(folder, record) && folder.linkedPath)
        m_lookAgain->start();
    m_folders.append(folder);
    Q_EMIT foldersChanged();
}

// Fills in the folder from its record and returns false when the bookmark leads nowhere.
// linkedPath is set even then, because activate() and lookForMissingFolders() use it to tell
// whether looking again makes sense. On success the folder is watched and scanned, and rootPath is
// set.
bool LinkedFoldersState::findRoot(LinkedFolder &folder, LinkedFolderRef &record)
{
    const std::optional<QByteArray> bookmark = record.bookmarkData();
    folder.linkedPath = bookmark ? SecurityBookmark::linkedPath(*bookmark) : std::nullopt;
    // A record without a bookmark is given an error here, so that one test covers both it and a
    // bookmark that does not resolve.
    FileResult<SecurityBookmark::Resolved> resolved
        = bookmark ? SecurityBookmark::resolve(*bookmark) : FileResult<SecurityBookmark::Resolved>(FileError());
    if (!resolved)
        return false;
    const QString root = resolved.value().path;
    if (resolved.value().isStale) {
        // The folder at the path is another one now, or the link is of an
        // older format: link what is there, so that the next start does not
        // report it stale again.
        if (FileResult<QByteArray> renewed = SecurityBookmark::make(root)) {
            record.setBookmarkData(renewed.take());
            saveRecords();
        }
    }
    folder.rootPath = root;
    folder.linkedPath = root;
    // Watched before it is scanned: what lands in it meanwhile is reported.
    watch(folder.refID, root);
    folder.isGitRepository = hasGitEntry(root);
    folder.items = LinkedFolderScanner::scan(root, folder.assetFolderName);
    return true;
}

void LinkedFoldersState::watch(const QUuid &folderID, const QString &root)
{
    // Assigning to the entry replaces a watcher the folder had before. The callback holds the id,
    // not a pointer, and looks the folder up when it runs.
    m_watchers[folderID] = FolderWatcher::create(root, m_watchLatency, this,
        FolderWatcher::ChangesCallback([this, folderID](const FolderWatcher::Changes &changes) {
            if (!this->folder(folderID))
                return; // unlinked meanwhile
            // Sent before the rescan, so that the gathered changes already include these files
            // when the signals of rescanFolder() arrive.
            Q_EMIT filesChanged(changes);
            rescanFolder(folderID);
        }));
    // The assignment above leaves an empty entry when no watcher could be made. It has to go,
    // because isWatched() calls the watcher of any entry it finds.
    if (!m_watchers[folderID])
        m_watchers.erase(folderID);
}

std::chrono::milliseconds LinkedFoldersState::lookAgainInterval() const
{
    return m_lookAgain->intervalAsDuration();
}

void LinkedFoldersState::setLookAgainInterval(std::chrono::milliseconds interval)
{
    m_lookAgain->setInterval(interval);
}

void LinkedFoldersState::lookForMissingFolders()
{
    bool stillMissing = false;
    // By id: what a found folder reports may change the list.
    QList<QUuid> missing;
    for (const LinkedFolder &folder : std::as_const(m_folders)) {
        if (folder.isMissing() && folder.linkedPath)
            missing.append(folder.refID);
    }
    for (const QUuid &id : std::as_const(missing)) {
        LinkedFolder *folder = mutableFolder(id);
        LinkedFolderRef *record = folderRef(id);
        // Checked again for each id: slots that ran for a folder found earlier in this loop may
        // have unlinked this one or found its root.
        if (!folder || !folder->isMissing() || !record)
            continue;
        if (!findRoot(*folder, *record)) {
            // Only a folder with a known path keeps the timer going; one without has no place to
            // look.
            stillMissing = stillMissing || folder->linkedPath.has_value();
            continue;
        }
        // Found where it was linked: as if rescanned, every file of it new.
        const QString root = *folder->rootPath;
        Q_EMIT foldersChanged();
        Q_EMIT filesChanged({ { root }, false });
        ++m_treeVersion;
        Q_EMIT treeVersionChanged();
        Q_EMIT changed();
    }
    // Also reached when no folder was missing at all; a later activate() starts the timer again if
    // needed.
    if (!stillMissing)
        m_lookAgain->stop();
}

void LinkedFoldersState::linkFolder(const QUrl &folderURL)
{
    const QString picked = folderURL.toLocalFile();
    // The file name is empty for "/" and for a path with a slash at its end, so "/data/notes/" is
    // named by the whole path. A URL that is not a local file has no path and is named by its
    // display text.
    QString name = QFileInfo(picked).fileName();
    if (name.isEmpty())
        name = picked.isEmpty() ? folderURL.toDisplayString() : picked;
    FileResult<QByteArray> bookmark = picked.isEmpty()
        ? FileResult<QByteArray>(FileError::refusal(FileError::Kind::notFound, folderURL.toString(),
            tr("“%1” is not a folder on this computer.").arg(folderURL.toDisplayString())))
        : SecurityBookmark::make(picked);
    if (!bookmark) {
        reportFailure("Link folder failed", bookmark.error(),
            tr("Couldn't link “%1”. ").arg(name) + bookmark.error().message);
        return;
    }
    // The same folder reached through another path (a symbolic link) is the
    // same folder.
    const QString canonical = FolderBoundary::resolve(picked, true).value_or(picked);
    for (const LinkedFolder &folder : std::as_const(m_folders)) {
        // Already linked: the call ends without an error or a signal, and the bookmark just made
        // is dropped.
        if (folder.rootPath == canonical)
            return;
    }

    qint64 order = 0;
    const QList<LinkedFolderRef *> all = m_context.fetch<LinkedFolderRef>();
    // One above the highest order in the store, so the new folder comes last: orders 0, 1 and 4
    // give 5, and an empty store gives 0.
    for (const LinkedFolderRef *record : all)
        order = std::max(order, record->manualOrder() + 1);
    auto record = std::make_shared<LinkedFolderRef>(name, bookmark.take());
    record->setManualOrder(order);
    m_context.insert(record);
    saveRecords();
    activate(*record);
    Q_EMIT changed();
}

QList<TaskNoteLink *> LinkedFoldersState::linksTrashedByUnlinking(const QUuid &folderID) const
{
    // What the task mirror's next pass would remove once the folder is gone,
    // by the same rule.
    QList<LinkedFolder> staying = m_folders;
    // Removed from a copy; the question alone must leave the listed folders as they are.
    staying.removeIf([&folderID](const LinkedFolder &listed) { return listed.refID == folderID; });
    return TaskMirrorEngine::linksOutside(m_context.fetch<TaskNoteLink>(), staying, m_loaded);
}

LinkedFoldersState::UnlinkConfirmation LinkedFoldersState::unlinkConfirmation(const LinkedFolder &folder) const
{
    return confirmation(folder, linksTrashedByUnlinking(folder.refID), false);
}

LinkedFoldersState::UnlinkConfirmation LinkedFoldersState::confirmation(
    const LinkedFolder &folder, const QList<TaskNoteLink *> &trashedLinks, bool askedAgain) const
{
    // Indexed by id once, so that each link finds its task without a search through all tasks.
    QHash<QUuid, const TodoTask *> tasks;
    for (const TodoTask *task : m_context.fetch<TodoTask>())
        tasks.insert(task->id(), task);
    UnlinkConfirmation confirmation;
    for (const TaskNoteLink *link : trashedLinks) {
        const TodoTask *task = tasks.value(link->taskID());
        // Counts what would really move: a link whose task no longer exists or is already in the
        // Trash adds nothing, and a task with two links is counted once.
        if (task && !task->deletedAt() && !confirmation.trashedTaskIDs.contains(task->id()))
            confirmation.trashedTaskIDs.append(task->id());
    }
    // Sorted because unlinkFolder() compares two of these lists with !=, and the order in which
    // links were fetched must not make equal sets look different.
    std::sort(confirmation.trashedTaskIDs.begin(), confirmation.trashedTaskIDs.end());

    confirmation.title = tr("Unlink “%1”?").arg(folder.displayName);
    if (askedAgain)
        confirmation.message = tr("The tasks bound to its files changed meanwhile.") + QLatin1Char(' ');
    confirmation.message += tr("The folder and its files stay where they are.");
    // With no task to move, the message ends after the sentence about the files.
    const qsizetype count = confirmation.trashedTaskCount();
    if (count == 1)
        confirmation.message += QLatin1Char(' ') + tr("1 task bound to a task line in its files moves to the Trash.");
    else if (count > 1)
        confirmation.message += QLatin1Char(' ')
            + tr("%1 tasks bound to task lines in its files move to the Trash.").arg(count);
    return confirmation;
}

// Returns a new confirmation when the tasks differ from those asked about; nothing has been
// changed then, and the caller has to ask again with it. No value means the folder is unlinked, or
// was not listed in the first place.
std::optional<LinkedFoldersState::UnlinkConfirmation> LinkedFoldersState::unlinkFolder(
    const QUuid &folderID, const UnlinkConfirmation &asked)
{
    const LinkedFolder *listed = folder(folderID);
    if (!listed)
        return std::nullopt;
    // Counted again where it is acted on: what the mirror did while the
    // question waited (a task line added to a file of the folder became a
    // task) is asked about before anything goes.
    const QList<TaskNoteLink *> trashedLinks = linksTrashedByUnlinking(folderID);
    // The ids are compared, not the number: if the question was about one task and another one has
    // taken its place, the count is still 1 but the user is asked again.
    if (UnlinkConfirmation now = confirmation(*listed, trashedLinks, true);
        now.trashedTaskIDs != asked.trashedTaskIDs)
        return now;
    // A copy, because the removal from m_folders further down destroys what listed points to,
    // while the root is still needed after it.
    const LinkedFolder unlinked = *listed;

    // Its open file stops saving under the link that goes. Closing it
    // changes no task and no link: what goes below is what was counted.
    if (m_openFileHooks && unlinked.rootPath)
        m_openFileHooks->folderUnlinking(*unlinked.rootPath);
    if (auto watcher = m_watchers.find(folderID); watcher != m_watchers.end()) {
        // Stopped before the records and the list change, so that no report on this folder comes
        // in halfway through.
        watcher->second->stop();
        m_watchers.erase(watcher);
    }
    // The tasks asked about go to the Trash now, with their links, rather
    // than at the mirror's next pass.
    TaskMirrorEngine::removeLinks(m_context, trashedLinks, QDateTime::currentDateTimeUtc());
    if (LinkedFolderRef *record = folderRef(folderID))
        m_context.deleteRecord(record);
    saveRecords();
    m_folders.removeIf([&folderID](const LinkedFolder &folder) { return folder.refID == folderID; });
    // An update still waiting for an answer would concern files in a folder that is no longer
    // linked.
    if (m_pendingLinkUpdate && unlinked.contains(m_pendingLinkUpdate->rootPath))
        setPendingLinkUpdate(std::nullopt);
    if (m_pendingUnlink == folderID)
        setPendingUnlink(std::nullopt);
    Q_EMIT foldersChanged();
    Q_EMIT changed();
    return std::nullopt;
}

// Moves the dragged folder to just before the target: in A, B, C, dragging C onto A gives C, A, B,
// and dragging A onto C gives B, A, C. False means nothing was moved.
bool LinkedFoldersState::reorderFolder(const QString &draggedID, const QUuid &targetID)
{
    // Text that is not a UUID gives a null id, which is refused below together with a folder
    // dropped on itself.
    const QUuid dragged = QUuid::fromString(draggedID);
    if (dragged.isNull() || dragged == targetID)
        return false;
    const auto from = std::find_if(
        m_folders.begin(), m_folders.end(), [&dragged](const LinkedFolder &folder) { return folder.refID == dragged; });
    if (from == m_folders.end())
        return false;

    const LinkedFolder moving = *from;
    m_folders.erase(from);
    // Looked up only after the removal, which invalidates iterators and shifts positions. A target
    // that is not listed gives end(), so the folder goes last.
    const auto target = std::find_if(
        m_folders.begin(), m_folders.end(), [&targetID](const LinkedFolder &folder) { return folder.refID == targetID; });
    m_folders.insert(target, moving);
    // All records are renumbered from 0 without gaps, so the stored order is the list's order and
    // loadFolders() restores it.
    for (qsizetype i = 0; i < m_folders.size(); ++i) {
        if (LinkedFolderRef *record = folderRef(m_folders.at(i).refID))
            record->setManualOrder(i);
    }
    saveRecords();
    Q_EMIT foldersChanged();
    return true;
}

void LinkedFoldersState::setShowsGitStatus(bool shows, const QUuid &folderID)
{
    LinkedFolderRef *record = folderRef(folderID);
    LinkedFolder *folder = mutableFolder(folderID);
    if (!record || !folder)
        return;
    // The setting lives twice, in the record for the next start and in the listed folder for now;
    // both have to be set. No scan follows, since the scanner does not take this setting.
    record->setShowsGitStatus(shows);
    saveRecords();
    folder->showsGitStatus = shows;
    Q_EMIT foldersChanged();
}

void LinkedFoldersState::setAssetFolderName(const QString &name, const QUuid &folderID)
{
    LinkedFolderRef *record = folderRef(folderID);
    LinkedFolder *folder = mutableFolder(folderID);
    if (!record || !folder)
        return;
    record->setAssetFolderName(name);
    saveRecords();
    folder->assetFolderName = name;
    Q_EMIT foldersChanged();
    // The scan takes the asset folder name, so the items have to be built again. For a missing
    // folder this returns at once, and findRoot() uses the new name when the folder turns up.
    rescan(folderID);
}

bool LinkedFoldersState::isWatched(const QUuid &folderID) const
{
    const auto watcher = m_watchers.find(folderID);
    // Having an entry is not enough: a watcher that is no longer watching counts as unwatched, and
    // the task mirror then rereads the whole folder at each pass.
    return watcher != m_watchers.end() && watcher->second->isWatching();
}

void LinkedFoldersState::rescan(const QUuid &folderID)
{
    const LinkedFolder *folder = this->folder(folderID);
    if (!folder || !folder->rootPath)
        return;
    // Names the root as the changed path, which stands for everything under it, and comes before
    // the rescan as in the watcher's callback.
    Q_EMIT filesChanged({ { *folder->rootPath }, false });
    rescanFolder(folderID);
}

// Passes on paths that were written without scanning any folder; an empty list sends no signal.
void LinkedFoldersState::reportWritten(const QStringList &paths)
{
    if (!paths.isEmpty())
        Q_EMIT filesChanged({ paths, false });
}

void LinkedFoldersState::rescanFolder(const QUuid &folderID)
{
    LinkedFolder *folder = mutableFolder(folderID);
    if (!folder || !folder->rootPath)
        return;
    folder->items = LinkedFolderScanner::scan(*folder->rootPath, folder->assetFolderName);
    // Checked at each rescan because a repository can be created or removed while the folder is
    // linked.
    folder->isGitRepository = hasGitEntry(*folder->rootPath);
    Q_EMIT foldersChanged();
    // Raised before the signal, so that a slot reading the version gets the new one.
    ++m_treeVersion;
    Q_EMIT treeVersionChanged();
    Q_EMIT changed();
}

void LinkedFoldersState::setRenamingPath(const std::optional<QString> &path)
{
    if (m_renamingPath == path)
        return;
    m_renamingPath = path;
    Q_EMIT renamingPathChanged();
}

void LinkedFoldersState::setPendingLinkUpdate(const std::optional<PendingLinkUpdate> &update)
{
    // Set and signalled without comparing, unlike the other setters here, so setting the same
    // update again is announced too.
    m_pendingLinkUpdate = update;
    Q_EMIT pendingLinkUpdateChanged();
}

void LinkedFoldersState::setPendingUnlink(const std::optional<QUuid> &folderID)
{
    if (m_pendingUnlink == folderID)
        return;
    m_pendingUnlink = folderID;
    Q_EMIT pendingUnlinkChanged();
}

void LinkedFoldersState::setLastError(const std::optional<QString> &message)
{
    if (m_lastError == message)
        return;
    m_lastError = message;
    Q_EMIT lastErrorChanged();
}

void LinkedFoldersState::reportFailure(const char *logText, const FileError &error, const QString &message)
{
    // The log gets the error's own text, while the user is shown the message the caller worded.
    qCCritical(filesLog, "%s: %s", logText, qUtf8Printable(error.message));
    setLastError(message);
}

} // namespace kelvo
