/*
 * Keeps the records of a store in memory, one object for each key, and turns changes to them into
 * batches for the backend. loadAll() fills a list and a key table for each type and must run
 * before the first insert, because new keys continue from the largest one it read. After that,
 * inserts, edits and deletions set a pending flag on the record, put it in the matching pending
 * list and report to noteChange(), which schedules both the change signal and the autosave. save()
 * writes the three lists and clears flags and lists only once the write has succeeded. A flag and
 * its list must change together, since the flags are what keeps a record from being listed twice.
 */
#include "PersistenceKit/ModelContext.h"

#include "PersistenceKit/Logging.h"
#include "PersistenceKit/RecordAccess.h"
#include "PersistenceKit/SqliteBackend.h"

#include <QCoreApplication>
#include <algorithm>

namespace kelvo {

namespace {

// Set on a record once a save has tried to write it: its row may be on disk
// even though no save succeeded yet.
constexpr auto written = RecordAccess::Flag(0x20);

// Erases in place rather than swapping with the last element, because the pending lists keep the
// order of first change that unsavedRecords() hands out. A record that is not in the list is
// ignored.
void eraseOne(std::vector<Record *> &records, Record *record)
{
    const auto it = std::find(records.begin(), records.end(), record);
    if (it != records.end())
        records.erase(it);
}

} // namespace

// All three keys are present even when their lists are empty.
QVariantMap SaveNotification::userInfo() const
{
    return {
        { insertedIdentifiersKey, QVariant::fromValue(insertedIdentifiers) },
        { updatedIdentifiersKey, QVariant::fromValue(updatedIdentifiers) },
        { deletedIdentifiersKey, QVariant::fromValue(deletedIdentifiers) },
    };
}

ModelContext::ModelContext(SqliteBackend &backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
{
    // Each schema type gets its entry up front. recordsOf() then finds it without inserting, so
    // the hash does not rehash and move entries while a caller holds a reference to one, as
    // loadAll() does when it links to a parent of another type.
    for (const EntityType *type : Schema::shared().allModelTypes)
        m_entities.insert(type, EntityRecords {});

    m_autosaveTimer.setSingleShot(true);
    m_autosaveTimer.setInterval(m_autosaveInterval);
    // autosave() does not look at m_autosaveEnabled: switching autosave off only keeps the timer
    // from running, and the save at quit still takes place.
    connect(&m_autosaveTimer, &QTimer::timeout, this, &ModelContext::autosave);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ModelContext::autosave);
}

// Pending changes are not saved here. The lists that own the records are destroyed only after this
// body, so every record is still alive while the pointers between them are cleared.
ModelContext::~ModelContext()
{
    // Records that someone still holds outlive the context: leave them in no
    // context and with no relationships, so that nothing points into freed
    // memory. Only pointers are cleared; no one is told.
    auto release = [this](Record &record) {
        for (const Relationship *relationship : record.entityType().toOne())
            relationship->setParentPointer(record, nullptr);
        for (const Relationship *relationship : record.entityType().toMany())
            relationship->clearChildren(record);
        if (record.modelContext() == this)
            RecordAccess::detachContext(record);
    };
    for (EntityRecords &entity : m_entities) {
        for (const std::shared_ptr<Record> &record : entity.records)
            release(*record);
    }
    for (const std::shared_ptr<Record> &record : m_tombstones)
        release(*record);
}

// Adds an empty entry for a type that has none, which the const overload cannot do; that one
// answers with a shared empty entry instead.
ModelContext::EntityRecords &ModelContext::recordsOf(const EntityType &type)
{
    return m_entities[&type];
}

const ModelContext::EntityRecords &ModelContext::recordsOf(const EntityType &type) const
{
    static const EntityRecords none;
    const auto it = m_entities.constFind(&type);
    return it == m_entities.cend() ? none : it.value();
}

// Reads type by type and links each child to its parent at once if the parent's type is already
// complete, otherwise after the last type. Linking sets both ends directly and bypasses
// recordDidChange(), so a load leaves nothing pending and triggers no signal.
std::optional<StoreError> ModelContext::loadAll()
{
    struct Link
    {
        const Relationship *relationship;
        Record *child;
        qint64 parentKey;
    };
    // Children of one parent mostly come one after another (the steps of a
    // task), so the parent found last is tried before the key table.
    struct LastParent
    {
        const Relationship *relationship = nullptr;
        qint64 key = 0;
        Record *record = nullptr;
    } lastParent;
    const auto link = [this, &lastParent](const Relationship &relationship, Record &child, qint64 parentKey) {
        // The parent found last is reused only if both relationship and key match, as keys repeat
        // between types. A missing parent is remembered as null too, so its other children cost no
        // further lookup. That null stays right because link() runs only when the parent's type is
        // fully loaded.
        if (lastParent.relationship != &relationship || lastParent.key != parentKey)
            lastParent = { &relationship, parentKey, recordsOf(*relationship.parent).byKey.value(parentKey) };
        Record *parent = lastParent.record;
        if (!parent)
            return; // the parent row is gone: the child stays without a parent
        relationship.setParentPointer(child, parent);
        relationship.addChild(*parent, child);
    };
    // A child whose parent's type has not been read yet (or is its own type)
    // is linked once every type is in.
    std::vector<Link> laterLinks;
    QList<const EntityType *> loadedTypes;

    for (const EntityType *type : Schema::shared().allModelTypes) {
        EntityRecords &entity = recordsOf(*type);
        // Keys only grow, so the largest bounds the number of rows. Growing
        // the list and the table step by step would copy them into fresh
        // memory at every step, and touching fresh memory is what a load of
        // many records spends most on.
        const qint64 largestKey = std::max<qint64>(m_backend.largestKey(*type), 0);
        // The key is only an upper bound, so it is capped: a largest key of 5,000,000 with few
        // rows left reserves 1,048,576 places, and the list still grows beyond that if needed.
        entity.records.reserve(std::size_t(std::min(largestKey, largestLoadReservation)));
        entity.byKey.reserve(largestKey, largestLoadReservation);
        const auto error = m_backend.load(*type, [&](qint64 key, const RowReader &row) {
            std::shared_ptr<Record> record = type->makeBlank();
            // The backend must deliver the columns in this order: the attributes from column 1,
            // then one column for each to-one relationship. With two attributes and one
            // relationship, the parent key is read from column 3.
            int column = 1;
            for (const Attribute &attribute : type->attributes())
                attribute.read(*record, row, column++);
            for (const Relationship *relationship : type->toOne()) {
                if (!row.isNull(column)) {
                    const qint64 parentKey = row.integer(column);
                    if (loadedTypes.contains(relationship->parent))
                        link(*relationship, *record, parentKey);
                    else
                        laterLinks.push_back({ relationship, record.get(), parentKey });
                }
                // Counts on for a null parent as well, or the relationships after it would read
                // the wrong column.
                ++column;
            }
            if (type->hasExternalBytes())
                type->externalBytes(*record).markUnloaded();
            RecordAccess::attach(*record, this, key);
            RecordAccess::set(*record, RecordAccess::persisted);
            // Marks the row as being on disk, so that a later deletion is sent to the store and
            // deferred content may be read from it.
            RecordAccess::set(*record, written);
            entity.byKey.insert(key, record.get());
            entity.records.push_back(std::move(record));
            // New records get keys above every loaded one: after keys 3 and 7 the next is 8.
            entity.nextKey = std::max(entity.nextKey, key + 1);
        });
        if (error)
            return error;
        loadedTypes.append(type);
    }
    // Children were read in key order, so each to-many end keeps that order.
    for (const Link &later : laterLinks)
        link(*later.relationship, *later.child, later.parentKey);
    return std::nullopt;
}

// Appends in list order, which is key order, and skips records whose deletion is not saved yet. An
// empty predicate accepts every live record.
void ModelContext::collect(const EntityType &type, const std::function<bool(const Record &)> &predicate,
    std::vector<Record *> &out) const
{
    const EntityRecords &entity = recordsOf(type);
    out.reserve(entity.records.size());
    for (const std::shared_ptr<Record> &record : entity.records) {
        if (!record->isDeleted() && (!predicate || predicate(*record)))
            out.push_back(record.get());
    }
}

Record *ModelContext::model(const PersistentIdentifier &id) const
{
    const EntityType *type = Schema::shared().entity(id.entityName);
    if (!type)
        return nullptr;
    Record *record = recordsOf(*type).byKey.value(id.storeKey);
    // A deleted record stays in the key table until compactDeleted() runs, so finding it there is
    // not enough.
    return record && !record->isDeleted() ? record : nullptr;
}

void ModelContext::insertRecord(const std::shared_ptr<Record> &record)
{
    if (!record || record->modelContext() == this)
        return;
    if (record->modelContext() || record->isDeleted()) {
        qCCritical(storeLog) << "Cannot insert a record that belongs to another context or was deleted:"
                             << record->entityName();
        return;
    }
    adoptGraph(*record);
}

// Gives the record its key right away, before any save, so its identifier can be used at once.
// Keys only rise, so appending keeps the list in key order. The record must already be owned by a
// shared_ptr, or shared_from_this() throws; adoptGraph() checks this for linked records.
void ModelContext::adopt(Record &record)
{
    EntityRecords &entity = recordsOf(record.entityType());
    const qint64 key = entity.nextKey++;
    entity.records.push_back(record.shared_from_this());
    entity.byKey.insert(key, &record);
    RecordAccess::attach(record, this, key);
    RecordAccess::set(record, RecordAccess::pendingInsert);
    m_inserted.push_back(&record);
    noteChange(record);
}

// Walks the links breadth first, in both directions. adopt() sets the context before a record is
// queued, so one reached again, through a cycle or the link back from its child, is only noted as
// changed and the walk ends.
void ModelContext::adoptGraph(Record &start)
{
    if (start.modelContext())
        return;
    adopt(start);
    // Everything linked to a new record that is in no context joins too; the
    // records it links to that are here already hear of the new link.
    std::vector<Record *> queue { &start };
    auto visit = [&](Record *other) {
        if (!other)
            return;
        if (other->modelContext() == this) {
            noteChange(*other);
            return;
        }
        if (other->modelContext() || other->weak_from_this().expired()) {
            qCCritical(storeLog) << "Cannot insert a linked record that belongs elsewhere:"
                                 << other->entityName();
            return;
        }
        adopt(*other);
        queue.push_back(other);
    };
    // Goes by index because visit() appends to the queue, which would invalidate iterators.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        Record &record = *queue[i];
        for (const Relationship *relationship : record.entityType().toOne())
            visit(relationship->parentOf(record));
        for (const Relationship *relationship : record.entityType().toMany()) {
            const QList<Record *> children = relationship->children(record);
            for (Record *child : children)
                visit(child);
        }
    }
}

