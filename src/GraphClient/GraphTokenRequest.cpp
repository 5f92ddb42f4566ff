#include "GraphClient/GraphTokenRequest.h"

#include "GraphClient/GraphHttp.h"

#include <QUrl>

namespace kelvo {

QStringList formURLEncoded(const TokenForm &form)
{
    QStringList fields;
    fields.reserve(form.size());
    for (const auto &[name, value] : form)
        fields.append(name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return fields;
}

QCoro::Task<GraphResult<TokenResponse>> requestTokens(
    QNetworkAccessManager *network, GraphConfiguration configuration, TokenForm form)
{
    const QUrl url = configuration.tokenURL();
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
        co_return GraphError::fromResponse(reply.value().status, reply.value().body);
    std::optional<TokenResponse> response = TokenResponse::fromJson(reply.value().body);
    if (!response)
        co_return GraphError::unreadableData();
    co_return std::move(*response);
}

} // namespace kelvo
