/*
 * Builds asset records on their schema entry and sets their note through the schema relation, not
 * by writing m_note.
 */
#include "PersistenceKit/Asset.h"

#include "PersistenceKit/Note.h"
#include "PersistenceKit/Schema.h"

namespace kelvo {

Asset::Asset(const QString &filename, AssetKind kind, std::optional<QByteArray> data)
    : FileRecord(Schema::shared().asset, AssetKind::image, filename, kind, std::move(data))
{ }

Asset::Asset(LoadingRecord loading)
    : FileRecord(Schema::shared().asset, AssetKind::image, loading)
{ }

Asset::~Asset()
{
    // Runs here because m_note no longer exists once the base destructor starts.
    unlinkAll();
}

void Asset::setNote(Note *note)
{
    setParent(Schema::shared().assetOfNote, note);
}

QString Asset::relativePath() const
{
    return QStringLiteral("assets/") + filename();
}

} // namespace kelvo
