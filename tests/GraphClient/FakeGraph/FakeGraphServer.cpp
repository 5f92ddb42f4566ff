/*
 * Answers OAuth sign-in and Microsoft Graph To Do requests over HTTP from state held in memory, so
 * a client can be tested without the real service. Requests enter at handle(), which sends sign-in
 * and upload paths to their own handlers and lets the rest through to the lists and tasks only
 * with a bearer token that was issued here. Test code changes the same lists and tasks directly,
 * as if another device had edited them. A change to a task stamps it with a new sequence number,
 * and delta rounds find changes by comparing that number with the one in the client's token. The
 * fault builders near the end just describe failing answers and leave the stored state alone.
 */
#include "FakeGraph/FakeGraphServer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSet>
#include <QTimeZone>

namespace kelvo::test {

namespace {

QByteArray toJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Graph's error body, with the inner error every Graph answer carries.
QByteArray graphErrorBody(const QString &code, const QString &message)
{
    // The instant is in UTC, so the ISO text ends in "Z", as in "2024-03-01T09:30:00Z".
    const QString date = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    return toJson(QJsonObject { { QStringLiteral("error"),
        QJsonObject { { QStringLiteral("code"), code }, { QStringLiteral("message"), message },
            { QStringLiteral("innerError"),
                QJsonObject { { QStringLiteral("date"), date },
                    { QStringLiteral("request-id"), QStringLiteral("b2bb1f2e-7a43-4c4e-9a3c-2f9e1c0d4a11") },
                    { QStringLiteral("client-request-id"), QStringLiteral("b2bb1f2e-7a43-4c4e-9a3c-2f9e1c0d4a11") } } } } } });
}

// Wraps the body in an HTTP answer. The fault builders call graphErrorBody() directly instead,
// because a FaultScript takes its status, headers and body separately.
HttpResponse graphError(int status, const QString &code, const QString &message)
{
    return HttpResponse::json(status, graphErrorBody(code, message));
}

// Carries the same code and message as notFoundFault(), so a client can't tell a missing object
// from a scripted 404 by the body.
HttpResponse notFound()
{
    return graphError(404, QStringLiteral("ErrorItemNotFound"),
        QStringLiteral("The specified object was not found in the store."));
}

// Also answers unsupported methods and path segments, so those come back as 400 and not as 405 or
// 404.
HttpResponse badRequest(const QString &message)
{
    return graphError(400, QStringLiteral("invalidRequest"), message);
}

// OAuth errors are flat: "error" is a string here, while in a Graph error it is an object. A
// client needs to read the two shapes differently.
HttpResponse oauthError(const QString &error, const QString &description)
{
    return HttpResponse::json(400,
        toJson(QJsonObject { { QStringLiteral("error"), error },
            { QStringLiteral("error_description"), description } }));
}

// The URL-safe alphabet without "=" padding is what PKCE challenges and JWT segments use.
// handleToken() compares challenges as text, so padding here would make each comparison fail: a
// SHA-256 hash gives 43 characters, not 44.
QByteArray base64url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Form fields of an x-www-form-urlencoded body.
QHash<QString, QString> parseForm(const QByteArray &body)
{
    QHash<QString, QString> form;
    for (const QByteArray &pair : body.split('&')) {
        // Splitting an empty body still gives one empty piece, and so does a doubled or trailing
        // "&".
        if (pair.isEmpty())
            continue;
        // Just the first "=" separates, so a value may contain more of them. A pair without "=" is
        // a name with an empty value.
        const qsizetype equals = pair.indexOf('=');
        QByteArray name = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // Plus signs become spaces before percent-decoding, so that an encoded plus survives:
        // "a+b%2Bc" gives "a b+c". In the other order both would turn into spaces.
        name.replace('+', ' ');
        value.replace('+', ' ');
        // A name that is sent twice keeps its last value.
        form.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
            QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return form;
}

// A zone as Graph names them: IANA ("Europe/Berlin") or Windows
// ("W. Europe Standard Time"); invalid when it is neither.
QTimeZone graphZone(const QString &name)
{
    // The name is tried as an IANA id first and translated from a Windows name after that. An
    // unknown name has no translation and ends as an invalid QTimeZone, which storedDateTime()
    // takes as a reason to refuse the value.
    const QByteArray id = name.toUtf8();
    if (QTimeZone::isTimeZoneIdAvailable(id))
        return QTimeZone(id);
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(id);
    return iana.isEmpty() ? QTimeZone() : QTimeZone(iana);
}

// Graph writes date-times with seven fractional digits.
QString graphDateTimeText(const QDateTime &instant)
{
    // The fraction is fixed text, so milliseconds are dropped. There is no zone suffix, because a
    // dateTimeTimeZone names its zone in a separate member. Half past nine on 1 March 2024 gives
    // "2024-03-01T09:30:00.0000000".
    return instant.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QStringLiteral(".0000000");
}

// A written dateTimeTimeZone as Graph keeps it: the instant in UTC. A due
// date keeps only its day: Graph drops the time it is sent and stores
// midnight of that day in the named zone (its documented example: a due date
// sent as 16:00 Eastern comes back as 04:00 UTC). None for a value of the
// wrong shape or an unknown zone.
std::optional<QJsonObject> storedDateTime(const QJsonValue &value, bool dayOnly)
{
    // For a value that is no object this is an empty object, so the reads before the type check
    // below do no harm. The minimum of 19 characters is the length of "yyyy-MM-ddTHH:mm:ss".
    const QJsonObject object = value.toObject();
    const QString text = object.value(QStringLiteral("dateTime")).toString();
    if (!value.isObject() || !object.value(QStringLiteral("dateTime")).isString()
        || !object.value(QStringLiteral("timeZone")).isString() || text.size() < 19)
        return std::nullopt;
    const QTimeZone zone = graphZone(object.value(QStringLiteral("timeZone")).toString());
    // Characters 0 to 9 are the date and 11 to 18 the time. What follows, a fraction or a "Z", is
    // ignored, since the zone comes from the timeZone member.
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    // Midnight is taken in the named zone and not in UTC, so the stored day can differ from the
    // sent one: 2024-07-10T16:00:00 in Europe/Berlin becomes 00:00 at +02:00 and is stored as
    // 2024-07-09T22:00:00.0000000 UTC.
    const QTime time = dayOnly ? QTime(0, 0) : QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (!zone.isValid() || !date.isValid() || !time.isValid())
        return std::nullopt;
    // A wall time the zone skips is the first one after the gap.
    QDateTime local(date, time, zone);
    // Tries later times in steps of a quarter hour, up to three hours on. If 02:30 on 2024-03-31
    // in Europe/Berlin is reported as invalid, 02:45 is tried next and then 03:00, which exists
    // and is 01:00 UTC. A valid time skips the loop.
    for (int minutes = 15; !local.isValid() && minutes <= 3 * 60; minutes += 15)
        local = QDateTime(date, time.addSecs(minutes * 60), zone);
    const QDateTime instant = local.toUTC();
    return QJsonObject { { QStringLiteral("dateTime"), graphDateTimeText(instant) },
        { QStringLiteral("timeZone"), QStringLiteral("UTC") } };
}

// The task members that hold a dateTimeTimeZone object. patchTask() turns them into UTC on the way
// in and taskJson() into the answer zone on the way out, so a new member of this kind belongs here
// for both. The created and last-modified stamps are plain strings and stay in UTC.
const QStringList dateTimeMembers { QStringLiteral("dueDateTime"), QStringLiteral("reminderDateTime"),
    QStringLiteral("completedDateTime"), QStringLiteral("startDateTime") };

// Graph fills in every member of a recurrence it stores.
QJsonObject filledRecurrence(const QJsonObject &recurrence)
{
    // A missing pattern or range reads as an empty object and is then filled with defaults. The
    // pattern's "type" has no default, so it appears just when the client sent one.
    QJsonObject pattern = recurrence.value(QStringLiteral("pattern")).toObject();
    const QJsonObject patternDefaults { { QStringLiteral("interval"), 1 }, { QStringLiteral("month"), 0 },
        { QStringLiteral("dayOfMonth"), 0 }, { QStringLiteral("daysOfWeek"), QJsonArray() },
        { QStringLiteral("firstDayOfWeek"), QStringLiteral("sunday") }, { QStringLiteral("index"), QStringLiteral("first") } };
    for (auto it = patternDefaults.begin(); it != patternDefaults.end(); ++it) {
        // Fills gaps alone: a member that was sent keeps its value, even if it equals null.
        if (!pattern.contains(it.key()))
            pattern.insert(it.key(), it.value());
    }
    QJsonObject range = recurrence.value(QStringLiteral("range")).toObject();
    const QJsonObject rangeDefaults { { QStringLiteral("type"), QStringLiteral("noEnd") },
        { QStringLiteral("endDate"), QStringLiteral("0001-01-01") },
        { QStringLiteral("recurrenceTimeZone"), QString() }, { QStringLiteral("numberOfOccurrences"), 0 } };
    for (auto it = rangeDefaults.begin(); it != rangeDefaults.end(); ++it) {
        if (!range.contains(it.key()))
            range.insert(it.key(), it.value());
    }
    // Built anew from the two parts, so any other member of the sent recurrence is dropped.
    return { { QStringLiteral("pattern"), pattern }, { QStringLiteral("range"), range } };
}

} // namespace

FakeGraphServer::FakeGraphServer(QObject *parent)
    : QObject(parent)
{
    // Set in the constructor and thus ahead of listen(), so no request can arrive while there is
    // no handler.
    m_http.setHandler([this](const HttpRequest &request) { return handle(request); });
}

FakeGraphServer::~FakeGraphServer() = default;

bool FakeGraphServer::listen()
{
    // The base URL is read after listening has succeeded, because the upload links have to lead
    // back to the running server. A base that is already set is kept.
    if (!m_http.listen())
        return false;
    if (m_uploadBase.isEmpty())
        m_uploadBase = QUrl(m_http.baseURL().toString() + QStringLiteral("/upload/"));
    return true;
}

// The base for the sign-in endpoints: with "/oauth2/v2.0/token" or "/oauth2/v2.0/authorize"
// appended it gives the paths that handle() compares with.
QUrl FakeGraphServer::authority() const
{
    return QUrl(m_http.baseURL().toString() + QStringLiteral("/common"));
}

// Has to agree with the "/v1.0/" prefix that handle() tests and cuts off. handleDelta() also
// builds its links from it.
QUrl FakeGraphServer::graphBaseURL() const
{
    return QUrl(m_http.baseURL().toString() + QStringLiteral("/v1.0"));
}

// The counter is shared with codes and tokens, so a number is not used twice, whatever the kind.
// With the counter at 6, makeID("task") gives "AAMkADtask-7Ag=".
QString FakeGraphServer::makeID(const char *kind)
{
    // Graph's ids are Base64 text with "-" and "=" in them.
    return QStringLiteral("AAMkAD%1-%2Ag=").arg(QLatin1String(kind)).arg(++m_idCounter);
}

// The clock gives milliseconds and the pattern adds four zeros, which makes the seven digits Graph
// writes: "2024-03-01T09:30:00.1230000Z". patchTask() relies on the "Z" being the last character.
QString FakeGraphServer::now() const
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'0000Z'"));
}

// --- identity ---------------------------------------------------------------

void FakeGraphServer::setUser(const QString &id, const std::optional<QString> &displayName,
    const std::optional<QString> &userPrincipalName)
{
    // The id is given out twice: by "/me" and as the "oid" claim of the id token. A name without a
    // value is left out of the "/me" answer and not sent as null.
    m_userID = id;
    m_displayName = displayName;
    m_userPrincipalName = userPrincipalName;
}

void FakeGraphServer::setAuthorizeError(
    const std::optional<QString> &error, const std::optional<QString> &description)
{
    // While an error is set, authorize() answers with it and hands out no codes. Setting none
    // brings normal sign-in back. A description without an error has no effect.
    m_authorizeError = error;
    m_authorizeErrorDescription = description;
}

FakeGraphServer::Tokens FakeGraphServer::issueTokens()
{
    // Gives a test a signed-in state without going through the authorization endpoint. The tokens
    // go into the same sets that handle() and handleToken() look in, so they work like tokens from
    // a real exchange. Earlier tokens stay valid.
    Tokens tokens;
    tokens.accessToken = QStringLiteral("access-%1").arg(++m_idCounter);
    tokens.refreshToken = QStringLiteral("refresh-%1").arg(++m_idCounter);
    // The lifetime is just told to the client. Nothing here counts it down: an access token works
    // until revokeAccessTokens() clears the set.
    tokens.expiresIn = m_lifetime;
    m_accessTokens.insert(tokens.accessToken);
    m_refreshTokens.insert(tokens.refreshToken);
    m_lastRefreshToken = tokens.refreshToken;
    return tokens;
}

void FakeGraphServer::revokeAccessTokens()
{
    // The next Graph request with an old token gets a 401, while refresh tokens keep working. A
    // test can thus force a refresh without waiting.
    m_accessTokens.clear();
}

void FakeGraphServer::revokeRefreshToken(const QString &refreshToken)
{
    // A later refresh with this token gets "invalid_grant". An unknown token changes nothing.
    m_refreshTokens.remove(refreshToken);
}

// Plays the browser and the user in one step: it takes the URL a client would open and returns the
// redirect the client would receive. Tests can call it directly, and handleAuthorize() uses it for
// requests over HTTP.
QUrl FakeGraphServer::authorize(const QUrl &authorizeURL)
{
    const QUrlQuery query(authorizeURL);
    auto item = [&query](const char *name) { return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
    QUrl callback(item("redirect_uri"));
    QUrlQuery reply;
    // A scripted error comes before the checks, so it is returned even for a request that is
    // itself malformed.
    if (m_authorizeError) {
        reply.addQueryItem(QStringLiteral("error"), *m_authorizeError);
        if (m_authorizeErrorDescription)
            reply.addQueryItem(QStringLiteral("error_description"), *m_authorizeErrorDescription);
    } else if (item("response_type") != u"code" || item("code_challenge_method") != u"S256"
        || item("code_challenge").isEmpty() || item("client_id") != m_clientID) {
        // A wrong response type, a missing S256 challenge or an unknown client is reported on the
        // redirect, as a query item, and not as an HTTP error.
        reply.addQueryItem(QStringLiteral("error"), QStringLiteral("invalid_request"));
    } else {
        // The redirect URI and the challenge are kept with the code, because handleToken() has to
        // compare them with what the client sends in the second step.
        const QString code = QStringLiteral("code-%1").arg(++m_idCounter);
        m_codes.insert(code, { item("client_id"), item("redirect_uri"), item("code_challenge") });
        reply.addQueryItem(QStringLiteral("code"), code);
    }
    // The state goes back unchanged with codes and errors alike, as the client uses it to match
    // the reply to its request. It is left out when none was sent.
    if (query.hasQueryItem(QStringLiteral("state")))
        reply.addQueryItem(QStringLiteral("state"), item("state"));
    callback.setQuery(reply);
    return callback;
}

HttpResponse FakeGraphServer::handleAuthorize(const HttpRequest &request)
{
    // The target is a path with its query, so the server's base has to be put in front before
    // authorize() can read it as a URL.
    QUrl url(m_http.baseURL().toString() + QString::fromUtf8(request.target));
    const QUrl callback = authorize(url);
    return { 302, { { "Location", callback.toEncoded() } }, {} };
}

// Registers the access token itself, but not the refresh token: the caller has to put that into
// m_refreshTokens first. An empty argument leaves "refresh_token" out of the reply, which tells
// the client to go on using the one it has.
HttpResponse FakeGraphServer::tokenReply(const QString &refreshToken)
{
    const QString accessToken = QStringLiteral("access-%1").arg(++m_idCounter);
    m_accessTokens.insert(accessToken);
    QJsonObject reply { { QStringLiteral("token_type"), QStringLiteral("Bearer") },
        { QStringLiteral("scope"), QStringLiteral("User.Read Tasks.ReadWrite") },
        { QStringLiteral("expires_in"), m_lifetime }, { QStringLiteral("ext_expires_in"), m_lifetime },
        { QStringLiteral("access_token"), accessToken } };
    if (!refreshToken.isEmpty())
        reply.insert(QStringLiteral("refresh_token"), refreshToken);
    // An id token is sent just when a tenant is set. It is a JWT with three segments, the last of
    // them empty, because "alg" is "none" and there is no signature. That explains the trailing
    // dot.
    if (m_tenantID) {
        const QByteArray header = base64url(R"({"alg":"none","typ":"JWT"})");
        const QByteArray claims = base64url(toJson(QJsonObject { { QStringLiteral("tid"), *m_tenantID },
            { QStringLiteral("oid"), m_userID }, { QStringLiteral("ver"), QStringLiteral("2.0") } }));
        reply.insert(QStringLiteral("id_token"), QString::fromLatin1(header + '.' + claims + '.'));
    }
    return HttpResponse::json(200, toJson(reply));
}

HttpResponse FakeGraphServer::handleToken(const HttpRequest &request)
{
    // Counted ahead of all checks, so refused requests are part of the number too.
    ++m_tokenRequests;
    if (m_rejectClient) {
        // The identity platform's answer when it does not take the client as
        // it authenticates (here: a registration that wants a secret).
        return HttpResponse::json(401,
            toJson(QJsonObject { { QStringLiteral("error"), QStringLiteral("invalid_client") },
                { QStringLiteral("error_description"),
                    QStringLiteral("AADSTS7000218: The request body must contain the following parameter: "
                                   "'client_assertion' or 'client_secret'. Trace ID: "
                                   "0f6c3a7e-2b1d-4c55-9d3e-8a7b6c5d4e3f Correlation ID: "
                                   "6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d Timestamp: 2024-10-23 22:00:00Z") },
                { QStringLiteral("error_codes"), QJsonArray { 7000218 } },
                { QStringLiteral("timestamp"), QStringLiteral("2024-10-23 22:00:00Z") },
                { QStringLiteral("trace_id"), QStringLiteral("0f6c3a7e-2b1d-4c55-9d3e-8a7b6c5d4e3f") },
                { QStringLiteral("correlation_id"), QStringLiteral("6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d") },
                { QStringLiteral("error_uri"), QStringLiteral("https://login.microsoftonline.com/error?code=7000218") } }));
    }
    if (request.method != "POST")
        return oauthError(QStringLiteral("invalid_request"), QStringLiteral("The token endpoint takes POST."));
    const QHash<QString, QString> form = parseForm(request.body);
    // The client is named in the form body. A public client has no secret, so an Authorization
    // header is refused below even when the rest of the request is right.
    if (form.value(QStringLiteral("client_id")) != m_clientID)
        return oauthError(QStringLiteral("unauthorized_client"), QStringLiteral("Unknown client."));
    if (request.hasHeader("authorization"))
        return oauthError(QStringLiteral("invalid_request"), QStringLiteral("A public client sends no credentials."));
    const QString grant = form.value(QStringLiteral("grant_type"));
    if (grant == u"authorization_code") {
        const auto code = m_codes.constFind(form.value(QStringLiteral("code")));
        if (code == m_codes.constEnd())
            return oauthError(QStringLiteral("invalid_grant"), QStringLiteral("The code is unknown or used."));
        // Copied because erase() destroys the entry the iterator points to. The code is used up
        // before the verifier and the redirect URI are checked, so a failed attempt spends it as
        // well, and a retry with the same code gets "invalid_grant".
        const AuthorizationCode issued = *code;
        m_codes.erase(code);
        const QByteArray verifier = form.value(QStringLiteral("code_verifier")).toUtf8();
        // The S256 check of PKCE: the challenge from the authorization request has to equal the
        // base64url text of the verifier's SHA-256 hash.
        const QByteArray challenge
            = base64url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
        // An empty verifier is refused by name, since hashing nothing still yields a
        // normal-looking challenge.
        if (verifier.isEmpty() || QString::fromLatin1(challenge) != issued.challenge)
            return oauthError(QStringLiteral("invalid_grant"), QStringLiteral("The code verifier does not match."));
        if (form.value(QStringLiteral("redirect_uri")) != issued.redirectURI)
            return oauthError(QStringLiteral("invalid_grant"), QStringLiteral("The redirect URI does not match."));
        const QString refreshToken = QStringLiteral("refresh-%1").arg(++m_idCounter);
        m_refreshTokens.insert(refreshToken);
        // Remembers the newest refresh token, here as in issueTokens() and on rotation.
        m_lastRefreshToken = refreshToken;
        return tokenReply(refreshToken);
    }
    if (grant == u"refresh_token") {
        const QString old = form.value(QStringLiteral("refresh_token"));
        if (!m_refreshTokens.contains(old))
            return oauthError(QStringLiteral("invalid_grant"),
                QStringLiteral("AADSTS70000: The refresh token has expired or is invalid."));
        // Without rotation the old refresh token stays valid and the reply carries none.
        if (!m_rotate)
            return tokenReply(QString());
        // With rotation the old token dies as soon as it is used, so a client that doesn't save
        // the new one gets "invalid_grant" on its next refresh.
        m_refreshTokens.remove(old);
        const QString refreshToken = QStringLiteral("refresh-%1").arg(++m_idCounter);
        m_refreshTokens.insert(refreshToken);
        m_lastRefreshToken = refreshToken;
        return tokenReply(refreshToken);
    }
    return oauthError(QStringLiteral("unsupported_grant_type"), QStringLiteral("Unknown grant type."));
}

// --- routing ----------------------------------------------------------------

HttpResponse FakeGraphServer::handle(const HttpRequest &request)
{
    // The sign-in and upload paths are tested ahead of the bearer check below. A client has no
    // token yet when it asks for one, and an upload URL refuses requests that carry an
    // Authorization header.
    if (request.path == u"/common/oauth2/v2.0/token")
        return handleToken(request);
    if (request.path == u"/common/oauth2/v2.0/authorize")
        return handleAuthorize(request);
    // Eight is the length of "/upload/". What remains is the session id that createUploadSession
    // put into the URL.
    if (request.path.startsWith(u"/upload/"))
        return handleUpload(request, request.path.mid(8));
    if (!request.path.startsWith(u"/v1.0/"))
        return notFound();

    // A token counts as valid when it is in m_accessTokens. A missing header, another scheme and a
    // revoked token all lead to the same 401.
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer ")
        || !m_accessTokens.contains(QString::fromUtf8(authorization.mid(7))))
        return graphError(401, QStringLiteral("InvalidAuthenticationToken"),
            QStringLiteral("Access token has expired or is not yet valid."));
    return handleGraph(request, request.path.mid(6).split(u'/'));
}

HttpResponse FakeGraphServer::handleGraph(const HttpRequest &request, const QStringList &segments)
{
    if (segments == QStringList { QStringLiteral("me") } && request.method == "GET") {
        QJsonObject user { { QStringLiteral("id"), m_userID } };
        if (m_displayName)
            user.insert(QStringLiteral("displayName"), *m_displayName);
        if (m_userPrincipalName)
            user.insert(QStringLiteral("userPrincipalName"), *m_userPrincipalName);
        return HttpResponse::json(200, toJson(user));
    }
    if (segments.size() < 3 || segments[0] != u"me" || segments[1] != u"todo" || segments[2] != u"lists")
        return badRequest(QStringLiteral("Unsupported segment."));

    if (segments.size() == 3) {
        if (request.method == "GET") {
            QList<QJsonObject> items;
            for (const List &list : std::as_const(m_lists))
                items.append(listJson(list));
            return page(request, items);
        }
        if (request.method == "POST") {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            if (!body.value(QStringLiteral("displayName")).isString())
                return badRequest(QStringLiteral("displayName is required."));
            // addList() returns just the id, so the reply is built from the list as it is stored.
            const QString id = addList(body.value(QStringLiteral("displayName")).toString());
            return HttpResponse::json(201, toJson(listJson(*findList(id))));
        }
        return badRequest(QStringLiteral("Unsupported method."));
    }

    // The pointer leads into m_lists, so it holds until a list is added or removed.
    List *list = findList(segments[3]);
    if (!list)
        return notFound();
    if (segments.size() == 4) {
        if (request.method == "GET")
            return HttpResponse::json(200, toJson(listJson(*list)));
        if (request.method == "PATCH") {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            // A body without a displayName changes nothing and is still answered with 200 and the
            // current list.
            if (body.contains(QStringLiteral("displayName")))
                renameList(list->id, body.value(QStringLiteral("displayName")).toString());
            return HttpResponse::json(200, toJson(listJson(*findList(segments[3]))));
        }
        if (request.method == "DELETE") {
            // After this call the list pointer dangles, so the answer is an empty 204 that doesn't
            // read it.
            removeList(list->id);
            return HttpResponse::empty(204);
        }
        return badRequest(QStringLiteral("Unsupported method."));
    }
    if (segments[4] != u"tasks")
        return badRequest(QStringLiteral("Unsupported segment."));
    // What follows "tasks" goes on: nothing for the collection itself, otherwise a task id or
    // "delta" and its children.
    return handleTasks(request, *list, segments.mid(5));
}

HttpResponse FakeGraphServer::handleTasks(const HttpRequest &request, List &list, const QStringList &rest)
{
    if (rest.isEmpty()) {
        if (request.method == "GET") {
            // Checklist items are part of a task's JSON just when the query asks for exactly this
            // expansion.
            const bool expand = request.queryValue(QStringLiteral("$expand")) == u"checklistItems";
            QList<QJsonObject> items;
            for (const Task &task : std::as_const(list.tasks))
                items.append(taskJson(task, expand));
            return page(request, items);
        }
        if (request.method == "POST") {
            const QJsonDocument document = QJsonDocument::fromJson(request.body);
            if (!document.isObject())
                return badRequest(QStringLiteral("The body is no JSON object."));
            // The task is built aside with Graph's defaults and the sent members are laid over
            // them, so a body with a title alone still yields a complete task. It joins the list
            // after patchTask() has accepted the body, so a refused body leaves the list as it
            // was.
            Task task;
            task.id = makeID("task");
            task.fields = { { QStringLiteral("title"), QString() },
                { QStringLiteral("status"), QStringLiteral("notStarted") },
                { QStringLiteral("importance"), QStringLiteral("normal") },
                { QStringLiteral("isReminderOn"), false },
                { QStringLiteral("body"),
                    QJsonObject { { QStringLiteral("content"), QString() },
                        { QStringLiteral("contentType"), QStringLiteral("text") } } },
                { QStringLiteral("createdDateTime"), now() } };
            if (!patchTask(task, document.object()))
                return badRequest(QStringLiteral("A member has the wrong type."));
            // Gives the new task its sequence number, without which a delta round could not tell
            // that it is new.
            touch(task);
            list.tasks.append(task);
            return HttpResponse::json(201, toJson(taskJson(task, false)));
        }
        return badRequest(QStringLiteral("Unsupported method."));
    }
    // "delta" stands where a task id would, so it is tested ahead of the lookup. With another
    // method it is looked up as an id and ends in a 404.
    if (rest.size() == 1 && rest[0] == u"delta" && request.method == "GET")
        return handleDelta(request, list);

    // An iterator into the list's own tasks, so handleTask() changes the stored task and not a
    // copy.
    auto task = std::find_if(list.tasks.begin(), list.tasks.end(), [&](const Task &t) { return t.id == rest[0]; });
    if (task == list.tasks.end())
        return notFound();
    return handleTask(request, list, *task, rest.mid(1));
}

HttpResponse FakeGraphServer::handleTask(const HttpRequest &request, List &list, Task &task, const QStringList &rest)
{
    // A body that is missing or no JSON object reads as an empty object. The branches that need a
    // member check for it themselves.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    if (rest.isEmpty()) {
        if (request.method == "GET")
            return HttpResponse::json(200, toJson(taskJson(task, request.queryValue(QStringLiteral("$expand")) == u"checklistItems")));
        if (request.method == "PATCH") {
            // The body is parsed again because "{}" and unreadable text both look empty above: the
            // first is a valid patch without changes, the second a 400.
            if (!QJsonDocument::fromJson(request.body).isObject() || !patchTask(task, body))
                return badRequest(QStringLiteral("A member has the wrong type."));
            touch(task);
            return HttpResponse::json(200, toJson(taskJson(task, false)));
        }
        if (request.method == "DELETE") {
            // The task reference is dead after this call. removeTask() copies the id it is given
            // before removing, since that id lives inside the task.
            removeTask(list.id, task.id);
            return HttpResponse::empty(204);
        }
        return badRequest(QStringLiteral("Unsupported method."));
    }

