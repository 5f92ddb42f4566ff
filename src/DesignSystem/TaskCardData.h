#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>
#include <optional>

namespace kelvo {

// What a task card shows, filled by the task views from a task: plain texts
// and flags, no record. The title may carry styled runs (tag and web links)
// that keep their own formats; every other text is shown verbatim. A present
// optional text counts as present even when it is empty.
struct TaskCardData
{
    QString title;
    QList<QTextLayout::FormatRange> titleRuns;
    std::optional<QString> detail; // e.g. a due date
    std::optional<QString> badge; // the row only: a word in a capsule
    bool hasReminder = false;
    bool isDone = false;
    bool isProminent = false; // the row only: semibold title
    bool isImportant = false;
    bool isSelected = false;
    std::optional<QString> listName;
    std::optional<QString> stepsText;
    bool hasNote = false;
    bool hasAttachment = false;
    bool hasRepeat = false;
    bool showsMicrosoftBadge = false;
    // The row has a star button only when the caller handles it; the compact
    // card always has one.
    bool hasStar = true;
};

} // namespace kelvo
