/*
 * Talks to the To Do part of Microsoft Graph and turns the replies into records. The public
 * methods build a URL with graphURL() and pass the result, error included, to a shared coroutine
 * that returns such an error before anything is sent. Requests to Graph itself go through
 * sendWith(), which adds the token and retries once after a 401; the chunks of a large upload
 * bypass it. Reads of several pages follow the links in the replies through nextPage() and give
 * either the complete result or an error. The shared coroutines hold the session by shared_ptr, so
 * a request under way does not need the GraphClient to stay alive.
 */
#include "GraphClient/GraphClient.h"

#include "GraphClient/GraphHttp.h"
#include "GraphClient/GraphJson.h"
#include "GraphClient/GraphSession.h"

#include <QRegularExpression>
#include <QSet>

namespace kelvo {

namespace {

const QByteArray get = QByteArrayLiteral("GET");
const QByteArray post = QByteArrayLiteral("POST");
const QByteArray patch = QByteArrayLiteral("PATCH");
const QByteArray del = QByteArrayLiteral("DELETE");

const QString me = QStringLiteral("me");
const QString todo = QStringLiteral("todo");
const QString lists = QStringLiteral("lists");
const QString tasks = QStringLiteral("tasks");

QStringList listPath(const QString &listID)
{
    return { me, todo, lists, listID };
}

QStringList taskPath(const QString &listID, const QString &taskID)
{
    return { me, todo, lists, listID, tasks, taskID };
}

// A link Graph handed back: an absolute URL, or none when it does not parse.
std::optional<QUrl> parseLink(const std::optional<QString> &link)
{
    if (!link)
        return std::nullopt;
    const QUrl url(*link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Where a page's "@odata.nextLink" leads; none at the end of the collection.
// A link that does not parse, one that leads off Graph's host (a relative
// one is resolved against the URL of the page first) and one already read
// in this collection (a loop) fail the read, as a failed page does: taken as
// the end, they would make a part of the collection pass for the whole.
// `read` holds the pages read so far and gains the next one.
GraphResult<std::optional<QUrl>> nextPage(
    const GraphConfiguration &configuration, const std::optional<QString> &link, const QUrl &page, QSet<QByteArray> &read)
{
    if (!link)
        return std::optional<QUrl>();
    QUrl url(*link, QUrl::StrictMode);
    if (!url.isValid() || link->isEmpty())
        return GraphError::invalidResponse();
    // On a page ending in "/lists/A/tasks?$top=100", the link "tasks?$skip=100" becomes
    // "/lists/A/tasks?$skip=100" on the same host. This has to come before the host check, as a
    // relative link has no host of its own.
    if (url.isRelative())
        url = page.resolved(url);
    if (!configuration.isGraphURL(url))
        return GraphError::invalidResponse();
    // The current page is recorded before the lookup, so a link from a page to itself is caught as
    // well. With pages A and B read, a link from B back to A is refused.
    read.insert(page.toEncoded());
    if (read.contains(url.toEncoded()))
        return GraphError::invalidResponse();
    return std::optional<QUrl>(url);
}

QByteArray namedJson(std::initializer_list<std::pair<QLatin1String, QString>> members)
{
    JsonWriter writer;
    writer.beginObject();
    for (const auto &[key, value] : members) {
        writer.key(key);
        writer.string(value);
    }
    writer.endObject();
    return writer.data();
}

QByteArray checklistBody(const QString &title, bool isChecked)
{
    JsonWriter writer;
    writer.beginObject();
    writer.key(QLatin1String("displayName"));
    writer.string(title);
    writer.key(QLatin1String("isChecked"));
    writer.boolean(isChecked);
    writer.endObject();
    return writer.data();
}

// The reply to a session creation; only the upload URL is read.
struct UploadSessionReply
{
    QString uploadUrl;

    static std::optional<UploadSessionReply> fromJson(const QJsonValue &value)
    {
        if (!value.isObject())
            return std::nullopt;
        JsonObjectReader reader(value.toObject());
        UploadSessionReply reply { reader.requiredString(QLatin1String("uploadUrl")) };
        // The reader is asked only after the read, because the returned string alone does not tell
        // whether the key was there.
        if (!reader.ok())
            return std::nullopt;
        return reply;
    }
};

} // namespace

GraphClient::GraphClient(std::shared_ptr<GraphSession> session)
    : m_session(std::move(session))
{ }

bool GraphClient::isSafeID(const QString &id)
{
    // The pattern needs at least one character, so an empty ID fails, as does one with a slash,
    // dot, percent sign or question mark, which could change the meaning of the URL it is put
    // into.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_=-]+$"));
    return safe.match(id).hasMatch();
}

GraphResult<QUrl> GraphClient::graphURL(const QStringList &segments, const QString &query) const
{
    QString text = m_session->configuration().graphBaseURL.toString();
    for (const QString &segment : segments) {
        // "$value" is let through by name because its dagger-free pattern check would refuse the
        // dollar sign.
        if (segment != u"$value" && !isSafeID(segment))
            return GraphError::invalidResponse();
        text += u'/' + segment;
    }
    if (!query.isEmpty())
        text += u'?' + query;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return GraphError::invalidResponse();
    return url;
}

QCoro::Task<GraphResult<QByteArray>> GraphClient::send(
    QByteArray method, QUrl url, std::optional<QByteArray> body, qint64 maxBodySize) const
{
    // The session is copied into the static coroutine, which then owns a reference of its own for
    // as long as it runs.
    return sendWith(m_session, std::move(method), std::move(url), std::move(body), maxBodySize);
}

QCoro::Task<GraphResult<QByteArray>> GraphClient::sendWith(std::shared_ptr<GraphSession> session,
    QByteArray method, QUrl url, std::optional<QByteArray> body, qint64 maxBodySize)
{
    // Page links and stored delta links come from outside this class. Checking here, before a
    // token is even asked for, keeps the bearer token from going to another host.
    if (!session->configuration().isGraphURL(url))
        co_return GraphError::invalidResponse();
    // At most two passes: a 401 on the first drops the cached tokens and goes round again, while a
    // 401 on the second falls through to fromResponse(). The token has to be fetched inside the
    // loop, or the second pass would send the rejected one again.
    for (int attempt = 0;; ++attempt) {
        const GraphResult<QString> token = co_await session->validAccessToken();
        if (!token)
            co_return token.error();
        QNetworkRequest request(url);
        request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + token.value().toUtf8());
        if (body)
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const GraphResult<HttpReply> reply = co_await sendHttp(session->network(), request, method,
            body.value_or(QByteArray()), session->configuration().requestTimeout, maxBodySize);
        // Only a request that got no usable reply ends here; an error status arrives as a reply
        // and is judged below.
        if (!reply)
            co_return reply.error();
        const int status = reply.value().status;
        if (status >= 200 && status <= 299)
            co_return reply.value().body;
        if (status == 401 && attempt == 0) {
            session->discardCachedTokens();
            continue;
        }
        co_return GraphError::fromResponse(status, reply.value().body, reply.value().retryAfter);
    }
}

template<typename T>
QCoro::Task<GraphResult<QList<T>>> GraphClient::fetchAllPages(QUrl start) const
{
    // For callers that already hold a URL; it is wrapped as a successful result to fit pages().
    return pages<T>(m_session, start);
}

// Reads a collection page by page into one list. `start` is a GraphResult so that callers can pass
// what graphURL() gave without unpacking it. An empty collection gives an empty list, not an
// error.
template<typename T>
QCoro::Task<GraphResult<QList<T>>> GraphClient::pages(std::shared_ptr<GraphSession> session, GraphResult<QUrl> start)
{
    if (!start)
        co_return start.error();
    QList<T> all;
    QSet<QByteArray> read;
    std::optional<QUrl> next = start.value();
    while (next) {
        const GraphResult<QByteArray> body = co_await sendWith(session, get, *next, std::nullopt, -1);
        if (!body)
            co_return body.error();
        std::optional<GraphCollection<T>> page = decodeGraphReply<GraphCollection<T>>(body.value());
        if (!page)
            co_return GraphError::invalidResponse();
        all.append(std::move(page->value));
        const GraphResult<std::optional<QUrl>> following = nextPage(session->configuration(), page->nextLink, *next, read);
        // The pages gathered so far are dropped with the error; a caller that took a shortened
        // list for the whole could treat the missing entries as deleted.
        if (!following)
            co_return following.error();
        next = following.value();
    }
    co_return all;
}

// The template is defined in this source file, so other files can link only against the
// instantiations named here. A new record type used with fetchAllPages() elsewhere needs its own
// line.
template QCoro::Task<GraphResult<QList<GraphTaskListDTO>>> GraphClient::fetchAllPages(QUrl) const;
template QCoro::Task<GraphResult<QList<GraphTaskDTO>>> GraphClient::fetchAllPages(QUrl) const;
template QCoro::Task<GraphResult<QList<GraphChecklistItemDTO>>> GraphClient::fetchAllPages(QUrl) const;
template QCoro::Task<GraphResult<QList<GraphAttachmentDTO>>> GraphClient::fetchAllPages(QUrl) const;

// Sends one request and decodes its reply as T. The parameters are taken by value because they
// must live in the coroutine's frame while it is suspended; references to a caller's temporaries
// could dangle by then. An empty body goes to the decoder like any other, so requests whose reply
// does not matter use discarded() instead.
template<typename T>
QCoro::Task<GraphResult<T>> GraphClient::decoded(
    std::shared_ptr<GraphSession> session, QByteArray method, GraphResult<QUrl> url, std::optional<QByteArray> body)
{
    if (!url)
        co_return url.error();
    const GraphResult<QByteArray> reply = co_await sendWith(session, method, url.value(), body, -1);
    if (!reply)
        co_return reply.error();
    std::optional<T> record = decodeGraphReply<T>(reply.value());
    if (!record)
        co_return GraphError::invalidResponse();
    co_return std::move(*record);
}

QCoro::Task<GraphResult<void>> GraphClient::discarded(
    std::shared_ptr<GraphSession> session, QByteArray method, GraphResult<QUrl> url, std::optional<QByteArray> body)
{
    if (!url)
        co_return url.error();
    const GraphResult<QByteArray> reply = co_await sendWith(session, method, url.value(), body, -1);
    if (!reply)
        co_return reply.error();
    // Any 2xx status counts as success, whether the body is empty or holds the changed record.
    co_return GraphResult<void>();
}

QCoro::Task<GraphResult<QList<GraphTaskListDTO>>> GraphClient::fetchTaskLists() const
{
    // "$top" sets only the page size: a user with 250 lists is still read completely, through the
    // page links.
    return pages<GraphTaskListDTO>(m_session, graphURL({ me, todo, lists }, QStringLiteral("$top=100")));
}

QCoro::Task<GraphResult<GraphTaskListDTO>> GraphClient::createTaskList(QString name) const
{
    return decoded<GraphTaskListDTO>(m_session, post, graphURL({ me, todo, lists }),
        namedJson({ { QLatin1String("displayName"), name } }));
}

QCoro::Task<GraphResult<void>> GraphClient::updateTaskList(QString listID, QString name) const
{
    return discarded(m_session, patch, graphURL(listPath(listID)), namedJson({ { QLatin1String("displayName"), name } }));
}

QCoro::Task<GraphResult<void>> GraphClient::deleteTaskList(QString listID) const
{
    return discarded(m_session, del, graphURL(listPath(listID)), std::nullopt);
}

QCoro::Task<GraphResult<QList<GraphTaskDTO>>> GraphClient::fetchTasks(QString listID) const
{
    // The expansion brings each task's checklist items along in the same reply, which saves a
    // request per task.
    return pages<GraphTaskDTO>(
        m_session, graphURL(listPath(listID) << tasks, QStringLiteral("$expand=checklistItems&$top=100")));
}

QCoro::Task<GraphResult<GraphClient::TaskDelta>> GraphClient::fetchTaskDelta(
    QString listID, std::optional<QString> deltaLink) const
{
    // With a usable link the round continues from where that link was issued, and `listID` is not
    // looked at, so the link must belong to that list. A link that does not parse is passed over
    // and a full round starts. One that leads to another host is not passed over: sendWith()
    // refuses it.
    if (const std::optional<QUrl> stored = parseLink(deltaLink))
        return delta(m_session, *stored);
    return delta(m_session, graphURL(listPath(listID) << tasks << QStringLiteral("delta")));
}

// Reads one delta round to its end and sorts the items into changed and removed ones. An error on
// a later page loses the whole round, so the caller keeps its old link and can repeat it from
// there.
QCoro::Task<GraphResult<GraphClient::TaskDelta>> GraphClient::delta(
    std::shared_ptr<GraphSession> session, GraphResult<QUrl> start)
{
    if (!start)
        co_return start.error();
    TaskDelta delta;
    QSet<QByteArray> read;
    QUrl url = start.value();
    for (;;) {
        const GraphResult<QByteArray> body = co_await sendWith(session, get, url, std::nullopt, -1);
        if (!body)
            co_return body.error();
        std::optional<GraphCollection<GraphTaskDTO>> page = decodeGraphReply<GraphCollection<GraphTaskDTO>>(body.value());
        if (!page)
            co_return GraphError::invalidResponse();
        // Repeated IDs are not merged. Each list keeps the order of the pages, but the order
        // between a change and a removal of the same task is not recorded.
        for (GraphTaskDTO &item : page->value) {
            if (item.removed)
                delta.removedIDs.append(item.id);
            else
                delta.upserts.append(std::move(item));
        }
        const GraphResult<std::optional<QUrl>> next = nextPage(session->configuration(), page->nextLink, url, read);
        if (!next)
            co_return next.error();
        if (!next.value()) {
            // The link is taken from the last page only. When that page has none, the round still
            // succeeds and the link stays empty.
            delta.deltaLink = page->deltaLink;
            co_return delta;
        }
        url = *next.value();
    }
}

QCoro::Task<GraphResult<std::optional<QString>>> GraphClient::fetchLatestDeltaLink(QString listID) const
{
    // This coroutine is a member, so it takes its own reference to the session; after the first
    // suspension it no longer reads m_session.
    const std::shared_ptr<GraphSession> session = m_session;
    GraphResult<QUrl> url
        = graphURL(listPath(listID) << tasks << QStringLiteral("delta"), QStringLiteral("$deltatoken=latest"));
    if (!url)
        co_return url.error();
    // To Do may answer "from now" with pages like a full round: their items
    // are not wanted, only the link at the end of the last one.
    QSet<QByteArray> read;
    for (;;) {
        const GraphResult<GraphCollection<GraphTaskDTO>> page
            = co_await decoded<GraphCollection<GraphTaskDTO>>(session, get, url, std::nullopt);
        if (!page)
            co_return page.error();
        // The first delta link found ends the search, before the page's next link is considered.
        if (page.value().deltaLink)
            co_return page.value().deltaLink;
        const GraphResult<std::optional<QUrl>> next
            = nextPage(session->configuration(), page.value().nextLink, url.value(), read);
        if (!next)
            co_return next.error();
        // The pages ended without a delta link: that is a success with no value, which callers
        // must tell apart from an error.
        if (!next.value())
            co_return std::optional<QString>();
        url = *next.value();
    }
}

bool GraphClient::isForeignLink(const QString &link) const
{
    // A link that does not parse counts as not foreign; fetchTaskDelta() passes over such a link
    // by itself.
    const std::optional<QUrl> url = parseLink(link);
    return url && !m_session->configuration().isGraphURL(*url);
}

QCoro::Task<GraphResult<GraphTaskDTO>> GraphClient::fetchTask(QString listID, QString taskID) const
{
    return decoded<GraphTaskDTO>(m_session, get, graphURL(taskPath(listID, taskID)), std::nullopt);
}

QCoro::Task<GraphResult<GraphTaskDTO>> GraphClient::createTask(QString listID, GraphTaskPayload payload) const
{
    // The flag is switched off for a creation whatever the caller set, while updateTask() sends
    // the payload as given. The payload is a copy, so the caller's own keeps its flag.
    payload.explicitNulls = false;
    return decoded<GraphTaskDTO>(m_session, post, graphURL(listPath(listID) << tasks), payload.toJson());
}

QCoro::Task<GraphResult<void>> GraphClient::updateTask(QString listID, QString taskID, GraphTaskPayload payload) const
{
    return discarded(m_session, patch, graphURL(taskPath(listID, taskID)), payload.toJson());
}

QCoro::Task<GraphResult<void>> GraphClient::deleteTask(QString listID, QString taskID) const
{
    return discarded(m_session, del, graphURL(taskPath(listID, taskID)), std::nullopt);
}

QCoro::Task<GraphResult<QList<GraphChecklistItemDTO>>> GraphClient::fetchChecklistItems(
    QString listID, QString taskID) const
{
    // No page size is asked for, so the server chooses it; further pages are followed as
    // elsewhere.
    return pages<GraphChecklistItemDTO>(m_session, graphURL(taskPath(listID, taskID) << QStringLiteral("checklistItems")));
}

QCoro::Task<GraphResult<GraphChecklistItemDTO>> GraphClient::createChecklistItem(
    QString listID, QString taskID, QString title, bool isChecked) const
{
    return decoded<GraphChecklistItemDTO>(m_session, post,
        graphURL(taskPath(listID, taskID) << QStringLiteral("checklistItems")), checklistBody(title, isChecked));
}

QCoro::Task<GraphResult<void>> GraphClient::updateChecklistItem(
    QString listID, QString taskID, QString itemID, QString title, bool isChecked) const
{
    // Title and check mark are both sent each time, so a caller changing one must pass the current
    // value of the other.
    return discarded(m_session, patch, graphURL(taskPath(listID, taskID) << QStringLiteral("checklistItems") << itemID),
        checklistBody(title, isChecked));
}

QCoro::Task<GraphResult<void>> GraphClient::deleteChecklistItem(QString listID, QString taskID, QString itemID) const
{
    return discarded(
        m_session, del, graphURL(taskPath(listID, taskID) << QStringLiteral("checklistItems") << itemID), std::nullopt);
}

QCoro::Task<GraphResult<QList<GraphAttachmentDTO>>> GraphClient::fetchAttachments(QString listID, QString taskID) const
{
    return pages<GraphAttachmentDTO>(m_session, graphURL(taskPath(listID, taskID) << QStringLiteral("attachments")));
}

QCoro::Task<GraphResult<QByteArray>> GraphClient::fetchAttachmentContent(
    QString listID, QString taskID, QString attachmentID) const
{
    const GraphResult<QUrl> url
        = graphURL(taskPath(listID, taskID) << QStringLiteral("attachments") << attachmentID << QStringLiteral("$value"));
    if (!url)
        co_return url.error();
    // The reply is the raw content and not JSON, so it is returned undecoded, and this read passes
    // a size limit of its own.
    co_return co_await sendWith(m_session, get, url.value(), std::nullopt, maxAttachmentSize);
}

QCoro::Task<GraphResult<GraphAttachmentDTO>> GraphClient::uploadAttachment(
    QString listID, QString taskID, QString name, QString contentType, QByteArray bytes) const
{
    // The content travels inside the JSON as Base64, 4 characters for every 3 bytes, so the
    // request is about a third larger than the file. The size is not checked here; the caller
    // chooses between this method and uploadLargeAttachment().
    const QByteArray body = namedJson({ { QLatin1String("@odata.type"), QStringLiteral("#microsoft.graph.taskFileAttachment") },
        { QLatin1String("name"), name }, { QLatin1String("contentType"), contentType },
        { QLatin1String("contentBytes"), QString::fromLatin1(bytes.toBase64()) } });
    return decoded<GraphAttachmentDTO>(
        m_session, post, graphURL(taskPath(listID, taskID) << QStringLiteral("attachments")), body);
}

QCoro::Task<GraphResult<void>> GraphClient::uploadLargeAttachment(
    QString listID, QString taskID, QString name, QString contentType, QByteArray bytes) const
{
    JsonWriter writer;
    writer.beginObject();
    writer.key(QLatin1String("attachmentInfo"));
    writer.beginObject();
    writer.key(QLatin1String("attachmentType"));
    writer.string(QStringLiteral("file"));
    writer.key(QLatin1String("name"));
    writer.string(name);
    writer.key(QLatin1String("contentType"));
    writer.string(contentType);
    writer.key(QLatin1String("size"));
    // The announced size and the total in each Content-Range both come from bytes.size(), so they
    // agree. It is read here, before `bytes` is moved away below.
    writer.integer(bytes.size());
    writer.endObject();
    writer.endObject();
    return uploadSession(m_session,
        graphURL(taskPath(listID, taskID) << QStringLiteral("attachments") << QStringLiteral("createUploadSession")),
        writer.data(), std::move(bytes));
}

// Creates the session with an authorised request, then sends the bytes in order to the URL it
// returned. Each chunk waits for the reply to the one before, and the first failure ends the
// upload; a new call starts over with a new session.
QCoro::Task<GraphResult<void>> GraphClient::uploadSession(
    std::shared_ptr<GraphSession> session, GraphResult<QUrl> url, QByteArray sessionBody, QByteArray bytes)
{
    const GraphResult<UploadSessionReply> created = co_await decoded<UploadSessionReply>(session, post, url, sessionBody);
    if (!created)
        co_return created.error();
    const QUrl uploadURL(created.value().uploadUrl, QUrl::StrictMode);
    // The upload URL has a rule of its own because it need not lie on Graph's host, so the check
    // in sendWith() would not suit it.
    if (!uploadURL.isValid() || !session->configuration().isAcceptableUploadURL(uploadURL))
        co_return GraphError::invalidResponse();

    const qint64 total = bytes.size();
    // With a limit of 4 and 10 bytes, the chunks cover bytes 0 to 3, 4 to 7 and 8 to 9; std::min()
    // shortens the last one.
    for (qint64 offset = 0; offset < total; offset += inlineAttachmentLimit) {
        const qint64 end = std::min(offset + inlineAttachmentLimit, total);
        // The upload URL is pre-authorised: no token, no 401 retry.
        QNetworkRequest request(uploadURL);
        request.setHeader(QNetworkRequest::ContentLengthHeader, end - offset);
        // The range names its last byte inclusively, hence end - 1: the first chunk of that
        // example is "bytes 0-3/10".
        request.setRawHeader(QByteArrayLiteral("Content-Range"),
            QByteArrayLiteral("bytes ") + QByteArray::number(offset) + '-' + QByteArray::number(end - 1) + '/'
                + QByteArray::number(total));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        const GraphResult<HttpReply> reply = co_await sendHttp(session->network(), request,
            QByteArrayLiteral("PUT"), bytes.mid(offset, end - offset), session->configuration().requestTimeout);
        if (!reply)
            co_return reply.error();
        if (reply.value().status < 200 || reply.value().status > 299)
            co_return GraphError::fromResponse(reply.value().status, reply.value().body, reply.value().retryAfter);
    }
    co_return GraphResult<void>();
}

QCoro::Task<GraphResult<void>> GraphClient::deleteAttachment(QString listID, QString taskID, QString attachmentID) const
{
    // Deleting an attachment that is already gone is reported as an error when the server answers
    // 404, since only a 2xx status counts as success.
    return discarded(
        m_session, del, graphURL(taskPath(listID, taskID) << QStringLiteral("attachments") << attachmentID), std::nullopt);
}

} // namespace kelvo