    if (rest[0] == u"checklistItems") {
        if (rest.size() == 1) {
            if (request.method == "GET") {
                QList<QJsonObject> items;
                for (const ChecklistItem &item : std::as_const(task.checklist))
                    items.append(itemJson(item));
                return page(request, items);
            }
            if (request.method == "POST") {
                if (!body.value(QStringLiteral("displayName")).isString())
                    return badRequest(QStringLiteral("displayName is required."));
                // A missing isChecked counts as unchecked, while a missing displayName was refused
                // above.
                ChecklistItem item { makeID("item"), body.value(QStringLiteral("displayName")).toString(),
                    body.value(QStringLiteral("isChecked")).toBool(), now() };
                task.checklist.append(item);
                // A checklist item has no sequence number of its own. Marking its task as changed
                // is what makes the edit show in the next delta round.
                touch(task);
                return HttpResponse::json(201, toJson(itemJson(item)));
            }
            return badRequest(QStringLiteral("Unsupported method."));
        }
        auto item = std::find_if(task.checklist.begin(), task.checklist.end(),
            [&](const ChecklistItem &i) { return i.id == rest[1]; });
        // Nothing lies below a checklist item, so a longer path is answered like an unknown id.
        if (item == task.checklist.end() || rest.size() > 2)
            return notFound();
        if (request.method == "GET")
            return HttpResponse::json(200, toJson(itemJson(*item)));
        if (request.method == "PATCH") {
            // Members that are absent or of another type leave the item as it is.
            if (body.value(QStringLiteral("displayName")).isString())
                item->displayName = body.value(QStringLiteral("displayName")).toString();
            if (body.value(QStringLiteral("isChecked")).isBool())
                item->isChecked = body.value(QStringLiteral("isChecked")).toBool();
            const QJsonObject reply = itemJson(*item);
            touch(task);
            return HttpResponse::json(200, toJson(reply));
        }
        if (request.method == "DELETE") {
            task.checklist.erase(item);
            touch(task);
            return HttpResponse::empty(204);
        }
        return badRequest(QStringLiteral("Unsupported method."));
    }

