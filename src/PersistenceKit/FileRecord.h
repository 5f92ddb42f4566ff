#pragma once

#include "PersistenceKit/AssetKind.h"
#include "PersistenceKit/Record.h"

#include <QDateTime>
#include <QUuid>

namespace kelvo {

// What the two records that hold a file share (a note's Asset and a task's
// TaskAttachment): the id, the file name as it arrived, the kind by its raw
// value, the bytes (kept outside the record's row and read on first access)
// and the moment of creation. Each record names the kind that a raw value
// naming no kind reads as.
class FileRecord : public Record
{
public:
    QUuid id() const { return m_id; }
    void setId(const QUuid &id) { assign(m_id, id); }
    // The name as it arrived, for showing and uploading; use diskFileName()
    // for any path on disk.
    QString filename() const { return m_filename; }
    void setFilename(const QString &filename) { assign(m_filename, filename); }
    // The file name reduced to one safe path component; none when nothing
    // usable is left.
    std::optional<QString> diskFileName() const;
    QString kindRaw() const { return m_kindRaw; }
    void setKindRaw(const QString &raw) { assign(m_kindRaw, raw); }
    // The kind named by the raw value, or the record's fallback kind.
    AssetKind kind() const;
    void setKind(AssetKind kind) { setKindRaw(rawValue(kind)); }
    std::optional<QByteArray> data() const { return m_data.get(*this); }
    void setData(std::optional<QByteArray> data);
    QDateTime createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime &at) { assign(m_createdAt, at); }

protected:
    // A new record: fresh id, the name stored as given, created now.
    FileRecord(const EntityType &entity, AssetKind fallbackKind, const QString &filename, AssetKind kind,
        std::optional<QByteArray> data);
    FileRecord(const EntityType &entity, AssetKind fallbackKind, LoadingRecord);

private:
    friend class SchemaBuilder;

    AssetKind m_fallbackKind;
    QUuid m_id;
    QString m_filename;
    QString m_kindRaw;
    ExternalBytes m_data;
    QDateTime m_createdAt;
};

} // namespace kelvo
