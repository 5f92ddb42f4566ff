/*
 * Turns pointer drags into strokes and keeps an undo history of whole stroke lists. A drag is a
 * run of dragChanged() calls closed by one dragEnded(): freehand tools collect every location,
 * shape tools keep only the start and the latest location, and both end in commitStroke(). The
 * eraser instead acts during the drag. Adding and erasing call pushUndo() before they touch
 * m_strokes, so that the entry holds the earlier state.
 */
#include "DrawingKit/DrawingCanvasModel.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvo {

namespace {

constexpr double eraserBoundsSlack = 4;
constexpr double eraserMinimumTolerance = 8;

} // namespace

QString DrawingCanvasModel::rawValue(Tool tool)
{
    switch (tool) {
    case Tool::pen:
        return QStringLiteral("pen");
    case Tool::brush:
        return QStringLiteral("brush");
    case Tool::highlighter:
        return QStringLiteral("highlighter");
    case Tool::line:
        return QStringLiteral("line");
    case Tool::rectangle:
        return QStringLiteral("rectangle");
    case Tool::ellipse:
        return QStringLiteral("ellipse");
    case Tool::eraser:
        return QStringLiteral("eraser");
    }
    return {};
}

// Compares with rawValue(), so each name is spelled in one place. The match is exact, including
// case, and a tool missing from allTools would not be found.
std::optional<DrawingCanvasModel::Tool> DrawingCanvasModel::toolFromRaw(const QString &raw)
{
    for (Tool tool : allTools) {
        if (rawValue(tool) == raw)
            return tool;
    }
    return std::nullopt;
}

double DrawingCanvasModel::opacity(Tool tool)
{
    return tool == Tool::highlighter ? 0.35 : 1.0;
}

double DrawingCanvasModel::baseWidth(Tool tool)
{
    switch (tool) {
    case Tool::brush:
        return 6;
    case Tool::highlighter:
        return 12;
    case Tool::eraser:
        return 0;
    case Tool::pen:
    case Tool::line:
    case Tool::rectangle:
    case Tool::ellipse:
        break;
    }
    return 3;
}

bool DrawingCanvasModel::isFreehand(Tool tool)
{
    return tool == Tool::pen || tool == Tool::brush || tool == Tool::highlighter;
}

QString DrawingCanvasModel::rawValue(StrokeSize size)
{
    switch (size) {
    case StrokeSize::thin:
        return QStringLiteral("thin");
    case StrokeSize::regular:
        return QStringLiteral("regular");
    case StrokeSize::thick:
        return QStringLiteral("thick");
    }
    return {};
}

std::optional<DrawingCanvasModel::StrokeSize> DrawingCanvasModel::sizeFromRaw(const QString &raw)
{
    for (StrokeSize size : allSizes) {
        if (rawValue(size) == raw)
            return size;
    }
    return std::nullopt;
}

double DrawingCanvasModel::multiplier(StrokeSize size)
{
    switch (size) {
    case StrokeSize::thin:
        return 0.6;
    case StrokeSize::regular:
        break;
    case StrokeSize::thick:
        return 1.8;
    }
    return 1.0;
}

// Built on the first call and shared afterwards. The order matters, since defaultInk() takes the
// first entry.
const QList<QColor> &DrawingCanvasModel::palette()
{
    static const QList<QColor> colors = [] {
        QList<QColor> result;
        for (const char *hex : { "#1D1D1F", "#8F8F94", "#E24B4A", "#F39C3F", "#F2C94C", "#0F8F72", "#2E6FBF",
                 "#7857C8", "#E87BA6" })
            result << QColor::fromString(QLatin1StringView(hex));
        return result;
    }();
    return colors;
}

// An empty function would throw when commitStroke() calls it, so the clock stands in for it. The
// initial strokes make no undo entry and do not count as an edit.
DrawingCanvasModel::DrawingCanvasModel(Drawing initial, std::function<QDateTime()> now)
    : m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); })
    , m_strokes(std::move(initial.strokes))
{ }

// A thick brush gives 6 × 1.8 = 10.8, a thin pen 3 × 0.6 = 1.8.
double DrawingCanvasModel::strokeWidth() const
{
    return baseWidth(m_tool) * multiplier(m_strokeSize);
}