    if (rest[0] != u"attachments")
        return badRequest(QStringLiteral("Unsupported segment."));
    if (rest.size() == 1) {
        if (request.method == "GET") {
            QList<QJsonObject> items;
            for (const Attachment &attachment : std::as_const(task.attachments))
                items.append(attachmentJson(attachment));
            return page(request, items);
        }
        if (request.method == "POST") {
            const QJsonValue bytes = body.value(QStringLiteral("contentBytes"));
            // Decoding is strict: one character outside the alphabet makes the result false and
            // the request a 400, where the default would skip it.
            const auto decoded = QByteArray::fromBase64Encoding(bytes.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (body.value(QStringLiteral("@odata.type")).toString() != u"#microsoft.graph.taskFileAttachment"
                || !body.value(QStringLiteral("name")).isString() || !bytes.isString() || !decoded)
                return badRequest(QStringLiteral("Invalid attachment."));
            // The limit applies to the decoded bytes, not to the longer Base64 text. Exactly
            // 3145728 bytes still pass; one more has to go through an upload session.
            if (decoded.decoded.size() > 3 * 1024 * 1024)
                return graphError(413, QStringLiteral("RequestEntityTooLarge"), QStringLiteral("Use an upload session."));
            task.attachments.append(makeAttachment(body.value(QStringLiteral("name")).toString(),
                body.value(QStringLiteral("contentType")).toString(), decoded.decoded));
            touch(task);
            return HttpResponse::json(201, toJson(attachmentJson(task.attachments.last())));
        }
        return badRequest(QStringLiteral("Unsupported method."));
    }
    // "createUploadSession" stands where an attachment id would, so it is tested ahead of the
    // lookup.
    if (rest.size() == 2 && rest[1] == u"createUploadSession" && request.method == "POST") {
        const QJsonObject info = body.value(QStringLiteral("attachmentInfo")).toObject();
        if (info.value(QStringLiteral("attachmentType")).toString() != u"file" || !info.value(QStringLiteral("name")).isString()
            || !info.value(QStringLiteral("size")).isDouble())
            return badRequest(QStringLiteral("Invalid attachmentInfo."));
        const QString sessionID = makeID("upload");
        // The session keeps the ids of list and task and not pointers, because the task may move
        // in memory or be removed before the last chunk arrives. The declared size is what later
        // chunks have to name as their total.
        m_uploads.insert(sessionID, { list.id, task.id, info.value(QStringLiteral("name")).toString(),
            info.value(QStringLiteral("contentType")).toString(), qint64(info.value(QStringLiteral("size")).toDouble()), {} });
        const QUrl uploadURL(m_uploadBase.toString() + sessionID);
        // The range "0-" tells the client to start at the first byte. No attachment exists yet:
        // handleUpload() creates it when all bytes are there.
        return HttpResponse::json(201,
            toJson(QJsonObject { { QStringLiteral("uploadUrl"), QString::fromUtf8(uploadURL.toEncoded()) },
                { QStringLiteral("expirationDateTime"), now() },
                { QStringLiteral("nextExpectedRanges"), QJsonArray { QStringLiteral("0-") } } }));
    }
    auto attachment = std::find_if(task.attachments.begin(), task.attachments.end(),
        [&](const Attachment &a) { return a.id == rest[1]; });
    if (attachment == task.attachments.end())
        return notFound();
    // The raw bytes under the stored content type. The JSON answers carry the description of an
    // attachment without its content.
    if (rest.size() == 3 && rest[2] == u"$value" && request.method == "GET")
        return { 200, { { "Content-Type", attachment->contentType.toUtf8() } }, attachment->bytes };
    if (rest.size() != 2)
        return notFound();
    if (request.method == "GET")
        return HttpResponse::json(200, toJson(attachmentJson(*attachment)));
    if (request.method == "DELETE") {
        task.attachments.erase(attachment);
        touch(task);
        return HttpResponse::empty(204);
    }
    return badRequest(QStringLiteral("Unsupported method."));
}

HttpResponse FakeGraphServer::handleDelta(const HttpRequest &request, List &list)
{
    // Delta tokens have the form "epoch.sequence", and skip tokens within a round
    // "epoch.since.offset".
    const QString base = graphBaseURL().toString() + QStringLiteral("/me/todo/lists/") + list.id
        + QStringLiteral("/tasks/delta");
    // Reads m_sequence at the moment it is called. With epoch 1 and sequence 42 the link ends in
    // "1.42", and the round it starts lists what has a number above 42.
    auto deltaLink = [&]() -> QString {
        return base + QStringLiteral("?$deltatoken=%1.%2").arg(m_deltaEpoch).arg(m_sequence);
    };
    const QString deltaToken = request.queryValue(QStringLiteral("$deltatoken"));
    const QString skipToken = request.queryValue(QStringLiteral("$skiptoken"));
    // A client that asks for "latest" wants changes from now on without the current tasks. Which
    // of the three answers it gets is set by the test, so a client can be tried against each.
    if (deltaToken == u"latest") {
        switch (m_latestDeltaAnswer) {
        // An empty answer with a link that already holds the current sequence, so earlier changes
        // are not listed later.
        case LatestDeltaAnswer::deltaLink:
            return HttpResponse::json(200,
                toJson(QJsonObject { { QStringLiteral("value"), QJsonArray() },
                    { QStringLiteral("@odata.deltaLink"), deltaLink() } }));
        case LatestDeltaAnswer::firstPageWithNextLink:
            // "From now" read as a whole round: an empty first page that
            // leads on to every current task.
            return HttpResponse::json(200,
                toJson(QJsonObject { { QStringLiteral("value"), QJsonArray() },
                    { QStringLiteral("@odata.nextLink"),
                        QString(base + QStringLiteral("?$skiptoken=%1.-1.0").arg(m_deltaEpoch)) } }));
        case LatestDeltaAnswer::badRequest:
            return graphError(400, QStringLiteral("BadRequest"),
                QStringLiteral("The value 'latest' of the $deltatoken query option is not supported."));
        }
    }

    // since -1: the full state, without removals.
    qint64 since = -1;
    // The position of this page's first entry among the round's changes.
    qint64 offset = 0;
    // If both tokens are sent, the delta token counts. With neither, the split result goes unused
    // and a full round starts at its first page.
    const QStringList parts = (deltaToken.isEmpty() ? skipToken : deltaToken).split(u'.');
    if (!deltaToken.isEmpty() || !skipToken.isEmpty()) {
        // The number of parts has to fit the kind of token, and the epoch has to be the current
        // one, so a new epoch expires all links handed out before. In epoch 3 the skip token
        // "3.-1.50" is read as a full round that continues at entry 50.
        const bool tokenValid = parts.size() == (deltaToken.isEmpty() ? 3 : 2) && parts[0].toInt() == m_deltaEpoch;
        if (!tokenValid) {
            // Status and code come from the test. The message follows the code, compared without
            // regard to case.
            return graphError(m_expiredDeltaStatus, m_expiredDeltaCode,
                m_expiredDeltaCode.compare(u"resyncRequired", Qt::CaseInsensitive) == 0
                    ? QStringLiteral("Resync required. Replace any local items with the server's version.")
                    : QStringLiteral("The sync state generation is not found."));
        }
        since = parts[1].toLongLong();
        offset = parts.size() == 3 ? parts[2].toLongLong() : 0;
    }

    QList<std::pair<qint64, QJsonObject>> changes;
    for (const Task &task : std::as_const(list.tasks)) {
        // New and changed tasks look the same here: both have a number above the client's. Tasks
        // in m_listedInEveryDelta come along even when nothing about them changed, so a client has
        // to cope with repeats.
        if (task.sequence > since || m_listedInEveryDelta.contains(task.id))
            changes.append({ task.sequence, taskJson(task, false) });
    }
    // A client that starts from nothing has no tasks to drop, so removals are left out of a full
    // round.
    if (since >= 0) {
        for (const auto &[id, sequence] : std::as_const(list.removed)) {
            if (sequence > since)
                changes.append({ sequence,
                    QJsonObject { { QStringLiteral("@odata.type"), QStringLiteral("#microsoft.graph.todoTask") },
                        { QStringLiteral("id"), id },
                        { QStringLiteral("@removed"), QJsonObject { { QStringLiteral("reason"), QStringLiteral("deleted") } } } } });
        }
    }
    // Puts removals among the changes in the order they happened. Pages are cut by offset, so they
    // need one fixed order.
    std::stable_sort(changes.begin(), changes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    // The page size comes from the server's settings alone. Unlike page(), a delta round doesn't
    // read $top.
    const qint64 size = std::min(m_defaultPageSize, m_maxPageSize);
    QJsonArray value;
    for (qint64 i = offset; i < changes.size() && i < offset + size; ++i)
        value.append(changes[i].second);
    QJsonObject reply { { QStringLiteral("value"), value } };
    // With five changes and a page size of two, the pages start at 0, 2 and 4. The first two carry
    // a next link; on the third 4 + 2 is no longer below 5, so it carries the delta link that ends
    // the round. The next link repeats "since", so all pages compare with the same starting point.
    if (offset + size < changes.size())
        reply.insert(QStringLiteral("@odata.nextLink"),
            nextLinkAs(base + QStringLiteral("?$skiptoken=%1.%2.%3").arg(m_deltaEpoch).arg(since).arg(offset + size),
                request, offset == 0));
    else
        reply.insert(QStringLiteral("@odata.deltaLink"), deltaLink());
    return HttpResponse::json(200, toJson(reply));
}

HttpResponse FakeGraphServer::handleUpload(const HttpRequest &request, const QString &sessionID)
{
    // The session id is the only key to an upload. An id that was never issued and one whose
    // upload is complete both give a 404.
    const auto session = m_uploads.find(sessionID);
    if (session == m_uploads.end())
        return notFound();
    if (request.method != "PUT")
        return badRequest(QStringLiteral("Upload URLs take PUT."));
    if (request.hasHeader("authorization"))
        return graphError(401, QStringLiteral("InvalidAuthenticationToken"),
            QStringLiteral("An upload URL takes no Authorization header."));
    // "bytes <first>-<last>/<total>"
    const QByteArray range = request.header("content-range");
    // In "bytes 0-4/10" the dash is at 7 and the slash at 9, which gives first 0, last 4 and total
    // 10. The dash has to lie beyond position 6, so that something stands between "bytes " and it.
    const qsizetype dash = range.indexOf('-');
    const qsizetype slash = range.indexOf('/');
    const bool wellFormed = range.startsWith("bytes ") && dash > 6 && slash > dash;
    const qint64 first = wellFormed ? range.mid(6, dash - 6).toLongLong() : -1;
    const qint64 last = wellFormed ? range.mid(dash + 1, slash - dash - 1).toLongLong() : -1;
    const qint64 total = wellFormed ? range.mid(slash + 1).toLongLong() : -1;
    // Chunks have to arrive in order and without gaps: the first byte equals the number received
    // so far, and the total equals the declared size. The last byte is inclusive, so 0-4 needs a
    // body of five bytes. A refused chunk leaves the session unchanged, and the client can send
    // the right one next.
    if (!wellFormed || first != session->received.size() || last < first || total != session->size
        || last - first + 1 != request.body.size() || last >= total
        || request.header("content-length").toLongLong() != request.body.size())
        return graphError(416, QStringLiteral("InvalidRange"),
            QStringLiteral("The Content-Range does not continue the upload."));
    session->received += request.body;
    // More bytes are due. After 0-4 of 10 the answer names "5-", and the next chunk has to be
    // "bytes 5-9/10".
    if (session->received.size() < session->size) {
        return HttpResponse::json(200,
            toJson(QJsonObject { { QStringLiteral("expirationDateTime"), now() },
                { QStringLiteral("nextExpectedRanges"),
                    QJsonArray { QStringLiteral("%1-").arg(session->received.size()) } } }));
    }
    // Copied because erase() destroys the stored session, whose data is still needed to build the
    // attachment.
    const UploadSession done = *session;
    m_uploads.erase(session);
    Task *task = findTask(done.listID, done.taskID);
    // The task or its list may have been removed during the upload. The session is gone by then,
    // so the received bytes are dropped.
    if (!task)
        return notFound();
    task->attachments.append(makeAttachment(done.name, done.contentType, done.received));
    touch(*task);
    return HttpResponse::json(201, toJson(attachmentJson(task->attachments.last())));
}

HttpResponse FakeGraphServer::page(const HttpRequest &request, const QList<QJsonObject> &items) const
{
    const QString top = request.queryValue(QStringLiteral("$top"));
    // The server's maximum caps what the client asks for: with a maximum of 100, $top=500 gives
    // 100. The lower bound of 1 covers a zero, negative or unreadable $top, with which the next
    // link would not move forward.
    const int size = std::max(1, std::min(top.isEmpty() ? m_defaultPageSize : top.toInt(), m_maxPageSize));
    // A plain offset here, unlike the three-part token of handleDelta(). Without a token it reads
    // as 0, the first page.
    const qsizetype offset = request.queryValue(QStringLiteral("$skiptoken")).toLongLong();
    QJsonArray value;
    for (qsizetype i = offset; i < items.size() && i < offset + size; ++i)
        value.append(items[i]);
    QJsonObject reply { { QStringLiteral("@odata.context"), QStringLiteral("fake") }, { QStringLiteral("value"), value } };
    if (offset + size < items.size()) {
        // The other query options stay in the link, so $top and $expand hold for the following
        // pages too. The old token is removed first, otherwise the link would carry two.
        QUrlQuery next(request.query);
        next.removeAllQueryItems(QStringLiteral("$skiptoken"));
        next.addQueryItem(QStringLiteral("$skiptoken"), QString::number(offset + size));
        QUrl link(m_http.baseURL().toString() + request.path);
        link.setQuery(next);
        reply.insert(QStringLiteral("@odata.nextLink"), nextLinkAs(QString::fromUtf8(link.toEncoded()), request, offset == 0));
    }
    return HttpResponse::json(200, toJson(reply));
}

QString FakeGraphServer::nextLinkAs(const QString &link, const HttpRequest &request, bool firstPage) const
{
    // Gives a link the form a test asked for, so that a client's handling of odd next links can be
    // tried on both page() and handleDelta().
    const QString host = m_http.baseURL().toString();
    switch (m_nextLinkStyle) {
    case NextLinkStyle::absolute:
        return link;
    case NextLinkStyle::relative:
        return link.startsWith(host) ? link.mid(host.size()) : link;
    case NextLinkStyle::unparseable:
        // "%zz" is no valid percent escape, so a strict URL parser refuses the link.
        return link + QStringLiteral("%zz");
    case NextLinkStyle::looping:
        // The first page's link is right. From the second page on the link repeats the address
        // just requested, so a client that follows it without a check would go round forever.
        return firstPage ? link : host + QString::fromUtf8(request.target);
    }
    return link;
}

// --- state ------------------------------------------------------------------

FakeGraphServer::List *FakeGraphServer::findList(const QString &listID)
{
    // The pointer is good until m_lists changes. Null stands for an unknown id.
    for (List &list : m_lists) {
        if (list.id == listID)
            return &list;
    }
    return nullptr;
}

const FakeGraphServer::List *FakeGraphServer::findList(const QString &listID) const
{
    // Reuses the lookup above, which changes nothing in the lists. The result becomes const again
    // on return.
    return const_cast<FakeGraphServer *>(this)->findList(listID);
}

FakeGraphServer::Task *FakeGraphServer::findTask(const QString &listID, const QString &taskID)
{
    // An unknown list and an unknown task both give null, so callers don't learn which one was
    // missing.
    List *list = findList(listID);
    if (!list)
        return nullptr;
    for (Task &task : list->tasks) {
        if (task.id == taskID)
            return &task;
    }
    return nullptr;
}

const FakeGraphServer::Task *FakeGraphServer::findTask(const QString &listID, const QString &taskID) const
{
    return const_cast<FakeGraphServer *>(this)->findTask(listID, taskID);
}

// Has to follow each change to a task, its checklist or its attachments. The new number lifts the
// task above all delta links handed out so far and changes its etag.
void FakeGraphServer::touch(Task &task)
{
    task.sequence = bump();
    task.fields.insert(QStringLiteral("lastModifiedDateTime"), now());
}

// Writes the sent members into the task and returns false at the first one of the wrong type. It
// leaves the sequence number alone, so the caller has to call touch() afterwards. Keys it doesn't
// know are ignored and still count as success.
bool FakeGraphServer::patchTask(Task &task, const QJsonObject &fields)
{
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString &key = it.key();
        const QJsonValue value = it.value();
        // Null clears a member, whatever its type, so this comes ahead of the type checks. A due
        // date is removed that way.
        if (value.isNull()) {
            task.fields.remove(key);
            continue;
        }
        if (key == u"title" || key == u"status" || key == u"importance") {
            if (!value.isString())
                return false;
            task.fields.insert(key, value);
        } else if (key == u"isReminderOn") {
            if (!value.isBool())
                return false;
            task.fields.insert(key, value);
        } else if (key == u"body") {
            if (!value.isObject())
                return false;
            // The note is replaced as a whole: content and contentType are not merged with the old
            // ones.
            task.fields.insert(key, value);
        } else if (dateTimeMembers.contains(key)) {
            // The due date alone is cut down to its day; the other date-times keep their time.
            const std::optional<QJsonObject> stored = storedDateTime(value, key == u"dueDateTime");
            if (!stored)
                return false;
            task.fields.insert(key, *stored);
        } else if (key == u"recurrence") {
            if (!value.isObject())
                return false;
            task.fields.insert(key, filledRecurrence(value.toObject()));
        }
    }
    // Graph stamps the completion itself and drops it when a task reopens.
    if (task.fields.value(QStringLiteral("status")).toString() == u"completed") {
        // A completion time that is already there stays, so a later edit of a finished task
        // doesn't move it. The chopped character is the "Z" of now(), because the zone stands in
        // its own member.
        if (!task.fields.contains(QStringLiteral("completedDateTime")))
            task.fields.insert(QStringLiteral("completedDateTime"),
                QJsonObject { { QStringLiteral("dateTime"), now().chopped(1) }, { QStringLiteral("timeZone"), QStringLiteral("UTC") } });
    } else {
        // Runs for each status but "completed", so a completion time sent along with an open task
        // goes too.
        task.fields.remove(QStringLiteral("completedDateTime"));
    }
    return true;
}

QJsonObject FakeGraphServer::taskJson(const Task &task, bool withChecklist) const
{
    // A copy, so that converting times and adding members leaves the stored task alone.
    QJsonObject json = task.fields;
    // With no answer zone the times go out in UTC, as they are stored.
    if (m_answerTimeZone) {
        const QTimeZone zone = graphZone(*m_answerTimeZone);
        for (const QString &member : dateTimeMembers) {
            if (!json.contains(member))
                continue;
            const QString utc = json.value(member).toObject().value(QStringLiteral("dateTime")).toString();
            // The text names no zone, so it is read as a bare wall time and then labelled as UTC,
            // which keeps the digits. Without the label the conversion would start from the
            // machine's local zone. With Europe/Berlin, 2024-07-09T22:00:00 goes out as
            // 2024-07-10T00:00:00.
            QDateTime instant = QDateTime::fromString(utc.left(19), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
            instant.setTimeZone(QTimeZone::utc());
            json.insert(member, QJsonObject { { QStringLiteral("dateTime"), graphDateTimeText(instant.toTimeZone(zone)) },
                                    { QStringLiteral("timeZone"), *m_answerTimeZone } });
        }
    }
    // The id and the members below are not part of the stored fields but come from the task
    // itself, so a patch can't change them.
    json.insert(QStringLiteral("id"), task.id);
    // A weak etag made from the sequence number: 12 gives W/"12". It changes with each touch().
    json.insert(QStringLiteral("@odata.etag"), QStringLiteral("W/\"%1\"").arg(task.sequence));
    json.insert(QStringLiteral("hasAttachments"), !task.attachments.isEmpty());
    json.insert(QStringLiteral("categories"), QJsonArray());
    if (withChecklist) {
        QJsonArray items;
        for (const ChecklistItem &item : task.checklist)
            items.append(itemJson(item));
        json.insert(QStringLiteral("checklistItems"), items);
    }
    return json;
}

QJsonObject FakeGraphServer::listJson(const List &list)
{
    QJsonObject json { { QStringLiteral("id"), list.id }, { QStringLiteral("displayName"), list.displayName },
        { QStringLiteral("isOwner"), true }, { QStringLiteral("isShared"), false } };
    // A list without a well-known name is reported as "none", and the member is not left out.
    json.insert(QStringLiteral("wellknownListName"), list.wellknownListName.value_or(QStringLiteral("none")));
    return json;
}

QJsonObject FakeGraphServer::itemJson(const ChecklistItem &item)
{
    return { { QStringLiteral("id"), item.id }, { QStringLiteral("displayName"), item.displayName },
        { QStringLiteral("isChecked"), item.isChecked }, { QStringLiteral("createdDateTime"), item.createdDateTime } };
}

// Describes the file without its bytes. Those come from the "$value" path over HTTP or from
// attachmentBytes() in a test.
QJsonObject FakeGraphServer::attachmentJson(const Attachment &attachment)
{
    return { { QStringLiteral("@odata.type"), QStringLiteral("#microsoft.graph.taskFileAttachment") },
        { QStringLiteral("id"), attachment.id }, { QStringLiteral("name"), attachment.name },
        { QStringLiteral("contentType"), attachment.contentType },
        { QStringLiteral("size"), qint64(attachment.bytes.size()) },
        { QStringLiteral("lastModifiedDateTime"), attachment.lastModifiedDateTime } };
}

FakeGraphServer::Attachment FakeGraphServer::makeAttachment(
    const QString &name, const QString &contentType, const QByteArray &bytes)
{
    return { makeID("file"), name, contentType, bytes, now() };
}

// --- the remote user ----------------------------------------------------------

QString FakeGraphServer::addList(const QString &name, const std::optional<QString> &wellknownListName)
{
    // Also serves the POST on the lists, which passes a name alone. A well-known name can thus be
    // given by test code but not by a client.
    List list;
    list.id = makeID("list");
    list.displayName = name;
    list.wellknownListName = wellknownListName;
    m_lists.append(list);
    bump();
    return list.id;
}

void FakeGraphServer::renameList(const QString &listID, const QString &name)
{
    // An unknown id is ignored.
    if (List *list = findList(listID)) {
        list->displayName = name;
        bump();
    }
}

void FakeGraphServer::removeList(const QString &listID)
{
    // A copy: the argument may be the id of the list being removed.
    const QString id = listID;
    // The list takes its tasks and its record of removed tasks with it, so a delta request for it
    // ends in a 404.
    m_lists.removeIf([&](const List &list) { return list.id == id; });
    bump();
}

QString FakeGraphServer::addTask(const QString &listID, const QJsonObject &fields)
{
    // An empty id tells the caller that the list is unknown.
    List *list = findList(listID);
    if (!list)
        return QString();
    Task task;
    task.id = makeID("task");
    // The same defaults as in the POST branch of handleTasks(). The two have to stay alike, so
    // that a client sees no difference between its own tasks and those a test adds.
    task.fields = { { QStringLiteral("title"), QString() }, { QStringLiteral("status"), QStringLiteral("notStarted") },
        { QStringLiteral("importance"), QStringLiteral("normal") }, { QStringLiteral("isReminderOn"), false },
        { QStringLiteral("body"),
            QJsonObject { { QStringLiteral("content"), QString() }, { QStringLiteral("contentType"), QStringLiteral("text") } } },
        { QStringLiteral("createdDateTime"), now() } };
    // The result is not looked at, so the caller has to pass members of the right type.
    patchTask(task, fields);
    touch(task);
    list->tasks.append(task);
    return task.id;
}

void FakeGraphServer::updateTask(const QString &listID, const QString &taskID, const QJsonObject &fields)
{
    // Counts as a change even when the fields equal the old ones, so the next delta round lists
    // the task again.
    if (Task *task = findTask(listID, taskID)) {
        patchTask(*task, fields);
        touch(*task);
    }
}

void FakeGraphServer::removeTask(const QString &listID, const QString &taskID)
{
    List *list = findList(listID);
    if (!list)
        return;
    // A copy: the argument may be the id of the task being removed.
    const QString id = taskID;
    // The id and a new number are recorded just when a task was really removed. handleDelta()
    // turns the record into an "@removed" entry, which is how other clients learn of the removal.
    if (list->tasks.removeIf([&](const Task &task) { return task.id == id; }) > 0)
        list->removed.append({ id, bump() });
}

QString FakeGraphServer::addChecklistItem(const QString &listID, const QString &taskID, const QString &name, bool checked)
{
    Task *task = findTask(listID, taskID);
    if (!task)
        return QString();
    // Goes into the stored task directly, and the task is then marked as changed like after a
    // client's POST. An unknown list or task gives an empty id.
    task->checklist.append({ makeID("item"), name, checked, now() });
    touch(*task);
    return task->checklist.last().id;
}

void FakeGraphServer::updateChecklistItem(const QString &listID, const QString &taskID, const QString &itemID,
    const std::optional<QString> &name, std::optional<bool> checked)
{
    Task *task = findTask(listID, taskID);
    if (!task)
        return;
    for (ChecklistItem &item : task->checklist) {
        if (item.id == itemID) {
            // A value that is not given leaves the old one, so name and check mark can be changed
            // apart from each other.
            item.displayName = name.value_or(item.displayName);
            item.isChecked = checked.value_or(item.isChecked);
            touch(*task);
        }
    }
}

void FakeGraphServer::removeChecklistItem(const QString &listID, const QString &taskID, const QString &itemID)
{
    if (Task *task = findTask(listID, taskID)) {
        // The task is marked as changed afterwards even if no item had this id.
        task->checklist.removeIf([&](const ChecklistItem &item) { return item.id == itemID; });
        touch(*task);
    }
}

QString FakeGraphServer::addAttachment(const QString &listID, const QString &taskID, const QString &name,
    const QString &contentType, const QByteArray &bytes)
{
    Task *task = findTask(listID, taskID);
    if (!task)
        return QString();
    // The size limit of the POST branch doesn't apply here, so a test can place a larger file
    // without an upload session.
    task->attachments.append(makeAttachment(name, contentType, bytes));
    touch(*task);
    return task->attachments.last().id;
}

void FakeGraphServer::removeAttachment(const QString &listID, const QString &taskID, const QString &attachmentID)
{
    if (Task *task = findTask(listID, taskID)) {
        // As with checklist items, the task counts as changed whether or not an attachment
        // matched.
        task->attachments.removeIf([&](const Attachment &a) { return a.id == attachmentID; });
        touch(*task);
    }
}

QStringList FakeGraphServer::listIDs() const
{
    QStringList ids;
    for (const List &list : m_lists)
        ids.append(list.id);
    return ids;
}

std::optional<QJsonObject> FakeGraphServer::list(const QString &listID) const
{
    const List *list = findList(listID);
    if (!list)
        return std::nullopt;
    // The same JSON a client would get for this list.
    return listJson(*list);
}

QStringList FakeGraphServer::taskIDs(const QString &listID) const
{
    // An unknown list and a list without tasks both give an empty result.
    QStringList ids;
    if (const List *list = findList(listID)) {
        for (const Task &task : list->tasks)
            ids.append(task.id);
    }
    return ids;
}

std::optional<QJsonObject> FakeGraphServer::task(const QString &listID, const QString &taskID) const
{
    const Task *task = findTask(listID, taskID);
    if (!task)
        return std::nullopt;
    // Includes the checklist, and goes through the same conversion to the answer zone as the HTTP
    // answers, so dates are in UTC just when no answer zone is set.
    return taskJson(*task, true);
}

QList<QJsonObject> FakeGraphServer::attachments(const QString &listID, const QString &taskID) const
{
    QList<QJsonObject> result;
    if (const Task *task = findTask(listID, taskID)) {
        for (const Attachment &attachment : task->attachments)
            result.append(attachmentJson(attachment));
    }
    return result;
}

std::optional<QByteArray> FakeGraphServer::attachmentBytes(
    const QString &listID, const QString &taskID, const QString &attachmentID) const
{
    // No value means that the attachment doesn't exist, which keeps it apart from an existing file
    // with no bytes.
    if (const Task *task = findTask(listID, taskID)) {
        for (const Attachment &attachment : task->attachments) {
            if (attachment.id == attachmentID)
                return attachment.bytes;
        }
    }
    return std::nullopt;
}

FaultScript FakeGraphServer::throttling(
    const QByteArray &method, const QString &pathPattern, int status, int retryAfterSeconds, int times)
{
    // Describes the fault and changes nothing in the server, so the returned script still has to
    // be installed to take effect.
    FaultScript fault;
    fault.method = method;
    fault.path = QRegularExpression(pathPattern);
    fault.status = status;
    // Retry-After is given as a number of seconds here; throttlingUntil() gives it as a date. HTTP
    // allows both forms.
    fault.headers = { { "Content-Type", "application/json" }, { "Retry-After", QByteArray::number(retryAfterSeconds) } };
    // The body tells just 429 from the rest: any other status, such as 503, gets the text of an
    // unavailable service.
    fault.body = status == 429
        ? graphErrorBody(QStringLiteral("TooManyRequests"),
            QStringLiteral("Please retry after %1 seconds.").arg(retryAfterSeconds))
        : graphErrorBody(QStringLiteral("ServiceNotAvailable"),
            QStringLiteral("The service is temporarily unavailable. Please retry later."));
    fault.times = times;
    return fault;
}

FaultScript FakeGraphServer::throttlingUntil(
    const QByteArray &method, const QString &pathPattern, int status, const QDateTime &until, int times)
{
    // The zero is a filler: the headers are replaced below, and so is the 429 text, which would
    // otherwise say to retry after 0 seconds. The text for other statuses names no time and stays.
    FaultScript fault = throttling(method, pathPattern, status, 0, times);
    // An HTTP date has English day and month names and is in GMT, hence the C locale and the
    // change to UTC: "Fri, 01 Mar 2024 09:30:00 GMT".
    const QString date = QLocale::c().toString(until.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    fault.headers = { { "Content-Type", "application/json" }, { "Retry-After", date.toLatin1() } };
    if (status == 429)
        fault.body = graphErrorBody(QStringLiteral("TooManyRequests"), QStringLiteral("Please retry later."));
    return fault;
}

FaultScript FakeGraphServer::liveListDeltaNotFound(const QString &listID, int times)
{
    // The list stays in the server's state, and other requests for it are not matched. The id is
    // escaped because it is data, not a pattern.
    return notFoundFault("GET",
        QStringLiteral("^/v1.0/me/todo/lists/%1/tasks/delta$").arg(QRegularExpression::escape(listID)), times);
}

FaultScript FakeGraphServer::liveListCreateNotFound(const QString &listID, int times)
{
    // The closing "$" limits the match to creating a task. Posting a checklist item or an
    // attachment has a longer path and is not hit.
    return notFoundFault(
        "POST", QStringLiteral("^/v1.0/me/todo/lists/%1/tasks$").arg(QRegularExpression::escape(listID)), times);
}

FaultScript FakeGraphServer::liveTaskNotFound(
    const QByteArray &method, const QString &listID, const QString &taskID, const QString &part, int times)
{
    // Any task: any id but the delta's path segment.
    const QString task = taskID.isEmpty() ? QStringLiteral("(?!delta$)[^/]+") : QRegularExpression::escape(taskID);
    // A part moves the fault from the task to something below it: "checklistItems" matches
    // ".../tasks/<id>/checklistItems" and no longer the task itself.
    const QString rest = part.isEmpty() ? QString() : u'/' + QRegularExpression::escape(part);
    // All three texts are filled in by one call, so a "%" and digit inside one of them is not
    // taken for a placeholder.
    return notFoundFault(method,
        QStringLiteral("^/v1.0/me/todo/lists/%1/tasks/%2%3$").arg(QRegularExpression::escape(listID), task, rest), times);
}

FaultScript FakeGraphServer::notFoundFault(const QByteArray &method, const QString &pathPattern, int times)
{
    // The body repeats what notFound() sends, but the fault is chosen by method and path, whether
    // or not the object exists.
    FaultScript fault;
    fault.method = method;
    fault.path = QRegularExpression(pathPattern);
    fault.status = 404;
    fault.headers = { { "Content-Type", "application/json" } };
    fault.body = graphErrorBody(
        QStringLiteral("ErrorItemNotFound"), QStringLiteral("The specified object was not found in the store."));
    fault.times = times;
    return fault;
}

FaultScript FakeGraphServer::refusedFault(
    const QByteArray &method, const QString &pathPattern, int status, int times)
{
    FaultScript fault;
    fault.method = method;
    fault.path = QRegularExpression(pathPattern);
    fault.status = status;
    fault.headers = { { "Content-Type", "application/json" } };
    // Gives 400, 409 and 403 a matching Graph error. Any other status still gets a readable error
    // body, with the general code "refused".
    if (status == 400)
        fault.body = graphErrorBody(QStringLiteral("invalidRequest"), QStringLiteral("Invalid request."));
    else if (status == 409)
        fault.body = graphErrorBody(
            QStringLiteral("conflict"), QStringLiteral("The item was changed by another request."));
    else if (status == 403)
        fault.body = graphErrorBody(QStringLiteral("ErrorAccessDenied"),
            QStringLiteral("Access is denied. Check credentials and try again."));
    else
        fault.body = graphErrorBody(QStringLiteral("refused"), QStringLiteral("The request was refused."));
    fault.times = times;
    return fault;
}

FaultScript FakeGraphServer::unreadableFault(const QByteArray &method, const QString &pathPattern, int times)
{
    FaultScript fault;
    fault.method = method;
    fault.path = QRegularExpression(pathPattern);
    // The status is the one a successful request would have, so the client can't notice the fault
    // before it reads the body.
    fault.status = method == "POST" ? 201 : 200;
    fault.headers = { { "Content-Type", "application/json" } };
    // JSON that breaks off inside an array, as if the answer had been cut short.
    fault.body = "{\"value\": [";
    fault.times = times;
    return fault;
}

// Returns a value for a task's "body" member, to be passed to addTask() or updateTask() under that
// key. The markup goes in as it is, so plain text with "<" or "&" has to be escaped by the caller.
QJsonObject FakeGraphServer::htmlBody(const QString &bodyMarkup)
{
    // The document frame Outlook and To Do put around a task's note.
    const QString document = QStringLiteral(
        "<html><head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
        "<style type=\"text/css\" style=\"display:none;\"> P {margin-top:0;margin-bottom:0;} </style>"
        "</head><body dir=\"ltr\">") + bodyMarkup + QStringLiteral("</body></html>");
    return { { QStringLiteral("content"), document }, { QStringLiteral("contentType"), QStringLiteral("html") } };
}

} // namespace kelvo::test
