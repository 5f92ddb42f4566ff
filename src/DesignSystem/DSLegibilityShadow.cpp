#include "DesignSystem/DSLegibilityShadow.h"

#include "DesignSystem/DSBlur.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSurface.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <vector>

namespace kelvo::DSLegibilityShadow {

namespace {
class ShadowEffect final : public QGraphicsDropShadowEffect
{
public:
    explicit ShadowEffect(QWidget *widget)
        : QGraphicsDropShadowEffect(widget)
        , m_widget(widget)
    {
        setBlurRadius(2 * radius);
        setOffset(0, offsetY);
        setColor(QColor::fromRgbF(0, 0, 0, float(opacity)));
        follow();
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::PaletteChange)
            follow();
        return QGraphicsDropShadowEffect::eventFilter(watched, event);
    }

private:
    void follow() { setEnabled(dsAppearance(m_widget).isDark()); }

    QWidget *m_widget; // not owned: the widget owns this effect
};
} // namespace

namespace {

// The box around the pixels of `layer` that are not fully transparent, in
// the layer's pixels; empty for an empty layer.
QRect inkBounds(const QImage &layer)
{
    int left = layer.width();
    int right = -1;
    int top = layer.height();
    int bottom = -1;
    for (int y = 0; y < layer.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
        int first = -1;
        int last = -1;
        for (int x = 0; x < layer.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first < 0)
            continue;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A rounded plate of `color` covering `core` fully and fading out over
// `feather` px beyond it, the whole plate within `room`.
void paintScrim(QPainter *painter, QRectF core, const QColor &color, const QRectF &room)
{
    const int feather = scrimFeather;
    // The three box passes of dsRoundedShadow reach `feather` px to either
    // side of the shape's edge, so the shape stands that far beyond the
    // core: only then is every pixel of the core covered in full (a pixel
    // half the feather inside the edge keeps 4 % of the picture).
    core = core.intersected(room.adjusted(feather, feather, -feather, -feather));
    if (core.isEmpty())
        return;
    const QRectF shape = core.adjusted(-feather, -feather, feather, feather);
    const qreal corner = std::min<qreal>(8, shape.height() / 2);
    QImage plate = dsRoundedShadow(shape.size().toSize(), corner, 1.0, feather);
    {
        QPainter p(&plate);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(plate.rect(), color);
    }
    painter->save();
    painter->setClipRect(room, Qt::IntersectClip);
    painter->drawImage(shape.topLeft() - QPointF(2 * feather, 2 * feather), plate);
    painter->restore();
}

} // namespace

void paint(QPainter *painter, const QRectF &bounds, const DSAppearance &appearance,
    const std::function<void(QPainter *)> &draw)
{
    const bool scrim = appearance.isOverImage();
    if (!appearance.isDark() && !scrim) {
        draw(painter);
        return;
    }
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int margin = std::max(int(std::ceil(radius * 2)), scrim ? scrimPaddingX : 0);
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    QImage layer((area.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) {
        draw(painter);
        return;
    }
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHints(painter->renderHints());
        p.translate(-area.topLeft());
        p.setFont(painter->font());
        p.setPen(painter->pen());
        draw(&p);
    }
    QPointF shift;
    if (scrim) {
        const QRect pixels = inkBounds(layer);
        if (!pixels.isEmpty()) {
            QRectF ink(area.topLeft() + QPointF(pixels.topLeft()) / dpr, QSizeF(pixels.size()) / dpr);
            shift.setX(std::max<qreal>(0, scrimPaddingX - (ink.left() - bounds.left())));
            ink.translate(shift);
            // Left of the drawing only as far as `bounds` (which the shift
            // above made room in); the plate's soft edge stays inside too.
            const QRectF room = bounds.adjusted(-scrimFeather / 2.0, -scrimOverhang, 0, scrimOverhang);
            const QRectF core = ink.adjusted(-scrimPaddingX, -scrimPaddingY, scrimPaddingX, scrimPaddingY);
            const QColor window = DSColor::windowBackground().resolve(appearance);
            paintScrim(painter, core,
                dsOpacity(window, appearance.isDark() ? darkScrimOpacity : lightScrimOpacity), room);
        }
    }
    if (appearance.isDark()) {
        QImage shadow = layer;
        {
            QPainter p(&shadow);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(QRectF(QPointF(0, 0), area.size()), Qt::black);
        }
        const int r = qMax(1, qRound(radius * dpr / 2));
        for (int i = 0; i < 3; ++i)
            DSBlur::boxBlurAlpha(shadow, r);
        painter->save();
        painter->setOpacity(painter->opacity() * opacity);
        painter->drawImage(area.topLeft() + shift + QPointF(0, offsetY), shadow);
        painter->restore();
    }
    painter->drawImage(area.topLeft() + shift, layer);
}

void install(QWidget *widget)
{
    widget->setGraphicsEffect(new ShadowEffect(widget));
}

} // namespace kelvo::DSLegibilityShadow
