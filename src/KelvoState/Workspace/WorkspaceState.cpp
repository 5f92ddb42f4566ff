#include "KelvoState/Workspace/WorkspaceState.h"

#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Common/Tags.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/TemporaryAttachmentFolder.h"
#include "MarkdownEditor/core/BackgroundThreads.h"
#include "MarkdownEditor/core/EditorController.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "NotesEngine/NoteTaskEngine.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UserDefaults.h"
#include "PersistenceKit/UuidString.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace kelvo {

namespace {

const QString kLastSelection = QStringLiteral("workspace.lastSelection");
const QString kSidebarVisible = QStringLiteral("workspace.sidebarVisible");

// The one record of type T whose id is `id`, in the Trash or not.
template<typename T>
T *fetchByID(const ModelContext &context, const QUuid &id)
{
    FetchDescriptor<T> descriptor;
    descriptor.predicate = [id](const T &record) { return record.id() == id; };
    descriptor.fetchLimit = 1;
    const QList<T *> found = context.fetch(descriptor);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

QString WorkspaceState::PendingDeletion::id() const
{
    return std::visit(
        // The declared result matters: with QStringBuilder, `prefix + …` alone
        // would be a builder that points at `prefix` after it is gone.
        [](auto *record) -> QString {
            using R = std::remove_pointer_t<decltype(record)>;
            QString prefix;
            if constexpr (std::is_same_v<R, TodoTask>)
                prefix = QStringLiteral("task-");
            else if constexpr (std::is_same_v<R, TaskList>)
                prefix = QStringLiteral("list-");
            else if constexpr (std::is_same_v<R, Note>)
                prefix = QStringLiteral("note-");
            else
                prefix = QStringLiteral("notebook-");
            return prefix + (record ? uuidString(record->id()) : QString());
        },
        m_target);
}

WorkspaceState::WorkspaceState(ModelContext &context, UserDefaults &defaults, QObject *parent)
    : WorkspaceState(context, defaults, FirstTagIndex::atConstruction, parent)
{ }

WorkspaceState::WorkspaceState(
    ModelContext &context, UserDefaults &defaults, FirstTagIndex firstTagIndex, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_defaults(defaults)
    , m_editor(std::make_shared<EditorController>())
    , m_taskCommands(std::make_unique<TaskCommands>(*this))
    , m_temporaryAttachmentsFolder(TemporaryAttachmentFolder::defaultPath())
{
    // A missing value or one of another kind (the text "false") shows the
    // sidebar; nothing is written back.
    if (const std::optional<UserDefaults::Value> stored = m_defaults.value(kSidebarVisible);
        stored && std::holds_alternative<bool>(*stored))
        m_sidebarVisible = std::get<bool>(*stored);
    makeNoteTaskEngine();
    if (firstTagIndex == FirstTagIndex::atConstruction)
        rebuildTagIndex();
    // The context tries a failed save again by itself; once one succeeds,
    // the message of the failure is out of date (another message stays).
    connect(&m_context, &ModelContext::didSave, this, [this] {
        if (m_saveFailureMessage && m_lastErrorMessage == m_saveFailureMessage)
            setLastErrorMessage(std::nullopt);
        m_saveFailureMessage.reset();
    });
    connect(&m_context, &ModelContext::objectsDidChange, this, &WorkspaceState::storeChanged);
}

WorkspaceState::~WorkspaceState()
{
    // A read of the note texts under way is no use any more.
    m_tagIndexBuildStop->store(true);
}

template<typename T>
void WorkspaceState::assign(T &field, const T &value, void (WorkspaceState::*changed)())
{
    // The value is always stored: an equal one may still differ in form (a
    // path in decomposed Unicode).
    const bool differs = !(field == value);
    field = value;
    if (differs)
        Q_EMIT(this->*changed)();
}

void WorkspaceState::save()
{
    trySave();
}

std::optional<StoreError> WorkspaceState::trySave()
{
    std::optional<StoreError> error = m_context.save();
    if (error) {
        qCCritical(storeLog, "Workspace save failed: %s", qUtf8Printable(error->message));
        m_saveFailureMessage = tr("Some changes couldn't be saved. Please try again.");
        setLastErrorMessage(m_saveFailureMessage);
    }
    Q_EMIT dataChanged();
    // A background build under way puts the index together from the store as
    // it is when its texts are in, this save's changes with it.
    restartDebounce(m_tagIndexTask, m_tagIndexDelay, [this] {
        if (!isBuildingTagIndex())
            rebuildTagIndex();
    });
    return error;
}

TodoTask *WorkspaceState::fetchTask(const QUuid &id) const
{
    return fetchByID<TodoTask>(m_context, id);
}

TaskList *WorkspaceState::fetchList(const QUuid &id) const
{
    return fetchByID<TaskList>(m_context, id);
}

Note *WorkspaceState::fetchNote(const QUuid &id) const
{
    return fetchByID<Note>(m_context, id);
}

ListGroup *WorkspaceState::fetchGroup(const QUuid &id) const
{
    return fetchByID<ListGroup>(m_context, id);
}

Notebook *WorkspaceState::fetchNotebook(const QUuid &id) const
{
    return fetchByID<Notebook>(m_context, id);
}

void WorkspaceState::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QDateTime WorkspaceState::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void WorkspaceState::restartDebounce(
    DebounceSlot &slot, std::chrono::milliseconds delay, std::function<void()> action)
{
    slot.restart(delay, std::move(action));
}

void WorkspaceState::setSelection(const Selection &selection)
{
    // A drawing belongs to the page it was begun on: it never waits for the
    // next page to show.
    if (m_drawingSession && !(selection == m_selection))
        setDrawingSession(std::nullopt);
    assign(m_selection, selection, &WorkspaceState::selectionChanged);
    persistSelection();
    setSelectedTaskID(std::nullopt);
}

std::optional<WorkspaceState::Selection> WorkspaceState::decodeSelection(const QString &stored) const
{
    const Selection::Lookups lookups {
        [this](const QUuid &id) { return fetchList(id) != nullptr; },
        [this](const QUuid &id) {
            const Note *note = fetchNote(id);
            return note && !note->deletedAt();
        },
        [](const QString &path) { return QFileInfo::exists(path); },
        [this] { return AppSettings::storedShowsMyWeek(m_defaults); },
    };
    return Selection::decode(stored, lookups);
}

void WorkspaceState::persistSelection()
{
    m_defaults.setText(kLastSelection, encodeSelection(m_selection));
}

void WorkspaceState::restoreSelection(bool restore, const TaskScope &fallback)
{
    if (restore) {
        if (const std::optional<QString> stored = m_defaults.textValue(kLastSelection)) {
            if (const std::optional<Selection> selection = decodeSelection(*stored)) {
                setSelection(*selection);
                return;
            }
        }
    }
    setSelection(Selection::tasks(fallback));
}

void WorkspaceState::setSelectedTaskID(const std::optional<QUuid> &id)
{
    assign(m_selectedTaskID, id, &WorkspaceState::selectedTaskIDChanged);
}

void WorkspaceState::setPendingSourceMove(const std::optional<PendingSourceMove> &move)
{
    m_pendingSourceMove = move;
    Q_EMIT pendingSourceMoveChanged();
}

void WorkspaceState::setNewTaskTitle(const QString &title)
{
    assign(m_newTaskTitle, title, &WorkspaceState::newTaskTitleChanged);
}

void WorkspaceState::setNewTaskFocusRequest(int request)
{
    assign(m_newTaskFocusRequest, request, &WorkspaceState::newTaskFocusRequestChanged);
}

void WorkspaceState::setRenamingItemID(const std::optional<QUuid> &id)
{
    assign(m_renamingItemID, id, &WorkspaceState::renamingItemIDChanged);
}

void WorkspaceState::setShowsCompleted(bool shows)
{
    assign(m_showsCompleted, shows, &WorkspaceState::showsCompletedChanged);
}

void WorkspaceState::setPendingDeletion(const std::optional<PendingDeletion> &deletion)
{
    m_pendingDeletion = deletion;
    Q_EMIT pendingDeletionChanged();
}

void WorkspaceState::setDrawingSession(const std::optional<DrawingSession> &session)
{
    m_drawingSession = session;
    Q_EMIT drawingSessionChanged();
}

void WorkspaceState::setPaletteVisible(bool visible)
{
    assign(m_paletteVisible, visible, &WorkspaceState::paletteVisibleChanged);
}

void WorkspaceState::setPaletteMode(PaletteMode mode)
{
    assign(m_paletteMode, mode, &WorkspaceState::paletteModeChanged);
}

void WorkspaceState::openPalette()
{
    setPaletteMode(PaletteMode::all);
    setPaletteVisible(true);
}

void WorkspaceState::openAIPalette()
{
    setPaletteMode(PaletteMode::ai);
    setPaletteVisible(true);
}

void WorkspaceState::setFilePickerPresented(bool presented)
{
    assign(m_filePickerPresented, presented, &WorkspaceState::filePickerPresentedChanged);
}

void WorkspaceState::setFilePickerRequest(const std::optional<FilePickerRequest> &request)
{
    m_filePickerRequest = request;
}

void WorkspaceState::setSidebarVisible(bool visible)
{
    assign(m_sidebarVisible, visible, &WorkspaceState::sidebarVisibleChanged);
    m_defaults.setBool(kSidebarVisible, visible);
}

void WorkspaceState::toggleSidebar()
{
    setSidebarVisible(!m_sidebarVisible);
}

void WorkspaceState::toggleSidebarAnimated()
{
    m_sidebarChangeAnimated = true;
    toggleSidebar();
    m_sidebarChangeAnimated = false;
}

void WorkspaceState::setDocument(std::unique_ptr<MarkdownDocument> document)
{
    // The new document is in place before the old one goes, so an observer
    // never sees a document that is being destroyed.
    std::swap(m_document, document);
    Q_EMIT documentChanged();
}

void WorkspaceState::setOpenNoteID(const std::optional<QUuid> &id)
{
    assign(m_openNoteID, id, &WorkspaceState::openNoteIDChanged);
}

void WorkspaceState::setOpenFilePath(const std::optional<QString> &path)
{
    assign(m_openFilePath, path, &WorkspaceState::openFilePathChanged);
}

void WorkspaceState::rebuildTagIndex()
{
    assign(m_tagIndex, collectTags(false), &WorkspaceState::tagIndexChanged);
}

void WorkspaceState::buildTagIndexInBackground()
{
    if (isBuildingTagIndex())
        return;
    std::optional<StoredTextReader> reader = m_context.storedTextReader<Note>();
    if (!reader) {
        rebuildTagIndex();
        Q_EMIT tagIndexBuilt();
        return;
    }
    // The notes whose tags are to be read: live ones whose text lies in the
    // store alone (not held in memory) and whose tags are not known at their
    // text's revision, each with that revision, the mark of the text the
    // store holds for it now.
    FetchDescriptor<Note> liveNotes;
    liveNotes.predicate = [](const Note &note) { return !note.deletedAt(); };
    QHash<qint64, quint32> revisions;
    for (const Note *note : m_context.fetch(liveNotes)) {
        const auto known = m_noteTags.constFind(note);
        if (!note->holdsContent() && (known == m_noteTags.cend() || known->first != note->contentRevision()))
            revisions.insert(note->persistentModelID().storeKey, note->contentRevision());
    }
    struct Read
    {
        std::vector<std::pair<qint64, QStringList>> tags;
        std::optional<StoreError> error;
    };
    auto *watcher = new QFutureWatcher<Read>(this);
    m_tagIndexBuild = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, revisions] {
        watcher->deleteLater();
        m_tagIndexBuild = nullptr;
        const Read read = watcher->result();
        if (read.error)
            qCWarning(storeLog, "Reading the notes' tags: %s", qUtf8Printable(read.error->message));
        // Whether a text read is the note's text is decided now, on this
        // thread: a note whose text changed since the build began has another
        // revision, saved or not, and one that held an unsaved text then is
        // not among the revisions; what was read for either is not taken.
        const QString &noteEntity = entityOf<Note>().name();
        for (const auto &[key, tags] : read.tags) {
            const Note *note = m_context.model<Note>(PersistentIdentifier { noteEntity, key });
            if (note && note->contentRevision() == revisions.value(key))
                m_noteTags.insert(note, { note->contentRevision(), tags });
        }
        rebuildTagIndex();
        Q_EMIT tagIndexBuilt();
    });
    watcher->setFuture(QtConcurrent::run(
        &backgroundThreads(), [reader = std::move(*reader), revisions, stop = m_tagIndexBuildStop] {
            lowerThreadPriority();
            Read read;
            read.tags.reserve(std::size_t(revisions.size()));
            read.error = reader.read([&read, &revisions, &stop](qint64 key, const QString &text) {
                if (revisions.contains(key))
                    read.tags.emplace_back(key, extractTags(text));
                return !stop->load();
            });
            return read;
        }));
}

QStringList WorkspaceState::collectTags(bool withCompletedTasks) const
{
    FetchDescriptor<TodoTask> tasks;
    tasks.predicate = [withCompletedTasks](const TodoTask &task) {
        return !task.deletedAt() && (withCompletedTasks || !task.isCompleted());
    };
    FetchDescriptor<Note> liveNotes;
    liveNotes.predicate = [](const Note &note) { return !note.deletedAt(); };

    TagCollector collector;
    for (const TodoTask *task : m_context.fetch(tasks))
        collector.addTagsOf(task->title());
    const QList<Note *> notes = m_context.fetch(liveNotes);
    const qsizetype unread = std::count_if(notes.cbegin(), notes.cend(), [this](const Note *note) {
        const auto known = m_noteTags.constFind(note);
        return known == m_noteTags.cend() || known->first != note->contentRevision();
    });
    // Many texts (all of them at start-up) are read in one pass, not one by one.
    if (unread > 32) {
        m_context.visitDeferredTexts<Note>([this](const Note &note, const QString &text) {
            m_noteTags.insert(&note, { note.contentRevision(), extractTags(text) });
        });
    }
    for (const Note *note : notes)
        collector.addTags(noteTags(*note));
    QStringList tags = collector.takeTags();
    sortTags(tags);
    return tags;
}

QStringList WorkspaceState::noteTags(const Note &note) const
{
    auto known = m_noteTags.find(&note);
    if (known == m_noteTags.end() || known->first != note.contentRevision())
        known = m_noteTags.insert(&note, { note.contentRevision(), extractTags(note.content()) });
    return known->second;
}

void WorkspaceState::setLastErrorMessage(const std::optional<QString> &message)
{
    assign(m_lastErrorMessage, message, &WorkspaceState::lastErrorMessageChanged);
}

void WorkspaceState::setPreferredDefaultNotebookID(NotebookIDProvider provider)
{
    m_preferredDefaultNotebookID = std::move(provider);
}

} // namespace kelvo