void ModelContext::deleteRecord(Record *record)
{
    if (!record || record->isDeleted())
        return;
    if (record->modelContext() != this) {
        qCCritical(storeLog) << "Cannot delete a record of another context:" << record->entityName();
        return;
    }
    deleteWithRules(*record);
}

// Marks the record deleted before it follows any relationship; this stops the recursion on cycles
// and tells children that their parent is going too. Say P cascades to C: C finds P deleted,
// leaves P's list alone and clears only its own pointer, then P empties its list.
void ModelContext::deleteWithRules(Record &record)
{
    // The row goes with the next save; the tombstone keeps its text.
    if (record.entityType().hasDeferredText())
        record.entityType().deferredText(record).hold(record);
    noteChange(record);
    RecordAccess::markDeleted(record);
    // The record stays in the list and the key table for now; the count tells compactDeleted()
    // which types have something to move.
    recordsOf(record.entityType()).deletedCount++;
    if (RecordAccess::has(record, RecordAccess::pendingInsert)) {
        RecordAccess::clear(record, RecordAccess::pendingInsert);
        eraseOne(m_inserted, &record);
    }
    if (RecordAccess::has(record, RecordAccess::pendingUpdate)) {
        RecordAccess::clear(record, RecordAccess::pendingUpdate);
        eraseOne(m_updated, &record);
    }
    // A record that never reached the disk is simply dropped.
    if (RecordAccess::has(record, written)) {
        // This also covers a record whose insert was tried and failed: its row may exist, so the
        // next save has to send a delete for it.
        RecordAccess::set(record, RecordAccess::pendingDelete);
        m_deleted.push_back(&record);
    }

    for (const Relationship *relationship : record.entityType().toMany()) {
        const QList<Record *> children = relationship->children(record);
        for (Record *child : children) {
            if (relationship->deleteRule == DeleteRule::cascade) {
                if (!child->isDeleted())
                    deleteWithRules(*child);
            } else {
                relationship->setParentPointer(*child, nullptr);
                // The parent key is stored in the child's row, so the child needs an update for
                // the cleared link to reach the disk.
                recordDidChange(*child);
            }
        }
        relationship->clearChildren(record);
    }
    for (const Relationship *relationship : record.entityType().toOne()) {
        Record *parent = relationship->parentOf(record);
        if (!parent)
            continue;
        // A parent that is being deleted clears its whole list itself.
        if (!parent->isDeleted()) {
            relationship->removeChild(*parent, record);
            noteChange(*parent);
        }
        relationship->setParentPointer(record, nullptr);
    }
}

