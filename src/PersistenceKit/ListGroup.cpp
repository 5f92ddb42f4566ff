#include "PersistenceKit/ListGroup.h"

#include "PersistenceKit/Schema.h"

namespace kelvo {

ListGroup::ListGroup(const QString &name, qint64 manualOrder)
    : Record(Schema::shared().listGroup)
    , m_id(QUuid::createUuid())
    , m_name(name)
    , m_manualOrder(manualOrder)
    , m_createdAt(QDateTime::currentDateTimeUtc())
{ }

ListGroup::ListGroup(LoadingRecord)
    : Record(Schema::shared().listGroup)
{ }

ListGroup::~ListGroup()
{
    unlinkAll();
}

} // namespace kelvo
