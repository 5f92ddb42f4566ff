/*
 * Paints a task background over a rectangle, as a widget or through paintFill(). A photograph
 * takes two steps: decoded() reads it at a bounded size and keeps up to three results for all
 * callers, then coverImage() crops and scales it to the exact pixel size. The widget holds that
 * last image for later paints, while paintFill() scales anew on each call.
 */
#include "DesignSystem/TaskBackgroundFillView.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSResources.h"

#include <QImageReader>
#include <QPainter>

namespace kelvo {

namespace {
// Decoding a photograph is the slow part, so the last few decoded ones are
// kept, decoded just large enough (long side 1200 or the full 2400 px).
struct DecodedImage
{
    QString name;
    // The size limit used for decoding, not the image's own long side, which may be smaller.
    int bucket = 0;
    QImage image;
};

QImage decoded(const QString &assetName, const QSize &needed)
{
    static QList<DecodedImage> cache;
    dsInitResources();
    // A need of 800 x 600 decodes at 1200, one of 1500 x 900 at 2400.
    const int bucket = qMax(needed.width(), needed.height()) <= 1200 ? 1200 : 2400;
    for (qsizetype i = 0; i < cache.size(); ++i) {
        // A larger decode also serves a smaller need, never the reverse. A hit moves to the front,
        // so the entry dropped at the end is the least recently used.
        if (cache[i].name == assetName && cache[i].bucket >= bucket) {
            cache.move(i, 0);
            return cache[0].image;
        }
    }
    QImageReader reader(
        QStringLiteral(":/kelvo/designsystem/backgrounds/") + assetName + QStringLiteral(".jpg"));
    const QSize full = reader.size();
    // Set before read(), so the image arrives already reduced: 4000 x 3000 becomes 1200 x 900 for
    // the smaller limit. Smaller photographs are not enlarged.
    if (full.isValid() && qMax(full.width(), full.height()) > bucket)
        reader.setScaledSize(full.scaled(bucket, bucket, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    cache.prepend({ assetName, bucket, image });
    if (cache.size() > 3)
        cache.removeLast();
    return image;
}
} // namespace

TaskBackgroundFillView::TaskBackgroundFillView(QWidget *parent)
    : QWidget(parent)
{
    // Qt no longer clears the widget before painting, so a new branch in paintEvent() must cover
    // all of rect().
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TaskBackgroundFillView::~TaskBackgroundFillView() = default;

void TaskBackgroundFillView::setFill(std::optional<TaskBackground::Fill> fill)
{
    if (fill == m_fill)
        return;
    m_fill = std::move(fill);
    m_scaled = QImage();
    m_scaledName.clear();
    update();
}

QRectF TaskBackgroundFillView::coverSourceRect(const QSizeF &imageSize, const QSizeF &frame)
{
    if (imageSize.isEmpty() || frame.isEmpty())
        return {};
    // The larger ratio covers both sides: for 2400 x 1600 in 600 x 600 it is 0.375, so 1600 x 1600
    // is visible, starting at x = 400.
    const qreal scale = qMax(frame.width() / imageSize.width(), frame.height() / imageSize.height());
    const QSizeF visible(frame.width() / scale, frame.height() / scale);
    return QRectF(
        QPointF((imageSize.width() - visible.width()) / 2, (imageSize.height() - visible.height()) / 2),
        visible);
}

QImage TaskBackgroundFillView::coverImage(const QString &assetName, const QSize &pixelSize)
{
    if (pixelSize.isEmpty())
        return {};
    return coverImage(decoded(assetName, pixelSize), pixelSize);
}

QImage TaskBackgroundFillView::coverImage(const QImage &source, const QSize &pixelSize)
{
    if (source.isNull() || pixelSize.isEmpty())
        return {};
    // toAlignedRect() rounds outwards and can pass the image's edge, where copy() would add blank
    // pixels; the intersection prevents that.
    const QRect crop = coverSourceRect(source.size(), pixelSize).toAlignedRect().intersected(source.rect());
    return source.copy(crop).scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TaskBackgroundFillView::paintFill(
    QPainter *painter, const QRectF &rect, const TaskBackground::Fill &fill, const DSAppearance &appearance)
{
    if (fill.isColor()) {
        painter->fillRect(rect, fill.colorValue().resolve(appearance));
        return;
    }
    // The rectangle is in logical units: at a ratio of 2, 100 x 60 needs an image of 200 x 120.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QImage image = coverImage(fill.imageName(), (rect.size() * dpr).toSize());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, image);
    if (appearance.isDark())
        painter->fillRect(rect, QColor(0, 0, 0, 128));
    painter->restore();
}

void TaskBackgroundFillView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const DSAppearance appearance = dsAppearance(this);
    if (!m_fill) {
        painter.fillRect(rect(), DSColor::windowBackground().resolve(appearance));
        return;
    }
    if (m_fill->isColor()) {
        paintFill(&painter, rect(), *m_fill, appearance);
        return;
    }
    const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
    // QImage::size() counts device pixels whatever its ratio, so it compares directly with the
    // wanted size.
    if (m_scaledName != m_fill->imageName() || m_scaled.size() != pixels) {
        m_scaled = coverImage(m_fill->imageName(), pixels);
        // Without the ratio, the image would be drawn twice too large on a display with a ratio of
        // 2.
        m_scaled.setDevicePixelRatio(devicePixelRatioF());
        m_scaledName = m_fill->imageName();
    }
    painter.drawImage(QPointF(0, 0), m_scaled);
    if (appearance.isDark())
        painter.fillRect(rect(), QColor(0, 0, 0, 128));
}

} // namespace kelvo
