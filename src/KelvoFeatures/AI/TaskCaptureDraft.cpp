/*
 * Turns a parsed task into a draft, normalising the title and due date and picking out unknown
 * tags.
 */
#include "KelvoFeatures/AI/TaskCaptureDraft.h"

#include "AIKit/ParsedTask.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "PersistenceKit/Calendar.h"

namespace kelvo {

TaskCaptureDraft TaskCaptureDraft::make(const ParsedTask &parsed, const std::optional<QString> &listName,
    const QSet<QString> &existingTags, const Calendar &calendar)
{
    TaskCaptureDraft draft;
    draft.title = chars::trimmedBlanksAndTabs(parsed.title).toString();
    // The due date loses its time: 15:30 becomes the start of that day. The reminder keeps its
    // own.
    if (const std::optional<QDateTime> due = parsed.parsedDueDate())
        draft.dueDate = calendar.startOfDay(*due);
    draft.reminderDate = parsed.parsedReminder();
    draft.listName = listName;
    draft.tags = parsed.tags;
    draft.important = parsed.important;
    for (const QString &tag : parsed.tags) {
        // Compared exactly, so "Work" is new beside "work".
        if (!existingTags.contains(tag))
            draft.newTags.insert(tag);
    }
    return draft;
}

} // namespace kelvo
