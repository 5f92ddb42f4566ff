#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelvo {

class TodoTask;

// One task as the My Day briefing sees it.
struct MyDayTask
{
    QString title; // as stored: tags included, not trimmed
    std::optional<QString> list; // the list's name; none for a task in no list
    std::optional<QDateTime> dueDate; // as stored, not moved to the start of its day
    std::optional<QDateTime> reminderDate;
    bool isImportant = false;
    QStringList openSteps; // titles of the open steps, by manual order
    std::optional<QString> details; // the note text trimmed; none when blank
    std::optional<QString> noteTitle; // the related note's title ("Untitled" when empty)

    // The briefing's view of `task`. `relatedNoteTitle` is the title of the
    // note related to the task, when the caller looked one up.
    static MyDayTask from(
        const TodoTask &task, const std::optional<QString> &relatedNoteTitle = std::nullopt);

    friend bool operator==(const MyDayTask &, const MyDayTask &) = default;
};

// A note handed to the briefing as context.
struct MyDayNote
{
    QString title; // "Untitled" when the note's title is empty
    QString text; // the Markdown without its one-line HTML comments (task markers)

    // Applies the two rules above to a note's title and content.
    static MyDayNote from(const QString &noteTitle, const QString &content);

    friend bool operator==(const MyDayNote &, const MyDayNote &) = default;
};

// The title of a note as the briefing shows it.
QString myDayNoteTitle(const QString &noteTitle);

} // namespace kelvo
