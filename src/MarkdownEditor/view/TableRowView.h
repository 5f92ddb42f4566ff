#pragma once

#include "DesignSystem/DSAppearance.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QStringList>

class QPainter;

namespace kelvo {

// One row of a Markdown table, drawn in place of the row's source line at
// the table's measured column widths: cells side by side, top-aligned, the
// header on a grey ground and semibold, every cell but the last with a
// divider on its trailing edge, the whole row framed, its outer corners
// rounded on the table's first and last row. Cell texts are shown as
// written (Markdown in a cell is not interpreted). The row takes no clicks:
// they reach the text underneath. A plain value that paints itself.
class TableRowView
{
public:
    // `font` is the cell font the row was measured in (the theme's
    // table cell font for a header or a body row).
    TableRowView(QStringList cells, QList<qreal> widths, QFont font, bool isHeader, bool isFirst, bool isLast);

    const QStringList &cells() const { return m_cells; }
    const QList<qreal> &widths() const { return m_widths; }
    const QFont &font() const { return m_font; }
    bool isHeader() const { return m_isHeader; }
    bool isFirst() const { return m_isFirst; }
    bool isLast() const { return m_isLast; }

    // The text of column i: its cell, or empty when the row is short.
    QString cellText(int column) const;
    // The row's frame within rect: the columns' total width, rect's height.
    QRectF frameRect(const QRectF &rect) const;

    void paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance) const;

private:
    QStringList m_cells;
    QList<qreal> m_widths;
    QFont m_font;
    bool m_isHeader = false;
    bool m_isFirst = false;
    bool m_isLast = false;
};

} // namespace kelvo
