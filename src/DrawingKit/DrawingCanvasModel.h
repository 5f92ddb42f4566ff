#pragma once

#include "DrawingKit/Drawing.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace kelvo {

// The editing state of the drawing canvas, without any widget: the current
// tool, stroke size and ink, the strokes, pointer drags turned into strokes
// (freehand, straight line, rectangle outline, ellipse), the eraser, the
// undo and redo history and the image handed out when the drawing is done.
//
// Coordinates are the canvas area's: points, origin top left, y down.
// Strokes are values, so every history entry is a full, independent copy
// of the stroke list; the history has no depth limit. Main thread only.
class DrawingCanvasModel
{
public:
    enum class Tool { pen, brush, highlighter, line, rectangle, ellipse, eraser };
    static constexpr std::array<Tool, 7> allTools { Tool::pen, Tool::brush, Tool::highlighter, Tool::line,
        Tool::rectangle, Tool::ellipse, Tool::eraser };
    static QString rawValue(Tool tool);
    static std::optional<Tool> toolFromRaw(const QString &raw);
    // Ink opacity: 0.35 for the highlighter, 1 for every other tool.
    static double opacity(Tool tool);
    // Base width in points (0 for the eraser, which draws nothing).
    static double baseWidth(Tool tool);
    static bool isFreehand(Tool tool);

    enum class StrokeSize { thin, regular, thick };
    static constexpr std::array<StrokeSize, 3> allSizes { StrokeSize::thin, StrokeSize::regular,
        StrokeSize::thick };
    static QString rawValue(StrokeSize size);
    static std::optional<StrokeSize> sizeFromRaw(const QString &raw);
    static double multiplier(StrokeSize size);

    // The nine ink swatches, in toolbar order; the first is the starting ink.
    static const QList<QColor> &palette();
    static QColor defaultInk() { return palette().first(); }

    static constexpr QSizeF defaultCanvasSize { 640, 400 };
    // Added right of and below the strokes in the image; its least size.
    static constexpr double imageMargin = 12;
    static constexpr QSizeF minimumImageSize { 200, 120 };
    static constexpr double imageScale = 2;

    // `now` dates new strokes (the current time in UTC when not given).
    explicit DrawingCanvasModel(Drawing initial = {}, std::function<QDateTime()> now = {});

    const QList<Stroke> &strokes() const { return m_strokes; }
    Drawing drawing() const { return Drawing { m_strokes }; }
    const QList<QList<Stroke>> &undoStack() const { return m_undoStack; }
    const QList<QList<Stroke>> &redoStack() const { return m_redoStack; }
    bool didEdit() const { return m_didEdit; }
    const QList<QPointF> &livePoints() const { return m_livePoints; }
    const std::optional<QPointF> &shapeStart() const { return m_shapeStart; }
    const std::optional<QPointF> &shapeCurrent() const { return m_shapeCurrent; }

    Tool tool() const { return m_tool; }
    void setTool(Tool tool) { m_tool = tool; }
    StrokeSize strokeSize() const { return m_strokeSize; }
    void setStrokeSize(StrokeSize size) { m_strokeSize = size; }
    const QColor &inkColor() const { return m_inkColor; }
    void setInkColor(const QColor &color) { m_inkColor = color; }
    QSizeF canvasSize() const { return m_canvasSize; }
    void setCanvasSize(QSizeF size) { m_canvasSize = size; }

    // Base width of the tool × multiplier of the size.
    double strokeWidth() const;
    // The ink colour at the current tool's opacity.
    QColor strokeColor() const;

    // Pointer input on the canvas: a press or move (with where the drag
    // began), and the release.
    void dragChanged(QPointF location, QPointF start);
    void dragEnded(QPointF location);
    // Adds one stroke of the current tool, size and ink through the points,
    // with an undo entry; fewer than 2 points add nothing.
    void commitStroke(const QList<QPointF> &points);

    // A point about every 2 pt from a to b, both ends included, at least 3.
    static QList<QPointF> linePoints(QPointF from, QPointF to);
    // The closed outline from the top left corner clockwise on screen; the
    // first and last points coincide.
    static QList<QPointF> rectanglePoints(const QRectF &rect);
    // The inscribed ellipse, a point about every 3 pt of circumference (at
    // least 25), from the right end of the horizontal axis clockwise on
    // screen; the first and last points coincide.
    static QList<QPointF> ellipsePoints(const QRectF &rect);
    // The rectangle spanned by the shape drag; none outside a shape drag.
    std::optional<QRectF> shapeRect() const;

    // Removes the topmost stroke under the point (one at most), with an
    // undo entry; nothing when no stroke is hit.
    void eraseStroke(QPointF point);
    // Whether the point lies within the stroke's tolerance: half its width
    // + 4, at least 8, measured to its control points only, and never more
    // than 4 pt outside its render bounds.
    static bool strokeHit(const Stroke &stroke, QPointF point);

    // Records the current strokes for undo; a new entry empties redo.
    void pushUndo();
    void undo();
    void redo();
    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }

    // Whether anything was edited, or a drag is under way.
    bool hasChanges() const;

    // Where the image of a drawing with these bounds lies on a canvas of
    // this size: from the canvas origin over the strokes plus the margin,
    // at least the minimum size, at most the canvas.
    static QRectF imageRect(const QRectF &drawingBounds, QSizeF canvasSize);
    // The drawing rendered over imageRect() at imageScale, transparent.
    QImage renderImage(const Drawing &drawing) const;

private:
    std::function<QDateTime()> m_now;
    QList<Stroke> m_strokes;
    QList<QList<Stroke>> m_undoStack;
    QList<QList<Stroke>> m_redoStack;
    bool m_didEdit = false;
    QList<QPointF> m_livePoints;
    std::optional<QPointF> m_shapeStart;
    std::optional<QPointF> m_shapeCurrent;
    QSizeF m_canvasSize = defaultCanvasSize;
    Tool m_tool = Tool::pen;
    StrokeSize m_strokeSize = StrokeSize::regular;
    QColor m_inkColor = defaultInk();
};

} // namespace kelvo
