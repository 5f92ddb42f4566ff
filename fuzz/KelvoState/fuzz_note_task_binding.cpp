// Drives the note-to-task pass with random edit sequences on two notes with
// bound task lines, as the user and the task views would: lines inserted,
// deleted, moved, retyped, ticked, copied and pasted (within a note and
// between notes), undone, the open note switched, and tasks completed or
// retitled from outside (write-backs into the open note). After every pass
// over the open note:
// - each marker in its text stands on one line only (no task bound to two
//   lines) and has exactly one live task in the whole store, bound to this
//   note, with the line's title and done state (so no task of a line still
//   present is in the Trash);
// - every live task bound to the note by a marker has its line in the text.

#include "FuzzCheck.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/core/MarkdownTaskScanner.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UserDefaults.h"
#include "PersistenceKit/UuidString.h"

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>

using namespace kelvo;
using fuzz::check;
using fuzz::fail;

namespace {

class Input
{
public:
    Input(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    { }
    bool atEnd() const { return m_at >= m_size; }
    unsigned byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // A number in [0, bound), bound > 0.
    qsizetype below(qsizetype bound) { return bound > 0 ? qsizetype(byte()) % bound : 0; }

    // A short title from a small alphabet that can still build everything a
    // line may hold: markup, marker and comment openings (nested ones too),
    // every kind of line end, blanks.
    QString title()
    {
        static const QStringList pieces { QStringLiteral("a"), QStringLiteral("B"), QStringLiteral(" "),
            QStringLiteral("x"), QStringLiteral("#"), QStringLiteral("- [ ] "),
            QStringLiteral("<!-- kelvo:task:"), QStringLiteral(" -->"), QStringLiteral("\r"),
            QStringLiteral("\u00E9"), QStringLiteral("\U0001F600"), QStringLiteral("1234ABCD"),
            QStringLiteral("<!-- "), QStringLiteral("kelvo:"), QStringLiteral("\u000b"),
            QStringLiteral("\u000c"), QStringLiteral("\u2028"), QStringLiteral("\u0085") };
        QString text;
        for (qsizetype n = below(6); n > 0; --n)
            text += pieces[below(pieces.size())];
        return text;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

QString taskLine(const QString &title, const QString &id, bool done)
{
    return (done ? u"- [x] " : u"- [ ] ") + title + u" <!-- kelvo:task:" + id + u" -->";
}

void checkOpenNote(const WorkspaceState &workspace, const ModelContext &context)
{
    const QUuid noteID = *workspace.openNoteID();
    const QString text = workspace.document()->text();
    QHash<QString, MarkdownTaskScanner::Marker> lineOf;
    for (const MarkdownTaskScanner::Marker &marker : MarkdownTaskScanner::scan(text)) {
        const QString key = marker.id.toUpper();
        check(!lineOf.contains(key), "a marker on two lines", key);
        lineOf.insert(key, marker);
    }
    QHash<QString, int> liveTasks;
    for (const TodoTask *task : context.fetch<TodoTask>()) {
        if (task->deletedAt() || !task->noteMarkerID())
            continue;
        const QString key = task->noteMarkerID()->toUpper();
        const auto line = lineOf.constFind(key);
        if (line == lineOf.cend()) {
            check(task->noteID() != noteID, "a live task of the note without its line", key);
            continue;
        }
        ++liveTasks[key];
        check(task->noteID() == noteID, "the task of a line is bound elsewhere", key);
        check(task->title() == line->title, "title out of step", key);
        check(task->isCompleted() == line->isDone, "done state out of step", key);
        check(task->isCompleted() == bool(task->completedAt()), "completion date out of step", key);
    }
    for (auto it = lineOf.cbegin(); it != lineOf.cend(); ++it)
        check(liveTasks.value(it.key()) == 1, "a line without exactly one live task", it.key());
}

struct Session
{
    Session(const QString &folder)
    {
        KelvoStore::Environment environment = KelvoStore::Environment::standard();
        environment.directory = folder + u"/store";
        auto opened = KelvoStore::open(true, environment);
        if (!opened)
            fail("the store does not open", opened.error().message);
        store = opened.take();
        store->mainContext().setAutosaveEnabled(false);
        defaults = std::make_unique<UserDefaults>(folder + u"/defaults.json");
        workspace = std::make_unique<WorkspaceState>(store->mainContext(), *defaults);
        workspace->setNoteAssetCacheRoot(folder + u"/cache");
    }
    ~Session()
    {
        // The workspace holds the document, whose saves reach the store.
        workspace.reset();
    }

    std::unique_ptr<KelvoStore> store;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<WorkspaceState> workspace;
};

QTemporaryDir *scratch = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication<QCoreApplication>(*argv);
    static QTemporaryDir dir;
    scratch = &dir;
    Q_UNUSED(argc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    Input input(data, size);
    Session session(scratch->path());
    ModelContext &context = session.store->mainContext();
    WorkspaceState &workspace = *session.workspace;

    // Two notes, each with a few task lines bound by a first pass.
    QList<Note *> notes;
    for (int n = 0; n < 2; ++n) {
        QStringList lines { QStringLiteral("# Note %1").arg(n) };
        for (qsizetype i = input.below(4); i >= 0; --i)
            lines.append(taskLine(input.title(), uuidString(QUuid::createUuid()), input.byte() & 1));
        auto note = std::make_shared<Note>(lines.join(u'\n'), QStringLiteral("Note %1").arg(n));
        context.insert(note);
        notes.append(note.get());
        workspace.openNote(*note);
        workspace.syncTasksFromOpenNote();
        checkOpenNote(workspace, context);
    }

    QHash<QUuid, QStringList> history; // earlier texts of each note, for undo
    QString clipboard;
    while (!input.atEnd()) {
        MarkdownDocument &document = *workspace.document();
        const QUuid noteID = *workspace.openNoteID();
        const QString before = document.text();
        QStringList lines = before.split(u'\n');
        const unsigned op = input.byte();
        const qsizetype at = input.below(lines.size() + 1);
        const qsizetype existing = std::min(at, lines.size() - 1);
        bool edited = true;
        switch (op % 12) {
        case 0: // a new task line, as the editor inserts it
            lines.insert(at, taskLine(input.title(), uuidString(QUuid::createUuid()), input.byte() & 1));
            break;
        case 1: // any other line, a checklist item, prose
            lines.insert(at, input.title());
            break;
        case 2:
            if (lines.size() > 1)
                lines.removeAt(existing);
            break;
        case 3:
            lines.move(existing, input.below(lines.size()));
            break;
        case 4: { // retyping the title, marker kept
            const auto marker = MarkdownTaskScanner::marker(lines[existing]);
            lines[existing] = marker ? taskLine(input.title(), marker->id, marker->isDone) : input.title();
            break;
        }
        case 5: // a tick in the checkbox
            if (lines[existing].startsWith(u"- [") && lines[existing].size() > 3)
                lines[existing][3] = lines[existing][3] == u' ' ? u'x' : u' ';
            break;
        case 6: // undo
            if (history[noteID].isEmpty())
                edited = false;
            else
                lines = history[noteID].takeLast().split(u'\n');
            break;
        case 7: // copy, or cut
            clipboard = lines[existing];
            if (input.byte() & 1 && lines.size() > 1)
                lines.removeAt(existing);
            break;
        case 8:
            lines.insert(at, clipboard);
            break;
        case 9: { // the marker's case as another program might write it
            const auto marker = MarkdownTaskScanner::marker(lines[existing]);
            if (marker)
                lines[existing].replace(marker->id, marker->id.toLower());
            break;
        }
        case 10: { // another note opened, or a write-back from a task view
            edited = false;
            FetchDescriptor<TodoTask> live;
            live.predicate = [&noteID](const TodoTask &task) {
                return !task.deletedAt() && task.noteID() == noteID && task.noteMarkerID();
            };
            const QList<TodoTask *> tasks = context.fetch(live);
            if (input.byte() & 1 || tasks.isEmpty()) {
                Note *other = notes[notes[0]->id() == noteID ? 1 : 0];
                check(workspace.openNote(*other) != nullptr, "a note could not be left");
                break;
            }
            TodoTask *task = tasks[input.below(tasks.size())];
            if (input.byte() & 1) {
                workspace.taskCommands().setTaskCompleted(*task, !task->isCompleted());
            } else {
                task->setTitle(input.title() + (input.byte() & 1 ? QStringLiteral("\nmore") : QString()));
                workspace.updateNoteTaskTitle(*task);
                workspace.save();
            }
            break;
        }
        default: // a pass now, with nothing typed
            edited = false;
            break;
        }
        if (edited) {
            history[noteID].append(before);
            document.setText(lines.join(u'\n'));
            workspace.scheduleNoteTaskSync();
        }
        if (op % 12 == 11 || op & 0x80) {
            workspace.syncTasksFromOpenNote();
            checkOpenNote(workspace, context);
        }
    }
    workspace.syncTasksFromOpenNote();
    checkOpenNote(workspace, context);
    return 0;
}
