// WorkspaceState: the open note or linked file, its saving and reloading,
// the library export and the one-time import of the legacy Markdown file.

#include "FileAccessKit/CoordinatedFile.h"
#include "FileAccessKit/SecurityBookmark.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/BackgroundThreads.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/core/MarkdownTaskScanner.h"
#include "NotesEngine/LibraryExporter.h"
#include "NotesEngine/NoteAssetCache.h"
#include "NotesEngine/NoteTitle.h"
#include "PersistenceKit/Asset.h"
#include "PersistenceKit/LinkedFolderRef.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QStandardPaths>
#include <algorithm>
#include <malloc.h>

namespace kelvo {

namespace {

const QString kFolderType = QStringLiteral("inode/directory");
const QString kLegacyFile = QStringLiteral("Kelvo/ClientProposal.md");

// What a failed write of a linked file tells its document.
DocumentError writeFailure(const FileError &failed)
{
    auto kind = DocumentError::Kind::WriteFailed;
    if (failed.kind == FileError::Kind::undecodableBytes)
        kind = DocumentError::Kind::ChangeNotConfirmed;
    else if (failed.kind == FileError::Kind::changedOnDisk)
        kind = DocumentError::Kind::ChangedOnDisk;
    else if (failed.kind == FileError::Kind::notFound)
        kind = DocumentError::Kind::FileMissing;
    return DocumentError { kind, failed.message };
}

// One delayed save of a linked file: the bytes go into the file's
// replacement beside it as the document makes them (on the main thread),
// and take its place on the write thread.
struct BackgroundFileSave
{
    BackgroundFileSave(QString path, CoordinatedFile::Options options)
        : path(std::move(path))
        , options(std::move(options))
    { }
    QString path;
    CoordinatedFile::Options options;
    std::unique_ptr<CoordinatedFile::Replacement> replacement;
    CoordinatedFile::Content stored; // what the file holds once written

