#include "MarkdownEditor/view/BlockImageCache.h"

#include "DesignSystem/DSImage.h"
#include "MarkdownEditor/core/MainThread.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPixmapCache>
#include <QTimeZone>

namespace kelvo::BlockImageCache {

namespace {

QHash<QString, QSize> &sizes()
{
    static QHash<QString, QSize> instance;
    return instance;
}

// Seconds since the reference date the stored keys count from.
qint64 referenceSeconds(const QDateTime &time)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return time.isValid() ? reference.secsTo(time) : 0;
}

} // namespace

QString key(const QUrl &fileUrl)
{
    const QString path = fileUrl.toLocalFile();
    const QFileInfo info(path);
    const qint64 seconds = info.exists() ? referenceSeconds(info.lastModified()) : 0;
    return path + u'|' + QString::number(seconds);
}

std::optional<QSize> pixelSize(const QUrl &fileUrl)
{
    Q_ASSERT(isMainThread());
    if (!fileUrl.isLocalFile())
        return std::nullopt;
    const QString cacheKey = key(fileUrl);
    const auto found = sizes().constFind(cacheKey);
    if (found != sizes().constEnd())
        return *found;
    QImageReader reader(fileUrl.toLocalFile());
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    // A rotated photo is shown upright; its size is the shown one.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize shown = turned ? size.transposed() : size;
    sizes().insert(cacheKey, shown);
    return shown;
}

QPixmap scaled(const QUrl &fileUrl, const QSizeF &size, qreal devicePixelRatio)
{
    Q_ASSERT(isMainThread());
    if (!fileUrl.isLocalFile() || size.isEmpty())
        return {};
    const QSize device = (size * devicePixelRatio).toSize().expandedTo(QSize(1, 1));
    const QString cacheKey
        = QStringLiteral("kelvo.block:%1:%2x%3").arg(key(fileUrl)).arg(device.width()).arg(device.height());
    QPixmap pixmap;
    if (QPixmapCache::find(cacheKey, &pixmap))
        return pixmap;
    const QImage image = dsImage(fileUrl);
    if (image.isNull())
        return {};
    pixmap = QPixmap::fromImage(image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(cacheKey, pixmap);
    return pixmap;
}

int sizeCount()
{
    return int(sizes().size());
}

void clear()
{
    sizes().clear();
    QPixmapCache::clear();
}

} // namespace kelvo::BlockImageCache
