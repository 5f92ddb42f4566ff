#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace kelvo {

class TodoTask;

// One row of the task board's list, top to bottom: the title, My Day's date
// line and summary card (a widget the list places on its row), a tag's
// filter chips, the section labels (Upcoming's days, "Tasks",
// "Notes", "Related notes"), the tasks, the empty state, the completed
// section's header and rows, the related notes, a tag's notes and files.
// A plain value; `task` belongs to the store's context.
struct TaskBoardRow
{
    enum class Kind {
        title,
        dateLine,
        summaryCard,
        sectionLabel,
        task,
        emptyState,
        completedHeader,
        completedTask,
        relatedNote,
        tagChips,
        taggedNote,
        taggedFile,
    };

    Kind kind = Kind::title;
    TodoTask *task = nullptr; // task and completedTask
    QString text; // title, date line, section label, note or file title
    QUuid noteID; // relatedNote, taggedNote
    QString location; // taggedNote: the notebook path; taggedFile: the linked folder's name
    QString path; // taggedFile
    // sectionLabel: the section's identity. Optional, so that the thousands
    // of task rows a board rebuilds on every change carry no date object.
    std::optional<QDateTime> sectionID;
    int count = 0; // completedHeader

    bool isTask() const { return kind == Kind::task || kind == Kind::completedTask; }
    bool hasSectionID() const { return sectionID && sectionID->isValid(); }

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
            return sectionID == other.sectionID && (hasSectionID() || text == other.text);
        case Kind::relatedNote:
        case Kind::taggedNote:
            return noteID == other.noteID;
        case Kind::taggedFile:
            return path == other.path;
        default:
            return true;
        }
    }

    friend bool operator==(const TaskBoardRow &, const TaskBoardRow &) = default;
};

} // namespace kelvo
