#include "GraphClient/GraphError.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvo {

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

GraphError GraphError::fromResponse(int status, const QByteArray &body)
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
    return m_kind == Kind::http && (m_status == 429 || m_status > 499);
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
    for (QLatin1String code : { QLatin1String("syncStateNotFound"), QLatin1String("syncStateInvalid"),
             QLatin1String("resyncRequired") }) {
        if (m_code->compare(code, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace kelvo
