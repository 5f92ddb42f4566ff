#include "DesignSystem/DSLegibilityShadow.h"

#include "DesignSystem/DSEnvironment.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <vector>

namespace kelvo::DSLegibilityShadow {

namespace {
// One pass of a box blur over the alpha channel, horizontally and vertically.
// Three passes come close to a Gaussian.
void boxBlurAlpha(QImage &image, int r)
{
    const int w = image.width();
    const int h = image.height();
    std::vector<int> line(size_t(qMax(w, h)));
    const auto alphaAt = [&](int x, int y) -> uchar & { return image.scanLine(y)[x * 4 + 3]; };
    for (int pass = 0; pass < 2; ++pass) {
        const bool horizontal = pass == 0;
        const int n = horizontal ? w : h;
        const int m = horizontal ? h : w;
        for (int j = 0; j < m; ++j) {
            for (int i = 0; i < n; ++i)
                line[size_t(i)] = horizontal ? alphaAt(i, j) : alphaAt(j, i);
            int sum = 0;
            for (int i = -r; i <= r; ++i)
                sum += line[size_t(qBound(0, i, n - 1))];
            for (int i = 0; i < n; ++i) {
                uchar &out = horizontal ? alphaAt(i, j) : alphaAt(j, i);
                out = uchar(sum / (2 * r + 1));
                sum += line[size_t(qBound(0, i + r + 1, n - 1))] - line[size_t(qBound(0, i - r, n - 1))];
            }
        }
    }
}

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
        boxBlurAlpha(shadow, r);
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
