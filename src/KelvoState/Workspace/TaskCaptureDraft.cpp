/*
 * Turns a parsed capture into a value the user can edit, and answers the questions the card asks
 * about it. Nothing here touches the store. The set of new tags is computed once in make, whereas
 * the available tags are worked out from the current tag list at each call.
 */
#include "KelvoState/Workspace/TaskCaptureDraft.h"

#include "AIKit/ParsedTask.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "PersistenceKit/Calendar.h"

#include <algorithm>

namespace kelvo {

TaskCaptureDraft TaskCaptureDraft::make(const ParsedTask &parsed, const std::optional<QString> &listName,
    const QSet<QString> &existingTags, const Calendar &calendar)
{
    TaskCaptureDraft draft;
    draft.title = chars::trimmedBlanksAndTabs(parsed.title).toString();
    // Only the due date is reduced to a day; the reminder below keeps its exact time.
    if (const std::optional<QDateTime> due = parsed.parsedDueDate())
        draft.dueDate = calendar.startOfDay(*due);
    draft.reminderDate = parsed.parsedReminder();
    draft.listName = listName;
    draft.tags = parsed.tags;
    draft.important = parsed.important;
    for (const QString &tag : parsed.tags) {
        if (!existingTags.contains(tag))
            draft.newTags.insert(tag);
    }
    return draft;
}

bool TaskCaptureDraft::canConfirm() const
{
    return !chars::trimmedBlanksAndTabs(title).isEmpty();
}

bool TaskCaptureDraft::isReminderAISuggested(const std::optional<QDateTime> &suggestedReminder) const
{
    // Both dates must be present, so two missing reminders count as not suggested.
    return reminderDate && suggestedReminder && *suggestedReminder == *reminderDate;
}

QStringList TaskCaptureDraft::availableTags(const QSet<QString> &existingTags) const
{
    // QSet has no defined iteration order, so the list needs the sort below to come out the same
    // each time.
    QStringList available;
    for (const QString &tag : existingTags) {
        if (!tags.contains(tag))
            available.append(tag);
    }
    // QString's operator< compares UTF-16 code units, which orders code
    // points the same way outside the surrogate range; compare whole code
    // points so that characters beyond the first plane sort last.
    std::sort(available.begin(), available.end(),
        [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    return available;
}

void TaskCaptureDraft::addTag(const QString &tag)
{
    // No check for duplicates is made here, and newTags is not extended by a tag added by hand.
    tags.append(tag);
}

void TaskCaptureDraft::removeTag(const QString &tag)
{
    tags.removeAll(tag);
}

} // namespace kelvo
