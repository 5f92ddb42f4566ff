#include "NotesEngine/TaskMirrorEngine.h"

#include "FileAccessKit/CoordinatedFile.h"
#include "FileAccessKit/FolderBoundary.h"
#include "MarkdownEditor/core/MarkdownTaskScanner.h"
#include "NotesEngine/TaskLineText.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TodoTask.h"

#include <QFile>
#include <QSet>
#include <sys/stat.h>

namespace kelvo {

namespace {

// How long before a read a file's times must lie for its cached markers to
// be trusted: above the coarsest time stamps of common file systems (FAT
// keeps two seconds).
constexpr time_t settleSeconds = 3;

bool isBefore(const timespec &time, const timespec &limit)
{
    return time.tv_sec < limit.tv_sec || (time.tv_sec == limit.tv_sec && time.tv_nsec < limit.tv_nsec);
}

bool isMarkdownPath(const QString &path)
{
    return path.endsWith(QLatin1String(".md"), Qt::CaseInsensitive);
}

// Values of one pass, gathered once instead of a fetch per link.
class TaskIndex
{
public:
    explicit TaskIndex(ModelContext &context)
    {
        for (TodoTask *task : context.fetch<TodoTask>()) {
            m_byID.insert(task->id(), task);
            if (const auto marker = task->noteMarkerID())
                m_byNoteMarker.insert(*marker, task);
            m_largestOrder = std::max(m_largestOrder.value_or(task->manualOrder()), task->manualOrder());
        }
    }

