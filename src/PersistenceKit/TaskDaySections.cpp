#include "PersistenceKit/TaskDaySections.h"

#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TodoTask.h"

#include <QCoreApplication>
#include <algorithm>
#include <map>

namespace kelvo {

namespace {

struct FormatToken
{
    QString text;
    bool isField = false;
};

// Splits a QLocale date format into fields (runs of one pattern letter) and
// literals (quoted text unquoted, everything else verbatim).
QList<FormatToken> tokenize(const QString &format)
{
    QList<FormatToken> tokens;
    auto appendLiteral = [&tokens](QChar c) {
        if (tokens.isEmpty() || tokens.last().isField)
            tokens.append({ QString(), false });
        tokens.last().text.append(c);
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            qsizetype j = i + 1;
            if (j < format.size() && format.at(j) == u'\'') {
                appendLiteral(u'\'');
                i = j + 1;
                continue;
            }
            while (j < format.size() && format.at(j) != u'\'')
                appendLiteral(format.at(j++));
            i = j + 1;
            continue;
        }
        if (c == u'd' || c == u'M' || c == u'y') {
            qsizetype j = i;
            while (j < format.size() && format.at(j) == c)
                ++j;
            tokens.append({ format.mid(i, j - i), true });
            i = j;
            continue;
        }
        appendLiteral(c);
        ++i;
    }
    return tokens;
}

bool isWeekdayOrYear(const FormatToken &token)
{
    return token.isField
        && (token.text.startsWith(u'y') || (token.text.size() >= 3 && token.text.startsWith(u'd')));
}

QString quoted(const QString &literal)
{
    QString escaped = literal;
    escaped.replace(u'\'', u"''"_qs);
    return u'\'' + escaped + u'\'';
}

} // namespace

QDateTime TaskDaySections::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

QString TaskDaySections::dayAndAbbreviatedMonth(const QDate &date, const QLocale &locale)
{
    // Derive the pattern from the locale's long date format: keep the span from
    // the first to the last day or month field, drop weekday and year fields,
    // abbreviate the month name, and keep a suffix glued to the last field
    // (the "日" of "M月d日") without separating blanks or commas.
    const QList<FormatToken> tokens = tokenize(locale.dateFormat(QLocale::LongFormat));
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i].isField && !isWeekdayOrYear(tokens[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return locale.toString(date, u"MMM d"_qs);

    QString pattern;
    for (qsizetype i = first; i <= last; ++i) {
        const FormatToken &token = tokens[i];
        if (!token.isField)
            pattern += quoted(token.text);
        else if (isWeekdayOrYear(token))
            continue;
        else if (token.text.startsWith(u'M') && token.text.size() >= 3)
            pattern += u"MMM"_qs;
        else
            pattern += token.text;
    }
    if (last + 1 < tokens.size() && !tokens[last + 1].isField) {
        const QString &literal = tokens[last + 1].text;
        const auto separator = std::find_if(literal.cbegin(), literal.cend(), [](QChar c) {
            return c.isSpace() || c == u',' || c == u'\uFF0C' || c == u'\u3001';
        });
        const QString suffix = literal.first(separator - literal.cbegin());
        if (!suffix.isEmpty())
            pattern += quoted(suffix);
    }
    return locale.toString(date, pattern);
}

QString TaskDaySections::abbreviatedWeekdayDayAndMonth(const QDate &date, const QLocale &locale)
{
    // Derive the pattern from the locale's long date format: drop the year
    // with the literal that separates it from its neighbour field (and a
    // suffix of its own, the "г." of Russian dates), and abbreviate the
    // weekday and month names.
    QList<FormatToken> tokens = tokenize(locale.dateFormat(QLocale::LongFormat));
    const auto isYear = [](const FormatToken &token) { return token.isField && token.text.startsWith(u'y'); };
    for (qsizetype i = 0; i < tokens.size();) {
        if (!isYear(tokens[i])) {
            ++i;
            continue;
        }
        const bool fieldBefore = std::any_of(
            tokens.cbegin(), tokens.cbegin() + i, [](const FormatToken &token) { return token.isField; });
        const bool fieldAfter = std::any_of(
            tokens.cbegin() + i + 1, tokens.cend(), [](const FormatToken &token) { return token.isField; });
        qsizetype from = i;
        qsizetype to = i + 1;
        if (fieldBefore && i > 0 && !tokens[i - 1].isField)
            from = i - 1;
        if ((!fieldBefore || !fieldAfter) && to < tokens.size() && !tokens[to].isField)
            ++to;
        tokens.remove(from, to - from);
        i = from;
    }

    QString pattern;
    bool hasDay = false;
    for (const FormatToken &token : std::as_const(tokens)) {
        if (!token.isField)
            pattern += quoted(token.text);
        else if (token.text.startsWith(u'd') && token.text.size() >= 3)
            pattern += u"ddd"_qs;
        else if (token.text.startsWith(u'M') && token.text.size() >= 3)
            pattern += u"MMM"_qs;
        else
            pattern += token.text;
        hasDay = hasDay || (token.isField && token.text.startsWith(u'd') && token.text.size() < 3);
    }
    if (!hasDay)
        pattern = u"ddd, MMM d"_qs;
    return locale.toString(date, pattern);
}

QDateTime TaskDaySection::id() const
{
    return day ? *day : TaskDaySections::distantPast();
}

QString TaskDaySection::title(const QDateTime &now, const Calendar &calendar) const
{
    if (!day)
        return QCoreApplication::translate("TaskDaySection", "Overdue");
    if (calendar.isSameDay(*day, now))
        return QCoreApplication::translate("TaskDaySection", "Today");
    if (const std::optional<QDateTime> tomorrow = calendar.addDays(now, 1);
        tomorrow && calendar.isSameDay(*day, *tomorrow))
        return QCoreApplication::translate("TaskDaySection", "Tomorrow");

    const QDate date = calendar.localDate(*day);
    const QLocale &locale = calendar.locale();
    return locale.dayName(date.dayOfWeek(), QLocale::LongFormat) + u" \u2014 "_qs
        + TaskDaySections::dayAndAbbreviatedMonth(date, locale);
}

QList<TaskDaySection> TaskDaySections::sections(
    const QList<TodoTask *> &tasks, const QDateTime &now, const Calendar &calendar)
{
    const QDateTime today = calendar.startOfDay(now);
    QList<TodoTask *> overdue;
    // Keyed by the local date: one entry per distinct day, sorted by the map.
    std::map<QDate, QList<TodoTask *>> byDay;

    for (TodoTask *task : tasks) {
        if (task->deletedAt() || task->isCompleted())
            continue;
        const std::optional<QDateTime> date = task->dueDate() ? task->dueDate() : task->reminderDate();
        if (!date)
            continue;
        const QDate localDay = calendar.localDate(*date);
        if (calendar.startOfDay(localDay) < today)
            overdue.append(task);
        else
            byDay[localDay].append(task);
    }

    QList<TaskDaySection> result;
    result.reserve(qsizetype(byDay.size()) + 1);
    if (!overdue.isEmpty())
        result.append({ std::nullopt, std::move(overdue) });
    for (auto &[localDay, dayTasks] : byDay)
        result.append({ calendar.startOfDay(localDay), std::move(dayTasks) });
    return result;
}

} // namespace kelvo
