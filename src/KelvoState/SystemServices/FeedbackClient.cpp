/*
 * Builds a feedback report as a JSON body, picks the address it goes to and posts it through the
 * HTTP transport. send() drives the rest: it asks endpoint() for the address, which reads the user
 * defaults anew each time, so a changed setting counts from the next report on. The transport's
 * result is then sorted into no error, a rejection with a status, or a failed transfer with its
 * message.
 */
#include "KelvoState/SystemServices/FeedbackClient.h"

#include "KelvoState/SystemServices/HttpTransport.h"
#include "KelvoState/SystemServices/OperatingSystemVersion.h"
#include "PersistenceKit/AppVersion.h"
#include "PersistenceKit/UserDefaults.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

namespace kelvo {

namespace {

// One JSON string with its quotes.
QByteArray jsonString(const QString &text)
{
    // The text is wrapped in an array of one element so that Qt does the escaping of quotes,
    // backslashes and control characters. Compact output adds no spaces, so cutting one byte at
    // each end takes off exactly the brackets: ["Hi"] becomes "Hi", quotes kept.
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return array.sliced(1, array.size() - 2);
}

} // namespace

QString FeedbackError::description() const
{
    if (kind == Kind::transfer)
        return transferMessage;
    return QCoreApplication::translate(
        "FeedbackClient", "The feedback service answered with status %1. Please try again later.")
        .arg(status);
}

FeedbackClient::Environment FeedbackClient::Environment::standard()
{
    return { kelvo::appVersion(), OperatingSystemVersion::description() };
}

QUrl FeedbackClient::defaultFeedbackURL()
{
    return QUrl(QStringLiteral("https://kelvo.app/api/feedback"));
}

std::optional<QUrl> FeedbackClient::httpsURL(const QUrl &url)
{
    // QUrl keeps the scheme in lower case whatever the text said.
    if (url.scheme().toLower() == u"https")
        return url;
    return std::nullopt;
}

QByteArray FeedbackClient::payload(
    const QString &message, const QString &email, const Environment &environment)
{
    // Written by hand: QJsonObject would sort the keys.
    return QByteArrayLiteral("{\"message\":") + jsonString(message) + QByteArrayLiteral(",\"email\":")
        + jsonString(email) + QByteArrayLiteral(",\"platform\":") + jsonString(platform)
        + QByteArrayLiteral(",\"appVersion\":") + jsonString(environment.appVersion)
        + QByteArrayLiteral(",\"osVersion\":") + jsonString(environment.osVersion) + '}';
}

FeedbackClient::FeedbackClient(UserDefaults &defaults, HttpTransport &transport, Environment environment)
    : m_defaults(defaults)
    , m_transport(transport)
    , m_environment(std::move(environment))
{ }

QUrl FeedbackClient::endpoint() const
{
    if (const std::optional<QString> configured = m_defaults.textValue(feedbackURLKey)) {
        // Strict parsing refuses text that the tolerant default would repair, such as a stray
        // percent sign; the default address is used then.
        const QUrl parsed(*configured, QUrl::StrictMode);
        if (!configured->isEmpty() && parsed.isValid()) {
            if (const std::optional<QUrl> url = httpsURL(parsed))
                return *url;
        }
    }
    return defaultFeedbackURL();
}

QCoro::Task<std::optional<FeedbackError>> FeedbackClient::send(QString message, QString email)
{
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = endpoint();
    request.headers = { { QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json") } };
    request.body = payload(message, email, m_environment);
    request.timeout = requestTimeout;
    // From here on only the local result is used. Reading a member after this await would break
    // the promise that a running send does not need the client.
    const HttpResult result = co_await m_transport.send(std::move(request));
    if (!result)
        co_return FeedbackError { FeedbackError::Kind::transfer, -1, result.error().message };
    const std::optional<int> status = result.response().status;
    if (status && *status >= 200 && *status <= 299)
        co_return std::nullopt;
    // A 404 gives rejected with 404; an answer without any status also counts as rejected and
    // gives -1.
    co_return FeedbackError { FeedbackError::Kind::rejected, status.value_or(-1), {} };
}

} // namespace kelvo
