/*
 * Decodes the assistant's JSON answer and turns it into a plan of changes and new tasks. The
 * envelope is decoded first, each array entry by the fromJson of its own type; plan() then drops
 * entries that would do nothing and applies the create limit. Fields inside an entry are read
 * leniently, so a badly typed one does not reject the entry, while an id or title that is not a
 * string does.
 */
#include "AIKit/TaskActionPlan.h"

#include "AIKit/AIDateFormatter.h"
#include "AIKit/AIJsonReader.h"
#include "AIKit/AIModelText.h"

#include <algorithm>

namespace kelvo {

namespace {

// A change's date: absent → absent; a string → set when it reads, absent when
// not; null or any other type → clear.
std::optional<TaskActionUpdate<QDateTime>> dateUpdate(const QJsonValue &value, const AIDateFormatter &format)
{
    // Must come before the string test: an undefined value is not a string either, and each date
    // the model left out would otherwise become a clear.
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        return TaskActionUpdate<QDateTime>::clear();
    const std::optional<QDateTime> date = format.read(value.toString());
    if (!date)
        return std::nullopt;
    return TaskActionUpdate<QDateTime>::set(*date);
}

std::optional<bool> flag(const QJsonValue &value)
{
    return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

std::optional<QDateTime> createDate(const QJsonValue &value, const AIDateFormatter &format)
{
    return value.isString() ? format.read(value.toString()) : std::nullopt;
}

bool isBlankOfSpacesAndTabs(const QString &text)
{
    // True for an empty text as well, since all_of holds on an empty range.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

} // namespace

bool TaskActionChange::isEmpty() const
{
    // These test the outer optionals, so a clear counts as present: {"id": "x", "due_date": null}
    // is not empty.
    return !dueDate && !reminderDate && !plannedToday && !completed && !important && !listName;
}

std::optional<TaskActionChange> TaskActionChange::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(u"id");
    if (!id.isString())
        return std::nullopt;
    TaskActionChange change;
    change.id = id.toString();
    change.dueDate = dateUpdate(object.value(u"due_date"), aiDayFormatter());
    change.reminderDate = dateUpdate(object.value(u"reminder"), aiDateTimeFormatter());
    change.plannedToday = flag(object.value(u"planned_today"));
    change.completed = flag(object.value(u"completed"));
    change.important = flag(object.value(u"important"));
    const QJsonValue list = object.value(u"list");
    if (list.isString())
        change.listName = TaskActionUpdate<QString>::set(list.toString());
    else if (!list.isUndefined())
        change.listName = TaskActionUpdate<QString>::clear();
    return change;
}

std::optional<TaskActionCreate> TaskActionCreate::fromJson(const QJsonObject &object)
{
    const QJsonValue title = object.value(u"title");
    if (!title.isString())
        return std::nullopt;
    TaskActionCreate create;
    // Cleaning may leave nothing of the title; such a create still decodes here and is dropped by
    // plan().
    create.title = AIModelText::cleanTitle(title.toString());
    create.dueDate = createDate(object.value(u"due_date"), aiDayFormatter());
    create.reminderDate = createDate(object.value(u"reminder"), aiDateTimeFormatter());
    // A new task has no earlier state to leave alone, so an absent flag becomes false.
    create.plannedToday = flag(object.value(u"planned_today")).value_or(false);
    create.important = flag(object.value(u"important")).value_or(false);
    const QJsonValue list = object.value(u"list");
    if (list.isString())
        create.listName = list.toString();
    return create;
}

std::optional<TaskActionEnvelope> TaskActionEnvelope::fromJson(const QJsonObject &object)
{
    AIJsonReader reader(object);
    TaskActionEnvelope envelope;
    envelope.reply = reader.optionalString(u"reply");
    envelope.changes = reader.objects(reader.optionalArray(u"changes"), &TaskActionChange::fromJson);
    envelope.creates = reader.objects(reader.optionalArray(u"create"), &TaskActionCreate::fromJson);
    // Asked once, after all three reads, so that a failure in any of them rejects the envelope.
    if (!reader.ok())
        return std::nullopt;
    return envelope;
}

TaskActionPlan TaskActionEnvelope::plan(int createLimit) const
{
    TaskActionPlan plan;
    plan.reply = reply.value_or(QString()).trimmed();
    for (const TaskActionChange &change : changes) {
        if (!change.isEmpty())
            plan.changes.append(change);
    }
    for (const TaskActionCreate &create : creates) {
        // Counts the creates kept so far, so blank ones use up no place: with a limit of 2, the
        // titles "A", " ", "B", "C" give A and B.
        if (plan.creates.size() >= createLimit)
            break;
        if (!isBlankOfSpacesAndTabs(create.title))
            plan.creates.append(create);
    }
    return plan;
}

} // namespace kelvo
