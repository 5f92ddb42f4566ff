/*
 * Converts between date text and QDateTime by fixed character positions, without locale-dependent
 * parsing. read() checks the exact length, lets readDay() take the first ten characters, and for
 * the longer pattern reads hour and minute itself. digits() reports a bad character as -1, which
 * its callers test before they use the number. Both shared formatters get their zone from
 * capturedTimeZone().
 */
#include "AIKit/AIDateFormatter.h"

namespace kelvo {

namespace {

// The value of `count` ASCII digits at `position`, or -1.
int digits(QStringView text, qsizetype position, qsizetype count)
{
    // Callers check the length first, because the text is indexed here without a bounds test. "07"
    // gives 0, then 0 * 10 + 7 = 7.
    int value = 0;
    for (qsizetype i = position; i < position + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

std::optional<QDate> readDay(QStringView text)
{
    // The size test must come first: it makes the indexes up to 9 valid for everything below.
    if (text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return std::nullopt;
    // Digits alone do not make a date: 2023-02-29 gets this far and is refused by isValid().
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

AIDateFormatter::AIDateFormatter(Pattern pattern, QTimeZone timeZone)
    : m_pattern(pattern)
    , m_timeZone(std::move(timeZone))
{ }

std::optional<QDateTime> AIDateFormatter::read(QStringView text) const
{
    // A day takes 4+1+2+1+2 = 10 characters; "T" and "HH:mm" add 6.
    const qsizetype length = m_pattern == Pattern::day ? 10 : 16;
    if (text.size() != length)
        return std::nullopt;
    const std::optional<QDate> date = readDay(text);
    if (!date)
        return std::nullopt;
    // startOfDay() gives the first moment that exists on that day, which is not 00:00 where a
    // clock change skips midnight.
    if (m_pattern == Pattern::day)
        return date->startOfDay(m_timeZone);

    if (text[10] != u'T' || text[13] != u':')
        return std::nullopt;
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    // The lower bounds also catch the -1 of digits(). 24:00 is refused.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    const QDateTime minuteOfDay(*date, QTime(hour, minute), m_timeZone);
    if (!minuteOfDay.isValid())
        return std::nullopt;
    return minuteOfDay;
}

QString AIDateFormatter::write(const QDateTime &instant) const
{
    // toString() prints the clock of the date's own zone, so the instant is converted first.
    // Seconds are dropped: 09:30:59 is written as 09:30.
    const QDateTime local = instant.toTimeZone(m_timeZone);
    return local.toString(
        m_pattern == Pattern::day ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd'T'HH:mm"));
}

// One zone for both formats, taken when either is first used, so that a reply
// never reads its due day and its reminder in two different zones.
static const QTimeZone &capturedTimeZone()
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

const AIDateFormatter &aiDayFormatter()
{
    static const AIDateFormatter formatter(AIDateFormatter::Pattern::day, capturedTimeZone());
    return formatter;
}

const AIDateFormatter &aiDateTimeFormatter()
{
    static const AIDateFormatter formatter(AIDateFormatter::Pattern::dayAndMinute, capturedTimeZone());
    return formatter;
}

} // namespace kelvo
