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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {

namespace {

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
    const QList<TodoTask *> found
        = context.fetch<TodoTask>({ [&id](const TodoTask &task) { return task.id() == id; }, {}, 1 });
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

bool TaskMirrorEngine::FileStamp::sameAs(const FileStamp &other) const
{
    const auto same
        = [](const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return device == other.device && inode == other.inode && size == other.size
        && same(modified, other.modified) && same(changed, other.changed);
}

TaskMirrorEngine::TaskMirrorEngine(ModelContext &context)
    : m_context(context)
{ }

TaskMirrorEngine::~TaskMirrorEngine() = default;

void TaskMirrorEngine::clearCache()
{
    m_files.clear();
}

struct TaskMirrorEngine::Pass
{
    timespec start {};
    quint64 number = 0;
    // What may have changed since the previous pass; without it every file
    // is compared with what is kept of it.
    const FolderWatcher::Changes *changes = nullptr;
    QSet<QString> changedPaths;
    // Every task line; a later line with the same marker replaces the value.
    QHash<QString, FoundMarker> found;
    QStringList foundOrder; // first appearance, so that adopted tasks follow the files' order

    bool mayHaveChanged(const QString &path) const
    {
        return !changes || changes->everything || changedPaths.contains(path);
    }
};

// A folder of the walk, opened (without following a symbolic link) only when
// a file in it has to be looked at; the root is opened by its path.
class TaskMirrorEngine::Folder
{
public:
    Folder(const Folder *parent, QByteArray name)
        : m_parent(parent)
        , m_name(std::move(name))
    { }
    ~Folder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    // The descriptor, or -1 when the folder cannot be opened (gone, or a
    // symbolic link now).
    int descriptor() const
    {
        if (!m_opened) {
            m_opened = true;
            if (!m_parent)
                m_fd = ::open(m_name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            else if (const int parent = m_parent->descriptor(); parent >= 0)
                m_fd = ::openat(parent, m_name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        return m_fd;
    }

private:
    const Folder *m_parent;
    QByteArray m_name;
    mutable int m_fd = -1;
    mutable bool m_opened = false;
};

namespace {

QByteArray lastComponent(const QString &path)
{
    return QFile::encodeName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

} // namespace

void TaskMirrorEngine::collect(
    const Folder &folder, const QList<FolderItem> &items, bool folderChanged, const QString &root, Pass &pass)
{
    for (const FolderItem &item : items) {
        if (item.kind == FolderItem::Kind::folder) {
            const Folder inner(&folder, lastComponent(item.path));
            collect(inner, item.children, folderChanged || pass.mayHaveChanged(item.path), root, pass);
            continue;
        }
        const CachedFile *file
            = markersOf(folder, item, folderChanged || pass.mayHaveChanged(item.path), root, pass);
        if (!file)
            continue;
        for (const LineMarker &marker : file->markers) {
            auto entry = pass.found.find(marker.id);
            if (entry == pass.found.end()) {
                pass.foundOrder.append(marker.id);
                pass.found.insert(marker.id, { item.path, marker.title, marker.isDone });
            } else {
                *entry = { item.path, marker.title, marker.isDone };
            }
        }
    }
}

std::optional<TaskMirrorEngine::FileStamp> TaskMirrorEngine::stampOf(
    const Folder &folder, const QString &path, bool *isLink)
{
    const QByteArray name = lastComponent(path);
    const int folderFd = folder.descriptor();
    struct stat info;
    if (folderFd < 0 || ::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    // A link to a Markdown file (the scan shows those that lead inside the
    // folder) is checked where it leads now.
    *isLink = S_ISLNK(info.st_mode);
    if (*isLink && ::fstatat(folderFd, name.constData(), &info, 0) != 0)
        return std::nullopt;
    return FileStamp { info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim };
}

const TaskMirrorEngine::CachedFile *TaskMirrorEngine::markersOf(
    const Folder &folder, const FolderItem &item, bool mayHaveChanged, const QString &root, Pass &pass)
{
    const QString &path = item.path;
    const auto cached = m_files.find(path);
    if (cached != m_files.end() && cached->isSettled && !cached->isLink && !mayHaveChanged) {
        cached->pass = pass.number;
        return &*cached;
    }
    const auto forget = [this, &path]() -> const CachedFile * {
        m_files.remove(path);
        return nullptr;
    };

    bool isLink = false;
    const std::optional<FileStamp> stamp = stampOf(folder, path, &isLink);
    if (!stamp)
        return forget();
    if (cached != m_files.end() && cached->isSettled && cached->stamp.sameAs(*stamp)) {
        cached->pass = pass.number;
        return &*cached;
    }

    CachedFile file;
    // Whether the stamp is old enough to be trusted is judged from the moment
    // the file was read: markers read ahead may be older than the pass.
    timespec readAt = pass.start;
    if (const auto ahead = m_readAhead.constFind(path);
        ahead != m_readAhead.cend() && ahead->stamp.sameAs(*stamp)) {
        file.markers = ahead->markers;
        if (isBefore(ahead->readAt, readAt))
            readAt = ahead->readAt;
    } else {
        const FileResult<CoordinatedFile::FileText> read = isLink
            ? CoordinatedFile::read(path, { .within = root })
            : CoordinatedFile::readAt(folder.descriptor(), lastComponent(path), path);
        if (!read)
            return forget();
        for (MarkdownTaskScanner::Marker &marker : MarkdownTaskScanner::scan(read.value().text))
            file.markers.append({ marker.id.toUpper(), std::move(marker.title), marker.isDone });
    }
    file.stamp = *stamp;
    const timespec limit { readAt.tv_sec - time_t(m_settleTime.count()), readAt.tv_nsec };
    file.isSettled = isBefore(stamp->modified, limit) && isBefore(stamp->changed, limit);
    file.pass = pass.number;
    file.isLink = isLink;
    return &*m_files.insert(path, std::move(file));
}

void TaskMirrorEngine::walkFilesToRead(const Folder &folder, const QList<FolderItem> &items,
    bool folderChanged, const QString &root, const Pass &pass, QList<FileToRead> &files) const
{
    for (const FolderItem &item : items) {
        const bool mayHaveChanged = folderChanged || pass.mayHaveChanged(item.path);
        if (item.kind == FolderItem::Kind::folder) {
            const Folder inner(&folder, lastComponent(item.path));
            walkFilesToRead(inner, item.children, mayHaveChanged, root, pass, files);
            continue;
        }
        // As markersOf decides, without reading.
        const auto cached = m_files.constFind(item.path);
        if (cached != m_files.cend() && cached->isSettled && !cached->isLink && !mayHaveChanged)
            continue;
        bool isLink = false;
        const std::optional<FileStamp> stamp = stampOf(folder, item.path, &isLink);
        if (!stamp || (cached != m_files.cend() && cached->isSettled && cached->stamp.sameAs(*stamp)))
            continue;
        files.append({ item.path, root });
    }
}

QList<TaskMirrorEngine::FileToRead> TaskMirrorEngine::filesToRead(
    const QList<LinkedFolder> &folders, const FolderWatcher::Changes *changes) const
{
    Pass pass;
    pass.changes = changes;
    if (changes && !changes->everything)
        pass.changedPaths = QSet<QString>(changes->paths.cbegin(), changes->paths.cend());
    QList<FileToRead> files;
    for (const LinkedFolder &folder : folders) {
        if (!folder.rootPath)
            continue;
        const Folder root(nullptr, QFile::encodeName(*folder.rootPath));
        walkFilesToRead(
            root, folder.items, pass.mayHaveChanged(*folder.rootPath), *folder.rootPath, pass, files);
    }
    return files;
}

std::optional<TaskMirrorEngine::ReadAhead> TaskMirrorEngine::readAhead(const FileToRead &file)
{
    // The stamp first, as a pass takes it: a change after it leaves another
    // stamp, so the pass reads the file again.
    timespec readAt;
    ::clock_gettime(CLOCK_REALTIME, &readAt);
    struct stat info;
    if (::stat(QFile::encodeName(file.path).constData(), &info) != 0)
        return std::nullopt;
    ReadAhead result { FileStamp { info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim },
        readAt, {} };
    // Read, decoded and scanned a megabyte of whole lines at a time, as the
    // whole text reads (no line, and so no character, spans two parts): a
    // long file is never held whole, neither as bytes nor decoded.
    const FileStatus failed = CoordinatedFile::readInLines(file.path, qsizetype(1) << 20,
        [&result](QByteArrayView part) {
            const QString text = CoordinatedFile::decode(part.toByteArray()).text;
            for (MarkdownTaskScanner::Marker &marker : MarkdownTaskScanner::scan(text))
                result.markers.append({ marker.id.toUpper(), std::move(marker.title), marker.isDone });
        },
        { .within = file.root });
    if (failed)
        return std::nullopt;
    return result;
}

void TaskMirrorEngine::takeReadAhead(QHash<QString, ReadAhead> files)
{
    // Added to what an earlier read ahead for the same pass brought.
    m_readAhead.insert(std::move(files));
}

bool TaskMirrorEngine::runPass(const QList<LinkedFolder> &folders, bool foldersAreComplete,
    const QDateTime &now, const FolderWatcher::Changes *changes)
{
    Pass pass;
    ::clock_gettime(CLOCK_REALTIME, &pass.start);
    pass.number = ++m_pass;
    pass.changes = changes;
    if (changes && !changes->everything)
        pass.changedPaths = QSet<QString>(changes->paths.cbegin(), changes->paths.cend());

    // 1. Every task line of every file; the line read last wins a marker.
    for (const LinkedFolder &folder : folders) {
        if (!folder.rootPath)
            continue;
        const Folder root(nullptr, QFile::encodeName(*folder.rootPath));
        collect(root, folder.items, pass.mayHaveChanged(*folder.rootPath), *folder.rootPath, pass);
    }
    // What was read ahead served this pass.
    m_readAhead.clear();
    // Files that left every tree are forgotten.
    for (auto it = m_files.begin(); it != m_files.end();)
        it = it->pass == pass.number ? std::next(it) : m_files.erase(it);
    QHash<QString, FoundMarker> &found = pass.found;

    TaskIndex tasks(m_context);
    bool changed = false;
    QList<TaskNoteLink *> links = m_context.fetch<TaskNoteLink>();

    // 2. Links into files outside every folder go, and their tasks to the
    // Trash.
    if (const QList<TaskNoteLink *> outside = linksOutside(links, folders, foldersAreComplete);
        !outside.isEmpty()) {
        removeLinks(m_context, outside, now);
        const QSet<TaskNoteLink *> gone(outside.cbegin(), outside.cend());
        links.removeIf([&gone](TaskNoteLink *link) { return gone.contains(link); });
        changed = true;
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
    for (const QString &marker : std::as_const(pass.foundOrder)) {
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

QList<TaskNoteLink *> TaskMirrorEngine::linksOutside(
    const QList<TaskNoteLink *> &links, const QList<LinkedFolder> &folders, bool foldersAreComplete)
{
    // A folder that could not be reached, or a list that failed to load,
    // would otherwise cost the user the tasks bound to its files.
    const bool everyPlaceKnown = std::all_of(folders.cbegin(), folders.cend(),
        [](const LinkedFolder &folder) { return folder.rootPath || folder.linkedPath; });
    if (!foldersAreComplete || !everyPlaceKnown)
        return {};
    QList<TaskNoteLink *> outside;
    for (TaskNoteLink *link : links) {
        const QString &path = link->filePath();
        if (std::none_of(folders.cbegin(), folders.cend(),
                [&path](const LinkedFolder &folder) { return folder.claims(path); }))
            outside.append(link);
    }
    return outside;
}

void TaskMirrorEngine::removeLinks(
    ModelContext &context, const QList<TaskNoteLink *> &links, const QDateTime &now)
{
    if (links.isEmpty())
        return;
    QHash<QUuid, TodoTask *> tasks;
    for (TodoTask *task : context.fetch<TodoTask>())
        tasks.insert(task->id(), task);
    for (TaskNoteLink *link : links) {
        if (TodoTask *task = tasks.value(link->taskID())) {
            task->setDeletedAt(now);
            task->setModifiedAt(now);
        }
        context.deleteRecord(link);
    }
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
