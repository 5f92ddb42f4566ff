/*
 * Builds the client's error values and answers what callers ask of them: the text to show, whether
 * a retry makes sense, whether a delta link has expired. A failed HTTP reply enters through
 * fromResponse(), which reads the JSON body first and then, for two statuses, the requested wait;
 * the other factories fill only the fields of their own kind. Parsing is lenient throughout: a
 * body or header that cannot be read leaves its fields empty, and the status is kept in any case.
 */
#include "GraphClient/GraphError.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace kelvo {

namespace {

// An HTTP date in any of its three forms: IMF-fixdate ("Sun, 06 Nov 1994
// 08:49:37 GMT"), and the obsolete RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT")
// and asctime ("Sun Nov  6 08:49:37 1994") forms that recipients still accept.
std::optional<QDateTime> parseHttpDate(const QString &text)
{
    // HTTP dates carry English month names whatever the system's locale, so they are looked up
    // here, with case respected.
    static const QStringList months { QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
        QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
        QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec") };
    // simplified() folds runs of blanks, so asctime's padded day ("Nov  6") still makes five
    // tokens. The token count and the comma after the weekday then tell the three forms apart; the
    // weekday itself is not compared with the date.
    const QStringList tokens = text.simplified().split(u' ');
    QString day;
    QString month;
    QString year;
    QString time;
    if (tokens.size() == 6 && tokens[0].endsWith(u',') && tokens[5] == u"GMT") {
        day = tokens[1];
        month = tokens[2];
        year = tokens[3];
        time = tokens[4];
    } else if (tokens.size() == 4 && tokens[0].endsWith(u',') && tokens[3] == u"GMT") {
        const QStringList parts = tokens[1].split(u'-');
        if (parts.size() != 3 || parts[2].size() != 2)
            return std::nullopt;
        day = parts[0];
        month = parts[1];
        year = parts[2];
        time = tokens[2];
    } else if (tokens.size() == 5 && !tokens[0].endsWith(u',')) {
        month = tokens[1];
        day = tokens[2];
        time = tokens[3];
        year = tokens[4];
    } else {
        return std::nullopt;
    }
    bool dayOK = false;
    bool yearOK = false;
    const int dayNumber = day.toInt(&dayOK);
    int yearNumber = year.toInt(&yearOK);
    const qsizetype monthIndex = months.indexOf(month);
    if (!dayOK || !yearOK || monthIndex < 0 || (year.size() != 2 && year.size() != 4))
        return std::nullopt;
    // RFC 850's two-digit year: 70 to 99 are of the last century.
    if (year.size() == 2)
        yearNumber += yearNumber < 70 ? 2000 : 1900;
    // The index counts from zero: "Nov" is found at 10 and becomes month 11. QDate and QTime do
    // the range checks, so 31 Feb or 25:00:00 is invalid here and the whole value is dropped.
    const QDate date(yearNumber, int(monthIndex) + 1, dayNumber);
    const QTime clock = QTime::fromString(time, QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !clock.isValid())
        return std::nullopt;
    return QDateTime(date, clock, QTimeZone::utc());
}

} // namespace

GraphError GraphError::http(int status, std::optional<QString> code, std::optional<QString> message)
{
    GraphError error(Kind::http);
    error.m_status = status;
    error.m_code = std::move(code);
    error.m_message = std::move(message);
    return error;
}

GraphError GraphError::network(int networkError, const QString &text)
{
    GraphError error(Kind::network);
    error.m_networkError = networkError;
    error.m_message = text;
    return error;
}

GraphError GraphError::decoding(const QString &text)
{
    GraphError error(Kind::decoding);
    error.m_message = text;
    return error;
}

GraphError GraphError::unreadableData()
{
    return decoding(
        QCoreApplication::translate("GraphError", "The data couldn’t be read because it isn’t in the correct format."));
}

GraphError GraphError::fromResponse(int status, const QByteArray &body, const QByteArray &retryAfter)
{
    GraphError error = fromBody(status, body);
    // With any other status the header is ignored and retryAfter() stays empty.
    if (status == 429 || status == 503)
        error.m_retryAfter = parseRetryAfter(retryAfter);
    return error;
}

std::optional<GraphError::RetryAfter> GraphError::parseRetryAfter(const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Digits only, since toLongLong() alone would also take a sign. "-5" or "1.5" goes on to the
    // date parser, which finds no known form in it, and the result is none.
    if (std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; })) {
        bool ok = false;
        const qint64 seconds = text.toLongLong(&ok);
        // More digits than a qint64 holds: a wait longer than anyone means.
        return RetryAfter { ok ? seconds : std::numeric_limits<qint64>::max(), std::nullopt };
    }
    if (const std::optional<QDateTime> date = parseHttpDate(QString::fromLatin1(text)))
        return RetryAfter { std::nullopt, *date };
    return std::nullopt;
}

