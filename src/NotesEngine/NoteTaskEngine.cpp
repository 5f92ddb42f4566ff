#include "NotesEngine/NoteTaskEngine.h"

#include "FileAccessKit/CoordinatedFile.h"
#include "MarkdownEditor/core/EditorController.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/core/MarkdownTaskScanner.h"
#include "NotesEngine/TaskLineText.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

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

Note *fetchNote(const ModelContext &context, const QUuid &id)
{
    FetchDescriptor<Note> query;
    query.predicate = [&id](const Note &note) { return note.id() == id; };
    query.fetchLimit = 1;
    const QList<Note *> found = context.fetch(query);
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
void claimFromOtherNotes(const ModelContext &context, const QUuid &noteID, const QList<QString> &keys,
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
    for (TodoTask *task : context.fetch(query)) {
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
            if (const Note *note = fetchNote(context, otherNoteID))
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

NoteTaskEngine::NoteTaskEngine(ModelContext &context, Host &host)
    : m_context(context)
    , m_host(host)
{ }

TodoTask *NoteTaskEngine::taskWithMarker(const QString &markerID, bool liveOnly) const
{
    FetchDescriptor<TodoTask> query;
    query.predicate = [&markerID, liveOnly](const TodoTask &task) {
        const std::optional<QString> &marker = task.noteMarkerID();
        return marker && (!liveOnly || !task.deletedAt()) && sameMarker(*marker, markerID);
    };
    query.fetchLimit = 1;
    const QList<TodoTask *> found = m_context.fetch(query);
    return found.isEmpty() ? nullptr : found.first();
}

// ---- Note to tasks --------------------------------------------------------

void NoteTaskEngine::syncOpenNote()
{
    MarkdownDocument *document = m_host.openDocument();
    const std::optional<QUuid> openNoteID = m_host.openNoteID();
    if (!document || !openNoteID)
        return;
    const QUuid noteID = *openNoteID;
    const QDateTime now = m_host.now();

    QList<Marker> markers = MarkdownTaskScanner::scan(document->text());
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
        claimFromOtherNotes(m_context, noteID, keys, unclaimedLines, newMarkerOfLine,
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
        markers = MarkdownTaskScanner::scan(document->text());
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
            nextOrder = nextOrder ? *nextOrder + 1 : m_host.nextTaskOrder();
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
        m_host.saveRecords();
    // New marker ids are stored with the note at once, like a write-back.
    if (remarked)
        saveRewrittenDocument();
}

// ---- Tasks to lines -------------------------------------------------------

std::optional<QString> NoteTaskEngine::rewriteTaskLineDone(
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

std::optional<QString> NoteTaskEngine::rewriteTaskLineTitle(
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

bool NoteTaskEngine::rewriteOpenDocument(const LineRewrite &rewrite)
{
    MarkdownDocument &document = *m_host.openDocument();
    const std::optional<QString> expected = rewrite(document.text());
    if (!expected)
        return false;
    if (*expected == document.text())
        return true;
    // Through the editor that shows the document, the change is an edit of
    // its own that Undo takes back, and the text around it keeps its undo
    // history; without one (or where the editor's form of the text does not
    // line up) the document takes the whole text.
    EditorController &editor = m_host.editor();
    if (editor.isEditing(&document)) {
        const QString before = document.editorText();
        if (const std::optional<QString> after = rewrite(before))
            applyLineEdits(editor, before, *after);
    }
    if (document.text() != *expected)
        document.setText(*expected);
    return true;
}

bool NoteTaskEngine::saveRewrittenDocument()
{
    // The line is in the document whatever happens here; a failed save
    // leaves it there, unsaved, for the next save, and the user hears of it
    // (the task and the stored line disagree until then).
    if (const std::optional<DocumentError> error = m_host.openDocument()->save()) {
        m_host.reportDocumentSaveFailure(error->message);
        return false;
    }
    return true;
}

bool NoteTaskEngine::updateNote(const std::optional<QUuid> &noteID, const LineRewrite &rewrite)
{
    // The open note's live text is what its document stores: a line is
    // rewritten there and saved at once, never behind it in the stored text,
    // which the document's next save would replace.
    const std::optional<QUuid> openNoteID = m_host.openNoteID();
    if (m_host.openDocument() && openNoteID && (!noteID || *noteID == *openNoteID))
        return !rewriteOpenDocument(rewrite) || saveRewrittenDocument();
    if (!noteID)
        return true;
    Note *note = fetchNote(m_context, *noteID);
    if (!note)
        return true;
    const std::optional<QString> text = rewrite(note->content());
    if (!text || *text == note->content())
        return true;
    note->setContent(*text);
    note->setModifiedAt(m_host.now());
    m_host.saveRecords();
    return true;
}

bool NoteTaskEngine::updateNoteTaskLine(
    const QString &markerID, const std::optional<QUuid> &noteID, bool done)
{
    return updateNote(
        noteID, [&markerID, done](const QString &text) { return rewriteTaskLineDone(text, markerID, done); });
}

bool NoteTaskEngine::updateNoteTaskTitle(const TodoTask &task)
{
    const std::optional<QString> markerID = task.noteMarkerID();
    if (!markerID)
        return updateLinkedFileTaskTitle(task);
    const QString title = task.title();
    return updateNote(task.noteID(),
        [&markerID, &title](const QString &text) { return rewriteTaskLineTitle(text, *markerID, title); });
}

bool NoteTaskEngine::updateLinkedFile(const TodoTask &task, const MarkerRewrite &markerRewrite)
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
    if (const MarkdownDocument *document = m_host.openDocument(); document && m_host.openFilePath() == path) {
        if (rewriteOpenDocument(rewrite))
            return saveRewrittenDocument();
        if (document->hasUnsavedChanges())
            return true;
    }

    const std::optional<QString> root = m_host.linkedFolderRootOf(path);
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
        m_host.reportTaskLineWriteFailure(path, failed->message);
        return false;
    }
    return true;
}

bool NoteTaskEngine::updateLinkedFileTaskLine(const TodoTask &task)
{
    const bool done = task.isCompleted();
    return updateLinkedFile(task, [done](const QString &text, const QString &markerID) {
        return rewriteTaskLineDone(text, markerID, done);
    });
}

bool NoteTaskEngine::updateLinkedFileTaskTitle(const TodoTask &task)
{
    const QString title = task.title();
    return updateLinkedFile(task, [&title](const QString &text, const QString &markerID) {
        return rewriteTaskLineTitle(text, markerID, title);
    });
}

} // namespace kelvo
