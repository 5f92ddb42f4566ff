#pragma once

#include "PersistenceKit/FetchDescriptor.h"
#include "PersistenceKit/Record.h"
#include "PersistenceKit/RecordKeyTable.h"
#include "PersistenceKit/Schema.h"
#include "PersistenceKit/StoreError.h"
#include "PersistenceKit/StoredTextReader.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariantMap>
#include <chrono>
#include <vector>

namespace kelvo {

class SqliteBackend;

// What one successful save wrote. Each identifier carries its entity name.
struct SaveNotification
{
    static inline const QString insertedIdentifiersKey = QStringLiteral("insertedIdentifiers");
    static inline const QString updatedIdentifiersKey = QStringLiteral("updatedIdentifiers");
    static inline const QString deletedIdentifiersKey = QStringLiteral("deletedIdentifiers");

    QList<PersistentIdentifier> insertedIdentifiers;
    QList<PersistentIdentifier> updatedIdentifiers;
    QList<PersistentIdentifier> deletedIdentifiers;

    // The three lists under their keys, each a QList<PersistentIdentifier>.
    QVariantMap userInfo() const;
};

// The store's one main context: every record of the store is loaded into it
// once (large byte fields and deferred texts excepted) and stays the same object for the life of
// the context (identity map). Main thread only.
//
// - Fetches run over the records in memory and see unsaved inserts, edits and
//   deletions.
// - deleteRecord() applies the delete rules at once (cascade, nullify) so that
//   fetches agree with what the save will write; the rows go at save().
// - save() writes everything pending in one transaction per file; it emits
//   didSave() before it returns; a failed save keeps every change pending.
// - Any change, saved or not, leads to one objectsDidChange() per turn of the
//   event loop, listing what changed.
// - Pending changes are saved automatically autosaveInterval() after the last
//   change, and when the application is about to quit. After a failed save
//   (a full disk, a store that refuses writes) the autosave tries again, at
//   twice the wait after each failure in a row (at most
//   longestRetryInterval), until a save succeeds.
class ModelContext final : public QObject, public RecordContext
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelContext)

public:
    // The context saves through `backend`, which must outlive it.
    explicit ModelContext(SqliteBackend &backend, QObject *parent = nullptr);
    ~ModelContext() override;

    // Reads every record of the store; called once by the container.
    std::optional<StoreError> loadAll();

    // Inserts a new record (and every new record linked to it) and returns it.
    // Inserting a record that is already in this context does nothing.
    template<typename T>
    T *insert(const std::shared_ptr<T> &record)
    {
        insertRecord(record);
        return record.get();
    }
    void insertRecord(const std::shared_ptr<Record> &record);
    // Deletes a record with the delete rules of its relationships. The
    // record object stays valid as a detached tombstone (isDeleted()).
    void deleteRecord(Record *record);

    template<typename T>
    QList<T *> fetch(const FetchDescriptor<T> &descriptor = {}) const;
    template<typename T>
    qsizetype fetchCount(const FetchDescriptor<T> &descriptor = {}) const;
    // The same as fetch(descriptor), computed from the previous result of the
    // same descriptor and the records of type T that changed since: only the
    // changed records are placed anew when nothing else moved. For live queries.
    template<typename T>
    QList<T *> refetch(const FetchDescriptor<T> &descriptor, const QList<T *> &previous,
        std::vector<const T *> changed) const;
    // The record with this identifier, or nullptr when there is none or it
    // has been deleted.
    Record *model(const PersistentIdentifier &id) const;
    template<typename T>
    T *model(const PersistentIdentifier &id) const
    {
        Record *record = model(id);
        return record && &record->entityType() == &entityOf<T>() ? static_cast<T *>(record) : nullptr;
    }

    bool hasChanges() const;
    // Whether the record holds a change (an insert, an edit, a deletion) that
    // no save has written yet.
    bool hasUnsavedChanges(const Record &record) const;
    // Every record with such a change: inserted, then edited, then deleted
    // (tombstones), each in the order of its first change.
    QList<const Record *> unsavedRecords() const;
    // Writes every pending change; returns the error, or none when saved.
    std::optional<StoreError> save();

    std::chrono::milliseconds autosaveInterval() const { return m_autosaveInterval; }
    void setAutosaveInterval(std::chrono::milliseconds interval);
    bool isAutosaveEnabled() const { return m_autosaveEnabled; }
    // The longest wait before a failed save is tried again.
    static constexpr std::chrono::milliseconds longestRetryInterval { 30000 };
    void setAutosaveEnabled(bool enabled);

    // Calls `visit` with every live record of T (a type with a deferred
    // text, DeferredText) and its text: the held ones from memory, the others
    // read in one pass over the store, so that nothing keeps all texts at
    // once. Order unspecified.
    template<typename T>
    void visitDeferredTexts(const std::function<void(const T &, const QString &)> &visit)
    {
        visitDeferredTexts(entityOf<T>(),
            [&visit](const Record &record, const QString &text) { visit(static_cast<const T &>(record), text); });
    }
    void visitDeferredTexts(
        const EntityType &type, const std::function<void(const Record &, const QString &)> &visit);
    // A reader of the texts that the store holds for T's deferred text
    // field, for another thread (StoredTextReader says which records' texts
    // it gives). None for a store in memory, which only this context reads,
    // and for a file that lacks T's table (it holds no texts).
    template<typename T>
    std::optional<StoredTextReader> storedTextReader() const
    {
        return storedTextReader(entityOf<T>());
    }
    std::optional<StoredTextReader> storedTextReader(const EntityType &type) const;

    // RecordContext
    void recordDidChange(Record &record) override;
    void relationshipDidChange(Record &record) override;
    void adoptGraph(Record &record) override;
    std::optional<QByteArray> loadExternalBytes(const Record &record) override;
    QString loadDeferredText(const Record &record) override;

