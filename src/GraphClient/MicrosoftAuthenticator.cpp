/*
 * Runs one sign-in as a coroutine, with the PKCE verifier and the state as its locals. The state
 * and the hashed verifier go out in the authorize URL; the callback must bring the same state back
 * before its code counts, and the code is then exchanged together with the plain verifier. The
 * access token from that exchange reads the user's profile, and only when this also succeeds is a
 * sign-in returned. Each step yields a GraphResult, and the first failure ends the run.
 */
#include "GraphClient/MicrosoftAuthenticator.h"

#include "GraphClient/GraphHttp.h"
#include "GraphClient/GraphTokenRequest.h"
#include "GraphClient/SignInErrorText.h"
#include "PersistenceKit/UuidString.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <memory>

namespace kelvo {

namespace {

// The URL-safe alphabet without "=" padding, so the text needs no escaping in a query.
QString base64url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The first value of the item `name`; an item without a value counts as absent.
std::optional<QString> firstValue(const QList<std::pair<QString, QString>> &items, const QString &name)
{
    for (const auto &[key, value] : items) {
        // The first match decides: when it is empty, a later item of the same name is not looked
        // at.
        if (key == name)
            return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    }
    return std::nullopt;
}

// A refusal of the identity platform (an OAuth error code such as
// "invalid_request") in words; other errors as they are.
GraphError inWords(const GraphError &error, const GraphConfiguration &configuration)
{
    // Errors of another kind, or without a code, pass through untouched. The refusal from a
    // callback URL has status 0 but is of kind http, so it is put into words as well.
    if (error.kind() != GraphError::Kind::http || !error.code())
        return error;
    return GraphError::http(
        error.status(), error.code(), signInErrorText(*error.code(), error.message(), configuration.redirectURI));
}

// Spelled out, so that the compiler does not see the promise's result take
// a bare error (GCC 12 then warns of an uninitialised sign-in).
GraphResult<GraphSignIn> failed(GraphError error)
{
    return GraphResult<GraphSignIn>(std::move(error));
}

} // namespace

QString MicrosoftAuthenticator::personalTenantID()
{
    return QStringLiteral("9188040d-6c67-4c5b-b112-36a304b66dad");
}

MicrosoftAuthenticator::MicrosoftAuthenticator(GraphConfiguration configuration)
    : m_configuration(std::move(configuration))
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{ }

PKCEPair MicrosoftAuthenticator::makePKCE()
{
    QByteArray bytes(64, Qt::Uninitialized);
    // The verifier must be impossible to guess, so its bytes come from the operating system's
    // random source. bounded(256) gives 0 to 255, the full range of a byte.
    QRandomGenerator *random = QRandomGenerator::system();
    for (char &byte : bytes)
        byte = char(random->bounded(256));
    PKCEPair pair;
    // Base64 turns 64 bytes into 88 characters, two of them padding, which leaves 86. The 32 bytes
    // of the hash give 44 with one padding character, which leaves 43.
    pair.verifier = base64url(bytes);
    // The hash is taken over the verifier's text, not over the 64 raw bytes: the server receives
    // only the text and repeats the same computation on it.
    pair.challenge = base64url(QCryptographicHash::hash(pair.verifier.toUtf8(), QCryptographicHash::Sha256));
    return pair;
}

QString MicrosoftAuthenticator::makeState()
{
    return uuidString(QUuid::createUuid());
}

GraphResult<QUrl> MicrosoftAuthenticator::authorizeURL(const QString &state, const QString &codeChallenge) const
{
    const QList<std::pair<QString, QString>> items { { QStringLiteral("client_id"), m_configuration.clientID },
        { QStringLiteral("response_type"), QStringLiteral("code") },
        { QStringLiteral("redirect_uri"), m_configuration.redirectURI },
        { QStringLiteral("response_mode"), QStringLiteral("query") },
        { QStringLiteral("scope"), GraphConfiguration::scopes() }, { QStringLiteral("state"), state },
        { QStringLiteral("prompt"), QStringLiteral("select_account") },
        { QStringLiteral("code_challenge"), codeChallenge },
        { QStringLiteral("code_challenge_method"), QStringLiteral("S256") } };
    QStringList query;
    // The query is joined by hand to control the escaping: ":" and "/" stay readable in the
    // redirect URI, while a space between two scopes becomes "%20" and a "&" inside a value cannot
    // start a new item.
    for (const auto &[name, value] : items)
        query.append(name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value, ":/")));
    const QUrl endpoint = m_configuration.authorizeURL();
    const QUrl url(endpoint.toString() + u'?' + query.join(u'&'), QUrl::StrictMode);
    // Checked on the finished URL, before anyone can present it.
    if (!url.isValid() || !m_configuration.isSecureEndpoint(url))
        return GraphError::invalidResponse();
    return url;
}

GraphResult<QString> MicrosoftAuthenticator::authorizationCode(const QUrl &callbackURL, const QString &state)
{
    const QList<std::pair<QString, QString>> items
        = QUrlQuery(callbackURL).queryItems(QUrl::FullyDecoded);
    // A refusal is looked for first, because such a callback carries no code and would otherwise
    // end as a plain invalidResponse, losing the reason.
    if (const std::optional<QString> error = firstValue(items, QStringLiteral("error")))
        return GraphError::http(0, error, firstValue(items, QStringLiteral("error_description")));
    const std::optional<QString> sentState = firstValue(items, QStringLiteral("state"));
    const std::optional<QString> code = firstValue(items, QStringLiteral("code"));
    // The state ties the callback to this very request. A callback with another state is refused
    // even when it has a code.
    if (!sentState || *sentState != state || !code)
        return GraphError::invalidResponse();
    return *code;
}