    std::optional<DocumentError> take(qint64 at, QByteArrayView bytes)
    {
        if (std::optional<DocumentError> failed = begin())
            return failed;
        if (const FileStatus failed = replacement->put(at, bytes))
            return writeFailure(*failed);
        return std::nullopt;
    }
    std::optional<DocumentError> write()
    {
        if (std::optional<DocumentError> failed = begin())
            return failed;
        if (const FileStatus failed = replacement->commit(&stored))
            return writeFailure(*failed);
        return std::nullopt;
    }

private:
    std::optional<DocumentError> begin()
    {
        if (replacement)
            return std::nullopt;
        FileResult<std::unique_ptr<CoordinatedFile::Replacement>> begun
            = CoordinatedFile::Replacement::begin(path, options);
        if (!begun)
            return writeFailure(begun.error());
        replacement = std::move(begun.value());
        return std::nullopt;
    }
};

} // namespace

struct WorkspaceState::OpenFileBaseline
{
    // What the file held when the document was read from it or last saved
    // to it: a save replaces the file only while it holds this. A digest,
    // not the bytes: a long file is not held a second time for it.
    CoordinatedFile::Content content;
    // Bytes that were not UTF-8 may be replaced only by the first save after
    // the user agreed (the document asks for that agreement before it calls
    // the handler); a later save protects whatever the file holds then.
    bool replaceUndecodable = false;
    // Set for the one save of "Keep My Version", which writes over whatever
    // the file holds.
    bool overwrite = false;
    // A file that another program moved, renamed or deleted is created again
    // at its place only by the one save the user asked for.
    bool recreate = false;
    // The question about the document's edits that the user has not answered.
    FileQuestion question = FileQuestion::none;
};

struct WorkspaceState::KeptFile
{
    QString path;
    std::unique_ptr<MarkdownDocument> document;
    std::shared_ptr<OpenFileBaseline> baseline;
};

namespace {

// The question a failed save of a linked file raises; none for a failure
// no answer mends (a write the system refused).
WorkspaceState::FileQuestion questionFor(DocumentError::Kind kind)
{
    switch (kind) {
    case DocumentError::Kind::ChangedOnDisk:
        return WorkspaceState::FileQuestion::changedOnDisk;
    case DocumentError::Kind::FileMissing:
        return WorkspaceState::FileQuestion::fileGone;
    case DocumentError::Kind::ChangeNotConfirmed:
        return WorkspaceState::FileQuestion::storedTextChange;
    case DocumentError::Kind::ReadFailed:
    case DocumentError::Kind::CreateFolderFailed:
    case DocumentError::Kind::WriteFailed:
        break;
    }
    return WorkspaceState::FileQuestion::none;
}

} // namespace

QString WorkspaceState::noteAssetCacheRoot() const
{
    return m_noteAssetCacheRoot.isEmpty() ? NoteAssetCache::defaultRoot() : m_noteAssetCacheRoot;
}

QString WorkspaceState::defaultDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

std::optional<QString> WorkspaceState::linkedFolderRootOf(const QString &path) const
{
    // The first linked folder, in the user's order, whose root is the path
    // or a folder above it.
    FetchDescriptor<LinkedFolderRef> folders;
    folders.sortBy = { SortDescriptor<LinkedFolderRef>::by(&LinkedFolderRef::manualOrder) };
    for (const LinkedFolderRef *folder : m_context.fetch(folders)) {
        const std::optional<QByteArray> bookmark = folder->bookmarkData();
        if (!bookmark)
            continue;
        const FileResult<SecurityBookmark::Resolved> resolved = SecurityBookmark::resolve(*bookmark);
        if (!resolved)
            continue;
        const QString &root = resolved->path;
        if (path == root || path.startsWith(root + u'/'))
            return root;
    }
    return std::nullopt;
}

QString WorkspaceState::linkFolderDirectory() const
{
    FetchDescriptor<LinkedFolderRef> folders;
    // The newest first; a folder linked in the same instant as another
    // comes after it in the user's order.
    folders.sortBy = { SortDescriptor<LinkedFolderRef>::by(&LinkedFolderRef::createdAt, Qt::DescendingOrder),
        SortDescriptor<LinkedFolderRef>::by(&LinkedFolderRef::manualOrder, Qt::DescendingOrder) };
    for (const LinkedFolderRef *folder : m_context.fetch(folders)) {
        const std::optional<QByteArray> bookmark = folder->bookmarkData();
        if (!bookmark)
            continue;
        if (const FileResult<SecurityBookmark::Resolved> resolved = SecurityBookmark::resolve(*bookmark)) {
            if (const QFileInfo root(resolved->path); root.isDir())
                return root.absolutePath();
        }
    }
    return QDir::homePath();
}

QString WorkspaceState::documentSaveFailure(const QString &name, const QString &message) const
{
    qCCritical(filesLog, "Document save failed: %s", qUtf8Printable(message));
    return tr("Your changes to “%1” couldn't be saved. %2").arg(name, message);
}

void WorkspaceState::reportDocumentSaveFailure(const QString &message)
{
    // A note's text goes to the store, and save() has reported the store's
    // refusal already (and takes its message back once a later try stores
    // it).
    if (m_openNoteID)
        return;
    setLastErrorMessage(documentSaveFailure(m_openFilePath ? QFileInfo(*m_openFilePath).fileName() : QString(),
        message));
}

bool WorkspaceState::storeOpenDocument()
{
    if (!m_document)
        return true;
    // The note's last edits reach its tasks before another note takes its
    // place (a pass runs on whatever note is open when it runs).
    if (m_noteTaskSyncTask.isPending())
        syncTasksFromOpenNote();
    if (const std::optional<DocumentError> error = m_document->save()) {
        reportDocumentSaveFailure(error->message);
        return false;
    }
    return true;
}

QStringList WorkspaceState::storeEditsBeforeQuit()
{
    QStringList unsaved;
    if (m_document) {
        if (m_noteTaskSyncTask.isPending())
            syncTasksFromOpenNote();
        // A note's text that the store refused waits in the store: it is
        // named with the store's changes below.
        if (const std::optional<DocumentError> error = m_document->save(); error && !m_openNoteID)
            unsaved << unsavedDocumentLine(m_openFilePath.value_or(QString()), *error);
    }
    for (const std::shared_ptr<KeptFile> &kept : std::as_const(m_keptFiles)) {
        if (const std::optional<DocumentError> error = kept->document->save())
            unsaved << unsavedDocumentLine(kept->path, *error);
    }
    // The store is tried once more now; what it still refuses would go with
    // the program.
    if (m_context.hasChanges()) {
        if (const std::optional<StoreError> error = m_context.save()) {
            qCCritical(storeLog, "Save before quitting failed: %s", qUtf8Printable(error->message));
            unsaved << unsavedStoreLines(*error);
        }
    }
    return unsaved;
}

QString WorkspaceState::unsavedDocumentLine(const QString &path, const DocumentError &error) const
{
    if (path.isEmpty())
        return error.message;
    // The file's name first; no path, which would only break across lines.
    const QString name = QFileInfo(path).fileName();
    QString why;
    switch (error.kind) {
    case DocumentError::Kind::ChangedOnDisk:
        why = tr("another program changed the file since Kelvo last read or saved it");
        break;
    case DocumentError::Kind::FileMissing:
        why = tr("another program moved, renamed or deleted the file");
        break;
    case DocumentError::Kind::ChangeNotConfirmed:
        why = tr("saving it would replace its characters that are not UTF-8");
        break;
    case DocumentError::Kind::ReadFailed:
    case DocumentError::Kind::CreateFolderFailed:
    case DocumentError::Kind::WriteFailed:
        why = QString(error.message).replace(path, name);
        break;
    }
    qCCritical(filesLog, "Unsaved at quit: %s", qUtf8Printable(error.message));
    return tr("%1 — %2").arg(name, why);
}

QStringList WorkspaceState::unsavedStoreLines(const StoreError &error) const
{
    QString why = error.message;
    if (error.kind == StoreError::Kind::diskFull)
        why = tr("the disk is full");
    else if (error.kind == StoreError::Kind::readOnly)
        why = tr("the data store refuses changes");
    // Each change under what the user knows it by: a step, an attachment
    // or a picture under its task or note.
    QStringList names;
    int others = 0;
    QSet<const Record *> named;
    for (const Record *record : m_context.unsavedRecords()) {
        const EntityType &type = record->entityType();
        const Record *owner = record;
        if (&type == &entityOf<TaskStep>())
            owner = static_cast<const TaskStep *>(record)->task();
        else if (&type == &entityOf<TaskAttachment>())
            owner = static_cast<const TaskAttachment *>(record)->task();
        else if (&type == &entityOf<Asset>())
            owner = static_cast<const Asset *>(record)->note();
        if (!owner) {
            ++others;
            continue;
        }
        if (named.contains(owner))
            continue;
        const EntityType &ownerType = owner->entityType();
        // A long title is cut: the line names the thing, the list stays
        // readable.
        const auto title = [](const QString &text) -> QString {
            constexpr qsizetype longest = 40;
            if (text.isEmpty())
                return tr("Untitled");
            return text.size() <= longest ? text : text.left(longest - 1).trimmed() + u'…';
        };
        QString name;
        if (&ownerType == &entityOf<TodoTask>())
            name = tr("Task “%1”").arg(title(static_cast<const TodoTask *>(owner)->title()));
        else if (&ownerType == &entityOf<Note>())
            name = tr("Note “%1”").arg(title(static_cast<const Note *>(owner)->title()));
        else if (&ownerType == &entityOf<TaskList>())
            name = tr("List “%1”").arg(title(static_cast<const TaskList *>(owner)->name()));
        else if (&ownerType == &entityOf<ListGroup>())
            name = tr("Group “%1”").arg(title(static_cast<const ListGroup *>(owner)->name()));
        else if (&ownerType == &entityOf<Notebook>())
            name = tr("Notebook “%1”").arg(title(static_cast<const Notebook *>(owner)->name()));
        if (name.isEmpty()) {
            ++others;
            continue;
        }
        named.insert(owner);
        if (owner->isDeleted())
            name = tr("%1, deleted").arg(name);
        names << name;
    }
    // A long list would push the alert's buttons off the screen.
    constexpr qsizetype shown = 8;
    if (names.size() > shown) {
        others += int(names.size() - shown);
        names.resize(shown);
    }
    QStringList lines;
    for (const QString &name : std::as_const(names))
        lines << tr("%1 — %2").arg(name, why);
    if (others == 1)
        lines << tr("1 other change — %1").arg(why);
    else if (others > 1)
        lines << tr("%1 other changes — %2").arg(QString::number(others), why);
    return lines;
}

void WorkspaceState::leaveOpenDocument()
{
    if (!m_document)
        return;
    if (m_noteTaskSyncTask.isPending())
        syncTasksFromOpenNote();
    const std::optional<DocumentError> error = m_document->save();
    if (!error)
        return;
    if (!m_openFilePath || !m_openFileBaseline) {
        reportDocumentSaveFailure(error->message);
        return;
    }
    FileQuestion &question = m_openFileBaseline->question;
    // Nothing was written, and the user did not choose to lose the edits:
    // they wait, with the question they raise, until the file is opened
    // again. A failed write no answer mends is also reported.
    if (question == FileQuestion::none)
        question = questionFor(error->kind);
    if (question == FileQuestion::none)
        reportDocumentSaveFailure(error->message);
    keepOpenFile();
}

void WorkspaceState::keepOpenFile()
{
    auto kept = std::make_shared<KeptFile>();
    kept->path = *m_openFilePath;
    kept->baseline = std::move(m_openFileBaseline);
    // Out of the slot without being destroyed: observers of documentChanged
    // find the slot empty and the document still alive.
    kept->document = std::move(m_document);
    m_keptFiles.append(kept);
    Q_EMIT documentChanged();
    setOpenFilePath(std::nullopt);
    Q_EMIT keptFilesChanged();
}

WorkspaceState::FileQuestion WorkspaceState::openFileQuestion() const
{
    return m_document && m_openFilePath && m_openFileBaseline ? m_openFileBaseline->question
                                                              : FileQuestion::none;
}

void WorkspaceState::setOpenFileQuestion(FileQuestion question)
{
    if (m_document && m_openFilePath && m_openFileBaseline)
        m_openFileBaseline->question = question;
}

QStringList WorkspaceState::keptFilePaths() const
{
    QStringList paths;
    for (const std::shared_ptr<KeptFile> &kept : m_keptFiles)
        paths << kept->path;
    return paths;
}

QStringList WorkspaceState::filesWithUnsavedEdits() const
{
    QStringList paths;
    if (m_document && m_openFilePath && m_document->hasUnsavedChanges())
        paths << *m_openFilePath;
    return paths + keptFilePaths();
}

void WorkspaceState::openDocument(std::unique_ptr<MarkdownDocument> document,
    const std::optional<QUuid> &noteID, const std::optional<QString> &filePath)
{
    m_openFileBaseline.reset();
    setDocument(std::move(document));
    setOpenNoteID(noteID);
    setOpenFilePath(filePath);
}

struct WorkspaceState::ReadFile
{
    ReadFile(const QByteArray &read, CoordinatedFile::Stamp stamp)
        : content(CoordinatedFile::Content::of(read, stamp))
        , decoded(read)
    { }
    CoordinatedFile::Content content;
    MarkdownDocument::DecodedFile decoded;
};

MarkdownDocument *WorkspaceState::openNote(Note &note)
{
    ++m_openRequests;
    if (m_document && m_openNoteID == note.id())
        return m_document.get();
    leaveOpenDocument();

    QUrl assetBase;
    const FileResult<QString> folder = NoteAssetCache::materializeAssets(note, noteAssetCacheRoot());
    if (folder)
        assetBase = QUrl::fromLocalFile(folder.value());
    else
        qCCritical(filesLog, "Note assets could not be written: %s", qUtf8Printable(folder.error().message));

    // The handler stores the text in the note; the title is the user's and
    // never follows the text.
    auto handler = [self = QPointer<WorkspaceState>(this), noteID = note.id()](
                       const QString &text) -> std::optional<DocumentError> {
        if (!self)
            return std::nullopt;
        Note *stored = self->fetchNote(noteID);
        if (!stored)
            return std::nullopt;
        if (stored->content() != text) {
            stored->setContent(text);
            stored->setModifiedAt(self->now());
        } else if (!self->m_context.hasUnsavedChanges(*stored)) {
            return std::nullopt;
        }
        // The text is saved once the store has it on disk. A store that
        // refuses it is reported by save(), and the context tries again by
        // itself; meanwhile the document stays unsaved, so that leaving it
        // or quitting knows.
        if (const std::optional<StoreError> error = self->trySave())
            return DocumentError { DocumentError::Kind::WriteFailed, error->message };
        return std::nullopt;
    };
    openDocument(std::make_unique<MarkdownDocument>(note.content(), assetBase, std::move(handler)), note.id(),
        std::nullopt);
    return m_document.get();
}

MarkdownDocument *WorkspaceState::openFile(const QString &path)
{
    ++m_openRequests;
    m_openFileError.reset();
    if (m_document && m_openFilePath == path)
        return m_document.get();
    leaveOpenDocument();

    const auto kept = std::find_if(m_keptFiles.begin(), m_keptFiles.end(),
        [&path](const std::shared_ptr<KeptFile> &file) { return file->path == path; });
    if (kept != m_keptFiles.end()) {
        const std::shared_ptr<KeptFile> file = *kept;
        m_keptFiles.erase(kept);
        openDocument(std::move(file->document), std::nullopt, path);
        m_openFileBaseline = file->baseline;
        Q_EMIT keptFilesChanged();
        return m_document.get();
    }

    const std::optional<QString> root = linkedFolderRootOf(path);
    if (!root) {
        qCCritical(filesLog, "Not in a linked folder: %s", qUtf8Printable(path));
        return nullptr;
    }
    CoordinatedFile::Options options;
    options.within = *root;
    options.maxBytes = MarkdownDocument::kLargestFileBytes;
    CoordinatedFile::Stamp stamp;
    const FileResult<QByteArray> bytes = CoordinatedFile::readData(path, options, &stamp);
    if (!bytes) {
        m_openFileError = bytes.error();
        qCCritical(filesLog, "Linked file could not be read: %s", qUtf8Printable(bytes.error().message));
        return nullptr;
    }
    return openReadFile(path, *root, ReadFile(bytes.value(), stamp));
}

void WorkspaceState::openFileSoon(
    const QString &path, QObject *context, std::function<void(MarkdownDocument *)> opened)
{
    const std::optional<QString> root = linkedFolderRootOf(path);
    // A file too large to open is refused at once, without a read.
    const qint64 size = QFileInfo(path).size();
    if (!root || (m_document && m_openFilePath == path) || keptFilePaths().contains(path)
        || size <= kBackgroundReadBytes || size > MarkdownDocument::kLargestFileBytes) {
        opened(openFile(path));
        return;
    }
    m_openFileError.reset();
    // The outgoing document is saved now, as for any other open, but stays
    // open until the file is in: a read that fails leaves it as it was.
    leaveOpenDocument();
    const quint64 ticket = ++m_openRequests;

    CoordinatedFile::Options options;
    options.within = *root;
    options.maxBytes = MarkdownDocument::kLargestFileBytes;
    struct Outcome
    {
        std::optional<FileError> error;
        std::shared_ptr<ReadFile> read;
    };
    auto promise = std::make_shared<QPromise<Outcome>>();
    promise->start();
    auto *watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
        [this, watcher, path, root = *root, ticket, context = QPointer<QObject>(context),
            opened = std::move(opened)] {
            watcher->deleteLater();
            Outcome outcome = watcher->result();
            if (!context)
                return;
            if (ticket != m_openRequests) {
                opened(m_document && m_openFilePath == path ? m_document.get() : nullptr);
                return;
            }
            if (outcome.error) {
                m_openFileError = outcome.error;
                qCCritical(
                    filesLog, "Linked file could not be read: %s", qUtf8Printable(outcome.error->message));
                opened(nullptr);
                return;
            }
            // What reached the outgoing document meanwhile (a task's title
            // written into its line) is saved before it goes.
            leaveOpenDocument();
            opened(openReadFile(path, root, std::move(*outcome.read)));
        });
    watcher->setFuture(promise->future());
    startForTheUser([promise, path, options] {
        Outcome outcome;
        CoordinatedFile::Stamp stamp;
        const FileResult<QByteArray> bytes = CoordinatedFile::readData(path, options, &stamp);
        if (bytes)
            outcome.read = std::make_shared<ReadFile>(bytes.value(), stamp);
        else
            outcome.error = bytes.error();
        promise->addResult(std::move(outcome));
        promise->finish();
        // What the read left free goes back to the system, as after a
        // background save.
        ::malloc_trim(0);
    });
}

