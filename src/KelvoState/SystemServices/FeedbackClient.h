#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

namespace kelvo {

class HttpTransport;
class UserDefaults;

// Why feedback was not sent.
struct FeedbackError
{
    enum class Kind {
        rejected, // the service answered with a status outside 200-299
        transfer, // the request did not complete
    };

    Kind kind = Kind::rejected;
    // The HTTP status for rejected; -1 when the answer was no HTTP answer.
    int status = -1;
    // The network library's description for transfer.
    QString transferMessage;

    // The text the feedback pane shows.
    QString description() const;
};

// Sends the feedback form to the maker's web service, with the program's and
// the system's versions and nothing else. No retry, no queue, no log.
//
// The endpoint is "https://kelvo.app/api/feedback", unless the user default
// "settings.api.feedbackURL" holds an https URL (in any letter case); any
// other configured text falls back to the default without a word.
//
// Main thread only. The defaults and the transport must outlive the client;
// a send that runs on touches nothing of the client once its request left.
class FeedbackClient
{
public:
    // What a report says about the program and the system.
    struct Environment
    {
        // appVersion(): "0.1.0 (45)".
        QString appVersion;
        // OperatingSystemVersion::description().
        QString osVersion;

        static Environment standard();
    };

    static inline const QString feedbackURLKey = QStringLiteral("settings.api.feedbackURL");
    // Always "Linux".
    static inline const QString platform = QStringLiteral("Linux");
    static constexpr std::chrono::milliseconds requestTimeout { 30'000 };
    static QUrl defaultFeedbackURL();
    // The URL when its scheme is https, else none (also without a scheme).
    static std::optional<QUrl> httpsURL(const QUrl &url);
    // The JSON body: message, email (also when empty), platform, appVersion
    // and osVersion, in this order.
    static QByteArray payload(const QString &message, const QString &email, const Environment &environment);

    FeedbackClient(UserDefaults &defaults, HttpTransport &transport, Environment environment);

    // Where send() posts now.
    QUrl endpoint() const;
    // Posts the message and the reply address as they are given; none when
    // the service took them (any status from 200 to 299).
    QCoro::Task<std::optional<FeedbackError>> send(QString message, QString email);

private:
    UserDefaults &m_defaults;
    HttpTransport &m_transport;
    Environment m_environment;
};

} // namespace kelvo