Q_SIGNALS:
    // After every successful save, before save() returns. A handler may
    // change records and save again; that save gets its own notification.
    void didSave(const kelvo::SaveNotification &notification);
    // Once per turn of the event loop after any change, saved or not:
    // inserted, changed and deleted records, and records whose to-many
    // relationships changed.
    void objectsDidChange(const QSet<kelvo::PersistentIdentifier> &changed);

private:
    // The most rows of one type the load reserves room for ahead: keys of
    // long-deleted rows must not make it reserve without bound.
    static constexpr qint64 largestLoadReservation = qint64(1) << 20;

    struct EntityRecords
    {
        // Live records in key order; deleted ones move to m_tombstones when
        // their deletion has been saved.
        std::vector<std::shared_ptr<Record>> records;
        RecordKeyTable byKey;
        qint64 nextKey = 1;
        qsizetype deletedCount = 0;
    };

    EntityRecords &recordsOf(const EntityType &type);
    const EntityRecords &recordsOf(const EntityType &type) const;
    void collect(const EntityType &type, const std::function<bool(const Record &)> &predicate,
        std::vector<Record *> &out) const;
    void adopt(Record &record);
    void deleteWithRules(Record &record);
    void noteChange(Record &record);
    void deliverChanges();
    void autosave();
    // Starts the autosave timer for the next try after a failed save.
    void scheduleRetry();
    void compactDeleted();

    SqliteBackend &m_backend;
    QHash<const EntityType *, EntityRecords> m_entities;
    std::vector<std::shared_ptr<Record>> m_tombstones;

    std::vector<Record *> m_inserted;
    std::vector<Record *> m_updated;
    std::vector<Record *> m_deleted;

    QSet<PersistentIdentifier> m_changed;
    bool m_changeDeliveryScheduled = false;

    QTimer m_autosaveTimer;
    std::chrono::milliseconds m_autosaveInterval { 1000 };
    bool m_autosaveEnabled = true;
    // Saves that failed in a row.
    int m_failedSaves = 0;
};

template<typename T>
QList<T *> ModelContext::fetch(const FetchDescriptor<T> &descriptor) const
{
    std::vector<Record *> found;
    if (descriptor.predicate) {
        const auto &predicate = descriptor.predicate;
        collect(
            entityOf<T>(),
            [&predicate](const Record &record) { return predicate(static_cast<const T &>(record)); }, found);
    } else {
        collect(entityOf<T>(), {}, found);
    }
    QList<T *> result;
    result.reserve(qsizetype(found.size()));
    for (Record *record : found)
        result.append(static_cast<T *>(record));
    if (!descriptor.sortBy.isEmpty()) {
        const auto &keys = descriptor.sortBy;
        const auto before = [&keys](const T *a, const T *b) {
            for (const SortDescriptor<T> &key : keys) {
                if (const int order = key.compare(*a, *b))
                    return order < 0;
            }
            return false;
        };
        // Records are mostly inserted in the order they sort in (a new task
        // goes last): one pass finds that, where a stable sort would move
        // every record through a buffer of the whole result.
        if (!std::is_sorted(result.begin(), result.end(), before))
            std::stable_sort(result.begin(), result.end(), before);
    }
    if (descriptor.fetchLimit && result.size() > *descriptor.fetchLimit)
        result.resize(std::max<qsizetype>(0, *descriptor.fetchLimit));
    return result;
}

template<typename T>
QList<T *> ModelContext::refetch(
    const FetchDescriptor<T> &descriptor, const QList<T *> &previous, std::vector<const T *> changed) const
{
    // Without a sort a fetch is one pass already; a limit hides which records
    // fell out of the previous result.
    if (descriptor.sortBy.isEmpty() || descriptor.fetchLimit)
        return fetch(descriptor);
    const auto &keys = descriptor.sortBy;
    // The order of fetch(): the sort keys, then the order of insertion.
    auto less = [&keys](const T *a, const T *b) {
        for (const SortDescriptor<T> &key : keys) {
            if (const int order = key.compare(*a, *b))
                return order < 0;
        }
        return a->persistentModelID().storeKey < b->persistentModelID().storeKey;
    };
    auto matches = [&descriptor](const T *record) {
        return !record->isDeleted() && (!descriptor.predicate || descriptor.predicate(*record));
    };
    std::sort(changed.begin(), changed.end());
    auto isChanged
        = [&changed](const T *record) { return std::binary_search(changed.begin(), changed.end(), record); };

    qsizetype matching = 0;
    for (const std::shared_ptr<Record> &record : recordsOf(entityOf<T>()).records)
        matching += matches(static_cast<const T *>(record.get())) ? 1 : 0;
    QList<T *> result;
    result.reserve(previous.size() + qsizetype(changed.size()));
    for (T *record : previous) {
        if (!isChanged(record) && matches(record))
            result.append(record);
    }
    // Records that did not change kept their order, unless their sort keys
    // read other records that changed.
    if (!std::is_sorted(result.begin(), result.end(), less))
        return fetch(descriptor);
    for (const T *record : changed) {
        if (matches(record)) {
            T *mutableRecord = const_cast<T *>(record);
            result.insert(std::upper_bound(result.begin(), result.end(), mutableRecord, less), mutableRecord);
        }
    }
    // A record joined without changing itself (its predicate reads another
    // record): only a full fetch finds it.
    if (result.size() != matching)
        return fetch(descriptor);
    return result;
}

template<typename T>
qsizetype ModelContext::fetchCount(const FetchDescriptor<T> &descriptor) const
{
    FetchDescriptor<T> unsorted { descriptor.predicate, {}, descriptor.fetchLimit };
    return fetch(unsorted).size();
}

} // namespace kelvo