MarkdownDocument *WorkspaceState::openReadFile(const QString &path, const QString &root, ReadFile &&read)
{
    auto baseline = std::make_shared<OpenFileBaseline>();
    baseline->content = std::move(read.content);
    // What a write of the file may replace, as the baseline says now.
    const auto writeOptions = [root, baseline] {
        CoordinatedFile::Options options;
        options.within = root;
        options.replaceUndecodableBytes = baseline->replaceUndecodable || baseline->overwrite;
        if (!baseline->overwrite)
            options.expectedContent = baseline->content;
        // "Keep My Version" writes over another program's change, but a file
        // that is gone comes back only with "Save at Old Place".
        options.mustExist = !baseline->recreate;
        return options;
    };
    const auto written = [self = QPointer<WorkspaceState>(this), baseline](CoordinatedFile::Content stored) {
        baseline->content = std::move(stored);
        baseline->replaceUndecodable = false;
        if (self)
            Q_EMIT self->dataChanged();
    };
    auto handler = [path, writeOptions, written](const QString &text) -> std::optional<DocumentError> {
        CoordinatedFile::Content stored;
        if (const FileStatus failed
            = CoordinatedFile::writeText(text.toUtf8(), path, writeOptions(), &stored))
            return writeFailure(*failed);
        written(std::move(stored));
        return std::nullopt;
    };
    openDocument(MarkdownDocument::fromDecodedFile(std::move(read.decoded),
                     QUrl::fromLocalFile(QFileInfo(path).path()), std::move(handler)),
        std::nullopt, path);
    baseline->replaceUndecodable
        = m_document->pendingStoredTextChange() == MarkdownDocument::StoredTextChange::ReplacesInvalidBytes;
    // The editor's delayed save writes the file on another thread, under the
    // same rules: the options are taken when the save starts, the bytes go
    // into the file's replacement beside it as the document makes them, the
    // baseline follows what it wrote (its digest made there too).
    m_document->setBackgroundSaveHandler([writeOptions, path, written] {
        auto save = std::make_shared<BackgroundFileSave>(path, writeOptions());
        return MarkdownDocument::BackgroundWrite {
            [save](qint64 at, QByteArrayView bytes) { return save->take(at, bytes); },
            [save] { return save->write(); },
            [save, written] { written(std::move(save->stored)); },
        };
    });
    m_openFileBaseline = std::move(baseline);
    return m_document.get();
}

