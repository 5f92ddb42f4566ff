#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace kelvo {

class TodoTask;

// One row of the task board's list, top to bottom: the title, My Day's date
// line, the section labels (Upcoming's days, "Related notes"), the tasks, the
// empty state, the completed section's header and rows, the related notes.
// A plain value; `task` belongs to the store's context.
struct TaskBoardRow
{
    enum class Kind { title, dateLine, sectionLabel, task, emptyState, completedHeader, completedTask, relatedNote };

    Kind kind = Kind::title;
    TodoTask *task = nullptr; // task and completedTask
    QString text; // title, date line, section label, note title
    QUuid noteID; // relatedNote
    QDateTime sectionID; // sectionLabel: the section's identity
    int count = 0; // completedHeader

    bool isTask() const { return kind == Kind::task || kind == Kind::completedTask; }

    // The same place on the board (kind and identity); the content may differ.
    bool sameItem(const TaskBoardRow &other) const
    {
        if (kind != other.kind)
            return false;
        switch (kind) {
        case Kind::task:
        case Kind::completedTask:
            return task == other.task;
        case Kind::sectionLabel:
            return sectionID == other.sectionID && (sectionID.isValid() || text == other.text);
        case Kind::relatedNote:
            return noteID == other.noteID;
        default:
            return true;
        }
    }

    friend bool operator==(const TaskBoardRow &, const TaskBoardRow &) = default;
};

} // namespace kelvo
