/*
 * Decides which tasks a view shows, in two stages. taskQuery() gives a store query that may let
 * too many tasks through, and contains() then settles whether one task belongs at one moment. Both
 * contains() overloads end in a Matcher, which works out its day or week in the constructor, so
 * that testing a task is mostly comparing. Equality and the hash go by the kind first and then by
 * the list id or the tag, and they must change together.
 */
#include "KelvoState/Common/TaskScope.h"

#include "KelvoState/Common/Tags.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

#include <QHashFunctions>

namespace kelvo {

TaskScope TaskScope::list(const QUuid &listID)
{
    TaskScope scope(Kind::list);
    scope.m_listID = listID;
    return scope;
}

TaskScope TaskScope::tag(const QString &tag)
{
    TaskScope scope(Kind::tag);
    scope.m_tag = tag;
    return scope;
}

bool TaskScope::contains(const TodoTask &task, const QDateTime &now, const Calendar &calendar) const
{
    return Matcher(*this, now, calendar).contains(task);
}

// Copies the kind, the list id and the tag, so the scope may go while the matcher is in use; the
// calendar is held by reference. The tag is lower-cased because extractTags() gives lower-cased
// tags and sameTag() does not fold case.
TaskScope::Matcher::Matcher(const TaskScope &scope, const QDateTime &now, const Calendar &calendar)
    : m_kind(scope.kind())
    , m_listID(scope.listID())
    , m_tag(scope.tag().toLower())
    , m_calendar(calendar)
{
    switch (scope.kind()) {
    case Kind::today:
        if (now.isValid())
            m_today = calendar.day(calendar.localDate(now));
        break;
    case Kind::week: {
        // From the start of this week to the start of the next one, both
        // included: a task due at midnight that begins next week counts.
        const QDateTime start = calendar.startOfWeek(now);
        m_weekStart = start.toMSecsSinceEpoch();
        // Seven calendar days are added to the date, not 168 hours to the instant, so the end
        // stays at the start of a local day when the clocks change within the week. A week
        // starting on Monday the 4th ends as Monday the 11th begins.
        m_weekEnd = calendar.startOfDay(calendar.localDate(start).addDays(7)).toMSecsSinceEpoch();
        break;
    }
    default:
        break;
    }
}

bool TaskScope::Matcher::contains(const TodoTask &task) const
{
    if (task.deletedAt())
        return false;
    switch (m_kind) {
    case Kind::list:
        return task.list() && task.list()->id() == m_listID;
    case Kind::tag: {
        // Read from the title at each call, so an edited title counts at once: "Call #Work" yields
        // "work", which matches a scope made with "Work".
        const QStringList tags = extractTags(task.title());
        return std::any_of(
            tags.cbegin(), tags.cend(), [this](const QString &tag) { return sameTag(tag, m_tag); });
    }
    case Kind::inbox:
        return !task.list();
    case Kind::today:
        return task.isInMyDay(m_today);
    case Kind::week: {
        // A task without a usable due date is in no week; this has to be settled before the date
        // is turned into milliseconds.
        if (!task.dueDate() || !task.dueDate()->isValid())
            return false;
        const qint64 due = task.dueDate()->toMSecsSinceEpoch();
        return due >= m_weekStart && due <= m_weekEnd;
    }
    case Kind::upcoming:
        return task.dueDay(m_calendar).has_value();
    case Kind::important:
        return task.isImportant();
    }
    return false;
}

bool TaskScope::contains(const TodoTask &task, const QDateTime &now) const
{
    return contains(task, now, Calendar::current());
}

FetchDescriptor<TodoTask> TaskScope::taskQuery() const
{
    FetchDescriptor<TodoTask> query;
    query.sortBy = { SortDescriptor<TodoTask>::by(&TodoTask::manualOrder) };
    switch (m_kind) {
    case Kind::list:
        // The id is captured by value because the query may be run after the scope is gone.
        query.predicate = [id = m_listID](const TodoTask &task) {
            return !task.deletedAt() && task.list() && task.list()->id() == id;
        };
        break;
    case Kind::inbox:
        query.predicate = [](const TodoTask &task) { return !task.deletedAt() && !task.list(); };
        break;
    case Kind::important:
        query.predicate = [](const TodoTask &task) { return !task.deletedAt() && task.isImportant(); };
        break;
    case Kind::tag:
    case Kind::today:
    case Kind::week:
    case Kind::upcoming:
        // Membership here depends on the moment, the calendar or the tags in the title, none of
        // which the query knows, so it only leaves out the Trash and contains() does the rest.
        query.predicate = [](const TodoTask &task) { return !task.deletedAt(); };
        break;
    }
    return query;
}

std::optional<QString> TaskScope::backgroundKey() const
{
    switch (m_kind) {
    case Kind::inbox:
        return QStringLiteral("inbox");
    case Kind::today:
        return QStringLiteral("today");
    case Kind::week:
        return QStringLiteral("week");
    case Kind::upcoming:
        return QStringLiteral("upcoming");
    case Kind::important:
        return QStringLiteral("important");
    case Kind::list:
        return std::nullopt;
    case Kind::tag:
        return u"tag:" + m_tag;
    }
    return std::nullopt;
}

bool operator==(const TaskScope &a, const TaskScope &b)
{
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case TaskScope::Kind::list:
        return a.m_listID == b.m_listID;
    case TaskScope::Kind::tag:
        return sameTag(a.m_tag, b.m_tag);
    default:
        return true;
    }
}

size_t qHash(const TaskScope &scope, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, int(scope.m_kind));
    switch (scope.m_kind) {
    case TaskScope::Kind::list:
        return combine(seed, scope.m_listID);
    case TaskScope::Kind::tag:
        // The same composition that sameTag() compares by: "é" as one code point and as "e" with a
        // combining accent are equal scopes and so must hash alike.
        return combine(seed, scope.m_tag.normalized(QString::NormalizationForm_C));
    default:
        return seed;
    }
}

} // namespace kelvo
