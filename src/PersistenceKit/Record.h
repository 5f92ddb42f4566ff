#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace kelvo {

class EntityType;
class Record;
struct Relationship;

// The store's identity of one record: the name of its record type and its key
// in the store. A record gets it when it is inserted into a context and keeps
// it for good, also after it is deleted. Equality and hashing of records go by
// it; inside one context that is the same as comparing record pointers.
struct PersistentIdentifier
{
    QString entityName;
    qint64 storeKey = 0;

    bool isValid() const { return storeKey > 0 && !entityName.isEmpty(); }
    friend bool operator==(const PersistentIdentifier &, const PersistentIdentifier &) = default;
};

size_t qHash(const PersistentIdentifier &id, size_t seed = 0) noexcept;

// What a record asks of the context that holds it. The object store's main
// context implements it; a record that is in no context calls nothing.
class RecordContext
{
public:
    virtual ~RecordContext() = default;

    // A stored field (or the record's own end of a relationship) changed.
    virtual void recordDidChange(Record &record) = 0;
    // The to-many side of a relationship changed; nothing of the record's own
    // row changed, but observers of the record should hear of it.
    virtual void relationshipDidChange(Record &record) = 0;
    // Takes a record that is in no context into this one, together with every
    // record reachable from it that is in no context either.
    virtual void adoptGraph(Record &record) = 0;
    // Reads a large byte field that is kept outside the record's row.
    virtual std::optional<QByteArray> loadExternalBytes(const Record &record) = 0;
    // Reads the stored value of the record's deferred text (DeferredText).
    virtual QString loadDeferredText(const Record &record) = 0;
};

// Tag for the constructors the store uses when it loads a record: no fresh
// id, no clock reading; every field is set from the stored row afterwards.
struct LoadingRecord
{
    explicit LoadingRecord() = default;
};

// The base of every persistent record: a plain object, not a QObject, so that
// tens of thousands of them stay cheap.
//
// Ownership: records live in std::shared_ptr (make them with
// std::make_shared<TodoTask>(title)). A context keeps every record it has held
// (a deleted one as a detached tombstone with isDeleted()) until the context
// itself is destroyed, so a raw pointer taken from a context does not dangle
// while the program runs.
//
// Relationships are plain pointers. Setting the to-one side (task->setList)
// keeps the to-many side (list->tasks()) in step. Linking a record that is in
// no context with one that is in a context inserts the first into that
// context. Records are used on the main thread only.
class Record : public std::enable_shared_from_this<Record>
{
public:
    virtual ~Record();
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    const EntityType &entityType() const { return *m_entity; }
    const QString &entityName() const;
    // Invalid until the record is inserted into a context.
    PersistentIdentifier persistentModelID() const;
    RecordContext *modelContext() const { return m_context; }
    // True once the record has been deleted from its context.
    bool isDeleted() const { return m_deleted; }

protected:
    explicit Record(const EntityType &entity);

    // Stores a field value; tells the context when the value really changed.
    template<typename T, typename V>
    void assign(T &field, V &&value)
    {
        if (field == value)
            return;
        field = std::forward<V>(value);
        didChange();
    }
    void didChange();

    // Sets the to-one end of `relationship` on this record (the child) and
    // keeps the parent's to-many end in step.
    void setParent(const Relationship &relationship, Record *parent);
    // Takes the record out of every relationship without telling anyone;
    // every record type with relationships calls it from its destructor, so
    // that a record dropped outside a context leaves no dangling pointer.
    void unlinkAll();

private:
    friend class RecordAccess;

    const EntityType *m_entity;
    RecordContext *m_context = nullptr;
    qint64 m_storeKey = 0;
    bool m_deleted = false;
    quint8 m_contextFlags = 0; // the context's bookkeeping (RecordAccess)
};

// A large byte field kept outside the record's row and read on first access.
class ExternalBytes
{
public:
    ExternalBytes() = default;
    // A new record's bytes: written when the record is first saved.
    explicit ExternalBytes(std::optional<QByteArray> value)
        : m_value(std::move(value))
        , m_needsWrite(m_value.has_value())
    { }

    // Reads through the context when the bytes have not been loaded yet.
    const std::optional<QByteArray> &get(const Record &owner) const;
    // Returns whether the stored value changed.
    bool set(std::optional<QByteArray> value);

    bool isLoaded() const { return m_loaded; }
    bool needsWrite() const { return m_needsWrite; }
    // The store's view: bytes not read yet, or written.
    void markUnloaded();
    void markWritten() { m_needsWrite = false; }
    const std::optional<QByteArray> &loadedValue() const { return m_value; }

private:
    mutable std::optional<QByteArray> m_value;
    mutable bool m_loaded = true;
    bool m_needsWrite = false;
};

// A large text field kept in the record's row but not read when the store
// loads the record: it is read from the store whenever it is asked for, and
// held in memory only while it differs from what the store holds (a new
// record's text, or an edit that is not saved yet). Ten thousand note texts
// would otherwise stay in memory for views that show titles.
class DeferredText
{
public:
    DeferredText() = default;
    // A new record's text: held until the record is first saved.
    explicit DeferredText(QString value)
        : m_value(std::move(value))
    { }

    // The held text, or the stored one read through the owner's context (an
    // empty text when the owner is in no context).
    QString get(const Record &owner) const;
    // Holds `value` when it differs from the current text; returns whether it
    // did.
    bool set(const Record &owner, const QString &value);

    // The store's view: the text is held (and has to be written) or lies
    // only in the store.
    bool isHeld() const { return m_held; }
    // Counts the changes made through set(): a reader that keeps something
    // derived from the text can tell whether it is still current.
    quint32 revision() const { return m_revision; }
    const QString &heldValue() const { return m_value; }
    // The store holds the text now: the copy in memory goes.
    void release();
    // Holds the stored text from now on (a record whose row is about to go).
    void hold(const Record &owner);

private:
    QString m_value;
    quint32 m_revision = 0;
    bool m_held = true;
};

} // namespace kelvo
