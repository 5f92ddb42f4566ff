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

Calendar::Calendar(QTimeZone timeZone, QLocale locale)
    : Calendar(std::move(timeZone), locale, locale.firstDayOfWeek())
{
}

Calendar Calendar::current()
{
    return Calendar(QTimeZone::systemTimeZone(), QLocale::system());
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

bool Calendar::isSameDay(const QDateTime &a, const QDateTime &b) const
{
    if (!a.isValid() || !b.isValid())
        return false;
    return localDate(a) == localDate(b);
}

std::optional<QDateTime> Calendar::fromWall(QDate date, QTime time) const
{
    if (!date.isValid())
        return std::nullopt;
    QDateTime result(date, time, m_timeZone);
    if (!result.isValid()) {
        // The wall time falls into a daylight-saving gap: take the first
        // instant after the gap, as the platform calendars do.
        result = QDateTime(date, time.addSecs(3600), m_timeZone);
        if (!result.isValid())
            return std::nullopt;
    }
    return result;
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
    return fromWall(local.date().addYears(years), local.time());
}

QDateTime Calendar::startOfWeek(const QDateTime &instant) const
{
    const QDate day = localDate(instant);
    const int back = (day.dayOfWeek() - int(m_firstDayOfWeek) + 7) % 7;
    return startOfDay(day.addDays(-back));
}

} // namespace kelvo
