#include "KelvoState/TaskViews/BackgroundPhotoStore.h"

#include "PersistenceKit/BackgroundPhoto.h"
#include "PersistenceKit/ModelContext.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>

namespace kelvo {

namespace {

QCache<QString, QImage> &cache()
{
    static QCache<QString, QImage> images(BackgroundPhotoStore::cacheLimit);
    return images;
}

// Large enough for the biggest photo the picker accepts (12,000 px on a side)
// when its format cannot be decoded scaled and is read in full first.
constexpr int kAllocationLimitMB = 600;

} // namespace

bool BackgroundPhotoStore::isPhotoID(const std::optional<QString> &id)
{
    return id && id->startsWith(photoPrefix);
}

std::optional<QString> BackgroundPhotoStore::photoName(const std::optional<QString> &id)
{
    if (!isPhotoID(id))
        return std::nullopt;
    return id->mid(photoPrefix.size());
}

QString BackgroundPhotoStore::photoID(const QString &name)
{
    return photoPrefix + name;
}

QImage BackgroundPhotoStore::image(const std::optional<QString> &id, const QList<BackgroundPhoto *> &photos)
{
    const std::optional<QString> name = photoName(id);
    if (!name)
        return {};
    if (const QImage *cached = cache().object(*id))
        return *cached;
    const auto photo = std::find_if(
        photos.begin(), photos.end(), [&name](const BackgroundPhoto *photo) { return photo->name() == *name; });
    if (photo == photos.end())
        return {};
    const std::optional<QByteArray> data = (*photo)->data();
    if (!data)
        return {};
    QImage image = downsampledImage(*data);
    if (image.isNull())
        return {};
    cache().insert(*id, new QImage(image));
    return image;
}

QImage BackgroundPhotoStore::downsampledImage(const QByteArray &data, int maxPixelSize)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMB);
    // The scaled size applies before the orientation transform; the bound is
    // square, so it holds either way round.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxPixelSize || size.height() > maxPixelSize))
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        image = QImage::fromData(data);
    image.setDevicePixelRatio(1);
    return image;
}

void BackgroundPhotoStore::deletePhoto(const std::optional<QString> &id, ModelContext &context)
{
    const std::optional<QString> name = photoName(id);
    if (!name)
        return;
    cache().remove(*id);
    const QList<BackgroundPhoto *> photos = context.fetch<BackgroundPhoto>(
        { [&name](const BackgroundPhoto &photo) { return photo.name() == *name; }, {}, {} });
    for (BackgroundPhoto *photo : photos)
        context.deleteRecord(photo);
    // A failed save keeps the deletion pending; the next save retries it.
    (void)context.save();
}

bool BackgroundPhotoStore::isCached(const QString &id)
{
    return cache().contains(id);
}

int BackgroundPhotoStore::cachedCount()
{
    return int(cache().count());
}

} // namespace kelvo
