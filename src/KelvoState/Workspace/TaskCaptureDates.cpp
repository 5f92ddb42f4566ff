/*
 * Turns the menu presets into instants, using the calendar passed in for each day boundary and
 * wall-clock time. Due presets end in a start-of-day function, while reminder presets pick a day
 * and then put an hour on it with dateAt. The current time is a parameter, so one choice can be
 * worked out against one fixed instant.
 */
#include "KelvoState/Workspace/TaskCaptureDates.h"

#include "PersistenceKit/Calendar.h"

namespace kelvo::TaskCaptureDates {

namespace {

constexpr int eveningHour = 18;
constexpr int morningHour = 9;

} // namespace

QDateTime startOfDay(qint64 days, const QDateTime &now, const Calendar &calendar)
{
    const QDateTime today = calendar.startOfDay(now);
    const std::optional<QDateTime> day = calendar.addDays(today, days);
    // The result is taken to its day's start once more, so the return value does not depend on
    // which time of that day addDays gives.
    return day ? calendar.startOfDay(*day) : today;
}

QDateTime startOfNextWeekday(Qt::DayOfWeek weekday, const QDateTime &now, const Calendar &calendar)
{
    const QDate today = calendar.localDate(now);
    // Seven consecutive days hold each weekday once, so a match is certain for valid dates. Monday
    // asked for on a Wednesday is found at days = 5.
    for (int days = 1; days <= 7; ++days) {
        const QDate day = today.addDays(days);
        if (day.dayOfWeek() == weekday)
            return calendar.startOfDay(day);
    }
    return startOfDay(1, now, calendar);
}

QDateTime dateAt(int hour, const QDateTime &day, const Calendar &calendar)
{
    return calendar.atWallTime(calendar.localDate(day), QTime(hour, 0)).value_or(day);
}

QDateTime dueDate(DuePreset preset, const QDateTime &now, const Calendar &calendar)
{
    switch (preset) {
    case DuePreset::today:
        return startOfDay(0, now, calendar);
    case DuePreset::tomorrow:
        return startOfDay(1, now, calendar);
    case DuePreset::thisWeekend:
        return startOfNextWeekday(Qt::Saturday, now, calendar);
    case DuePreset::nextWeek:
        return startOfNextWeekday(Qt::Monday, now, calendar);
    }
    return startOfDay(0, now, calendar);
}

std::optional<QDateTime> reminderDate(ReminderPreset preset, const QDateTime &now,
    const std::optional<QDateTime> &dueDate, const Calendar &calendar)
{
    switch (preset) {
    case ReminderPreset::laterToday: {
        const QDateTime evening = dateAt(eveningHour, now, calendar);
        // Strictly later: at exactly 18:00 the evening no longer qualifies and the full-hour
        // branch answers 19:00.
        if (evening > now)
            return evening;
        // A reminder in the past would never notify: the next full hour of
        // the wall clock instead.
        const QDateTime local = calendar.toLocal(now);
        // Rounds down to the current hour, then steps forward until the result is after now: 18:20
        // gives 18:00, then 19:00. The steps are elapsed hours, so 23:20 runs on into the next day
        // without date arithmetic.
        QDateTime next = calendar.atWallTime(local.date(), QTime(local.time().hour(), 0)).value_or(now);
        while (next <= now)
            next = next.addSecs(3600);
        return next;
    }
    case ReminderPreset::tomorrowMorning:
        return dateAt(morningHour, startOfDay(1, now, calendar), calendar);
    case ReminderPreset::onDueDay:
        if (!dueDate)
            return std::nullopt;
        return dateAt(morningHour, *dueDate, calendar);
    }
    return std::nullopt;
}

} // namespace kelvo::TaskCaptureDates