CoordinatedFile::Content WorkspaceState::openFileStoredContent() const
{
    return m_openFileBaseline ? m_openFileBaseline->content : CoordinatedFile::Content();
}

bool WorkspaceState::keepOpenFileVersion()
{
    if (!m_document || !m_openFilePath || !m_openFileBaseline) {
        setLastErrorMessage(tr("Your version couldn't be written. The file is not open any more."));
        return false;
    }
    // Written even when the editor holds no edits: the user chose this text
    // over what the file holds now.
    m_document->setHasUnsavedChanges(true);
    m_openFileBaseline->overwrite = true;
    const std::optional<DocumentError> error = m_document->save();
    m_openFileBaseline->overwrite = false;
    if (!error)
        return true;
    // A file that is gone is the file page's question.
    if (error->kind != DocumentError::Kind::FileMissing) {
        qCCritical(filesLog, "Document save failed: %s", qUtf8Printable(error->message));
        setLastErrorMessage(tr("Your version couldn't be written. %1").arg(error->message));
    }
    return false;
}

bool WorkspaceState::saveOpenFileAtItsPlace()
{
    if (!m_document || !m_openFilePath || !m_openFileBaseline) {
        setLastErrorMessage(tr("Your changes couldn't be saved. The file is not open any more."));
        return false;
    }
    m_document->setHasUnsavedChanges(true);
    m_openFileBaseline->recreate = true;
    const std::optional<DocumentError> error = m_document->save();
    m_openFileBaseline->recreate = false;
    if (!error)
        return true;
    // A file that came back changed meanwhile is the file page's question.
    if (error->kind != DocumentError::Kind::ChangedOnDisk) {
        qCCritical(filesLog, "Document save failed: %s", qUtf8Printable(error->message));
        setLastErrorMessage(tr("Your changes couldn't be saved. %1").arg(error->message));
    }
    return false;
}

