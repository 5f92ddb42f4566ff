#pragma once

#include "GraphClient/GraphRecords.h"
#include "GraphClient/GraphResult.h"
#include "GraphClient/GraphTaskPayload.h"

#include <QCoroTask>
#include <QUrl>

#include <memory>

namespace kelvo {

class GraphSession;

// The client of Microsoft Graph's To Do interface for one signed-in account.
// It holds only the account's session (shared); copies are interchangeable.
// See GraphResult.h for how to await its operations.
//
// Every request goes through send(): a bearer token from the session, the
// configured timeout, JSON bodies, and one retry after a 401 with renewed
// tokens. Other statuses become GraphError::http; a 2xx body that does not
// decode is invalidResponse. There is no back-off and no other retry: the
// caller decides about 429 and 5xx.
//
// Safety:
// - The token goes only to the configured Graph host. A nextLink, deltaLink or
//   stored delta link with another scheme, host or port is refused
//   (invalidResponse) before anything is sent.
// - Ids from Graph are placed in URL paths only when they consist of base64url
//   characters and "="; any other id is invalidResponse.
// - Upload-session URLs must be https (loopback in a test configuration) and
//   never get the token.
// - Downloads longer than maxAttachmentSize are refused, not held in memory.
// Nothing here logs a token, a header or a body.
class GraphClient
{
public:
    // The largest file sent inline, and the chunk size of upload sessions.
    static constexpr qint64 inlineAttachmentLimit = 3'145'728;
    // The largest file uploaded or downloaded at all.
    static constexpr qint64 maxAttachmentSize = 26'214'400;

    struct TaskDelta
    {
        QList<GraphTaskDTO> upserts; // items without "@removed", in page order
        QStringList removedIDs; // ids of items with "@removed", in page order
        std::optional<QString> deltaLink; // of the last page read
    };

    explicit GraphClient(std::shared_ptr<GraphSession> session);

    const std::shared_ptr<GraphSession> &session() const { return m_session; }

    QCoro::Task<GraphResult<QList<GraphTaskListDTO>>> fetchTaskLists() const;
    QCoro::Task<GraphResult<GraphTaskListDTO>> createTaskList(QString name) const;
    QCoro::Task<GraphResult<void>> updateTaskList(QString listID, QString name) const;
    QCoro::Task<GraphResult<void>> deleteTaskList(QString listID) const;

    // Every task of the list with its checklist items, 100 to a page.
    QCoro::Task<GraphResult<QList<GraphTaskDTO>>> fetchTasks(QString listID) const;
    // The changes since `deltaLink`, or the full delta when there is none (or
    // it is no URL). An expired link is GraphError::http 410.
    QCoro::Task<GraphResult<TaskDelta>> fetchTaskDelta(QString listID, std::optional<QString> deltaLink) const;
    // A delta link that starts from now: the link of the first page that has
    // one, following nextLinks (whose items are dropped) until then; none
    // when the pages end without one. An answer of 400 (To Do may not offer
    // "from now") arrives as that error.
    QCoro::Task<GraphResult<std::optional<QString>>> fetchLatestDeltaLink(QString listID) const;
    // Whether a stored link parses as a URL that may not carry this account's
    // token (another scheme, host or port than the Graph endpoint): every read
    // from it is refused. A link that does not parse is not foreign: the delta
    // read falls back to a full delta by itself.
    bool isForeignLink(const QString &link) const;
    // One task as Graph holds it now (without its checklist items).
    QCoro::Task<GraphResult<GraphTaskDTO>> fetchTask(QString listID, QString taskID) const;
    // POSTs the payload without explicit nulls.
    QCoro::Task<GraphResult<GraphTaskDTO>> createTask(QString listID, GraphTaskPayload payload) const;
    // PATCHes the payload as it is (nulls clear remote values).
    QCoro::Task<GraphResult<void>> updateTask(QString listID, QString taskID, GraphTaskPayload payload) const;
    QCoro::Task<GraphResult<void>> deleteTask(QString listID, QString taskID) const;

