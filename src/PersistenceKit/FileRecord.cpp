/*
 * Implements what file-holding records share. The name and kind are stored as given and
 * interpreted only when read, so an unusable name or unknown kind stays in the record.
 */
#include "PersistenceKit/FileRecord.h"

#include "PersistenceKit/SafeFileName.h"

namespace kelvo {

FileRecord::FileRecord(const EntityType &entity, AssetKind fallbackKind, const QString &filename,
    AssetKind kind, std::optional<QByteArray> data)
    : Record(entity)
    , m_fallbackKind(fallbackKind)
    , m_id(QUuid::createUuid())
    , m_filename(filename)
    , m_kindRaw(rawValue(kind))
    , m_data(std::move(data))
    , m_createdAt(QDateTime::currentDateTimeUtc())
{ }

// Id, name, kind and date stay null here, unlike in a new record.
FileRecord::FileRecord(const EntityType &entity, AssetKind fallbackKind, LoadingRecord)
    : Record(entity)
    , m_fallbackKind(fallbackKind)
{ }

std::optional<QString> FileRecord::diskFileName() const
{
    return safePathComponent(m_filename);
}

AssetKind FileRecord::kind() const
{
    return assetKindFromRaw(m_kindRaw).value_or(m_fallbackKind);
}

void FileRecord::setData(std::optional<QByteArray> data)
{
    // didChange runs only when set returns true.
    if (m_data.set(std::move(data)))
        didChange();
}

} // namespace kelvo
