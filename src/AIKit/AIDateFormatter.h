#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace kelvo {

// One of the two fixed date formats in which the AI features read dates from
// replies and write dates into prompts:
//
//   aiDayFormatter()       "yyyy-MM-dd"          a day (due dates)
//   aiDateTimeFormatter()  "yyyy-MM-dd'T'HH:mm"  a day and a minute (reminders)
//
// The formats behave like a fixed-pattern POSIX formatter whatever the user's
// locale: Gregorian calendar, ASCII digits, and strict reading, so a text is
// read only when it matches the whole pattern (four-digit year, two-digit
// month, day, hour and minute, a real date and time; nothing before or after).
//
// The formatters take the system time zone of the moment the first of them is
// used (both share that one zone) and keep it for the rest of the process: a later change of the system zone
// does not reach it until the program starts again. Reading gives the start of that day, or that minute, in
// the captured zone; writing shows an instant on the captured zone's wall clock.
//
// Made once, thread-safely, on first use; read-only afterwards, so any thread
// may use them.
class AIDateFormatter
{
public:
    enum class Pattern { day, dayAndMinute };

    AIDateFormatter(Pattern pattern, QTimeZone timeZone);

    Pattern pattern() const { return m_pattern; }
    const QTimeZone &timeZone() const { return m_timeZone; }

    std::optional<QDateTime> read(QStringView text) const;
    QString write(const QDateTime &instant) const;

private:
    Pattern m_pattern;
    QTimeZone m_timeZone;
};

const AIDateFormatter &aiDayFormatter();
const AIDateFormatter &aiDateTimeFormatter();

} // namespace kelvo
