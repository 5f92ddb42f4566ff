/*
 * Passes left-button drags to the shared model and paints what the model holds, in layers: white,
 * grid, finished strokes, then the preview of the running drag. A press sets m_dragging, and moves
 * and releases count only while it is set, so the model gets one or more dragChanged calls closed
 * by one dragEnded. Each step ends in a repaint and in edited, which lets the owner update its
 * controls.
 */
#include "KelvoViews/EditorScreens/DrawingCanvasView.h"

#include "DrawingKit/DrawingCanvasModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

namespace kelvo {

DrawingCanvasView::DrawingCanvasView(DrawingCanvasModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setAccessibleName(tr("Drawing canvas"));
}

void DrawingCanvasView::setShowsGrid(bool shows)
{
    if (m_showsGrid == shows)
        return;
    m_showsGrid = shows;
    update();
}

// An area of 100 by 50 gets vertical lines at 24, 48, 72 and 96, then horizontal ones at 24 and
// 48. At a width of 96 the line at 96 drops out, as the comparison is strict; a side of 24 or less
// gets none.
QList<QLineF> DrawingCanvasView::gridLines(QSizeF size)
{
    QList<QLineF> lines;
    for (double x = gridSpacing; x < size.width(); x += gridSpacing)
        lines << QLineF(x, 0, x, size.height());
    for (double y = gridSpacing; y < size.height(); y += gridSpacing)
        lines << QLineF(0, y, size.width(), y);
    return lines;
}

void DrawingCanvasView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.fillRect(rect(), Qt::white);
    // The grid's black has an alpha of 255 * 0.05 = 12.75, rounded to 13.
    if (m_showsGrid) {
        // Hairlines on whole pixels: crisp, not smeared over two.
        painter.setPen(QPen(QColor(0, 0, 0, qRound(255 * 0.05)), 1));
        painter.drawLines(gridLines(size()));
    }
    // Smoothing is turned on only after the grid, since it would blur those lines.
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Stroke &stroke : m_model.strokes())
        paintStroke(painter, stroke);

    // The preview uses the model's current colour and width, so it follows the selected tool and
    // size.
    QPen pen(m_model.strokeColor(), m_model.strokeWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (m_model.tool()) {
    case DrawingCanvasModel::Tool::pen:
    case DrawingCanvasModel::Tool::brush:
    case DrawingCanvasModel::Tool::highlighter:
        // A polyline needs two points, so a single live point shows nothing yet.
        if (m_model.livePoints().size() >= 2)
            painter.drawPolyline(QPolygonF(m_model.livePoints()));
        break;
    case DrawingCanvasModel::Tool::line:
        if (m_model.shapeStart() && m_model.shapeCurrent())
            painter.drawLine(*m_model.shapeStart(), *m_model.shapeCurrent());
        break;
    case DrawingCanvasModel::Tool::rectangle:
        if (const std::optional<QRectF> rect = m_model.shapeRect())
            painter.drawRect(*rect);
        break;
    case DrawingCanvasModel::Tool::ellipse:
        if (const std::optional<QRectF> rect = m_model.shapeRect())
            painter.drawEllipse(*rect);
        break;
    case DrawingCanvasModel::Tool::eraser:
        break;
    }
}

void DrawingCanvasView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    // A drag whose release never arrived (a dialog took the pointer) ends
    // where it was last seen before a new one begins.
    if (m_dragging)
        m_model.dragEnded(m_lastPoint);
    m_dragging = true;
    m_dragStart = m_lastPoint = event->position();
    // The press itself goes to the model as a drag of no length, so a click without any movement
    // still reaches the tool.
    m_model.dragChanged(m_lastPoint, m_dragStart);
    update();
    Q_EMIT edited();
}

void DrawingCanvasView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_lastPoint = event->position();
    m_model.dragChanged(m_lastPoint, m_dragStart);
    update();
    Q_EMIT edited();
}

void DrawingCanvasView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button during a drag does not end it.
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_model.dragEnded(event->position());
    update();
    Q_EMIT edited();
}

void DrawingCanvasView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Qt delivers a pending resize before a widget is first shown, so the model knows the canvas
    // size by the first paint.
    m_model.setCanvasSize(size());
}

} // namespace kelvo
