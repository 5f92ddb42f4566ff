#include "PersistenceKit/GraphOutboxOp.h"

#include "PersistenceKit/RawValue.h"
#include "PersistenceKit/Schema.h"

namespace kelvo {

QString rawValue(GraphOutboxOp::Kind kind)
{
    using Kind = GraphOutboxOp::Kind;
    switch (kind) {
    case Kind::createTask:
        return QStringLiteral("createTask");
    case Kind::updateTask:
        return QStringLiteral("updateTask");
    case Kind::deleteTask:
        return QStringLiteral("deleteTask");
    case Kind::createList:
        return QStringLiteral("createList");
    case Kind::updateList:
        return QStringLiteral("updateList");
    case Kind::deleteList:
        return QStringLiteral("deleteList");
    }
    return QStringLiteral("updateTask");
}

std::optional<GraphOutboxOp::Kind> graphOutboxKindFromRaw(QStringView raw)
{
    return enumFromRawValue(GraphOutboxOp::allKinds, raw);
}

GraphOutboxOp::GraphOutboxOp(const QString &accountID, Kind kind)
    : Record(Schema::shared().graphOutboxOp)
    , m_id(QUuid::createUuid())
    , m_accountID(accountID)
    , m_kindRaw(rawValue(kind))
    , m_createdAt(QDateTime::currentDateTimeUtc())
{ }

GraphOutboxOp::GraphOutboxOp(LoadingRecord)
    : Record(Schema::shared().graphOutboxOp)
{ }

GraphOutboxOp::Kind GraphOutboxOp::kind() const
{
    return graphOutboxKindFromRaw(m_kindRaw).value_or(Kind::updateTask);
}

void GraphOutboxOp::setKind(Kind kind)
{
    setKindRaw(rawValue(kind));
}

} // namespace kelvo