QColor DrawingCanvasModel::strokeColor() const
{
    QColor color = m_inkColor.toRgb();
    // Replaces the ink's own alpha instead of multiplying it: a half transparent ink comes out
    // opaque with the pen and at 0.35 with the highlighter.
    color.setAlphaF(float(opacity(m_tool)));
    return color;
}

void DrawingCanvasModel::dragChanged(QPointF location, QPointF start)
{
    if (isFreehand(m_tool)) {
        m_livePoints << location;
    } else if (m_tool == Tool::eraser) {
        // Runs for each event, so one drag can remove several strokes, each with its own undo
        // entry.
        eraseStroke(location);
    } else {
        // Only the first event of a drag sets the start; `start` is ignored in later ones.
        if (!m_shapeStart)
            m_shapeStart = start;
        m_shapeCurrent = location;
    }
}

void DrawingCanvasModel::dragEnded(QPointF location)
{
    switch (m_tool) {
    case Tool::pen:
    case Tool::brush:
    case Tool::highlighter:
        // The release counts as a point too. A click with one press event thus has two points,
        // just enough for commitStroke(), and is painted as a dot.
        m_livePoints << location;
        commitStroke(m_livePoints);
        m_livePoints.clear();
        break;
    case Tool::line:
        if (m_shapeStart)
            commitStroke(linePoints(*m_shapeStart, location));
        break;
    case Tool::rectangle:
        // The corners are the start and the last dragChanged() location; unlike for the line,
        // `location` is not used for the rectangle and the ellipse.
        if (const std::optional<QRectF> rect = shapeRect())
            commitStroke(rectanglePoints(*rect));
        break;
    case Tool::ellipse:
        if (const std::optional<QRectF> rect = shapeRect())
            commitStroke(ellipsePoints(*rect));
        break;
    case Tool::eraser:
        break;
    }
    m_shapeStart.reset();
    m_shapeCurrent.reset();
}

void DrawingCanvasModel::commitStroke(const QList<QPointF> &points)
{
    // Returns before pushUndo(), so a stroke that is not added leaves no history entry and keeps
    // redo.
    if (points.size() < 2)
        return;
    const double width = strokeWidth();
    Stroke stroke;
    stroke.ink.color = strokeColor();
    stroke.creationDate = m_now();
    stroke.points.reserve(points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        StrokePoint point;
        point.location = points[i];
        // Not measured time: the points are dated 0.01 s apart, so the one at index 50 gets 0.5 s.
        point.timeOffset = double(i) * 0.01;
        point.size = QSizeF(width, width);
        // The tool's translucency is already in the ink colour's alpha.
        point.opacity = 1;
        point.force = 1;
        point.azimuth = 0;
        point.altitude = std::numbers::pi / 2;
        stroke.points << point;
    }
    pushUndo();
    m_strokes << stroke;
}

QList<QPointF> DrawingCanvasModel::linePoints(QPointF from, QPointF to)
{
    const double distance = QLineF(from, to).length();
    // Counts segments, not points: a distance of 100 gives 50 segments and 51 points. Below 6 the
    // minimum of 2 applies, so a line without length still gets 3 coinciding points. The close
    // spacing matters to strokeHit(), which measures to points and not to the segments between
    // them.
    const int n = std::max(2, int(std::max(distance, 1.0) * 0.5));
    QList<QPointF> points;
    points.reserve(n + 1);
    for (int i = 0; i <= n; ++i)
        points << from + (to - from) * (double(i) / n);
    return points;
}

QList<QPointF> DrawingCanvasModel::rectanglePoints(const QRectF &rect)
{
    const QPointF corners[] = { { rect.left(), rect.top() }, { rect.right(), rect.top() },
        { rect.right(), rect.bottom() }, { rect.left(), rect.bottom() }, { rect.left(), rect.top() } };
    QList<QPointF> points;
    for (int edge = 0; edge < 4; ++edge) {
        QList<QPointF> line = linePoints(corners[edge], corners[edge + 1]);
        // The next edge starts with this corner, which would otherwise appear twice. A 100 × 50
        // rectangle has 50 + 25 + 50 + 25 points, plus the closing one: 151.
        line.removeLast();
        points << line;
    }
    points << corners[0];
    return points;
}