QDateTime GraphError::RetryAfter::until(const QDateTime &now) const
{
    // A date is absolute: `now` plays no part, and the result may already lie in the past.
    if (date)
        return *date;
    // Bounded to a year: a larger count would overflow the time's arithmetic.
    constexpr qint64 year = qint64(366) * 24 * 60 * 60;
    // 120 seconds end two minutes after `now`, while the largest qint64 that parseRetryAfter() may
    // return is cut to 31,622,400 seconds. Negative counts become 0, and with neither seconds nor
    // a date the wait ends at `now`.
    return now.addSecs(std::clamp<qint64>(seconds.value_or(0), 0, year));
}

GraphError GraphError::retriedLater() const
{
    // Kind, status and code stay as they were, so a marked 404 is still isNotFound() but now also
    // isTransient(). The mark takes part in operator==, so the copy differs from an unmarked
    // original.
    GraphError error = *this;
    error.m_retriedLater = true;
    return error;
}

GraphError GraphError::fromBody(int status, const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return http(status);
    const QJsonValue inner = document.object().value(QLatin1String("error"));
    if (inner.isUndefined() || inner.isNull())
        return http(status);
    if (!inner.isObject())
        return http(status);
    const QJsonObject object = inner.toObject();
    // A member that is there with another type spoils the whole body.
    std::optional<QString> fields[2];
    const QLatin1String keys[2] = { QLatin1String("code"), QLatin1String("message") };
    for (int i = 0; i < 2; ++i) {
        // A missing key gives an undefined value, which like null leaves just that field empty: a
        // body with only a code keeps the code. The code is read first, yet a message of 5 after
        // it discards both.
        const QJsonValue value = object.value(keys[i]);
        if (value.isString())
            fields[i] = value.toString();
        else if (!value.isUndefined() && !value.isNull())
            return http(status);
    }
    return http(status, fields[0], fields[1]);
}

QString GraphError::errorDescription() const
{
    switch (m_kind) {
    case Kind::http:
        // The most specific text wins: the server's message, then its code, then a sentence with
        // the status. The server's words are passed on untranslated.
        if (m_message)
            return *m_message;
        if (m_code)
            return *m_code;
        return QCoreApplication::translate("GraphError", "Microsoft Graph request failed (%1).").arg(m_status);
    case Kind::notSignedIn:
        return QCoreApplication::translate("GraphError", "The Microsoft account needs to sign in again.");
    case Kind::invalidResponse:
        return QCoreApplication::translate("GraphError", "Microsoft returned an unexpected response.");
    case Kind::signInCancelled:
        return QCoreApplication::translate("GraphError", "Sign-in was cancelled.");
    case Kind::network:
    case Kind::decoding:
        return m_message.value_or(QString());
    }
    return QString();
}

bool GraphError::isTransient() const
{
    // The mark counts for every kind, so a marked decoding error is transient. An unmarked network
    // error is not; callers have to ask isNetwork() for that.
    return m_retriedLater || (m_kind == Kind::http && (m_status == 429 || m_status > 499));
}

bool GraphError::isNotFound() const
{
    return m_kind == Kind::http && m_status == 404;
}

bool GraphError::isGone() const
{
    if (m_kind != Kind::http)
        return false;
    if (m_status == 410)
        return true;
    // Some Graph services answer an expired delta token with 400 and one of
    // these codes instead.
    if (m_status != 400 || !m_code)
        return false;
    // A 400 with any code outside this list, or with none, does not count as an expired link.
    for (QLatin1String code : { QLatin1String("syncStateNotFound"), QLatin1String("syncStateInvalid"),
             QLatin1String("resyncRequired") }) {
        if (m_code->compare(code, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace kelvo