bool WorkspaceState::saveOpenFileAnyway()
{
    if (!m_document || !m_openFilePath)
        return false;
    m_document->confirmStoredTextChange();
    const std::optional<DocumentError> error = m_document->save();
    if (!error)
        return true;
    if (error->kind != DocumentError::Kind::ChangedOnDisk)
        reportDocumentSaveFailure(error->message);
    return false;
}

MarkdownDocument *WorkspaceState::reloadOpenFile()
{
    if (!m_openFilePath)
        return nullptr;
    const QString path = *m_openFilePath;
    // Dropped without saving: the disk's text replaces the edits.
    setDocument(nullptr);
    setOpenFilePath(std::nullopt);
    return openFile(path);
}

void WorkspaceState::closeFileIn(const QString &root)
{
    const auto inFolder = [&root](const QString &path) { return path.startsWith(root + u'/'); };
    // The page goes first: it shows nothing of a folder that is not linked.
    if (m_selection.kind() == WorkspaceSelection::Kind::file && inFolder(m_selection.filePath()))
        setSelection(Selection::tasks(TaskScope::today()));
    if (!m_document || !m_openFilePath || !inFolder(*m_openFilePath))
        return;
    const QString path = *m_openFilePath;
    leaveOpenDocument();
    if (m_document && m_openFilePath == path)
        openDocument(nullptr, std::nullopt, std::nullopt);
}

