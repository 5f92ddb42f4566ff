/*
 * Builds queued changes and converts their kind between the enum and its stored text. New
 * operations get an id and a time, while the loading constructor leaves both null.
 */
#include "PersistenceKit/GraphOutboxOp.h"

#include "PersistenceKit/Schema.h"

namespace kelvo {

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
    // Falling back leaves m_kindRaw untouched.
    return graphOutboxKindFromRaw(m_kindRaw).value_or(Kind::updateTask);
}

void GraphOutboxOp::setKind(Kind kind)
{
    setKindRaw(rawValue(kind));
}

} // namespace kelvo
