#include "PersistenceKit/Asset.h"

#include "PersistenceKit/Note.h"
#include "PersistenceKit/SafeFileName.h"
#include "PersistenceKit/Schema.h"

namespace kelvo {

Asset::Asset(const QString &filename, AssetKind kind, std::optional<QByteArray> data)
    : Record(Schema::shared().asset)
    , m_id(QUuid::createUuid())
    , m_filename(filename)
    , m_kindRaw(rawValue(kind))
    , m_data(std::move(data))
    , m_createdAt(QDateTime::currentDateTimeUtc())
{ }

Asset::Asset(LoadingRecord)
    : Record(Schema::shared().asset)
{ }

Asset::~Asset()
{
    unlinkAll();
}

std::optional<QString> Asset::diskFileName() const
{
    return safePathComponent(m_filename);
}

AssetKind Asset::kind() const
{
    return assetKindFromRaw(m_kindRaw).value_or(AssetKind::image);
}

void Asset::setData(std::optional<QByteArray> data)
{
    if (m_data.set(std::move(data)))
        didChange();
}

void Asset::setNote(Note *note)
{
    setParent(Schema::shared().assetOfNote, note);
}

QString Asset::relativePath() const
{
    return QStringLiteral("assets/") + m_filename;
}

} // namespace kelvo
