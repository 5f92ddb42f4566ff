#pragma once

#include "KelvoState/Common/TaskScope.h"

#include <QMetaType>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace kelvo {

// What the content pane shows: the tasks of a scope, a note by id, or a
// linked-folder file by its absolute path. A plain value; the workspace
// exposes it as WorkspaceState::Selection.
//
// Equality: same kind and equal payload (scopes by TaskScope equality, ids by
// value, paths by text, canonically equivalent Unicode texts being equal).
class WorkspaceSelection
{
public:
    enum class Kind { tasks, note, file };

    // The tasks of My Day.
    WorkspaceSelection() = default;

    static WorkspaceSelection tasks(const TaskScope &scope);
    static WorkspaceSelection note(const QUuid &noteID);
    static WorkspaceSelection file(const QString &path);

    Kind kind() const { return m_kind; }
    // The scope of a tasks selection (My Day for the other kinds).
    const TaskScope &scope() const { return m_scope; }
    // The note's id of a note selection, else null.
    QUuid noteID() const { return m_noteID; }
    // The path of a file selection, else empty.
    const QString &filePath() const { return m_path; }

    // The stored form kept across launches: "tasks:inbox", "tasks:today",
    // "tasks:week", "tasks:upcoming", "tasks:important", "tasks:list:<UUID>",
    // "tasks:tag:<tag as held>", "note:<UUID>", "file:<absolute path>"; UUIDs
    // in upper case with hyphens.
    QString encoded() const;

    // What decoding asks about the world outside the text.
    struct Lookups
    {
        // A list with this id exists.
        std::function<bool(const QUuid &)> listExists;
        // A note with this id exists and is not in the Trash.
        std::function<bool(const QUuid &)> liveNoteExists;
        // Something exists at this path in the file system.
        std::function<bool(const QString &)> pathExists;
        // My Week is switched on.
        std::function<bool()> showsMyWeek;
    };

    // Reads a stored form back; none when the text is malformed or names
    // something that is gone: a deleted list, a missing or trashed note, a
    // missing file, or My Week while it is switched off. Besides what
    // encoded() writes it reads "tasks:all" as the Inbox. Words are matched
    // exactly (case-sensitive); empty pieces between colons are skipped.
    static std::optional<WorkspaceSelection> decode(const QString &stored, const Lookups &lookups);

    friend bool operator==(const WorkspaceSelection &a, const WorkspaceSelection &b);
    friend size_t qHash(const WorkspaceSelection &selection, size_t seed) noexcept;

private:
    Kind m_kind = Kind::tasks;
    TaskScope m_scope;
    QUuid m_noteID;
    QString m_path;
};

size_t qHash(const WorkspaceSelection &selection, size_t seed = 0) noexcept;

} // namespace kelvo

Q_DECLARE_METATYPE(kelvo::WorkspaceSelection)
