// Feeds what Microsoft's services send to the parsers of the sync and the
// sign-in, one reply per input. The first byte chooses what the rest is read
// as (the seeds begin with that letter):
//   p  a page of tasks, as a full read or a delta sends it
//   t  one task, as a create or an update answers
//   l  a page of task lists        c  a page of checklist items
//   a  a page of attachments       u  the signed-in user
//   e  an error reply, its status in the next two bytes
//   r  the token endpoint's reply  s  the tokens as the keychain keeps them
//   k  a recurrence as a task keeps it
//   i  an id token                 b  the sign-in's callback URL
//   d  a date-time: the text, a tab, then its time zone name
// Besides the sanitizers, it checks what the sync relies on:
// - a task that decodes applies to a store task, and the payload our next
//   push builds from it comes back unchanged from Graph's echo of that push
//   (so the sync never sees its own write as a remote change);
// - tokens and recurrences read back exactly what they write;
// - a callback URL yields a code only for its own state.

#include "FuzzCheck.h"
#include "GraphClient/GraphError.h"
#include "GraphClient/GraphJson.h"
#include "GraphClient/GraphRecords.h"
#include "GraphClient/GraphTaskMapper.h"
#include "GraphClient/GraphTaskPayload.h"
#include "GraphClient/GraphTokens.h"
#include "GraphClient/MicrosoftAuthenticator.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TodoTask.h"

#include <QCoreApplication>
#include <QtEndian>
#include <QUrl>

using namespace kelvo;
using fuzz::check;

namespace {

TodoTask *insertTask(ModelContext &context)
{
    return context.insert(std::make_shared<TodoTask>());
}

// Applies `dto` as a pull does, then plays the push of that task and Graph's
// echo of it: the echo must give the same payload again.
void checkTask(const GraphTaskDTO &dto)
{
    auto opened = KelvoStore::open(true);
    check(bool(opened), "the in-memory store does not open");
    const std::unique_ptr<KelvoStore> store = opened.take();
    ModelContext &context = store->mainContext();
    context.setAutosaveEnabled(false);

    const GraphTaskMapper mapper;
    TodoTask *task = insertTask(context);
    mapper.apply(dto, *task);
    if (dto.checklistItems)
        mapper.applyChecklistItems(*dto.checklistItems, *task);
    (void)mapper.contentHash(*task);
    const QByteArray pushed = mapper.makePayload(*task).toJson();

    std::optional<QJsonObject> echo = parseJsonObject(pushed);
    check(bool(echo), "the payload is no JSON object", pushed);
    echo->insert(QStringLiteral("id"), dto.id);
    const std::optional<GraphTaskDTO> echoed = GraphTaskDTO::fromJson(*echo);
    check(bool(echoed), "the payload does not read as a task", pushed);
    TodoTask *copy = insertTask(context);
    mapper.apply(*echoed, *copy);
    const QByteArray again = mapper.makePayload(*copy).toJson();
    check(again == pushed, "a task changes when Graph echoes our own push", pushed + "\n" + again);
}

template<typename T>
void decodePage(const QByteArray &body)
{
    const std::optional<GraphCollection<T>> page = decodeGraphReply<GraphCollection<T>>(body);
    if (!page)
        return;
    for (const std::optional<QString> &link : { page->nextLink, page->deltaLink }) {
        if (link)
            (void)QUrl(*link, QUrl::StrictMode).isValid();
    }
}

void checkTokens(const GraphTokens &tokens)
{
    const QByteArray stored = tokens.toJson();
    const std::optional<GraphTokens> read = GraphTokens::fromJson(stored);
    check(read == tokens, "stored tokens read back otherwise", stored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication<QCoreApplication>(*argv);
    Q_UNUSED(argc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    const char kind = char(data[0]);
    QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    switch (kind) {
    case 'p': {
        const auto page = decodeGraphReply<GraphCollection<GraphTaskDTO>>(body);
        if (page) {
            for (const GraphTaskDTO &dto : page->value)
                checkTask(dto);
        }
        decodePage<GraphTaskDTO>(body);
        break;
    }
    case 't':
        if (const auto dto = decodeGraphReply<GraphTaskDTO>(body))
            checkTask(*dto);
        break;
    case 'l':
        decodePage<GraphTaskListDTO>(body);
        break;
    case 'c':
        decodePage<GraphChecklistItemDTO>(body);
        break;
    case 'a':
        decodePage<GraphAttachmentDTO>(body);
        break;
    case 'u':
        (void)decodeGraphReply<GraphUser>(body);
        break;
    case 'e': {
        if (body.size() < 2)
            break;
        const int status = qFromBigEndian<quint16>(body.constData());
        const GraphError error = GraphError::fromResponse(status, body.mid(2));
        check(error.kind() == GraphError::Kind::http && error.status() == status, "an error reply's status");
        (void)error.errorDescription();
        (void)error.isTransient();
        (void)error.isGone();
        (void)error.isNotFound();
        break;
    }
    case 'r':
        if (const std::optional<TokenResponse> reply = TokenResponse::fromJson(body)) {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            const QDateTime expiresAt = reply->expiresAt(now);
            check(expiresAt.isValid() && expiresAt >= now, "a token that expired before it came", body);
            checkTokens(GraphTokens { reply->accessToken, reply->refreshToken.value_or(QString()), expiresAt });
            (void)MicrosoftAuthenticator::tenantID(reply->idToken);
        }
        break;
    case 's':
        if (const std::optional<GraphTokens> tokens = GraphTokens::fromJson(body)) {
            check(tokens->expiresAt.isValid(), "stored tokens without an expiry", body);
            checkTokens(*tokens);
        }
        break;
    case 'k':
        if (const std::optional<GraphRecurrence> recurrence = GraphRecurrence::decode(body)) {
            const QByteArray stored = recurrence->encode();
            check(GraphRecurrence::decode(stored) == recurrence, "a recurrence reads back otherwise", stored);
            (void)GraphTaskMapper::repeatRule(recurrence);
        }
        break;
    case 'i':
        (void)MicrosoftAuthenticator::tenantID(QString::fromUtf8(body));
        break;
    case 'b': {
        const QString state = QStringLiteral("s7Kq-2xY");
        const QUrl callback(QString::fromUtf8(body), QUrl::StrictMode);
        const GraphResult<QString> code = MicrosoftAuthenticator::authorizationCode(callback, state);
        if (code) {
            const GraphResult<QString> other = MicrosoftAuthenticator::authorizationCode(callback, state + u'x');
            check(!other, "a callback's code taken for another sign-in", body);
        }
        break;
    }
    case 'd': {
        const qsizetype tab = body.indexOf('\t');
        if (tab < 0)
            break;
        const GraphDateTimeTimeZone value { QString::fromUtf8(body.left(tab)), QString::fromUtf8(body.mid(tab + 1)) };
        (void)GraphTaskMapper::parseDateTime(value);
        (void)GraphTaskMapper().parseDueDay(value);
        (void)GraphTaskMapper::parseModifiedDateTime(value.dateTime);
        break;
    }
    default:
        break;
    }
    return 0;
}