bool ModelContext::hasChanges() const
{
    return !m_inserted.empty() || !m_updated.empty() || !m_deleted.empty();
}

bool ModelContext::hasUnsavedChanges(const Record &record) const
{
    return record.modelContext() == this
        && (RecordAccess::has(record, RecordAccess::pendingInsert)
            || RecordAccess::has(record, RecordAccess::pendingUpdate)
            || RecordAccess::has(record, RecordAccess::pendingDelete));
}

// No record appears twice: a pending insert is never also listed as an update, and a deletion
// takes the record out of both lists first.
QList<const Record *> ModelContext::unsavedRecords() const
{
    QList<const Record *> records;
    records.reserve(qsizetype(m_inserted.size()) + qsizetype(m_updated.size()) + qsizetype(m_deleted.size()));
    for (const std::vector<Record *> *changed : { &m_inserted, &m_updated, &m_deleted })
        records.append(QList<const Record *>(changed->cbegin(), changed->cend()));
    return records;
}

// A record still waiting for its insert is not listed as updated, because the insert writes its
// state as of the save. Records of other contexts and deleted ones are ignored.
void ModelContext::recordDidChange(Record &record)
{
    if (record.modelContext() != this || record.isDeleted())
        return;
    if (!RecordAccess::has(record, RecordAccess::pendingInsert)
        && !RecordAccess::has(record, RecordAccess::pendingUpdate)) {
        RecordAccess::set(record, RecordAccess::pendingUpdate);
        m_updated.push_back(&record);
    }
    noteChange(record);
}

