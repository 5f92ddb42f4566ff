/*
 * Turns a record type's attributes and to-one relationships into the column names and definitions
 * that SQL statements are built from. columnsOf() sets the load order, which selectedColumns()
 * must follow place by place; storedColumnsOf() changes it only for the file.
 */
#include "PersistenceKit/StoreTables.h"

#include "PersistenceKit/SqliteDatabase.h"

#include <QStringList>
#include <algorithm>

namespace kelvo::StoreTables {

namespace {

QString columnTypeName(ColumnType type)
{
    switch (type) {
    case ColumnType::integer:
        return QStringLiteral("INTEGER");
    case ColumnType::text:
        return QStringLiteral("TEXT");
    case ColumnType::blob:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("BLOB");
}

} // namespace

QString bytesTable(const EntityType &type)
{
    // A type "Note" with the field "data" gives "Note.data". Because of the dot the name must be
    // quoted in SQL, or SQLite reads it as schema and table.
    return type.name() + u'.' + type.externalBytesName();
}

QList<std::pair<QString, QString>> columnsOf(const EntityType &type)
{
    QList<std::pair<QString, QString>> columns;
    for (const Attribute &attribute : type.attributes()) {
        // The default goes into the SQL as it stands, so it must already be a literal, as in
        // "INTEGER DEFAULT 0".
        QString definition = columnTypeName(attribute.columnType);
        if (!attribute.defaultLiteral.isEmpty())
            definition += QStringLiteral(" DEFAULT ") + attribute.defaultLiteral;
        columns.append({ attribute.name, definition });
    }
    for (const Relationship *relationship : type.toOne())
        columns.append({ relationship->toOneName, QStringLiteral("INTEGER") });
    return columns;
}

QStringList selectedColumns(const EntityType &type, const Missing &missing)
{
    QStringList selected;
    const auto select = [&](const QString &column, const QString &defaultLiteral) {
        // A lacking column keeps its place: of a, b and c without b, whose default is 0, this
        // selects "a", 0, "c". A table that is absent altogether is not noticed here, so ask
        // lacksTable() first.
        if (!missing.lacksColumn(type.name(), column))
            selected.append(quotedName(column));
        else
            selected.append(defaultLiteral.isEmpty() ? QStringLiteral("NULL") : defaultLiteral);
    };
    for (const Attribute &attribute : type.attributes())
        select(attribute.name, attribute.defaultLiteral);
    for (const Relationship *relationship : type.toOne())
        select(relationship->toOneName, QString());
    return selected;
}

QList<std::pair<QString, QString>> storedColumnsOf(const EntityType &type)
{
    QList<std::pair<QString, QString>> columns = columnsOf(type);
    // Stable, so both groups keep their load order: a, body (deferred), b becomes a, b, body.
    // Relationship columns match no attribute that is deferred and stay in front.
    std::stable_partition(columns.begin(), columns.end(), [&type](const std::pair<QString, QString> &column) {
        return std::none_of(type.attributes().cbegin(), type.attributes().cend(),
            [&column](const Attribute &a) { return a.deferred && a.name == column.first; });
    });
    return columns;
}

QString columnDefinitions(const QList<std::pair<QString, QString>> &columns)
{
    QStringList definitions { quotedName(keyColumn) + QStringLiteral(" INTEGER PRIMARY KEY") };
    for (const auto &[name, sqlType] : columns)
        definitions << quotedName(name) + u' ' + sqlType;
    return definitions.join(QStringLiteral(", "));
}

} // namespace kelvo::StoreTables
