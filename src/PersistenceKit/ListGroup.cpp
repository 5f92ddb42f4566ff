/*
 * Constructs and tears down list groups, and computes the next position in the order that groups
 * share with lists.
 */
#include "PersistenceKit/ListGroup.h"

#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Schema.h"
#include "PersistenceKit/TaskList.h"

#include <algorithm>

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
    // Done here because m_lists is already destroyed when the base destructor runs.
    unlinkAll();
}

qint64 nextSidebarOrder(const ModelContext &context)
{
    // Empty until a record is seen, so negative orders count correctly: -5 and -3 give -2, not 0.
    std::optional<qint64> largest;
    for (const TaskList *list : context.fetch<TaskList>())
        largest = std::max(largest.value_or(list->manualOrder()), list->manualOrder());
    for (const ListGroup *group : context.fetch<ListGroup>())
        largest = std::max(largest.value_or(group->manualOrder()), group->manualOrder());
    return largest ? *largest + 1 : 0;
}

} // namespace kelvo
