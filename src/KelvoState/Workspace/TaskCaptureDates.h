#pragma once

#include <QDateTime>
#include <optional>

namespace kelvo {

class Calendar;

// The dates the capture card's menus set, worked out in the user's calendar
// at the moment of the choice. Due dates are always the start of a day.
namespace TaskCaptureDates {

enum class DuePreset {
    today,
    tomorrow,
    thisWeekend, // the next Saturday
    nextWeek, // the next Monday
};

enum class ReminderPreset {
    laterToday, // 18:00 today, or the next full hour once 18:00 has passed
    tomorrowMorning, // 09:00 tomorrow
    onDueDay, // 09:00 on the due day
};

// The start of the day `days` days after the one that holds `now`; the start
// of today when the calendar cannot form that day.
QDateTime startOfDay(qint64 days, const QDateTime &now, const Calendar &calendar);

// The start of the first day after today that falls on `weekday` (so never
// today: on a Saturday the next Saturday is a week away).
QDateTime startOfNextWeekday(Qt::DayOfWeek weekday, const QDateTime &now, const Calendar &calendar);

// `hour`:00 on the day that holds `day` (an hour that a clock change skips
// gives the first instant after the gap); `day` itself when that cannot be
// formed. May lie before now.
QDateTime dateAt(int hour, const QDateTime &day, const Calendar &calendar);

QDateTime dueDate(DuePreset preset, const QDateTime &now, const Calendar &calendar);

// The reminder of a preset. "Later today" never gives an instant that has
// passed: at or after 18:00 it is the next full hour (which may be midnight).
// onDueDay needs `dueDate` and gives none without it.
std::optional<QDateTime> reminderDate(ReminderPreset preset, const QDateTime &now,
    const std::optional<QDateTime> &dueDate, const Calendar &calendar);

} // namespace TaskCaptureDates

} // namespace kelvo
