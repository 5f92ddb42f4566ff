#pragma once

#include "FakeGraph/FakeHttpServer.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <optional>

namespace kelvo::test {

// A stand-in for the Microsoft identity platform and the To Do part of
// Microsoft Graph, for tests. It listens on 127.0.0.1 and serves:
//
// - identity: "/common/oauth2/v2.0/authorize" (a 302 back to the redirect URI
//   with a code, or authorize() without HTTP) and "/common/oauth2/v2.0/token"
//   with the authorization-code grant (PKCE S256 checked) and the refresh grant
//   (refresh tokens rotate; a revoked or unknown one gets invalid_grant), each
//   reply carrying an unsigned id_token with the tenant id ("tid");
// - Graph under "/v1.0" (every request needs a valid bearer token, else 401):
//   "/me"; lists; tasks with "$expand=checklistItems" and paging by absolute
//   nextLinks; PATCH where null clears a member; the task delta (full, since a
//   delta token, "$deltatoken=latest", removed items, 410 for a token it does
//   not know); checklist items; attachments (inline Base64, "$value", upload
//   sessions whose PUTs must come without Authorization and with contiguous
//   Content-Range, a 401 or 416 otherwise).
//
// It answers in the shapes the live service and Microsoft's published
// examples show, not only in those the program sends:
// - date-times are kept as UTC instants and answered in "UTC" (or in the zone
//   set with setAnswerTimeZone()); written zones may be IANA or Windows
//   names. A written due date keeps only its day, stored as that day's
//   midnight in the written zone converted to UTC: 24 October set in Berlin
//   is "2024-10-23T22:00:00.0000000" in "UTC";
// - error bodies carry Graph's code, message and innerError; removed delta
//   items carry "@odata.type" and "@removed": {"reason": "deleted"}; an
//   expired delta token gets 410 with "SyncStateNotFound" (or the code and
//   status set with setExpiredDeltaAnswer());
// - "$deltatoken=latest" may be answered as To Do may answer it
//   (setLatestDeltaAnswer());
// - throttling() and throttlingUntil() are Graph's 429/503 with Retry-After
//   (seconds or a date), notFoundFault() its 404, liveListDeltaNotFound()
//   and liveListCreateNotFound() a 404 for a list it still has, and
//   liveTaskNotFound() one for a task it still has, for the fault scripts; setNextLinkStyle() writes nextLinks relative, unparseable or
//   looping instead of absolute; htmlBody() is a note as Outlook
//   writes it; setRejectClient() makes the token endpoint answer 401
//   "invalid_client".
//
// Every id it makes contains "=" and "-", as Graph's do. Every change, by a
// request or through the remote-user functions below, advances one delta
// sequence. The HTTP side (request log, fault scripts) is http().
class FakeGraphServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeGraphServer)