void WorkspaceState::saveDocument()
{
    if (!m_document || !m_openFilePath || !m_openFileBaseline) {
        storeOpenDocument();
        return;
    }
    // A linked file's edits that wait on a question are saved by its
    // answer; a save that meets another program's change, a file that went
    // away or bytes that are not UTF-8 raises that question. Either way the
    // user is asked, where the file shows, instead of being told it failed.
    FileQuestion &question = m_openFileBaseline->question;
    if (question == FileQuestion::none) {
        const std::optional<DocumentError> error = m_document->save();
        if (!error)
            return;
        question = questionFor(error->kind);
        if (question == FileQuestion::none) {
            reportDocumentSaveFailure(error->message);
            return;
        }
    }
    if (const WorkspaceSelection file = WorkspaceSelection::file(*m_openFilePath); !(m_selection == file))
        setSelection(file);
    Q_EMIT openFileQuestionRequested();
}

void WorkspaceState::exportNotes()
{
    FilePickerRequest request;
    request.contentTypes = { kFolderType };
    request.onPick = [self = QPointer<WorkspaceState>(this)](const QUrl &folder) {
        if (self)
            self->exportLibrary(folder.toLocalFile());
    };
    setFilePickerRequest(request);
    setFilePickerPresented(true);
}

void WorkspaceState::pickFolderToLink()
{
    FilePickerRequest request;
    request.contentTypes = { kFolderType };
    request.directory = linkFolderDirectory();
    // The picker may answer after the workspace is gone (it never is in the
    // program, but the request does not own it).
    request.onPick = [self = QPointer<WorkspaceState>(this)](const QUrl &folder) {
        if (self)
            self->requestLinkFolder(folder);
    };
    setFilePickerRequest(request);
    setFilePickerPresented(true);
}

