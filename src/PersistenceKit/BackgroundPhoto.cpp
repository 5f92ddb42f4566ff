/*
 * Creates photo records, either new and stamped with the current UTC time or blank for loading,
 * and reports changes to their bytes.
 */
#include "PersistenceKit/BackgroundPhoto.h"

#include "PersistenceKit/Schema.h"

namespace kelvo {

BackgroundPhoto::BackgroundPhoto(const QString &name, std::optional<QByteArray> data)
    : Record(Schema::shared().backgroundPhoto)
    , m_name(name)
    , m_data(std::move(data))
    , m_createdAt(QDateTime::currentDateTimeUtc())
{ }

BackgroundPhoto::BackgroundPhoto(LoadingRecord)
    : Record(Schema::shared().backgroundPhoto)
{ }

void BackgroundPhoto::setData(std::optional<QByteArray> data)
{
    // Nothing is reported when set() returns false.
    if (m_data.set(std::move(data)))
        didChange();
}

} // namespace kelvo
