#pragma once

#include "PersistenceKit/Record.h"

#include <QDateTime>
#include <QUuid>
#include <functional>
#include <vector>

namespace kelvo {

// Which of the store's two parts holds a record type.
enum class StorePart { synced, deviceLocal };

// What deleting the record on the to-many side does to the records it holds.
enum class DeleteRule { nullify, cascade };

enum class ColumnType { integer, text, blob };

// The column values of one stored row, as the store reads them.
class RowReader
{
public:
    virtual ~RowReader() = default;
    virtual bool isNull(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
    virtual QString text(int column) const = 0;
    virtual QByteArray blob(int column) const = 0;
    // A UUID kept as text; a reader that holds the text's bytes parses them
    // in place, without making a string per row.
    virtual QUuid uuid(int column) const { return QUuid::fromString(text(column)); }
};

// The parameters of one statement that writes a row.
class RowWriter
{
public:
    virtual ~RowWriter() = default;
    virtual void bindNull(int parameter) = 0;
    virtual void bindInteger(int parameter, qint64 value) = 0;
    virtual void bindText(int parameter, const QString &value) = 0;
    virtual void bindBlob(int parameter, const QByteArray &value) = 0;
};

// How a field type is kept in a column. Dates are milliseconds since the epoch
// (UTC); UUIDs their text without braces.
template<typename T>
struct ColumnTraits;

template<>
struct ColumnTraits<QString>
{
    static constexpr ColumnType type = ColumnType::text;
    static void bind(RowWriter &w, int i, const QString &v) { w.bindText(i, v); }
    static QString read(const RowReader &r, int i) { return r.isNull(i) ? QString() : r.text(i); }
};

template<>
struct ColumnTraits<qint64>
{
    static constexpr ColumnType type = ColumnType::integer;
    static void bind(RowWriter &w, int i, qint64 v) { w.bindInteger(i, v); }
    static qint64 read(const RowReader &r, int i) { return r.isNull(i) ? 0 : r.integer(i); }
};

template<>
struct ColumnTraits<bool>
{
    static constexpr ColumnType type = ColumnType::integer;
    static void bind(RowWriter &w, int i, bool v) { w.bindInteger(i, v ? 1 : 0); }
    static bool read(const RowReader &r, int i) { return !r.isNull(i) && r.integer(i) != 0; }
};

template<>
struct ColumnTraits<QUuid>
{
    static constexpr ColumnType type = ColumnType::text;
    static void bind(RowWriter &w, int i, const QUuid &v) { w.bindText(i, v.toString(QUuid::WithoutBraces)); }
    static QUuid read(const RowReader &r, int i)
    {
        return r.isNull(i) ? QUuid() : r.uuid(i);
    }
};

template<>
struct ColumnTraits<QDateTime>
{
    static constexpr ColumnType type = ColumnType::integer;
    static void bind(RowWriter &w, int i, const QDateTime &v)
    {
        if (v.isValid())
            w.bindInteger(i, v.toMSecsSinceEpoch());
        else
            w.bindNull(i);
    }
    static QDateTime read(const RowReader &r, int i)
    {
        return r.isNull(i) ? QDateTime() : QDateTime::fromMSecsSinceEpoch(r.integer(i), Qt::UTC);
    }
};

template<>
struct ColumnTraits<QByteArray>
{
    static constexpr ColumnType type = ColumnType::blob;
    static void bind(RowWriter &w, int i, const QByteArray &v) { w.bindBlob(i, v); }
    static QByteArray read(const RowReader &r, int i) { return r.isNull(i) ? QByteArray() : r.blob(i); }
};

template<typename T>
struct ColumnTraits<std::optional<T>>
{
    static constexpr ColumnType type = ColumnTraits<T>::type;
    static void bind(RowWriter &w, int i, const std::optional<T> &v)
    {
        if (v)
            ColumnTraits<T>::bind(w, i, *v);
        else
            w.bindNull(i);
    }
    static std::optional<T> read(const RowReader &r, int i)
    {
        if (r.isNull(i))
            return std::nullopt;
        return ColumnTraits<T>::read(r, i);
    }
};

// One stored field of a record type.
struct Attribute
{
    QString name;
    ColumnType columnType;
    std::function<void(const Record &, RowWriter &, int)> write;
    std::function<void(Record &, const RowReader &, int)> read;
    // The record's default as a SQL literal ("0", "'local'"); empty when the
    // default is not a constant (a fresh id, the moment of creation) or is
    // absent. A column added to an older file carries it, so rows written
    // before (or by an older version since) read the default, not NULL.
    QString defaultLiteral;
    // The record type's DeferredText: its column is in the row like any
    // other, but loading a record leaves it unread, and a row is written
    // without it while the record does not hold the text.
    bool deferred = false;
};

// A one-to-many relationship. The child row keeps its parent's store key in
// a column named after the to-one end; the to-many end is rebuilt in memory.
struct Relationship
{
    const EntityType *child = nullptr;
    QString toOneName;
    const EntityType *parent = nullptr;
    QString toManyName;
    // Applied to the children when the parent is deleted.
    DeleteRule deleteRule = DeleteRule::nullify;

    std::function<Record *(const Record &child)> parentOf;
    std::function<void(Record &child, Record *parent)> setParentPointer;
    std::function<void(Record &parent, Record &child)> addChild;
    std::function<void(Record &parent, Record &child)> removeChild;
    std::function<QList<Record *>(const Record &parent)> children;
    std::function<void(Record &parent)> clearChildren;
};

// The schema of one record type: its name, the part of the store that holds
// it, its stored fields in declaration order and its relationships.
class EntityType
{
public:
    EntityType(QString name, StorePart part);
    EntityType(const EntityType &) = delete;
    EntityType &operator=(const EntityType &) = delete;

    const QString &name() const { return m_name; }
    StorePart part() const { return m_part; }
    const std::vector<Attribute> &attributes() const { return m_attributes; }
    // Relationships in which this type is the child (holds the to-one end).
    const std::vector<const Relationship *> &toOne() const { return m_toOne; }
    // Relationships in which this type is the parent (holds the to-many end).
    const std::vector<const Relationship *> &toMany() const { return m_toMany; }
    // The large byte field kept outside the row, if the type has one.
    const QString &externalBytesName() const { return m_externalBytesName; }
    bool hasExternalBytes() const { return !m_externalBytesName.isEmpty(); }
    ExternalBytes &externalBytes(Record &record) const { return m_externalBytes(record); }
    // The text field that is read only when asked for, if the type has one
    // (its attribute is marked `deferred`).
    bool hasDeferredText() const { return bool(m_deferredText); }
    DeferredText &deferredText(Record &record) const { return m_deferredText(record); }
    const DeferredText &deferredText(const Record &record) const
    {
        return m_deferredText(const_cast<Record &>(record));
    }

    // A blank record for loading from the store.
    std::shared_ptr<Record> makeBlank() const { return m_makeBlank(); }

private:
    friend class SchemaBuilder;

    QString m_name;
    StorePart m_part;
    std::vector<Attribute> m_attributes;
    std::vector<const Relationship *> m_toOne;
    std::vector<const Relationship *> m_toMany;
    QString m_externalBytesName;
    std::function<ExternalBytes &(Record &)> m_externalBytes;
    std::function<DeferredText &(Record &)> m_deferredText;
    std::function<std::shared_ptr<Record>()> m_makeBlank;
};

} // namespace kelvo
