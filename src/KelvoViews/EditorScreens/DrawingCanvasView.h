#pragma once

#include <QWidget>

namespace kelvo {

class DrawingCanvasModel;

// The canvas area of the drawing sheet: white in both appearances, the
// 24-point grid while it is shown, the strokes as polylines of their points
// and the preview of the drag in progress, all clipped to the area. Pointer
// drags go to the model (with the press point as the drag's start); every
// change the drag makes is announced by `edited`. The area tells the model
// its size whenever that changes.
//
// The model must outlive the view. Main thread only.
class DrawingCanvasView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrawingCanvasView)

public:
    static constexpr double gridSpacing = 24;

    explicit DrawingCanvasView(DrawingCanvasModel &model, QWidget *parent = nullptr);

    bool showsGrid() const { return m_showsGrid; }
    void setShowsGrid(bool shows);

    // The grid's lines for an area of this size: vertical ones at x = 24,
    // 48, ... while x < width, then horizontal ones likewise; none on the
    // left or top edge.
    static QList<QLineF> gridLines(QSizeF size);

Q_SIGNALS:
    void edited();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    DrawingCanvasModel &m_model;
    bool m_showsGrid = true;
    bool m_dragging = false;
    QPointF m_dragStart;
    QPointF m_lastPoint;
};

} // namespace kelvo
