// WorkspaceState: the binding between task lines and tasks, both ways: the
// note-to-task pass over the open note, the write-backs of a task's done
// state and title into its line, and the marker lookups of the editor
// screens.

#include "FileAccessKit/CoordinatedFile.h"
#include "KelvoState/Workspace/TaskDateLabels.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/EditorController.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/core/MarkdownTaskScanner.h"
#include "NotesEngine/TaskLineText.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskCompletion.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace kelvo {

namespace {

using MarkdownTaskScanner::Marker;

constexpr QStringView kMarkerOpener = u"<!-- kelvo:task:";

bool sameMarker(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The task whose noteMarkerID is the marker id (any case), optionally only
// outside the Trash; null when none.
TodoTask *taskWithMarker(const ModelContext &context, const QString &markerID, bool liveOnly)
{
    FetchDescriptor<TodoTask> query;
    query.predicate = [&markerID, liveOnly](const TodoTask &task) {
        const std::optional<QString> &marker = task.noteMarkerID();
        return marker && (!liveOnly || !task.deletedAt()) && sameMarker(*marker, markerID);
    };
    query.fetchLimit = 1;
    const QList<TodoTask *> found = context.fetch(query);
    return found.isEmpty() ? nullptr : found.first();
}

// Which of two tasks with one marker id its line takes: one bound to the
// note before an unbound one, one outside the Trash before one in it, and
// else the one fetched later.
int bindingRank(const TodoTask &task)
{
    return (task.noteID() ? 2 : 0) + (task.deletedAt() ? 0 : 1);
}

// The marker ids of the lines, upper-cased: the key under which a line and
// its task meet.
QList<QString> markerKeys(const QList<Marker> &markers)
{
    QList<QString> keys;
    keys.reserve(markers.size());
    for (const Marker &marker : markers)
        keys.append(marker.id.toUpper());
    return keys;
}

// Hands the lines that differ between `before` and `after` (the same number
// of lines) to the editor, each as the smallest replacement inside its line,
// from the last line up so that earlier offsets stay valid. False as soon as
// the editor refuses one.
bool applyLineEdits(EditorController &editor, const QString &before, const QString &after)
{
    const QList<QStringView> oldLines = QStringView(before).split(u'\n');
    const QList<QStringView> newLines = QStringView(after).split(u'\n');
    if (oldLines.size() != newLines.size())
        return false;
    QList<int> starts;
    starts.reserve(oldLines.size());
    int offset = 0;
    for (const QStringView line : oldLines) {
        starts.append(offset);
        offset += int(line.size()) + 1;
    }
    for (qsizetype i = oldLines.size() - 1; i >= 0; --i) {
        const QStringView a = oldLines[i];
        const QStringView b = newLines[i];
        if (a == b)
            continue;
        qsizetype prefix = 0;
        while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
            ++prefix;
        if (prefix > 0 && a[prefix - 1].isHighSurrogate())
            --prefix;
        qsizetype suffix = 0;
        while (suffix < a.size() - prefix && suffix < b.size() - prefix
            && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
            ++suffix;
        if (suffix > 0 && a[a.size() - suffix].isLowSurrogate())
            --suffix;
        const TextRange range { starts[i] + int(prefix), int(a.size() - prefix - suffix) };
        const QString replacement = b.sliced(prefix, b.size() - prefix - suffix).toString();
        if (!editor.replaceText(a.sliced(prefix, range.length).toString(), range, replacement))
            return false;
    }
    return true;
}

// The lines of `text` rewritten by `line` (which gives none to keep a line);
// none when no line was rewritten.
template<typename LineFunction>
std::optional<QString> rewriteLines(const QString &text, LineFunction line)
{
    QStringList lines = text.split(u'\n');
    bool matched = false;
    for (QString &each : lines) {
        if (std::optional<QString> rewritten = line(each)) {
            each = std::move(*rewritten);
            matched = true;
        }
    }
    if (!matched)
        return std::nullopt;
    return lines.join(u'\n');
}

// For lines whose marker no task of the open note carries: a task of another
// note with that marker either moved here with its line (the other note no
// longer shows it: `claim` takes it over) or was copied (the line gets a new
// marker id in `newMarkerOfLine`).
template<typename Claim>
void claimFromOtherNotes(const WorkspaceState &workspace, const QUuid &noteID, const QList<QString> &keys,
    const QList<qsizetype> &unclaimedLines, QHash<qsizetype, QString> &newMarkerOfLine, Claim claim)
{
    QSet<QString> unclaimed;
    for (const qsizetype line : unclaimedLines)
        unclaimed.insert(keys[line]);
    FetchDescriptor<TodoTask> query;
    query.predicate = [&noteID, &unclaimed](const TodoTask &task) {
        const std::optional<QUuid> boundTo = task.noteID();
        const std::optional<QString> marker = task.noteMarkerID();
        return boundTo && *boundTo != noteID && marker && unclaimed.contains(marker->toUpper());
    };
    QHash<QString, TodoTask *> taskOfOtherNote;
    for (TodoTask *task : workspace.context().fetch(query)) {
        TodoTask *&other = taskOfOtherNote[task->noteMarkerID()->toUpper()];
        if (!other || (other->deletedAt() && !task->deletedAt()))
            other = task;
    }
    QHash<QUuid, QSet<QString>> markersOfNote;
    for (const qsizetype line : unclaimedLines) {
        const QString &key = keys[line];
        TodoTask *other = taskOfOtherNote.value(key);
        if (!other)
            continue;
        const QUuid otherNoteID = *other->noteID();
        auto shown = markersOfNote.find(otherNoteID);
        if (shown == markersOfNote.end()) {
            shown = markersOfNote.insert(otherNoteID, {});
            if (const Note *note = workspace.fetchNote(otherNoteID))
                for (const QString &markerKey : markerKeys(MarkdownTaskScanner::scan(note->content())))
                    shown->insert(markerKey);
        }
        if (shown->contains(key))
            newMarkerOfLine.insert(line, uuidString(QUuid::createUuid()));
        else
            claim(key, other);
    }
}

} // namespace

// ---- Note to tasks --------------------------------------------------------

void WorkspaceState::scheduleNoteTaskSync()
{
    restartDebounce(m_noteTaskSyncTask, m_noteTaskSyncDelay, [this] { syncTasksFromOpenNote(); });
}

void WorkspaceState::syncTasksFromOpenNote()
{
    m_noteTaskSyncTask.cancel();
    if (!m_document || !m_openNoteID)
        return;
    const QUuid noteID = *m_openNoteID;
    const QDateTime now = this->now();

    QList<Marker> markers = MarkdownTaskScanner::scan(m_document->text());
    QList<QString> keys = markerKeys(markers);

    // Every task bound to this note or waiting unbound for a line, in the
    // Trash or not. The store's fetch runs over the records in memory and
    // cannot fail; a fetch that could would have to skip the pass, or every
    // bound line would get a second task.
    FetchDescriptor<TodoTask> candidateQuery;
    candidateQuery.predicate = [&noteID](const TodoTask &task) {
        if (const std::optional<QUuid> boundTo = task.noteID(); boundTo && *boundTo != noteID)
            return false;
        return task.noteMarkerID().has_value();
    };
    const QList<TodoTask *> candidates = m_context.fetch(candidateQuery);

    // One entry per marker id (upper case): the task its line takes, and
    // whether a line of the text carries it already.
    struct Entry
    {
        TodoTask *task = nullptr;
        bool onLine = false;
    };
    QHash<QString, Entry> entries;
    entries.reserve(candidates.size() + keys.size());
    for (TodoTask *task : candidates) {
        Entry &entry = entries[task->noteMarkerID()->toUpper()];
        if (!entry.task || bindingRank(*task) >= bindingRank(*entry.task))
            entry.task = task;
    }

    // A line whose marker an earlier line carries (a line copied within the
    // note) gets a marker of its own. So does a line whose task belongs to
    // another note that still shows it (a line copied from there); a task
    // whose other note no longer shows its line has moved here with it.
    QHash<qsizetype, QString> newMarkerOfLine; // index among the task lines → new id
    QList<qsizetype> unclaimedLines;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        Entry &entry = entries[keys[i]];
        if (entry.onLine) {
            newMarkerOfLine.insert(i, uuidString(QUuid::createUuid()));
            continue;
        }
        entry.onLine = true;
        if (!entry.task)
            unclaimedLines.append(i);
    }
    if (!unclaimedLines.isEmpty())
        claimFromOtherNotes(*this, noteID, keys, unclaimedLines, newMarkerOfLine,
            [&entries](const QString &key, TodoTask *task) { entries[key].task = task; });
    const bool remarked = !newMarkerOfLine.isEmpty();
    if (remarked) {
        rewriteOpenDocument([&newMarkerOfLine](const QString &text) {
            qsizetype index = -1;
            return rewriteLines(text, [&](const QString &line) -> std::optional<QString> {
                const std::optional<Marker> marker = MarkdownTaskScanner::marker(line);
                if (!marker)
                    return std::nullopt;
                const auto replacement = newMarkerOfLine.constFind(++index);
                if (replacement == newMarkerOfLine.cend())
                    return std::nullopt;
                QString rewritten = line;
                const qsizetype at = rewritten.lastIndexOf(kMarkerOpener + marker->id) + kMarkerOpener.size();
                return rewritten.replace(at, marker->id.size(), *replacement);
            });
        });
        markers = MarkdownTaskScanner::scan(m_document->text());
        keys = markerKeys(markers);
    }

    bool changed = false;
    QSet<const TodoTask *> taskOfALine;
    taskOfALine.reserve(keys.size());
    std::optional<qint64> nextOrder;
    for (qsizetype i = 0; i < markers.size(); ++i) {
        const Marker &marker = markers[i];
        const QString &key = keys[i];
        Entry &entry = entries[key];
        TodoTask *task = entry.task;
        if (!task) {
            auto created = std::make_shared<TodoTask>(marker.title);
            created->setNoteMarkerID(key);
            created->setNoteID(noteID);
            created->setIsCompleted(marker.isDone);
            created->setCompletedAt(marker.isDone ? std::optional(now) : std::nullopt);
            nextOrder = nextOrder ? *nextOrder + 1 : nextTaskOrder();
            created->setManualOrder(*nextOrder);
            m_context.insert(created);
            entry.task = created.get();
            taskOfALine.insert(created.get());
            changed = true;
            continue;
        }
        taskOfALine.insert(task);
        // Adopted (it waited unbound, or its line moved here from another
        // note): the binding is not an edit of the task, so no stamp.
        if (task->noteID() != noteID) {
            task->setNoteID(noteID);
            changed = true;
        }
        if (task->noteMarkerID() != key) {
            task->setNoteMarkerID(key);
            changed = true;
        }
        if (task->deletedAt()) {
            task->setDeletedAt(std::nullopt);
            task->setModifiedAt(now);
            changed = true;
        }
        if (task->title() != marker.title || task->isCompleted() != marker.isDone) {
            task->setCompletedAt(
                marker.isDone ? std::optional(task->completedAt().value_or(now)) : std::nullopt);
            task->setTitle(marker.title);
            task->setIsCompleted(marker.isDone);
            task->setModifiedAt(now);
            changed = true;
        }
    }

    // Tasks of the note whose line is gone, and second tasks of a line, go
    // to the Trash with every field and their binding, so that the line's
    // return (undo) brings them back as they were.
    for (TodoTask *task : candidates) {
        if (taskOfALine.contains(task) || task->noteID() != noteID || task->deletedAt())
            continue;
        task->setDeletedAt(now);
        task->setModifiedAt(now);
        changed = true;
    }

    if (changed)
        save();
    // New marker ids are stored with the note at once, like a write-back.
    if (remarked)
        saveRewrittenDocument();
}

// ---- Tasks to lines -------------------------------------------------------

std::optional<QString> WorkspaceState::rewriteTaskLineDone(
    const QString &text, const QString &markerID, bool done)
{
    return rewriteLines(text, [&](const QString &line) -> std::optional<QString> {
        const std::optional<Marker> marker = MarkdownTaskScanner::marker(line);
        if (!marker || !sameMarker(marker->id, markerID) || line.size() <= 3)
            return std::nullopt;
        QString rewritten = line;
        rewritten[3] = done ? u'x' : u' ';
        return rewritten;
    });
}

std::optional<QString> WorkspaceState::rewriteTaskLineTitle(
    const QString &text, const QString &markerID, const QString &title)
{
    // The title as a line can carry it: one line, no marker text, and no
    // blanks at its end, which the line would not give back.
    QString lineTitle = TaskLineText::safeTitle(title);
    while (lineTitle.endsWith(u' '))
        lineTitle.chop(1);
    return rewriteLines(text, [&](const QString &line) -> std::optional<QString> {
        const std::optional<Marker> marker = MarkdownTaskScanner::marker(line);
        if (!marker || !sameMarker(marker->id, markerID) || marker->title == lineTitle)
            return std::nullopt;
        // A CRLF line keeps its carriage return, so that the text keeps one
        // kind of line break.
        const QString ending = line.endsWith(u'\r') ? QStringLiteral("\r") : QString();
        return TaskLineText::line(lineTitle, marker->isDone, marker->id) + ending;
    });
}

bool WorkspaceState::rewriteOpenDocument(const LineRewrite &rewrite)
{
    MarkdownDocument &document = *m_document;
    const std::optional<QString> expected = rewrite(document.text());
    if (!expected)
        return false;
    if (*expected == document.text())
        return true;
    // Through the editor that shows the document, the change is an edit of
    // its own that Undo takes back, and the text around it keeps its undo
    // history; without one (or where the editor's form of the text does not
    // line up) the document takes the whole text.
    if (m_editor->isEditing(&document)) {
        const QString before = document.editorText();
        if (const std::optional<QString> after = rewrite(before))
            applyLineEdits(*m_editor, before, *after);
    }
    if (document.text() != *expected)
        document.setText(*expected);
    return true;
}

bool WorkspaceState::saveRewrittenDocument()
{
    // The line is in the document whatever happens here; a failed save
    // leaves it there, unsaved, for the next save, and the user hears of it
    // (the task and the stored line disagree until then).
    if (const std::optional<DocumentError> error = m_document->save()) {
        reportDocumentSaveFailure(error->message);
        return false;
    }
    return true;
}

bool WorkspaceState::updateNote(const std::optional<QUuid> &noteID, const LineRewrite &rewrite)
{
    // The open note's live text is what its document stores: a line is
    // rewritten there and saved at once, never behind it in the stored text,
    // which the document's next save would replace.
    if (m_document && m_openNoteID && (!noteID || *noteID == *m_openNoteID))
        return !rewriteOpenDocument(rewrite) || saveRewrittenDocument();
    if (!noteID)
        return true;
    Note *note = fetchNote(*noteID);
    if (!note)
        return true;
    const std::optional<QString> text = rewrite(note->content());
    if (!text || *text == note->content())
        return true;
    note->setContent(*text);
    note->setModifiedAt(now());
    save();
    return true;
}

bool WorkspaceState::updateNoteTaskLine(
    const QString &markerID, const std::optional<QUuid> &noteID, bool done)
{
    return updateNote(
        noteID, [&markerID, done](const QString &text) { return rewriteTaskLineDone(text, markerID, done); });
}

bool WorkspaceState::updateNoteTaskTitle(const TodoTask &task)
{
    const std::optional<QString> markerID = task.noteMarkerID();
    if (!markerID)
        return updateLinkedFileTaskTitle(task);
    const QString title = task.title();
    return updateNote(task.noteID(),
        [&markerID, &title](const QString &text) { return rewriteTaskLineTitle(text, *markerID, title); });
}

bool WorkspaceState::updateLinkedFile(const TodoTask &task, const MarkerRewrite &markerRewrite)
{
    FetchDescriptor<TaskNoteLink> linkQuery;
    linkQuery.predicate = [id = task.id()](const TaskNoteLink &link) { return link.taskID() == id; };
    linkQuery.fetchLimit = 1;
    const QList<TaskNoteLink *> links = m_context.fetch(linkQuery);
    if (links.isEmpty() || links.first()->state() != TaskNoteLinkState::resolved)
        return true;
    const QString path = links.first()->filePath();
    const QString markerID = links.first()->markerID();
    const LineRewrite rewrite
        = [&markerRewrite, &markerID](const QString &text) { return markerRewrite(text, markerID); };

    // A file open in the editor is written through its document, like an
    // open note. Only when the document has no line for the marker and no
    // edits of its own does the write go to the disk, where the file screen
    // picks it up.
    if (m_document && m_openFilePath == path) {
        if (rewriteOpenDocument(rewrite))
            return saveRewrittenDocument();
        if (m_document->hasUnsavedChanges())
            return true;
    }

    const std::optional<QString> root = linkedFolderRootOf(path);
    if (!root)
        return true;
    CoordinatedFile::Options options;
    options.within = *root;
    const FileResult<CoordinatedFile::FileText> read = CoordinatedFile::read(path, options);
    if (!read)
        return true;
    const std::optional<QString> text = rewrite(read->text);
    if (!text || *text == read->text)
        return true;
    if (const FileStatus failed = CoordinatedFile::write(*text, path, options)) {
        qCCritical(filesLog, "Task line could not be written: %s", qUtf8Printable(failed->message));
        setLastErrorMessage(tr("The task line in “%1” couldn't be updated. %2")
                                .arg(QFileInfo(path).fileName(), failed->message));
        return false;
    }
    return true;
}

bool WorkspaceState::updateLinkedFileTaskLine(const TodoTask &task)
{
    const bool done = task.isCompleted();
    return updateLinkedFile(task, [done](const QString &text, const QString &markerID) {
        return rewriteTaskLineDone(text, markerID, done);
    });
}

bool WorkspaceState::updateLinkedFileTaskTitle(const TodoTask &task)
{
    const QString title = task.title();
    return updateLinkedFile(task, [&title](const QString &text, const QString &markerID) {
        return rewriteTaskLineTitle(text, markerID, title);
    });
}

bool WorkspaceState::setTaskCompleted(TodoTask &task, bool completed)
{
    if (const std::shared_ptr<TodoTask> next
        = kelvo::setCompleted(task, completed, now(), Calendar::current()))
        m_context.insert(next);
    const std::optional<QString> markerID = task.noteMarkerID();
    const bool lineStored = markerID ? updateNoteTaskLine(*markerID, task.noteID(), task.isCompleted())
                                     : updateLinkedFileTaskLine(task);
    save();
    return lineStored;
}

// ---- Marker lookups -------------------------------------------------------

std::optional<TaskBlockMetadata> WorkspaceState::markerTaskSummary(const QString &markerID) const
{
    const TodoTask *task = taskWithMarker(m_context, markerID, false);
    if (!task)
        return std::nullopt;
    TaskBlockMetadata summary;
    summary.detail = taskDateLabel(*task, now());
    summary.listName = task->list() ? task->list()->name() : tr("Tasks");
    summary.hasAttachment = !task->attachments().isEmpty();
    summary.hasRepeat = task->repeatRule() != RepeatRule::never;
    summary.isImportant = task->isImportant();
    return summary;
}

void WorkspaceState::selectTaskByMarker(const QString &markerID)
{
    if (const TodoTask *task = taskWithMarker(m_context, markerID, true))
        setSelectedTaskID(task->id());
}

} // namespace kelvo