// Reports the change without marking the record for writing: a to-many end has no column of its
// own, and the link is saved with the child.
void ModelContext::relationshipDidChange(Record &record)
{
    if (record.modelContext() == this)
        noteChange(record);
}

std::optional<QByteArray> ModelContext::loadExternalBytes(const Record &record)
{
    if (!RecordAccess::has(record, written))
        return std::nullopt;
    return m_backend.readExternalBytes(record.entityType(), RecordAccess::storeKey(record));
}

// Visits the held texts first, then makes one pass over the store. Rows whose record holds a newer
// text in memory are skipped there, as are rows without a live record. If reading fails, the error
// is logged and the visits already made stand.
void ModelContext::visitDeferredTexts(
    const EntityType &type, const std::function<void(const Record &, const QString &)> &visit)
{
    if (!type.hasDeferredText())
        return;
    const EntityRecords &entity = recordsOf(type);
    for (const std::shared_ptr<Record> &record : entity.records) {
        if (!record->isDeleted() && type.deferredText(*record).isHeld())
            visit(*record, type.deferredText(*record).heldValue());
    }
    const std::optional<StoreError> error = m_backend.readDeferredTexts(type, [&](qint64 key, const QString &text) {
        const Record *record = entity.byKey.value(key);
        if (record && !record->isDeleted() && !type.deferredText(*record).isHeld())
            visit(*record, text);
    });
    if (error)
        qCCritical(storeLog, "Cannot read the texts of %s: %s", qUtf8Printable(type.name()),
            qUtf8Printable(error->message));
}

