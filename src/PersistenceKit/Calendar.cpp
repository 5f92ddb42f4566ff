/*
 * Converts between absolute instants and the wall clock of one time zone. The add methods split an
 * instant into local date and time, shift only the date, and come back through fromWall(), which
 * leaves skipped times to endOfGap(). Day and week bounds rest on startOfDay(). LocalDays keeps
 * the day intervals it has computed, so they hold only while its calendar's zone stays the same.
 */
#include "PersistenceKit/Calendar.h"

namespace kelvo {

Calendar::Calendar(QTimeZone timeZone, QLocale locale, Qt::DayOfWeek firstDayOfWeek)
    : m_timeZone(std::move(timeZone))
    , m_locale(std::move(locale))
    , m_firstDayOfWeek(firstDayOfWeek)
{
    if (!m_timeZone.isValid())
        m_timeZone = QTimeZone::utc();
}

// The locale is copied, not moved, because the same argument list also reads its first weekday and
// the order of evaluation is not fixed.
Calendar::Calendar(QTimeZone timeZone, QLocale locale)
    : Calendar(std::move(timeZone), locale, locale.firstDayOfWeek())
{
}

Calendar Calendar::current()
{
    return Calendar(QTimeZone::systemTimeZone(), userLocale());
}

QLocale Calendar::userLocale()
{
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system;
}

QDateTime Calendar::toLocal(const QDateTime &instant) const
{
    return instant.toTimeZone(m_timeZone);
}

QDate Calendar::localDate(const QDateTime &instant) const
{
    return toLocal(instant).date();
}

QDateTime Calendar::startOfDay(QDate date) const
{
    // QDate::startOfDay handles days whose midnight falls in a DST gap.
    return date.startOfDay(m_timeZone);
}

QDateTime Calendar::startOfDay(const QDateTime &instant) const
{
    return startOfDay(localDate(instant));
}

LocalDays::Day LocalDays::dayOf(const QDateTime &instant)
{
    const qint64 at = instant.toMSecsSinceEpoch();
    // The kept days do not overlap, so only the last one starting at or before the instant can
    // hold it; its end still has to be checked, as days in between may not have been met.
    if (auto next = m_days.upper_bound(at); next != m_days.begin()) {
        if (const auto found = std::prev(next); at < found->second.instants.end)
            return found->second;
    }
    const QDate date = m_calendar.localDate(instant);
    const Day day { date, m_calendar.day(date) };
    // A day whose interval does not hold the instant is returned but not kept, so it cannot answer
    // later look-ups.
    if (day.instants.contains(instant))
        m_days.emplace(day.instants.start, day);
    return day;
}

DayInterval Calendar::day(QDate date) const
{
    // The end is the next day's start rather than 24 hours on, so a day with a clock change may
    // last 23 or 25 hours.
    return { startOfDay(date).toMSecsSinceEpoch(), startOfDay(date.addDays(1)).toMSecsSinceEpoch() };
}

bool Calendar::isSameDay(const QDateTime &a, const QDateTime &b) const
{
    // Without this test two invalid instants would compare equal through their null dates.
    if (!a.isValid() || !b.isValid())
        return false;
    return localDate(a) == localDate(b);
}

std::optional<QDateTime> Calendar::fromWall(QDate date, QTime time) const
{
    if (!date.isValid())
        return std::nullopt;
    QDateTime result(date, time, m_timeZone);
    if (result.isValid())
        return result;
    // The wall time falls into a gap (a daylight-saving change, a zone that
    // moved its offset): take the first instant after the gap, the moment of
    // the transition that opened it, whatever its length.
    return endOfGap(QDateTime(date, time, QTimeZone::utc()));
}

std::optional<QDateTime> Calendar::endOfGap(const QDateTime &wall) const
{
    // `wall` holds the wall-clock reading as if it were UTC. The transition
    // instant lies within the largest possible offset (and a skipped day) of it.
    constexpr qint64 reach = qint64(40) * 3600;
    QDateTime after = wall.addSecs(-reach);
    const QDateTime last = wall.addSecs(reach);
    while (after < last) {
        const QTimeZone::OffsetData transition = m_timeZone.nextTransition(after);
        if (!transition.atUtc.isValid() || transition.atUtc > last)
            break;
        const int before = m_timeZone.offsetFromUtc(transition.atUtc.addSecs(-1));
        const QDateTime gapStart = transition.atUtc.addSecs(before);
        const QDateTime gapEnd = transition.atUtc.addSecs(transition.offsetFromUtc);
        // In New York on 8 March 2026 the transition is at 07:00 UTC, with offsets of -5 h before
        // and -4 h after, so the gap runs from 02:00 to 03:00; a wall time of 02:30 gives 07:00
        // UTC, shown as 03:00. When clocks go back, gapEnd lies before gapStart and nothing
        // matches.
        if (gapStart <= wall && wall < gapEnd)
            return transition.atUtc.toTimeZone(m_timeZone);
        // nextTransition() looks strictly after its argument, so the loop moves on.
        after = transition.atUtc;
    }
    return std::nullopt;
}

std::optional<QDateTime> Calendar::addDays(const QDateTime &instant, qint64 days) const
{
    if (!instant.isValid())
        return std::nullopt;
    const QDateTime local = toLocal(instant);
    return fromWall(local.date().addDays(days), local.time());
}

std::optional<QDateTime> Calendar::addWeeks(const QDateTime &instant, qint64 weeks) const
{
    return addDays(instant, weeks * 7);
}

std::optional<QDateTime> Calendar::addMonths(const QDateTime &instant, int months) const
{
    if (!instant.isValid())
        return std::nullopt;
    const QDateTime local = toLocal(instant);
    // QDate::addMonths clamps to the last day of a shorter month.
    return fromWall(local.date().addMonths(months), local.time());
}

std::optional<QDateTime> Calendar::addYears(const QDateTime &instant, int years) const
{
    if (!instant.isValid())
        return std::nullopt;
    const QDateTime local = toLocal(instant);
    // 29 February becomes 28 February in a year that is not a leap year.
    return fromWall(local.date().addYears(years), local.time());
}

QDateTime Calendar::startOfWeek(const QDateTime &instant) const
{
    const QDate day = localDate(instant);
    // Adding 7 keeps the remainder from being negative: for a Wednesday (3) in a week starting on
    // Sunday (7), (3 - 7 + 7) % 7 goes back 3 days.
    const int back = (day.dayOfWeek() - int(m_firstDayOfWeek) + 7) % 7;
    return startOfDay(day.addDays(-back));
}

} // namespace kelvo
