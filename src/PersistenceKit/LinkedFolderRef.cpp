/*
 * Builds linked-folder records on the shared schema's entity, either new ones with a fresh id and
 * the current UTC time or bare ones for loading.
 */
#include "PersistenceKit/LinkedFolderRef.h"

#include "PersistenceKit/Schema.h"

namespace kelvo {

LinkedFolderRef::LinkedFolderRef(const QString &displayName, const std::optional<QByteArray> &bookmarkData)
    : Record(Schema::shared().linkedFolderRef)
    , m_id(QUuid::createUuid())
    , m_displayName(displayName)
    , m_bookmarkData(bookmarkData)
    , m_assetFolderName(QStringLiteral("assets"))
    , m_createdAt(QDateTime::currentDateTimeUtc())
{ }

LinkedFolderRef::LinkedFolderRef(LoadingRecord)
    : Record(Schema::shared().linkedFolderRef)
{ }

} // namespace kelvo