std::optional<StoredTextReader> ModelContext::storedTextReader(const EntityType &type) const
{
    if (!type.hasDeferredText())
        return std::nullopt;
    return m_backend.storedTextReader(type);
}

QString ModelContext::loadDeferredText(const Record &record)
{
    if (!RecordAccess::has(record, written))
        return QString();
    return m_backend.readDeferredText(record.entityType(), RecordAccess::storeKey(record));
}

// Changes made before control returns to the event loop share one queued delivery, and the set
// drops repeats. Starting the timer again restarts its wait: with 1000 ms, changes at 0 and 600 ms
// lead to one save at about 1600 ms.
void ModelContext::noteChange(Record &record)
{
    m_changed.insert(record.persistentModelID());
    if (!m_changeDeliveryScheduled) {
        m_changeDeliveryScheduled = true;
        QMetaObject::invokeMethod(this, &ModelContext::deliverChanges, Qt::QueuedConnection);
    }
    if (m_autosaveEnabled)
        m_autosaveTimer.start();
}

void ModelContext::deliverChanges()
{
    // The flag and the set are reset before the signal, so a change made by a handler schedules a
    // delivery of its own instead of being lost.
    m_changeDeliveryScheduled = false;
    const QSet<PersistentIdentifier> changed = std::exchange(m_changed, {});
    if (!changed.isEmpty())
        Q_EMIT objectsDidChange(changed);
}

// Runs in three steps: build the batch, write it, then settle flags and lists. Before the write
// succeeds, only the written flag is touched, so after an error the next call builds the batch
// again from the same lists.
std::optional<StoreError> ModelContext::save()
{
    if (!hasChanges())
        return std::nullopt;

    WriteBatch batch;
    for (Record *record : m_deleted)
        batch.deletes.emplace_back(&record->entityType(), RecordAccess::storeKey(*record));
    auto add = [&batch](Record *record) {
        batch.upserts.push_back(record);
        const EntityType &type = record->entityType();
        if (type.hasExternalBytes() && type.externalBytes(*record).needsWrite())
            batch.externalBytes.push_back(record);
    };
    for (Record *record : m_inserted)
        add(record);
    for (Record *record : m_updated)
        add(record);
    // Set before the write, because a failed one may still have left rows behind. If such a record
    // is then deleted, deleteWithRules() sees the flag and queues the delete.
    for (Record *record : batch.upserts)
        RecordAccess::set(*record, written);

    if (auto error = m_backend.write(batch)) {
        scheduleRetry();
        return error; // every change stays pending
    }
    if (m_failedSaves > 0) {
        m_failedSaves = 0;
        m_autosaveTimer.setInterval(m_autosaveInterval);
    }

    SaveNotification notification;
    for (Record *record : m_inserted) {
        notification.insertedIdentifiers.append(record->persistentModelID());
        RecordAccess::clear(*record, RecordAccess::pendingInsert);
        RecordAccess::set(*record, RecordAccess::persisted);
    }
    for (Record *record : m_updated) {
        notification.updatedIdentifiers.append(record->persistentModelID());
        RecordAccess::clear(*record, RecordAccess::pendingUpdate);
    }
    for (Record *record : batch.externalBytes)
        record->entityType().externalBytes(*record).markWritten();
    // The store holds every written text now; memory keeps none of them.
    for (Record *record : batch.upserts) {
        if (record->entityType().hasDeferredText())
            record->entityType().deferredText(*record).release();
    }
    for (Record *record : m_deleted) {
        // Deleting a record whose insertion never succeeded is no news.
        if (RecordAccess::has(*record, RecordAccess::persisted))
            notification.deletedIdentifiers.append(record->persistentModelID());
        RecordAccess::clear(*record, RecordAccess::pendingDelete);
        RecordAccess::clear(*record, RecordAccess::persisted);
        RecordAccess::clear(*record, written);
    }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    // Runs after the loops above and before the signal, so handlers find the deleted records
    // already out of the lists and key tables.
    compactDeleted();
    // Stopped before the signal: a change made in a handler starts the timer again, and stopping
    // it later would cancel that save.
    m_autosaveTimer.stop();

    // Handlers run before save() returns and may save again.
    Q_EMIT didSave(notification);
    return std::nullopt;
}

