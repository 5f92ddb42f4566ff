#pragma once

#include "GraphClient/GraphConfiguration.h"
#include "GraphClient/GraphRecords.h"
#include "GraphClient/GraphResult.h"
#include "GraphClient/GraphTokens.h"

#include <QCoroTask>
#include <QDateTime>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace kelvo {

// Who signed in: the Graph user and the kind of account.
struct GraphAccountInfo
{
    QString id; // the user's Graph id
    QString username; // userPrincipalName, or "" when Graph gives none
    QString displayName; // displayName, else userPrincipalName, else "Microsoft account"
    // The id token's tenant is Microsoft's tenant of personal accounts. Shown
    // as a badge only; nothing is authorised by it.
    bool isPersonal = false;
};

// The outcome of one sign-in: the account and its first tokens.
struct GraphSignIn
{
    GraphAccountInfo account;
    GraphTokens tokens;
};

// The PKCE values of one sign-in (RFC 7636, S256).
struct PKCEPair
{
    QString verifier; // 86 base64url characters from 64 random bytes
    QString challenge; // 43 base64url characters: SHA-256 of the verifier
};

// Signs a user in to a Microsoft account with the authorization-code flow
// and PKCE against the tenant-independent endpoints, and reads who signed in.
//
// It shows no window: the caller hands it a web-authentication function that
// presents the authorize URL and returns the URL the browser was sent back to
// (on Linux the system browser and the program's own URL scheme; in tests a
// function that answers at once). Whatever error that function returns
// reaches the caller unchanged (signInCancelled for a cancel). It stores
// nothing: the caller keeps the tokens and the account.
//
// The verifier, the state, the code and the tokens live only in the call and
// are never logged. Main thread; several sign-ins may run at once.
class MicrosoftAuthenticator
{
public:
    // Presents `authorizeURL`, waits for the browser to come back to a URL
    // with `callbackScheme`, and returns that URL.
    using WebAuthentication = std::function<QCoro::Task<GraphResult<QUrl>>(QUrl authorizeURL, QString callbackScheme)>;

    // The "tid" of personal Microsoft accounts.
    static QString personalTenantID();

    explicit MicrosoftAuthenticator(GraphConfiguration configuration);

    const GraphConfiguration &configuration() const { return m_configuration; }
    // For tests: the clock from which the tokens' expiry is reckoned.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // A complete GraphSignIn, or the first error; never a partial result.
    QCoro::Task<GraphResult<GraphSignIn>> signIn(WebAuthentication webAuthentication) const;

    static PKCEPair makePKCE();
    // A new UUID in upper case with hyphens.
    static QString makeState();
    // The authority's authorize endpoint with its nine query items in order;
    // invalidResponse when no URL (or no secure one) can be formed.
    GraphResult<QUrl> authorizeURL(const QString &state, const QString &codeChallenge) const;
    // The code of a callback URL sent back for `state`: an "error" item is
    // GraphError::http(0, error, error_description); a missing or different
    // state, or a missing code, is invalidResponse.
    static GraphResult<QString> authorizationCode(const QUrl &callbackURL, const QString &state);
    // The "tid" claim of an ID token, unverified; none when the token is
    // missing or unreadable.
    static std::optional<QString> tenantID(const std::optional<QString> &idToken);
    // GET "/me" with the access token: no retry, no renewal. The token goes
    // only to the configured Graph host. `network` must outlive the call.
    static QCoro::Task<GraphResult<GraphUser>> fetchUser(
        QNetworkAccessManager *network, GraphConfiguration configuration, QString accessToken);

private:
    static QCoro::Task<GraphResult<GraphSignIn>> run(
        MicrosoftAuthenticator authenticator, WebAuthentication webAuthentication);

    GraphConfiguration m_configuration;
    std::function<QDateTime()> m_clock;
};

} // namespace kelvo