public:
    explicit FakeGraphServer(QObject *parent = nullptr);
    ~FakeGraphServer() override;

    // Listens on a free port; false when none could be had.
    bool listen();
    FakeHttpServer &http() { return m_http; }
    // "http://127.0.0.1:<port>/common"
    QUrl authority() const;
    // "http://127.0.0.1:<port>/v1.0"
    QUrl graphBaseURL() const;

    // --- identity ---------------------------------------------------------
    struct Tokens
    {
        QString accessToken;
        QString refreshToken;
        qint64 expiresIn = 0;
    };

    // The client id the token endpoint accepts (default "test-client").
    void setClientID(const QString &clientID) { m_clientID = clientID; }
    QString clientID() const { return m_clientID; }
    void setUser(const QString &id, const std::optional<QString> &displayName,
        const std::optional<QString> &userPrincipalName);
    QString userID() const { return m_userID; }
    // The "tid" claim of id tokens; none leaves the id token out.
    void setTenantID(const std::optional<QString> &tenantID) { m_tenantID = tenantID; }
    // The "expires_in" of every token reply (default 3600).
    void setAccessTokenLifetime(qint64 seconds) { m_lifetime = seconds; }
    // Whether a refresh reply carries a new refresh token (default true); the
    // old one stays valid when it does not.
    void setRotateRefreshTokens(bool rotate) { m_rotate = rotate; }
    // Every token request is answered 401 "invalid_client", as the identity
    // platform answers a client it does not take as it authenticates.
    void setRejectClient(bool reject) { m_rejectClient = reject; }
    // Makes an authorization callback carry this error instead of a code.
    void setAuthorizeError(const std::optional<QString> &error, const std::optional<QString> &description);

    // Tokens as if the user had just signed in.
    Tokens issueTokens();
    // Every access token stops working (Graph answers 401).
    void revokeAccessTokens();
    void revokeRefreshToken(const QString &refreshToken);
    bool isAccessTokenValid(const QString &token) const { return m_accessTokens.contains(token); }
    QString lastIssuedRefreshToken() const { return m_lastRefreshToken; }
    int tokenRequestCount() const { return m_tokenRequests; }

    // The callback URL the browser would be sent to for this authorize URL.
    QUrl authorize(const QUrl &authorizeURL);

    // --- paging and delta ---------------------------------------------------
    // Page size when the request has no "$top" (default 10), and the most a
    // page holds whatever "$top" asks (default 100).
    void setDefaultPageSize(int size) { m_defaultPageSize = size; }
    void setMaxPageSize(int size) { m_maxPageSize = size; }
    // Every delta token handed out so far gets 410 from now on.
    void expireDeltaTokens() { ++m_deltaEpoch; }
    // How an expired delta token is answered (default 410 "SyncStateNotFound";
    // OneDrive-style services say "resyncRequired").
    void setExpiredDeltaAnswer(int status, const QString &code)
    {
        m_expiredDeltaStatus = status;
        m_expiredDeltaCode = code;
    }
    // How "$deltatoken=latest" is answered: an empty page with a delta link
    // (default), a first page with a nextLink that leads through every
    // current task to the link, or 400.
    enum class LatestDeltaAnswer { deltaLink, firstPageWithNextLink, badRequest };
    void setLatestDeltaAnswer(LatestDeltaAnswer answer) { m_latestDeltaAnswer = answer; }
    // Answers every date-time in this zone (an IANA or Windows name) instead
    // of UTC, as Graph does when a client prefers a zone.
    void setAnswerTimeZone(const std::optional<QString> &zone) { m_answerTimeZone = zone; }
    qint64 sequence() const { return m_sequence; }
    // How "@odata.nextLink" is written on pages of lists, tasks, checklist
    // items, attachments and deltas: absolute (default, as Graph writes it),
    // relative to the host ("/v1.0/…"), unparseable (a "%" that is no
    // escape, which a strict URL parser refuses), or looping (every page
    // after the first links to itself, so a client that follows links
    // blindly never ends).
    enum class NextLinkStyle { absolute, relative, unparseable, looping };
    void setNextLinkStyle(NextLinkStyle style) { m_nextLinkStyle = style; }
    // Whether every delta answer of the task's list, from any link, lists the
    // task as changed, as To Do's delta does while it has not caught up with
    // a change of it (its removal on another device). Ends with the task.
    void setListedInEveryDelta(const QString &taskID, bool listed)
    {
        if (listed)
            m_listedInEveryDelta.insert(taskID);
        else
            m_listedInEveryDelta.remove(taskID);
    }
    // Where upload sessions point (default: this server's "/upload/").
    void setUploadBaseURL(const QUrl &url) { m_uploadBase = url; }

    // --- the remote user: changes as another client would make them -------
    QString addList(const QString &name, const std::optional<QString> &wellknownListName = std::nullopt);
    void renameList(const QString &listID, const QString &name);
    void removeList(const QString &listID);
    // `fields` are Graph task members ("title", "status", "dueDateTime", …).
    QString addTask(const QString &listID, const QJsonObject &fields);
    // Sets the members of `fields`; a null member clears it.
    void updateTask(const QString &listID, const QString &taskID, const QJsonObject &fields);
    void removeTask(const QString &listID, const QString &taskID);
    QString addChecklistItem(const QString &listID, const QString &taskID, const QString &name, bool checked);
    void updateChecklistItem(const QString &listID, const QString &taskID, const QString &itemID,
        const std::optional<QString> &name, std::optional<bool> checked);
    void removeChecklistItem(const QString &listID, const QString &taskID, const QString &itemID);
    QString addAttachment(const QString &listID, const QString &taskID, const QString &name,
        const QString &contentType, const QByteArray &bytes);
    void removeAttachment(const QString &listID, const QString &taskID, const QString &attachmentID);

    // --- Graph's answers for fault scripts -----------------------------------
    // 429 (TooManyRequests) or 503 (ServiceNotAvailable) with Retry-After and
    // Graph's error body, for requests matching `method` (empty: any) and the
    // path pattern.
    static FaultScript throttling(
        const QByteArray &method, const QString &pathPattern, int status, int retryAfterSeconds, int times = 1);
    // The same with Retry-After as an HTTP date ("Wed, 15 May 2024 10:31:00
    // GMT"), as Graph may send it instead of seconds.
    static FaultScript throttlingUntil(
        const QByteArray &method, const QString &pathPattern, int status, const QDateTime &until, int times = 1);
    // 404 ErrorItemNotFound, as Graph answers for an item that is gone.
    static FaultScript notFoundFault(const QByteArray &method, const QString &pathPattern, int times = 1);
    // Graph refusing a request with `status` (400 invalidRequest, 403
    // ErrorAccessDenied, 409 conflict, or any other 4xx with a code of its
    // own) and its error body.
    static FaultScript refusedFault(
        const QByteArray &method, const QString &pathPattern, int status, int times = 1);
    // A success reply whose body cannot be read (201 to a POST, 200 to
    // anything else); the request itself is not carried out.
    static FaultScript unreadableFault(const QByteArray &method, const QString &pathPattern, int times = 1);
    // Graph's 404 for a list that it still has (and still lists), as the
    // service now and then answers: on the read of the list's task delta,
    // and on the creation of a task in it.
    static FaultScript liveListDeltaNotFound(const QString &listID, int times = 1);
    static FaultScript liveListCreateNotFound(const QString &listID, int times = 1);
    // Graph's 404 for a task it still has, as the service answers now and then
    // right after the task was made or while it replicates: for `method` on
    // the task itself (`part` empty) or on its "checklistItems" or
    // "attachments", or one of them ("checklistItems/ID"); an empty `taskID`
    // stands for any task of the list.
    static FaultScript liveTaskNotFound(const QByteArray &method, const QString &listID, const QString &taskID,
        const QString &part = QString(), int times = 1);
    // A task body as Outlook and To Do write it: `bodyMarkup` inside their
    // HTML document frame, contentType "html".
    static QJsonObject htmlBody(const QString &bodyMarkup);

    // --- reading the state ------------------------------------------------
    QStringList listIDs() const;
    // The list as Graph serves it; none when there is no such list.
    std::optional<QJsonObject> list(const QString &listID) const;
    QStringList taskIDs(const QString &listID) const;
    // The task as Graph serves it, with its checklist items.
    std::optional<QJsonObject> task(const QString &listID, const QString &taskID) const;
    // Attachment metadata as Graph serves it.
    QList<QJsonObject> attachments(const QString &listID, const QString &taskID) const;
    std::optional<QByteArray> attachmentBytes(
        const QString &listID, const QString &taskID, const QString &attachmentID) const;

