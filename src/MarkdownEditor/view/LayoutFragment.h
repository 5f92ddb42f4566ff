#pragma once

#include "DesignSystem/DSAppearance.h"

#include <QColor>
#include <QRectF>
#include <functional>
#include <optional>

class QPainter;

namespace kelvo {

// What a fragment draws with: the appearance it is painted in and the
// editor's accent resolved for that appearance at this moment.
struct FragmentPaintContext
{
    DSAppearance appearance;
    QColor accent;
};

// The width of the editor's text container, asked each time a fragment draws
// or hit-tests, so a fragment made before a resize draws at the new width.
using ContainerWidth = std::function<qreal()>;

// The room the layout leaves between the container's edges and the text on
// each side; (0, 0) of a fragment is the container's left edge.
inline constexpr qreal kLineFragmentPadding = 5;

// The drawing of one line of the editor beyond its text: the decoration of a
// bullet, quote, checklist item, code line, rule or task line. The editor
// coordinator makes a fragment for a line each time the line is laid out,
// with the line's data; the layout then tells it where the line's text went
// (setLineGeometry) and draws it before and after the text.
//
// Coordinates are the fragment's own: (0, 0) is the top-left corner of the
// line's box, y grows downward. Nothing changes after the layout has placed
// it. Main thread only.
class LayoutFragment
{
public:
    LayoutFragment() = default;
    virtual ~LayoutFragment();
    LayoutFragment(const LayoutFragment &) = delete;
    LayoutFragment &operator=(const LayoutFragment &) = delete;

    // The typographic bounds of the first and the last text line (none when
    // the line has no laid-out text) and the height of the line's box.
    void setLineGeometry(std::optional<QRectF> firstLine, std::optional<QRectF> lastLine, qreal height);
    bool hasLines() const { return m_firstLine.has_value(); }
    // L: the first text line, or the class's fallback rectangle.
    QRectF firstLineBounds() const { return m_firstLine.value_or(fallbackFirstLine()); }
    // Z: the last text line, or L.
    QRectF lastLineBounds() const { return m_lastLine.value_or(firstLineBounds()); }
    qreal height() const { return m_height; }

    // Everything the fragment draws, in its own coordinates, given the
    // bounds of its text.
    virtual QRectF renderingSurfaceBounds(const QRectF &textBounds) const { return textBounds; }
    // Where the line's text must wrap, at the latest, to leave room for what
    // the fragment draws at its right, given where the text starts; none
    // when the fragment draws nothing there. Asked before the line is laid
    // out.
    virtual std::optional<qreal> textRightLimit(qreal /*textLeft*/) const { return std::nullopt; }
    virtual void drawBeforeText(QPainter *, QPointF, const FragmentPaintContext &) const { }
    virtual void drawAfterText(QPainter *, QPointF, const FragmentPaintContext &) const { }

protected:
    virtual QRectF fallbackFirstLine() const { return { 0, 0, 0, 20 }; }
    // w: the container's width, never below 0; 600 without a function.
    static qreal widthOf(const ContainerWidth &width);

private:
    std::optional<QRectF> m_firstLine;
    std::optional<QRectF> m_lastLine;
    qreal m_height = 0;
};

} // namespace kelvo
