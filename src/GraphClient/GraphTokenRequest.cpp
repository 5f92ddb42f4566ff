/*
 * Sends a list of form fields as one POST and turns the reply into tokens or a GraphError. Each
 * stage returns early on failure: endpoint check, sending, status check, parsing.
 */
#include "GraphClient/GraphTokenRequest.h"

#include "GraphClient/GraphHttp.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace kelvo {

namespace {

// The identity platform refuses with {"error": "invalid_grant",
// "error_description": "AADSTS…"}, Graph with its own error body.
GraphError tokenError(int status, const QByteArray &body)
{
    // A body that is not a JSON object gives an empty object here, so it has no string code and
    // takes the fromResponse() path, as does an "error" that is itself an object.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonValue code = object.value(QLatin1String("error"));
    if (!code.isString())
        return GraphError::fromResponse(status, body);
    const QJsonValue description = object.value(QLatin1String("error_description"));
    return GraphError::http(status, code.toString(),
        description.isString() ? std::optional<QString>(description.toString()) : std::nullopt);
}

} // namespace

QStringList formURLEncoded(const TokenForm &form)
{
    QStringList fields;
    fields.reserve(form.size());
    // Encoding the value keeps the separators unambiguous: "a b&c" goes out as "a%20b%26c". Names
    // are not encoded, so they must hold no reserved characters. The encoded bytes are plain
    // ASCII, which makes fromLatin1() lossless.
    for (const auto &[name, value] : form)
        fields.append(name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return fields;
}

// Configuration and form are taken by value, so the coroutine holds its own copies while it is
// suspended in sendHttp().
QCoro::Task<GraphResult<TokenResponse>> requestTokens(
    QNetworkAccessManager *network, GraphConfiguration configuration, TokenForm form)
{
    const QUrl url = configuration.tokenURL();
    // Checked before the body is built, so no credentials leave for an endpoint the configuration
    // rejects.
    if (!configuration.isSecureEndpoint(url))
        co_return GraphError::invalidResponse();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = formURLEncoded(form).join(u'&').toUtf8();
    const GraphResult<HttpReply> reply = co_await sendHttp(
        network, request, QByteArrayLiteral("POST"), body, configuration.requestTimeout);
    if (!reply)
        co_return reply.error();
    if (reply.value().status < 200 || reply.value().status > 299)
        co_return tokenError(reply.value().status, reply.value().body);
    std::optional<TokenResponse> response = TokenResponse::fromJson(reply.value().body);
    if (!response)
        co_return GraphError::unreadableData();
    co_return std::move(*response);
}

} // namespace kelvo
