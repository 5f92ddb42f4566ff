/*
 * Keeps both ends of a relationship in step and tells the context about changes. The schema's
 * Relationship objects do the actual reading and writing of the links, so this code needs no
 * knowledge of concrete record types. Large fields go through two holders that ask the owner's
 * context for their value: ExternalBytes keeps what it read, while DeferredText reads again on
 * each call unless it holds the text.
 */
#include "PersistenceKit/Record.h"

#include "PersistenceKit/EntityType.h"
#include "PersistenceKit/Logging.h"

namespace kelvo {

size_t qHash(const PersistentIdentifier &id, size_t seed) noexcept
{
    return qHashMulti(seed, id.entityName, id.storeKey);
}

Record::Record(const EntityType &entity)
    : m_entity(&entity)
{ }

Record::~Record() = default;

const QString &Record::entityName() const
{
    return m_entity->name();
}

PersistentIdentifier Record::persistentModelID() const
{
    if (m_storeKey == 0)
        return {};
    return { m_entity->name(), m_storeKey };
}

void Record::didChange()
{
    if (m_context && !m_deleted)
        m_context->recordDidChange(*this);
}

// Every check comes before the first change, so a refused link leaves both ends untouched.
void Record::setParent(const Relationship &relationship, Record *parent)
{
    Record *old = relationship.parentOf(*this);
    if (old == parent)
        return;
    // Programmer errors: refuse the link, leave everything as it was.
    if (m_deleted || (parent && parent->m_deleted)) {
        qCCritical(storeLog) << "Cannot link a deleted record:" << relationship.child->name() << "."
                             << relationship.toOneName;
        return;
    }
    RecordContext *context = m_context ? m_context : (parent ? parent->m_context : nullptr);
    if (parent && parent->m_context && m_context && parent->m_context != m_context) {
        qCCritical(storeLog) << "Cannot link records of two different contexts:" << relationship.child->name()
                             << "." << relationship.toOneName;
        return;
    }
    // The one end that has no context while the other has one; null when both are in the same
    // context or neither is in any.
    Record *newcomer
        = !context ? nullptr : (!m_context ? this : (parent && !parent->m_context ? parent : nullptr));
    if (newcomer && newcomer->weak_from_this().expired()) {
        qCCritical(storeLog) << "Cannot insert a record that is not held by a std::shared_ptr:"
                             << newcomer->entityName();
        return;
    }

    if (old)
        relationship.removeChild(*old, *this);
    relationship.setParentPointer(*this, parent);
    if (parent)
        relationship.addChild(*parent, *this);
    // Adoption follows the linking because it takes in what is reachable from the newcomer.
    if (newcomer)
        context->adoptGraph(*newcomer);

    // Comes after the adoption, since didChange() is silent for a record without a context. The
    // old and new parents hear only of their to-many side.
    didChange();
    if (old && old->m_context)
        old->m_context->relationshipDidChange(*old);
    if (parent && parent->m_context)
        parent->m_context->relationshipDidChange(*parent);
}

void Record::unlinkAll()
{
    for (const Relationship *relationship : m_entity->toOne()) {
        if (Record *parent = relationship->parentOf(*this)) {
            relationship->removeChild(*parent, *this);
            relationship->setParentPointer(*this, nullptr);
        }
    }
    // Children only lose their pointer to this record; none is deleted here.
    for (const Relationship *relationship : m_entity->toMany()) {
        const QList<Record *> children = relationship->children(*this);
        for (Record *child : children)
            relationship->setParentPointer(*child, nullptr);
        relationship->clearChildren(*this);
    }
}

const std::optional<QByteArray> &ExternalBytes::get(const Record &owner) const
{
    if (!m_loaded) {
        if (RecordContext *context = owner.modelContext())
            m_value = context->loadExternalBytes(owner);
        // Set whatever came back, so an absent value is not looked up again.
        m_loaded = true;
    }
    return m_value;
}

bool ExternalBytes::set(std::optional<QByteArray> value)
{
    // Bytes not loaded yet are not read for the comparison: setting them always counts as a
    // change.
    if (m_loaded && m_value == value)
        return false;
    m_value = std::move(value);
    m_loaded = true;
    m_needsWrite = true;
    return true;
}

void ExternalBytes::markUnloaded()
{
    m_value.reset();
    m_loaded = false;
    m_needsWrite = false;
}

QString DeferredText::get(const Record &owner) const
{
    if (m_held)
        return m_value;
    if (RecordContext *context = owner.modelContext())
        return context->loadDeferredText(owner);
    return QString();
}

bool DeferredText::set(const Record &owner, const QString &value)
{
    // May read the store. Setting the text already stored holds nothing and leaves the revision as
    // it was.
    if (get(owner) == value)
        return false;
    m_value = value;
    m_held = true;
    ++m_revision;
    return true;
}

void DeferredText::release()
{
    m_value = QString();
    m_held = false;
}

void DeferredText::hold(const Record &owner)
{
    if (m_held)
        return;
    // Read before m_held is set, or get() would return the m_value that release() emptied.
    m_value = get(owner);
    m_held = true;
}

} // namespace kelvo
