/*
 * Measures local image files and scales them for display, remembering both results. Every lookup
 * first builds a key from the path and the file's modification time, so a changed file misses its
 * old entries and is read again. Sizes live in a table of this file, while scaled pictures go to
 * Qt's application-wide QPixmapCache. The table has no lock, which is why the entry points that
 * fill it assert the main thread.
 */
#include "MarkdownEditor/view/BlockImageCache.h"

#include "DesignSystem/DSImage.h"
#include "MarkdownEditor/core/MainThread.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPixmapCache>
#include <QTimeZone>
#include <QtEndian>
#include <cmath>

namespace kelvo::BlockImageCache {

namespace {

struct Measured
{
    QSize pixels;
    int scale = 1;
};

// The one table behind measured, sizeCount and clear. Entries under a file's earlier modification
// times stay until clear() is called.
QHash<QString, Measured> &sizes()
{
    static QHash<QString, Measured> instance;
    return instance;
}

quint32 bigEndian32(const char *bytes)
{
    return qFromBigEndian<quint32>(bytes);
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

namespace {

std::optional<Measured> measured(const QUrl &fileUrl)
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
    // screenScale returns at least 1, so shownSize can divide by the scale without a check.
    const Measured entry { turned ? size.transposed() : size,
        reader.format() == "png" ? screenScale(fileUrl.toLocalFile()) : 1 };
    sizes().insert(cacheKey, entry);
    return entry;
}

} // namespace

std::optional<QSize> pixelSize(const QUrl &fileUrl)
{
    const std::optional<Measured> entry = measured(fileUrl);
    return entry ? std::optional(entry->pixels) : std::nullopt;
}

std::optional<QSizeF> shownSize(const QUrl &fileUrl)
{
    const std::optional<Measured> entry = measured(fileUrl);
    return entry ? std::optional(QSizeF(entry->pixels) / entry->scale) : std::nullopt;
}

int screenScale(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(8) != QByteArrayLiteral("\x89PNG\r\n\x1a\n"))
        return 1;
    // The resolution chunk, when there is one, comes before the image data.
    for (;;) {
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            return 1;
        // A chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte checksum.
        // The length counts the data alone.
        const quint32 length = bigEndian32(header.constData());
        const QByteArray type = header.mid(4);
        if (type == "IDAT" || type == "IEND")
            return 1;
        if (type != "pHYs") {
            // The header is already read, so skipping the data and the checksum lands on the next
            // chunk's header.
            if (!file.seek(file.pos() + qint64(length) + 4))
                return 1;
            continue;
        }
        const QByteArray data = file.read(9);
        if (length != 9 || data.size() < 9)
            return 1;
        const quint32 x = bigEndian32(data.constData());
        const quint32 y = bigEndian32(data.constData() + 4);
        const bool perMetre = data.at(8) == 1;
        if (!perMetre || x != y)
            return 1;
        // The chunk stores pixels per metre, and an inch is 0.0254 m. 5669 gives 143.99 dpi, which
        // rounds to 2 and lies within 0.5 of 144, so the scale is 2. 11811 gives 300 dpi, which
        // rounds to 4 but is 12 away from 288, so the scale is 1.
        const double dpi = x * 0.0254;
        const int scale = int(std::lround(dpi / 72));
        return scale >= 2 && scale <= 4 && std::abs(dpi - 72.0 * scale) < 0.5 ? scale : 1;
    }
}

QPixmap scaled(const QUrl &fileUrl, const QSizeF &size, qreal devicePixelRatio)
{
    Q_ASSERT(isMainThread());
    if (!fileUrl.isLocalFile() || size.isEmpty())
        return {};
    // 200 x 100 logical pixels at a ratio of 1.5 become 300 x 150 device pixels. The floor of 1
    // keeps a very thin image from rounding to an empty size.
    const QSize device = (size * devicePixelRatio).toSize().expandedTo(QSize(1, 1));
    const QString cacheKey
        = QStringLiteral("kelvo.block:%1:%2x%3").arg(key(fileUrl)).arg(device.width()).arg(device.height());
    QPixmap pixmap;
    if (QPixmapCache::find(cacheKey, &pixmap))
        return pixmap;
    const QImage image = dsImage(fileUrl);
    // Nothing is stored on failure, so the next paint tries the file again.
    if (image.isNull())
        return {};
    pixmap = QPixmap::fromImage(image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // Set before the insert, so that a pixmap found in the cache also draws at its logical size.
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
    // Empties the whole application's pixmap cache, not just the entries made here.
    QPixmapCache::clear();
}

} // namespace kelvo::BlockImageCache
