#pragma once

#include <QGraphicsEffect>
#include <QImage>
#include <functional>

namespace kelvo {

// The sidebar panel with its soft shadow, for the panel widget: the pixels a
// QGraphicsDropShadowEffect gives over the panel, but made once per size.
// A drop shadow effect renders the whole widget into a pixmap and blurs it
// whenever anything in it repaints (a row's hover, a scroll step); this one
// draws its cached panel and shadow and then only what the repaint covers.
//
// The panel is painted by `paintPanel` (into a rectangle of the widget's
// size), so the widget's own painting must leave it out: it paints only what
// lies on the panel. Main thread only.
class SidebarPanelShadow final : public QGraphicsEffect
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarPanelShadow)

public:
    using PaintPanel = std::function<void(QPainter *painter, const QRectF &rect)>;

    SidebarPanelShadow(const QColor &color, qreal blurRadius, const QPointF &offset, PaintPanel paintPanel,
        QObject *parent = nullptr);

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    // The panel over its shadow, for a panel of `size`, covering
    // boundingRectFor() of the panel's rectangle.
    QImage render(const QSize &size, qreal devicePixelRatio) const;
    // render() of the whole panel at once.
    QImage renderWhole(const QSize &size, qreal devicePixelRatio) const;

    // The height of the short panel a taller one is rendered from: the
    // blur's rows settle well within its middle.
    static constexpr int shortPanelHeight = 120;

    QColor m_color;
    qreal m_blurRadius = 0;
    QPointF m_offset;
    PaintPanel m_paintPanel;
    QImage m_image; // render() for the last size and ratio
    QSize m_imageSize;
};

} // namespace kelvo