std::optional<QString> MicrosoftAuthenticator::tenantID(const std::optional<QString> &idToken)
{
    if (!idToken)
        return std::nullopt;
    // A token has the form header.payload.signature, and the claims are in the second piece. Two
    // pieces are enough here, since the signature is not read.
    const QStringList pieces = idToken->split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    QString claims = pieces.at(1);
    // The decoder below is called with the standard alphabet, so the URL-safe characters are
    // mapped back and the padding is restored. A payload of 6 characters gets two "=", one of 8
    // gets none.
    claims.replace(u'-', u'+').replace(u'_', u'/');
    while (claims.size() % 4 != 0)
        claims.append(u'=');
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(claims.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Bad Base64, a payload that is not a JSON object and a "tid" that is not a string all end as
    // none, so the caller has one case to handle.
    if (!decoded)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue tid = document.object().value(QLatin1String("tid"));
    if (!tid.isString())
        return std::nullopt;
    return tid.toString();
}

// The configuration and the token are taken by value, so the coroutine still has them after it was
// suspended. Only `network` is borrowed.
QCoro::Task<GraphResult<GraphUser>> MicrosoftAuthenticator::fetchUser(
    QNetworkAccessManager *network, GraphConfiguration configuration, QString accessToken)
{
    // "/me" is appended as text: a base ending in "/v1.0" gives "/v1.0/me". The base should
    // therefore not end in a slash.
    const QUrl url(configuration.graphBaseURL.toString() + QStringLiteral("/me"), QUrl::StrictMode);
    // This check has to come before the Authorization header is set, so that the token is never
    // put on a request to another host.
    if (!url.isValid() || !configuration.isGraphURL(url))
        co_return GraphError::invalidResponse();
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + accessToken.toUtf8());
    const GraphResult<HttpReply> reply
        = co_await sendHttp(network, request, QByteArrayLiteral("GET"), {}, configuration.requestTimeout);
    if (!reply)
        co_return reply.error();
    const int status = reply.value().status;
    if (status < 200 || status > 299)
        co_return GraphError::fromResponse(status, reply.value().body);
    std::optional<GraphUser> user = decodeGraphReply<GraphUser>(reply.value().body);
    if (!user)
        co_return GraphError::unreadableData();
    co_return std::move(*user);
}

QCoro::Task<GraphResult<GraphSignIn>> MicrosoftAuthenticator::signIn(WebAuthentication webAuthentication) const
{
    // The coroutine works on a copy, so the authenticator may be a temporary.
    return run(*this, std::move(webAuthentication));
}

QCoro::Task<GraphResult<GraphSignIn>> MicrosoftAuthenticator::run(
    MicrosoftAuthenticator authenticator, WebAuthentication webAuthentication)
{
    // Refers to the coroutine's own copy of the authenticator, which lives as long as the
    // coroutine does, so it stays valid across every co_await below.
    const GraphConfiguration &configuration = authenticator.m_configuration;
    const PKCEPair pkce = makePKCE();
    const QString state = makeState();
    const GraphResult<QUrl> url = authenticator.authorizeURL(state, pkce.challenge);
    if (!url)
        co_return failed(url.error());

    // The coroutine is suspended here for as long as the user takes. The caller's own error is
    // passed on without inWords().
    const GraphResult<QUrl> callback = co_await webAuthentication(url.value(), configuration.callbackScheme());
    if (!callback)
        co_return failed(callback.error());
    const GraphResult<QString> code = authorizationCode(callback.value(), state);
    if (!code)
        co_return failed(inWords(code.error(), configuration));

    // The sign-in's own connection; redirects may not carry a token elsewhere.
    auto network = std::make_unique<QNetworkAccessManager>();
    network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // The redirect URI has to be the one sent in the authorize URL, and the verifier the one whose
    // hash was sent there; otherwise the server refuses the code.
    const TokenForm form { { QStringLiteral("client_id"), configuration.clientID },
        { QStringLiteral("grant_type"), QStringLiteral("authorization_code") },
        { QStringLiteral("code"), code.value() }, { QStringLiteral("redirect_uri"), configuration.redirectURI },
        { QStringLiteral("code_verifier"), pkce.verifier }, { QStringLiteral("scope"), GraphConfiguration::scopes() } };
    const GraphResult<TokenResponse> reply = co_await requestTokens(network.get(), configuration, form);
    if (!reply)
        co_return failed(inWords(reply.error(), configuration));
    // Without a refresh token the sign-in could not be renewed later, so such a reply counts as a
    // failure although it holds an access token.
    if (!reply.value().refreshToken)
        co_return failed(GraphError::invalidResponse());

    GraphSignIn signIn;
    signIn.tokens.accessToken = reply.value().accessToken;
    signIn.tokens.refreshToken = *reply.value().refreshToken;
    signIn.tokens.expiresAt = reply.value().expiresAt(authenticator.m_clock());
    // An absent tenant compares unequal to the constant, so a missing or unreadable ID token gives
    // false rather than an error.
    signIn.account.isPersonal = tenantID(reply.value().idToken) == personalTenantID();

    const GraphResult<GraphUser> user = co_await fetchUser(network.get(), configuration, signIn.tokens.accessToken);
    if (!user)
        co_return failed(user.error());
    signIn.account.id = user.value().id;
    signIn.account.username = user.value().userPrincipalName.value_or(QString());
    // The fallbacks apply to absent values only; a display name that is present but empty is kept
    // as it is.
    signIn.account.displayName = user.value().displayName.value_or(
        user.value().userPrincipalName.value_or(QCoreApplication::translate("MicrosoftAuthenticator", "Microsoft account")));
    co_return signIn;
}

} // namespace kelvo