    QCoro::Task<GraphResult<QList<GraphChecklistItemDTO>>> fetchChecklistItems(QString listID, QString taskID) const;
    QCoro::Task<GraphResult<GraphChecklistItemDTO>> createChecklistItem(
        QString listID, QString taskID, QString title, bool isChecked) const;
    QCoro::Task<GraphResult<void>> updateChecklistItem(
        QString listID, QString taskID, QString itemID, QString title, bool isChecked) const;
    QCoro::Task<GraphResult<void>> deleteChecklistItem(QString listID, QString taskID, QString itemID) const;

    QCoro::Task<GraphResult<QList<GraphAttachmentDTO>>> fetchAttachments(QString listID, QString taskID) const;
    // The file's bytes, at most maxAttachmentSize.
    QCoro::Task<GraphResult<QByteArray>> fetchAttachmentContent(
        QString listID, QString taskID, QString attachmentID) const;
    // Inline, Base64 in one request. The caller keeps to inlineAttachmentLimit.
    QCoro::Task<GraphResult<GraphAttachmentDTO>> uploadAttachment(
        QString listID, QString taskID, QString name, QString contentType, QByteArray bytes) const;
    // Through an upload session, in chunks of inlineAttachmentLimit bytes.
    // Returns nothing: a caller that needs the new id lists the attachments.
    QCoro::Task<GraphResult<void>> uploadLargeAttachment(
        QString listID, QString taskID, QString name, QString contentType, QByteArray bytes) const;
    QCoro::Task<GraphResult<void>> deleteAttachment(QString listID, QString taskID, QString attachmentID) const;

    // The request frame: sends `body` (JSON) to a Graph URL with the bearer
    // token and returns the 2xx reply body. A body longer than `maxBodySize`
    // (when not negative) is refused.
    QCoro::Task<GraphResult<QByteArray>> send(
        QByteArray method, QUrl url, std::optional<QByteArray> body = std::nullopt, qint64 maxBodySize = -1) const;
    // Follows "@odata.nextLink" from `start` and returns every element; a page
    // that fails fails the whole read, and so does a nextLink that cannot be
    // followed: one that does not parse, one off Graph's host (a relative link
    // is resolved against the page's URL first), one already read (a loop).
    // The task delta and the "from now" link follow their nextLinks alike.
    template<typename T>
    QCoro::Task<GraphResult<QList<T>>> fetchAllPages(QUrl start) const;

    // base + the segments (ids checked) + an optional query; invalidResponse
    // when an id has characters outside base64url and "=".
    GraphResult<QUrl> graphURL(const QStringList &segments, const QString &query = QString()) const;
    static bool isSafeID(const QString &id);

private:
    static QCoro::Task<GraphResult<QByteArray>> sendWith(std::shared_ptr<GraphSession> session,
        QByteArray method, QUrl url, std::optional<QByteArray> body, qint64 maxBodySize);
    template<typename T>
    static QCoro::Task<GraphResult<QList<T>>> pages(std::shared_ptr<GraphSession> session, GraphResult<QUrl> start);
    template<typename T>
    static QCoro::Task<GraphResult<T>> decoded(
        std::shared_ptr<GraphSession> session, QByteArray method, GraphResult<QUrl> url, std::optional<QByteArray> body);
    static QCoro::Task<GraphResult<void>> discarded(
        std::shared_ptr<GraphSession> session, QByteArray method, GraphResult<QUrl> url, std::optional<QByteArray> body);
    static QCoro::Task<GraphResult<TaskDelta>> delta(std::shared_ptr<GraphSession> session, GraphResult<QUrl> start);
    static QCoro::Task<GraphResult<void>> uploadSession(
        std::shared_ptr<GraphSession> session, GraphResult<QUrl> url, QByteArray sessionBody, QByteArray bytes);

    std::shared_ptr<GraphSession> m_session;
};

extern template QCoro::Task<GraphResult<QList<GraphTaskListDTO>>> GraphClient::fetchAllPages(QUrl) const;
extern template QCoro::Task<GraphResult<QList<GraphTaskDTO>>> GraphClient::fetchAllPages(QUrl) const;
extern template QCoro::Task<GraphResult<QList<GraphChecklistItemDTO>>> GraphClient::fetchAllPages(QUrl) const;
extern template QCoro::Task<GraphResult<QList<GraphAttachmentDTO>>> GraphClient::fetchAllPages(QUrl) const;

} // namespace kelvo
