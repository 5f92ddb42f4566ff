/*
 * Paints one table row from ready-made cells and column widths. paint() takes the row's frame from
 * frameRect(), fills a header's ground, lays out and draws the cells from left to right, then
 * strokes the border. The number of widths decides how many columns are drawn: missing cells come
 * out empty through cellText(), and surplus cells are left out.
 */
#include "MarkdownEditor/view/TableRowView.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSMetrics.h"
#include "MarkdownEditor/core/TableLayout.h"
#include "MarkdownEditor/view/BoxPath.h"

#include <QPainter>
#include <QTextLayout>

namespace kelvo {

TableRowView::TableRowView(
    QStringList cells, QList<qreal> widths, QFont font, bool isHeader, bool isFirst, bool isLast)
    : m_cells(std::move(cells))
    , m_widths(std::move(widths))
    , m_font(std::move(font))
    , m_isHeader(isHeader)
    , m_isFirst(isFirst)
    , m_isLast(isLast)
{ }

// Only the upper bound is checked, so column must not be negative.
QString TableRowView::cellText(int column) const
{
    return column < m_cells.size() ? m_cells[column] : QString();
}

QRectF TableRowView::frameRect(const QRectF &rect) const
{
    qreal total = 0;
    for (const qreal width : m_widths)
        total += width;
    return { rect.left(), rect.top(), total, rect.height() };
}

void TableRowView::paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance) const
{
    const QRectF frame = frameRect(rect);
    // A row without widths has no frame and is not drawn.
    if (frame.width() <= 0)
        return;
    const qreal top = m_isFirst ? DSRadius::block : 0;
    const qreal bottom = m_isLast ? DSRadius::block : 0;
    const QPainterPath shape = boxPath(frame, top, bottom);
    const QColor separator = DSColor::separator().resolve(appearance);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Intersecting keeps a clip that the caller has already set, and holds the fill, text and
    // dividers within the rounded corners.
    painter->setClipPath(shape, Qt::IntersectClip);
    if (m_isHeader)
        painter->fillPath(shape, DSColor::secondaryBackground().resolve(appearance));

    // Laid out as the table was measured (TableLayout), so that cells wrap
    // where their rows' heights expect.
    painter->setPen(m_isHeader ? DSColor::textPrimary().resolve(appearance)
                               : DSColor::textSecondary().resolve(appearance));
    qreal x = frame.left();
    for (int column = 0; column < m_widths.size(); ++column) {
        const qreal width = m_widths[column];
        QTextLayout cell(cellText(column), m_font);
        TableLayout::layOutCell(cell, width - 2 * TableLayout::kCellHorizontalInset);
        cell.draw(painter,
            QPointF(x + TableLayout::kCellHorizontalInset, frame.top() + TableLayout::kCellVerticalInset));
        // The divider lies inside its column: for a column from 0 to 120 it covers 119.5 to 120,
        // and the next cell starts at 120.
        if (column + 1 < m_widths.size())
            painter->fillRect(QRectF(x + width - 0.5, frame.top(), 0.5, frame.height()), separator);
        x += width;
    }
    // Drops the clip before the border is stroked.
    painter->restore();

    // The frame, stroked inside the row's edge.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Half the 0.5 px pen falls on each side of the path, so an inset of 0.25 puts the stroke's
    // outer edge on the frame. The radii shrink by the same amount, and square corners stay at 0.
    const QRectF inner = frame.adjusted(0.25, 0.25, -0.25, -0.25);
    painter->strokePath(boxPath(inner, std::max<qreal>(0, top - 0.25), std::max<qreal>(0, bottom - 0.25)),
        QPen(separator, 0.5));
    painter->restore();
}

} // namespace kelvo