void WorkspaceState::exportLibrary(const QString &folder)
{
    // The export reads the store: the open note's latest edits go there
    // first, so that the export holds what the user sees.
    if (m_openNoteID)
        storeOpenDocument();
    if (const FileStatus failed = LibraryExporter::exportLibrary(m_context, folder)) {
        qCCritical(filesLog, "Library export failed: %s", qUtf8Printable(failed->message));
        setLastErrorMessage(tr("The export didn't finish. Check the destination folder and try again."));
    }
}

void WorkspaceState::importLegacyProposal(const QString &dataFolder)
{
    // Notes in the Trash count: the import is for a store that never held a
    // note.
    if (m_context.fetchCount<Note>() != 0 || dataFolder.isEmpty())
        return;
    const QString path = dataFolder + u'/' + kLegacyFile;
    const FileResult<CoordinatedFile::FileText> read = CoordinatedFile::read(path);
    if (!read || read->repaired)
        return;

    const QString &text = read->text;
    auto note = std::make_shared<Note>(text, NoteTitle::derive(text));
    m_context.insert(note);
    note->setNotebook(defaultNotebook());
    // The tasks of its lines are bound to it; lines without a task get one
    // at the first pass over the note.
    for (const MarkdownTaskScanner::Marker &marker : MarkdownTaskScanner::scan(text)) {
        const QString key = marker.id.toUpper();
        FetchDescriptor<TodoTask> carrier;
        carrier.predicate = [&key](const TodoTask &task) {
            return task.noteMarkerID() && task.noteMarkerID()->compare(key, Qt::CaseInsensitive) == 0;
        };
        carrier.fetchLimit = 1;
        if (const QList<TodoTask *> found = m_context.fetch(carrier); !found.isEmpty())
            found.first()->setNoteID(note->id());
    }
    save();

    if (const FileStatus failed = CoordinatedFile::move(path, path + u".imported"))
        qCCritical(filesLog, "Legacy note could not be renamed: %s", qUtf8Printable(failed->message));
}

} // namespace kelvo