private:
    struct ChecklistItem
    {
        QString id;
        QString displayName;
        bool isChecked = false;
        QString createdDateTime;
    };
    struct Attachment
    {
        QString id;
        QString name;
        QString contentType;
        QByteArray bytes;
        QString lastModifiedDateTime;
    };
    struct Task
    {
        QString id;
        QJsonObject fields;
        QList<ChecklistItem> checklist;
        QList<Attachment> attachments;
        qint64 sequence = 0;
    };
    struct List
    {
        QString id;
        QString displayName;
        std::optional<QString> wellknownListName;
        QList<Task> tasks;
        QList<std::pair<QString, qint64>> removed; // task id, sequence
    };
    struct UploadSession
    {
        QString listID;
        QString taskID;
        QString name;
        QString contentType;
        qint64 size = 0;
        QByteArray received;
    };
    struct AuthorizationCode
    {
        QString clientID;
        QString redirectURI;
        QString challenge;
    };

    HttpResponse handle(const HttpRequest &request);
    HttpResponse handleToken(const HttpRequest &request);
    HttpResponse handleAuthorize(const HttpRequest &request);
    HttpResponse handleGraph(const HttpRequest &request, const QStringList &segments);
    HttpResponse handleTasks(const HttpRequest &request, List &list, const QStringList &rest);
    HttpResponse handleTask(const HttpRequest &request, List &list, Task &task, const QStringList &rest);
    HttpResponse handleDelta(const HttpRequest &request, List &list);
    HttpResponse handleUpload(const HttpRequest &request, const QString &sessionID);
    HttpResponse page(const HttpRequest &request, const QList<QJsonObject> &items) const;
    // The nextLink `link` (absolute) of the page `request` asked for, written
    // as setNextLinkStyle() says; `firstPage`: the page is the collection's
    // first.
    QString nextLinkAs(const QString &link, const HttpRequest &request, bool firstPage) const;
    HttpResponse tokenReply(const QString &refreshToken);

    QString makeID(const char *kind);
    QString now() const;
    qint64 bump() { return ++m_sequence; }
    List *findList(const QString &listID);
    const List *findList(const QString &listID) const;
    Task *findTask(const QString &listID, const QString &taskID);
    const Task *findTask(const QString &listID, const QString &taskID) const;
    void touch(Task &task);
    // Applies Graph's PATCH rules; false when a member has the wrong shape.
    bool patchTask(Task &task, const QJsonObject &fields);
    QJsonObject taskJson(const Task &task, bool withChecklist) const;
    static QJsonObject listJson(const List &list);
    static QJsonObject itemJson(const ChecklistItem &item);
    static QJsonObject attachmentJson(const Attachment &attachment);
    Attachment makeAttachment(const QString &name, const QString &contentType, const QByteArray &bytes);

    FakeHttpServer m_http;
    QList<List> m_lists;
    QHash<QString, UploadSession> m_uploads;
    QHash<QString, AuthorizationCode> m_codes;
    QSet<QString> m_accessTokens;
    QSet<QString> m_refreshTokens;
    QString m_lastRefreshToken;
    QString m_clientID = QStringLiteral("test-client");
    QString m_userID = QStringLiteral("user-1=");
    std::optional<QString> m_displayName = QStringLiteral("Test User");
    std::optional<QString> m_userPrincipalName = QStringLiteral("test.user@example.com");
    std::optional<QString> m_tenantID = QStringLiteral("9188040d-6c67-4c5b-b112-36a304b66dad");
    std::optional<QString> m_authorizeError;
    std::optional<QString> m_authorizeErrorDescription;
    qint64 m_lifetime = 3600;
    bool m_rotate = true;
    int m_tokenRequests = 0;
    int m_defaultPageSize = 10;
    int m_maxPageSize = 100;
    int m_deltaEpoch = 1;
    int m_expiredDeltaStatus = 410;
    QString m_expiredDeltaCode = QStringLiteral("SyncStateNotFound");
    LatestDeltaAnswer m_latestDeltaAnswer = LatestDeltaAnswer::deltaLink;
    NextLinkStyle m_nextLinkStyle = NextLinkStyle::absolute;
    std::optional<QString> m_answerTimeZone;
    bool m_rejectClient = false;
    qint64 m_sequence = 0;
    qint64 m_idCounter = 0;
    QUrl m_uploadBase;
    QSet<QString> m_listedInEveryDelta;
};

} // namespace kelvo::test
