#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelvo {

class Calendar;
struct ParsedTask;

// The editable form of one task the AI read from a typed capture: what the
// capture card shows and the user corrects before the task is created
// (AIWorkspaceBridge::createCapturedTask).
struct TaskCaptureDraft
{
    QString title;
    std::optional<QDateTime> dueDate; // the start of the due day
    std::optional<QDateTime> reminderDate;
    std::optional<QString> listName;
    QStringList tags; // in the order the model gave them
    bool important = false;
    // The parsed tags the workspace does not know yet, fixed when the draft
    // is made.
    QSet<QString> newTags;

    // The draft of a parsed capture: the title trimmed of blanks and tabs,
    // the due day's start in `calendar`, the reminder, tags and importance as
    // parsed, and the given list name. New tags are the parsed ones not in
    // `existingTags`, compared as exact texts.
    static TaskCaptureDraft make(const ParsedTask &parsed, const std::optional<QString> &listName,
        const QSet<QString> &existingTags, const Calendar &calendar);

    // Whether the title holds more than blanks and tabs (a line break counts:
    // the task's title loses it when the task is made).
    bool canConfirm() const;
    // Whether the reminder is the one the AI suggested, to the instant.
    bool isReminderAISuggested(const std::optional<QDateTime> &suggestedReminder) const;
    // The known tags not on the draft (exact texts), in code-point order.
    QStringList availableTags(const QSet<QString> &existingTags) const;
    // Appends `tag`.
    void addTag(const QString &tag);
    // Removes every entry equal to `tag`; newTags stays as it is.
    void removeTag(const QString &tag);

    friend bool operator==(const TaskCaptureDraft &, const TaskCaptureDraft &) = default;
};

} // namespace kelvo