QList<QPointF> DrawingCanvasModel::ellipsePoints(const QRectF &rect)
{
    const QPointF centre = rect.center();
    const double rx = rect.width() / 2;
    const double ry = rect.height() / 2;
    // Takes (width + height) × π / 2 as the circumference, exact for a circle. For 100 × 50 that
    // is about 235.6, which gives 78 segments and 79 points.
    const int n = std::max(24, int((rect.width() + rect.height()) * std::numbers::pi * 0.5 / 3));
    QList<QPointF> points;
    points.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        const double theta = i * 2 * std::numbers::pi / n;
        points << centre + QPointF(rx * std::cos(theta), ry * std::sin(theta));
    }
    return points;
}

std::optional<QRectF> DrawingCanvasModel::shapeRect() const
{
    if (!m_shapeStart || !m_shapeCurrent)
        return std::nullopt;
    const QPointF a = *m_shapeStart;
    const QPointF b = *m_shapeCurrent;
    // Works for a drag in any direction: from (50, 40) to (10, 60) gives x 10, y 40, width 40,
    // height 20.
    return QRectF(
        std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

void DrawingCanvasModel::eraseStroke(QPointF point)
{
    // Goes from the end because later strokes lie on top. History is touched only on a hit, so
    // erasing over empty canvas keeps redo.
    for (qsizetype i = m_strokes.size() - 1; i >= 0; --i) {
        if (strokeHit(m_strokes[i], point)) {
            pushUndo();
            m_strokes.removeAt(i);
            return;
        }
    }
}

bool DrawingCanvasModel::strokeHit(const Stroke &stroke, QPointF point)
{
    // A width of 3 gives 5.5, raised to 8 below; 21.6 gives 14.8. The box test can be the tighter
    // one: beside a straight horizontal stroke of width 3 it ends the reach at 1.5 + 4 = 5.5.
    double tolerance = stroke.points.isEmpty() ? 5.5 : stroke.width() * 0.5 + 4;
    const QRectF grown = stroke.renderBounds().adjusted(
        -eraserBoundsSlack, -eraserBoundsSlack, eraserBoundsSlack, eraserBoundsSlack);
    if (!grown.contains(point))
        return false;
    tolerance = std::max(tolerance, eraserMinimumTolerance);
    const QList<QPointF> locations = stroke.locations();
    return std::any_of(locations.begin(), locations.end(),
        [&](QPointF at) { return QLineF(at, point).length() < tolerance; });
}

// Must run before the change it records. QList shares its data until one side is written to, so
// the copy itself is cheap.
void DrawingCanvasModel::pushUndo()
{
    m_undoStack << m_strokes;
    m_redoStack.clear();
    m_didEdit = true;
}

void DrawingCanvasModel::undo()
{
    if (m_undoStack.isEmpty())
        return;
    m_redoStack << m_strokes;
    m_strokes = m_undoStack.takeLast();
    // Undoing is an edit as well: hasChanges() stays true even when the strokes are back to the
    // initial ones.
    m_didEdit = true;
}

void DrawingCanvasModel::redo()
{
    if (m_redoStack.isEmpty())
        return;
    m_undoStack << m_strokes;
    m_strokes = m_redoStack.takeLast();
    m_didEdit = true;
}

bool DrawingCanvasModel::hasChanges() const
{
    return m_didEdit || !m_livePoints.isEmpty() || m_shapeStart.has_value();
}

// Bounds ending at (300, 50) on a 640 × 400 canvas give 312 × 120: the margin decides the width,
// the minimum the height. The canvas limit is applied last, so a canvas 150 wide gives 150 despite
// the minimum of 200. Strokes left of or above the origin are cut off.
QRectF DrawingCanvasModel::imageRect(const QRectF &drawingBounds, QSizeF canvasSize)
{
    const double right = drawingBounds.isNull() ? 0 : drawingBounds.right();
    const double bottom = drawingBounds.isNull() ? 0 : drawingBounds.bottom();
    const double width
        = std::min(canvasSize.width(), std::max(minimumImageSize.width(), right + imageMargin));
    const double height
        = std::min(canvasSize.height(), std::max(minimumImageSize.height(), bottom + imageMargin));
    return QRectF(0, 0, width, height);
}

// Uses the strokes passed in but this model's canvas size. An image rectangle of 312 × 120 becomes
// 624 × 240 pixels.
QImage DrawingCanvasModel::renderImage(const Drawing &drawing) const
{
    return renderDrawing(drawing, imageRect(drawing.bounds(), m_canvasSize), imageScale);
}

} // namespace kelvo