// Moves deleted records to the tombstones, which keep owning them, so pointers held elsewhere stay
// valid as long as the context lives. The partition is stable to keep key order: with keys 1 to 4
// and 2 deleted, the list becomes 1, 3, 4.
void ModelContext::compactDeleted()
{
    for (EntityRecords &entity : m_entities) {
        if (entity.deletedCount == 0)
            continue;
        auto live = std::stable_partition(entity.records.begin(), entity.records.end(),
            [](const std::shared_ptr<Record> &record) { return !record->isDeleted(); });
        for (auto it = live; it != entity.records.end(); ++it) {
            entity.byKey.remove(RecordAccess::storeKey(**it));
            m_tombstones.push_back(std::move(*it));
        }
        entity.records.erase(live, entity.records.end());
        entity.deletedCount = 0;
    }
}

void ModelContext::autosave()
{
    if (!hasChanges())
        return;
    if (const std::optional<StoreError> error = save())
        qCCritical(storeLog, "Autosave failed: %s", qUtf8Printable(error->message));
}

// With an interval of 1000 ms, failures in a row wait 1, 2, 4, 8 and 16 seconds, then 30 from the
// sixth on, where doubling gives 32 and the limit cuts it.
void ModelContext::scheduleRetry()
{
    ++m_failedSaves;
    // The autosave's wait, doubled for each failure after the first.
    std::chrono::milliseconds wait = m_autosaveInterval;
    for (int i = 1; i < m_failedSaves && wait < longestRetryInterval; ++i)
        wait *= 2;
    // An interval longer than the limit is kept as it is, so a retry never comes sooner than a
    // normal autosave: 60 seconds stay 60.
    m_autosaveTimer.setInterval(std::min(wait, std::max(m_autosaveInterval, longestRetryInterval)));
    if (m_autosaveEnabled)
        m_autosaveTimer.start();
}

void ModelContext::setAutosaveInterval(std::chrono::milliseconds interval)
{
    m_autosaveInterval = interval;
    // While saves are failing, the timer keeps its longer retry wait. The new interval then counts
    // from the next failure or the next successful save.
    if (m_failedSaves == 0)
        m_autosaveTimer.setInterval(interval);
}

void ModelContext::setAutosaveEnabled(bool enabled)
{
    m_autosaveEnabled = enabled;
    // Changes made while autosave was off did not start the timer, so switching it on has to do
    // that for them.
    if (!enabled)
        m_autosaveTimer.stop();
    else if (hasChanges())
        m_autosaveTimer.start();
}

} // namespace kelvo
