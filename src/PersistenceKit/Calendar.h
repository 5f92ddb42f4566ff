#pragma once

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <map>
#include <optional>

namespace kelvo {

// The instants of one calendar day: from its first instant up to the next
// day's first. Testing many instants against a day this way costs no time
// zone conversion per instant.
struct DayInterval
{
    qint64 start = 0; // milliseconds since the epoch
    qint64 end = 0;

    // Whether `instant` falls on the day; never for an invalid instant.
    bool contains(const QDateTime &instant) const
    {
        if (!instant.isValid())
            return false;
        const qint64 at = instant.toMSecsSinceEpoch();
        return at >= start && at < end;
    }
    // Whether `instant` falls on an earlier day; never for an invalid instant.
    bool isAfter(const QDateTime &instant) const
    {
        return instant.isValid() && instant.toMSecsSinceEpoch() < start;
    }
};

// The calendar every date computation takes explicitly: a time zone, a locale
// and the first day of the week. Production passes Calendar::current() (the
// user's zone, locale and the locale's first weekday); tests build one fixed.
//
// Dates are absolute instants (QDateTime). Day arithmetic works on the wall
// clock in the calendar's zone: adding a day keeps the local time of day across
// a daylight-saving change, and a day of the month that the target month lacks
// becomes that month's last day. A local time that the zone skips (a gap of
// any length) becomes the first instant after the gap.
class Calendar
{
public:
    Calendar(QTimeZone timeZone, QLocale locale, Qt::DayOfWeek firstDayOfWeek);
    // Zone and locale given; the first weekday is the locale's own.
    Calendar(QTimeZone timeZone, QLocale locale);

    // The user's current calendar: system zone, userLocale() and its first
    // weekday, the one the date pickers' month grids start their rows on.
    static Calendar current();
    // The locale the program writes dates and times in: the system's, with
    // the C (POSIX) locale read as American English, as the program's date
    // formats (ICU) read it. Without that, a "C.UTF-8" session would show
    // one screen's dates in C's forms ("16 Dec 2026 09:28", weeks from
    // Monday) and another's in American ones ("Dec 16, 2026", "9:28 AM").
    static QLocale userLocale();

    const QTimeZone &timeZone() const { return m_timeZone; }
    const QLocale &locale() const { return m_locale; }
    Qt::DayOfWeek firstDayOfWeek() const { return m_firstDayOfWeek; }

    // The instant seen on the wall clock of this calendar's zone.
    QDateTime toLocal(const QDateTime &instant) const;
    QDate localDate(const QDateTime &instant) const;

    // The first instant of the day that contains `instant`.
    QDateTime startOfDay(const QDateTime &instant) const;
    QDateTime startOfDay(QDate date) const;
    bool isSameDay(const QDateTime &a, const QDateTime &b) const;
    // The instants of `date`, a valid date.
    DayInterval day(QDate date) const;

    // Calendar arithmetic without wrapping; absent when the result cannot be formed.
    std::optional<QDateTime> addDays(const QDateTime &instant, qint64 days) const;
    std::optional<QDateTime> addWeeks(const QDateTime &instant, qint64 weeks) const;
    std::optional<QDateTime> addMonths(const QDateTime &instant, int months) const;
    std::optional<QDateTime> addYears(const QDateTime &instant, int years) const;

    // The start of the week (by firstDayOfWeek) that contains `instant`.
    QDateTime startOfWeek(const QDateTime &instant) const;

    // The instant the wall clock shows `time` on `date`; a time that a gap
    // skips gives the first instant after the gap. Absent for an invalid date.
    std::optional<QDateTime> atWallTime(QDate date, QTime time) const { return fromWall(date, time); }

private:
    // The instant of a wall-clock reading; one that a gap skips becomes the
    // first instant after the gap.
    std::optional<QDateTime> fromWall(QDate date, QTime time) const;
    std::optional<QDateTime> endOfGap(const QDateTime &wall) const;

    QTimeZone m_timeZone;
    QLocale m_locale;
    Qt::DayOfWeek m_firstDayOfWeek;
};

// The local days of many instants in one calendar (a board's thousands of
// tasks fall on a few hundred days): each day is found once, and an instant
// of a day met before costs a look-up instead of time-zone conversions. The
// calendar must outlive it.
class LocalDays
{
public:
    struct Day
    {
        QDate date;
        DayInterval instants;
    };

    explicit LocalDays(const Calendar &calendar)
        : m_calendar(calendar)
    { }

    // The local day of a valid instant.
    Day dayOf(const QDateTime &instant);
    // Forgets the days met (the calendar's zone changed, or the user's day).
    void clear() { m_days.clear(); }

private:
    const Calendar &m_calendar;
    std::map<qint64, Day> m_days; // by their first instant
};

} // namespace kelvo
