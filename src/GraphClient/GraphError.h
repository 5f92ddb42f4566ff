#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace kelvo {

// How a Microsoft Graph operation, the session or the sign-in failed, with a
// text the user can read (errorDescription()).
//
// The first four kinds are the client's own. `network` stands for a failure of
// the network stack itself (no connection, the request timeout, an aborted
// request) and `decoding` for a reply that the caller chose not to treat as
// invalidResponse (a token reply that is not a token, for example); both
// carry the text of the layer that failed.
class GraphError
{
public:
    enum class Kind { http, notSignedIn, invalidResponse, signInCancelled, network, decoding };

    // invalidResponse: what a result holds before anything was received.
    GraphError() = default;

    static GraphError http(int status, std::optional<QString> code = std::nullopt,
        std::optional<QString> message = std::nullopt);
    static GraphError notSignedIn() { return GraphError(Kind::notSignedIn); }
    static GraphError invalidResponse() { return GraphError(Kind::invalidResponse); }
    static GraphError signInCancelled() { return GraphError(Kind::signInCancelled); }
    // `networkError` is a QNetworkReply::NetworkError; `text` its description.
    static GraphError network(int networkError, const QString &text);
    static GraphError decoding(const QString &text);
    // A 2xx reply that is not the record expected, in the decoder's words.
    static GraphError unreadableData();

    // Always an `http` error with `status`. Code and message come from Graph's
    // error body ({"error": {"code": …, "message": …}}); a body that is empty,
    // not JSON, or of another shape (such as the identity platform's
    // {"error": "invalid_grant", …}) gives neither. For 429 and 503 the
    // Retry-After header (`retryAfter`, its raw value) is read as retryAfter().
    static GraphError fromResponse(int status, const QByteArray &body, const QByteArray &retryAfter = QByteArray());

    // How long Graph asked the client to wait before it sends again: a number
    // of seconds, or a time of day (an HTTP date). A value that is neither is
    // ignored.
    struct RetryAfter
    {
        std::optional<qint64> seconds;
        std::optional<QDateTime> date; // UTC

        // The time the wait ends, counted from `now`.
        QDateTime until(const QDateTime &now) const;
        friend bool operator==(const RetryAfter &, const RetryAfter &) = default;
    };
    static std::optional<RetryAfter> parseRetryAfter(const QByteArray &value);

    // The same error, to be retried later as throttling and server errors
    // are: it says nothing final about the request (a reply to a read that
    // cannot be read, a "not found" for a list that is still listed).
    GraphError retriedLater() const;

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    const std::optional<QString> &code() const { return m_code; }
    const std::optional<QString> &message() const { return m_message; }
    int networkError() const { return m_networkError; }
    const std::optional<RetryAfter> &retryAfter() const { return m_retryAfter; }

    // The user-facing text of the error.
    QString errorDescription() const;

    // Throttling (429), a server error (above 499), or an error marked
    // retriedLater().
    bool isTransient() const;
    // Marked retriedLater(): a failure of the one item the request was about,
    // not of the service as a whole.
    bool isRetriedLater() const { return m_retriedLater; }
    bool isNotFound() const;
    // How Graph answers an expired delta link: 410, or 400 with the code
    // "syncStateNotFound", "syncStateInvalid" or "resyncRequired".
    bool isGone() const;
    bool isNetwork() const { return m_kind == Kind::network; }

    friend bool operator==(const GraphError &, const GraphError &) = default;

private:
    static GraphError fromBody(int status, const QByteArray &body);
    explicit GraphError(Kind kind)
        : m_kind(kind)
    { }

    Kind m_kind = Kind::invalidResponse;
    int m_status = 0;
    std::optional<QString> m_code;
    std::optional<QString> m_message;
    int m_networkError = 0;
    std::optional<RetryAfter> m_retryAfter;
    bool m_retriedLater = false;
};

} // namespace kelvo