    TodoTask *task(const QUuid &id) const { return m_byID.value(id); }
    bool holdsNoteMarker(const QString &marker) const { return m_byNoteMarker.contains(marker); }
    qint64 takeNextOrder()
    {
        const qint64 next = m_largestOrder ? *m_largestOrder + 1 : 0;
        m_largestOrder = next;
        return next;
    }

private:
    QHash<QUuid, TodoTask *> m_byID;
    QHash<QString, TodoTask *> m_byNoteMarker;
    std::optional<qint64> m_largestOrder;
};

struct FoundMarker
{
    QString filePath;
    QString title;
    bool isDone = false;
};

TodoTask *fetchTask(ModelContext &context, const QUuid &id)
{
    const QList<TodoTask *> found = context.fetch<TodoTask>({ [&id](const TodoTask &task) { return task.id() == id; }, {}, 1 });
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

bool TaskMirrorEngine::FileStamp::sameAs(const FileStamp &other) const
{
    const auto same = [](const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return device == other.device && inode == other.inode && size == other.size && same(modified, other.modified)
        && same(changed, other.changed);
}

TaskMirrorEngine::TaskMirrorEngine(ModelContext &context)
    : m_context(context)
{ }

TaskMirrorEngine::~TaskMirrorEngine() = default;

void TaskMirrorEngine::clearCache()
{
    m_files.clear();
}

const TaskMirrorEngine::CachedFile *TaskMirrorEngine::markersOf(
    const QString &path, const QString &root, const timespec &passStart)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        m_files.remove(path);
        return nullptr;
    }
    const FileStamp stamp { info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim };
    const auto cached = m_files.constFind(path);
    if (cached != m_files.cend() && cached->isSettled && cached->stamp.sameAs(stamp))
        return &*cached;

    const FileResult<CoordinatedFile::FileText> read = CoordinatedFile::read(path, { .within = root });
    if (!read) {
        m_files.remove(path);
        return nullptr;
    }
    CachedFile file;
    file.stamp = stamp;
    const timespec limit { passStart.tv_sec - settleSeconds, passStart.tv_nsec };
    file.isSettled = isBefore(stamp.modified, limit) && isBefore(stamp.changed, limit);
    for (MarkdownTaskScanner::Marker &marker : MarkdownTaskScanner::scan(read.value().text))
        file.markers.append({ marker.id.toUpper(), std::move(marker.title), marker.isDone });
    return &*m_files.insert(path, std::move(file));
}

bool TaskMirrorEngine::sync(const QList<LinkedFolder> &folders, bool foldersAreComplete, const QDateTime &now)
{
    timespec passStart {};
    ::clock_gettime(CLOCK_REALTIME, &passStart);

    // 1. Every task line of every file; the line read last wins a marker.
    QHash<QString, FoundMarker> found;
    QStringList foundOrder; // first appearance, so that adopted tasks follow the files' order
    QSet<QString> visited;
    for (const LinkedFolder &folder : folders) {
        if (!folder.rootPath)
            continue;
        for (const QString &path : markdownFilePaths(folder.items)) {
            visited.insert(path);
            const CachedFile *file = markersOf(path, *folder.rootPath, passStart);
            if (!file)
                continue;
            for (const LineMarker &marker : file->markers) {
                auto entry = found.find(marker.id);
                if (entry == found.end()) {
                    foundOrder.append(marker.id);
                    found.insert(marker.id, { path, marker.title, marker.isDone });
                } else {
                    *entry = { path, marker.title, marker.isDone };
                }
            }
        }
    }
    // Files that left every tree are forgotten.
    for (auto it = m_files.begin(); it != m_files.end();)
        it = visited.contains(it.key()) ? std::next(it) : m_files.erase(it);

    TaskIndex tasks(m_context);
    bool changed = false;
    QList<TaskNoteLink *> links = m_context.fetch<TaskNoteLink>();

    // 2. Links into files outside every folder go, and their tasks to the
    // Trash, only when the list of folders is whole and every root is known:
    // a folder that could not be reached (or a list that failed to load)
    // would otherwise cost the user the tasks bound to it.
    const bool everyRootKnown
        = std::all_of(folders.cbegin(), folders.cend(), [](const LinkedFolder &folder) { return folder.rootPath.has_value(); });
    if (foldersAreComplete && everyRootKnown) {
        QList<TaskNoteLink *> kept;
        kept.reserve(links.size());
        for (TaskNoteLink *link : std::as_const(links)) {
            if (containingFolder(folders, link->filePath())) {
                kept.append(link);
                continue;
            }
            if (TodoTask *task = tasks.task(link->taskID())) {
                task->setDeletedAt(now);
                task->setModifiedAt(now);
            }
            m_context.deleteRecord(link);
            changed = true;
        }
        links = std::move(kept);
    }

    // 3. The remaining links follow their markers.
    for (TaskNoteLink *link : std::as_const(links)) {
        const auto entry = found.constFind(link->markerID());
        if (entry == found.cend()) {
            if (link->state() != TaskNoteLinkState::broken) {
                link->setState(TaskNoteLinkState::broken);
                changed = true;
            }
            continue;
        }
        if (link->filePath() != entry->filePath) {
            link->setFilePath(entry->filePath);
            changed = true;
        }
        if (link->state() != TaskNoteLinkState::resolved) {
            link->setState(TaskNoteLinkState::resolved);
            changed = true;
        }
        if (TodoTask *task = tasks.task(link->taskID());
            task && (task->title() != entry->title || task->isCompleted() != entry->isDone)) {
            task->setTitle(entry->title);
            task->setIsCompleted(entry->isDone);
            if (!entry->isDone)
                task->setCompletedAt(std::nullopt);
            else if (!task->completedAt())
                task->setCompletedAt(now);
            task->setModifiedAt(now);
            changed = true;
        }
        found.erase(entry);
    }

    // 4. Markers no link claims become tasks, unless a note's task line
    // carries them (a line copied from a note).
    for (const QString &marker : std::as_const(foundOrder)) {
        const auto entry = found.constFind(marker);
        if (entry == found.cend() || tasks.holdsNoteMarker(marker))
            continue;
        auto task = std::make_shared<TodoTask>(entry->title);
        task->setCreatedAt(now);
        task->setModifiedAt(now);
        task->setIsCompleted(entry->isDone);
        task->setCompletedAt(entry->isDone ? std::optional(now) : std::nullopt);
        task->setManualOrder(tasks.takeNextOrder());
        m_context.insert(task);
        m_context.insert(std::make_shared<TaskNoteLink>(task->id(), marker, entry->filePath));
        changed = true;
    }

    if (changed)
        (void)m_context.save();
    return changed;
}

TaskNoteLink *TaskMirrorEngine::linkForTask(const QUuid &taskID) const
{
    const QList<TaskNoteLink *> found = m_context.fetch<TaskNoteLink>(
        { [&taskID](const TaskNoteLink &link) { return link.taskID() == taskID; }, {}, 1 });
    return found.isEmpty() ? nullptr : found.first();
}

bool TaskMirrorEngine::appendTaskLine(TaskNoteLink &link, const QList<LinkedFolder> &folders)
{
    const LinkedFolder *folder = containingFolder(folders, link.filePath());
    if (!folder)
        return false;
    return appendLine(link, *folder->rootPath);
}

bool TaskMirrorEngine::appendLine(TaskNoteLink &link, const QString &root)
{
    const TodoTask *task = fetchTask(m_context, link.taskID());
    if (!task)
        return false;
    const QString path = link.filePath();
    const CoordinatedFile::Options confined { .within = root };
    FileResult<CoordinatedFile::FileText> read = CoordinatedFile::read(path, confined);
    if (!read)
        return false;
    QString text = read.take().text;
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    text += TaskLineText::line(task->title(), task->isCompleted(), link.markerID()) + QLatin1Char('\n');
    // A file holding bytes that are not UTF-8 is refused here rather than
    // repaired behind the user's back.
    if (CoordinatedFile::write(text, path, confined))
        return false;
    m_files.remove(path);
    link.setState(TaskNoteLinkState::resolved);
    (void)m_context.save();
    return true;
}

bool TaskMirrorEngine::relink(TaskNoteLink &link, const QString &filePath, const QList<LinkedFolder> &folders)
{
    // The picked file as the folder trees name it: its folder resolved, the
    // file itself not followed.
    const std::optional<QString> path = FolderBoundary::resolve(filePath, false);
    if (!path || !isMarkdownPath(*path))
        return false;
    const LinkedFolder *folder = containingFolder(folders, *path);
    if (!folder)
        return false;

    link.setFilePath(*path);
    if (const auto read = CoordinatedFile::read(*path, { .within = *folder->rootPath })) {
        for (const MarkdownTaskScanner::Marker &marker : MarkdownTaskScanner::scan(read.value().text)) {
            if (marker.id.toUpper() == link.markerID()) {
                link.setState(TaskNoteLinkState::resolved);
                (void)m_context.save();
                return true;
            }
        }
    }
    return appendLine(link, *folder->rootPath);
}

} // namespace kelvo
