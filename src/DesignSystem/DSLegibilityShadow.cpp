#include "DesignSystem/DSLegibilityShadow.h"

#include "DesignSystem/DSBlur.h"
#include "DesignSystem/DSEnvironment.h"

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

void paint(QPainter *painter, const QRectF &bounds, const DSAppearance &appearance,
    const std::function<void(QPainter *)> &draw)
{
    if (!appearance.isDark()) {
        draw(painter);
        return;
    }
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int margin = int(std::ceil(radius * 2));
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
        draw(&p);
    }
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
    painter->drawImage(area.topLeft() + QPointF(0, offsetY), shadow);
    painter->restore();
    painter->drawImage(area.topLeft(), layer);
}

void install(QWidget *widget)
{
    widget->setGraphicsEffect(new ShadowEffect(widget));
}

} // namespace kelvo::DSLegibilityShadow
