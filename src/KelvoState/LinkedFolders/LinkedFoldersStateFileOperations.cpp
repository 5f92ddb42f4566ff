// The file operations of LinkedFoldersState: new note, new folder, rename,
// moves with Markdown link updates, and the Trash.

#include "KelvoState/LinkedFolders/LinkedFoldersState.h"

#include "FileAccessKit/CoordinatedFile.h"
#include "FileAccessKit/FileError.h"
#include "FileAccessKit/FolderBoundary.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "NotesEngine/LinkedFolderScanner.h"
#include "NotesEngine/MarkdownLinkUpdater.h"
#include "PersistenceKit/Logging.h"

#include <QFile>
#include <sys/stat.h>

namespace kelvo {

namespace {

QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString parentPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString joined(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// Whether anything is at the path, a dangling symbolic link included.
bool exists(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The place of `path` after `from` moved to `to`: unchanged unless it is
// `from` or lies below it.
QString relocated(const QString &path, const QString &from, const QString &to)
{
    if (!FolderBoundary::contains(from, path))
        return path;
    return to + path.mid(from.size());
}

} // namespace

std::optional<QString> LinkedFoldersState::rootHolding(const QString &path, FileError *refusal) const
{
    if (const LinkedFolder *folder = containingFolder(path))
        return folder->rootPath;
    *refusal = FileError::refusal(
        FileError::Kind::outsideFolder, path, tr("“%1” is not inside a linked folder.").arg(path));
    return std::nullopt;
}

void LinkedFoldersState::rescanFolderHolding(const QString &path)
{
    if (const LinkedFolder *folder = containingFolder(path))
        rescanFolder(folder->refID);
}

bool LinkedFoldersState::saveOpenFile(const QString &path) const
{
    return !m_openFileHooks || m_openFileHooks->saveOpenFile(path);
}

QList<LinkEdit> LinkedFoldersState::linkEdits(const QString &rootPath, const QString &from, const QString &to) const
{
    // A file read with repairs is left out: its edit could not be written
    // without losing the bytes that were repaired.
    const auto read = [&rootPath](const QString &path) -> std::optional<QString> {
        FileResult<CoordinatedFile::FileText> text = CoordinatedFile::read(path, { .within = rootPath });
        if (!text || text.value().repaired)
            return std::nullopt;
        return text.take().text;
    };
    return MarkdownLinkUpdater::edits(rootPath, from, to, read);
}

std::optional<QString> LinkedFoldersState::newNote(const QString &folderPath)
{
    FileError error;
    const std::optional<QString> root = rootHolding(folderPath, &error);
    const QString path
        = root ? LinkedFolderScanner::uniqueURL(folderPath, QStringLiteral("Untitled"), QStringLiteral("md")) : QString();
    if (root) {
        if (const FileStatus failed
            = CoordinatedFile::write(QStringLiteral("# Untitled\n\n"), path, { .within = *root }))
            error = *failed;
        else {
            reportWritten({ path });
            rescanFolderHolding(path);
            return path;
        }
    }
    reportFailure("Create note failed", error, tr("Couldn't create the note. ") + error.message);
    return std::nullopt;
}

void LinkedFoldersState::newFolder(const QString &folderPath)
{
    FileError error;
    if (const std::optional<QString> root = rootHolding(folderPath, &error)) {
        const QString path = LinkedFolderScanner::uniqueURL(folderPath, QStringLiteral("New folder"));
        const FileStatus failed = CoordinatedFile::createDirectory(path, { .within = *root });
        if (!failed) {
            rescanFolderHolding(path);
            return;
        }
        error = *failed;
    }
    reportFailure("Create folder failed", error, tr("Couldn't create the folder. ") + error.message);
}

void LinkedFoldersState::moveToTrash(const QString &path)
{
    const QString name = lastComponent(path);
    const auto fail = [this, &name](const FileError &error) {
        reportFailure("Move to trash failed", error,
            tr("Couldn't move “%1” to the Trash. ").arg(name) + error.message);
    };
    FileError error;
    const std::optional<QString> root = rootHolding(path, &error);
    if (!root)
        return fail(error);
    // The open document is saved first, so that its last edits go to the
    // Trash with the file rather than being written back at its old place.
    if (!saveOpenFile(path))
        return fail(FileError::refusal(
            FileError::Kind::io, path, tr("Its open document has changes that could not be saved.")));
    if (const FileStatus failed = CoordinatedFile::trash(path, { .within = *root }))
        return fail(*failed);
    if (m_openFileHooks)
        m_openFileHooks->itemTrashed(path);
    reportWritten({ path });
    rescanFolderHolding(path);
}

void LinkedFoldersState::rename(const FolderItem &item, const QString &typedName, const LinkedFolder &folder)
{
    setRenamingPath(std::nullopt);
    const QString name = chars::trimmedBlanksAndTabs(typedName).toString();
    if (name.isEmpty() || name == item.name || !folder.rootPath)
        return;
    // A typed name is one path component, or it is refused.
    QString refusal;
    if (name.contains(QLatin1Char('/')))
        refusal = tr("A name can't contain “/”.");
    else if (name.contains(QChar(0)))
        refusal = tr("A name can't contain a null character.");
    else if (name == QLatin1String(".") || name == QLatin1String(".."))
        refusal = tr("“.” and “..” can't be used as names.");
    if (!refusal.isEmpty()) {
        setLastError(tr("Couldn't rename “%1”. ").arg(item.name) + refusal);
        return;
    }
    const bool isMarkdown = item.kind == FolderItem::Kind::markdown;
    const QString destination = joined(parentPath(item.path), isMarkdown ? name + QStringLiteral(".md") : name);
    if (exists(destination))
        return;
    requestMove(item, destination, *folder.rootPath);
}

bool LinkedFoldersState::moveFile(const QString &draggedPath, const QString &destinationFolderPath)
{
    // A drop can carry any text: both ends are resolved before the
    // containment test, so "..", or a symbolic link, cannot lead outside.
    const std::optional<QString> source = FolderBoundary::resolve(draggedPath, false);
    const std::optional<QString> folderPath = FolderBoundary::resolve(destinationFolderPath, true);
    if (!source || !folderPath)
        return false;
    const auto holdsBoth = [&](const LinkedFolder &folder) { return folder.contains(*source) && folder.contains(*folderPath); };
    const auto folder = std::find_if(m_folders.cbegin(), m_folders.cend(), holdsBoth);
    if (folder == m_folders.cend())
        return false;
    const QString fileName = lastComponent(*source);
    if (!fileName.endsWith(QLatin1String(".md"), Qt::CaseInsensitive) || parentPath(*source) == *folderPath
        || !folder->rootPath)
        return false;
    const QString destination = joined(*folderPath, fileName);
    if (exists(destination))
        return false;
    const FolderItem item { *source, FolderItem::Kind::markdown, fileName.chopped(3), {} };
    requestMove(item, destination, *folder->rootPath);
    return true;
}

void LinkedFoldersState::requestMove(const FolderItem &item, const QString &destinationPath, const QString &rootPath)
{
    PendingLinkUpdate move { item.path, destinationPath, rootPath, linkEdits(rootPath, item.path, destinationPath),
        item.kind == FolderItem::Kind::folder };
    if (move.edits.isEmpty())
        performMove(move, false);
    else
        setPendingLinkUpdate(move);
}

void LinkedFoldersState::performMove(const PendingLinkUpdate &move, bool updateLinks)
{
    const QString name = lastComponent(move.sourcePath);
    const CoordinatedFile::Options confined { .within = move.rootPath };
    const auto moveFailed = [this, &name](const FileError &error) {
        reportFailure("Move failed", error, tr("Couldn't move “%1”. It was left where it was.").arg(name));
    };

    // The open document is saved before anything moves or is rewritten: the
    // moved item, and every file a link update may rewrite.
    if (!saveOpenFile(updateLinks ? move.rootPath : move.sourcePath))
        return moveFailed(FileError::refusal(
            FileError::Kind::io, move.sourcePath, tr("Its open document has changes that could not be saved.")));
    // The edits are computed again from the files as they are now: one may
    // have changed since the user was asked, and its new text must not be
    // replaced with one computed from the old.
    const QList<LinkEdit> edits
        = updateLinks ? linkEdits(move.rootPath, move.sourcePath, move.destinationPath) : QList<LinkEdit>();

    if (const FileStatus failed = CoordinatedFile::move(move.sourcePath, move.destinationPath, confined))
        return moveFailed(*failed);
    if (m_openFileHooks)
        m_openFileHooks->itemMoved(move.sourcePath, move.destinationPath);
    setPendingLinkUpdate(std::nullopt);

    const QString oldFolder = parentPath(move.sourcePath);
    const QString newFolder = parentPath(move.destinationPath);
    if (!move.isDirectory && oldFolder != newFolder) {
        if (FileResult<CoordinatedFile::FileText> read = CoordinatedFile::read(move.destinationPath, confined)) {
            const QString text = read.take().text;
            const QString rebased = MarkdownLinkUpdater::rebaseLinks(text, oldFolder, newFolder);
            if (rebased != text) {
                if (const FileStatus failed = CoordinatedFile::write(rebased, move.destinationPath, confined))
                    reportFailure("Rebase links failed", *failed, tr("The file moved, but its own links couldn't be updated."));
            }
        }
    }

    int failures = 0;
    QStringList written { move.sourcePath, move.destinationPath };
    for (const LinkEdit &edit : edits) {
        // A file inside a moved folder moved with it.
        const QString path = relocated(edit.filePath, move.sourcePath, move.destinationPath);
        written.append(path);
        if (const FileStatus failed = CoordinatedFile::write(edit.newContent, path, confined)) {
            ++failures;
            qCCritical(filesLog, "Link update failed for %s: %s", qUtf8Printable(lastComponent(path)),
                qUtf8Printable(failed->message));
        }
    }
    if (failures > 0) {
        setLastError(tr("The move succeeded, but ") + QString::number(failures)
            + (failures == 1 ? tr(" link") : tr(" links")) + tr(" couldn't be updated."));
    }
    reportWritten(written);
    rescanFolderHolding(move.destinationPath);
}

} // namespace kelvo
