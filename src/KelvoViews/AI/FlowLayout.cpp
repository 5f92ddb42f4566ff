/*
 * Places items in wrapping rows. arrange() walks the sizes once and yields a position for each
 * item plus the total extent. heightForWidth(), sizeHint() and setGeometry() feed it the list from
 * itemSizes(), so the height reported for a width matches the rows later placed at that width.
 * Adding or taking an item calls invalidate(), which drops what Qt cached about the layout. The
 * layout owns its items until takeAt() hands one out.
 */
#include "KelvoViews/AI/FlowLayout.h"

#include <QWidget>
#include <cmath>
#include <limits>

namespace kelvo {

FlowLayout::Arrangement FlowLayout::arrange(
    std::optional<qreal> proposedWidth, const QList<QSizeF> &sizes, qreal spacing)
{
    const qreal available = proposedWidth.value_or(std::numeric_limits<qreal>::infinity());
    Arrangement arrangement;
    qreal x = 0;
    qreal y = 0;
    qreal rowHeight = 0;
    for (const QSizeF &size : sizes) {
        // With 100 available and a spacing of 6, widths 40 and 50 share a row (46 + 50 = 96), and
        // a third of 30 wraps because 102 + 30 is too much. The x > 0 test keeps an overwide first
        // item from leaving an empty row above it.
        if (x > 0 && x + size.width() > available) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        arrangement.positions.append({ x, y });
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    arrangement.size = { std::isinf(available) ? x : available, y + rowHeight };
    return arrangement;
}

FlowLayout::FlowLayout(qreal spacing, QWidget *parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    qDeleteAll(m_items);
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index out of range must be
    // answered, not asserted.
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // From here the caller owns the item; the destructor no longer deletes it.
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

QList<QSizeF> FlowLayout::itemSizes() const
{
    QList<QSizeF> sizes;
    sizes.reserve(m_items.size());
    for (const QLayoutItem *item : m_items)
        sizes.append(item->isEmpty() ? QSizeF() : QSizeF(item->sizeHint()));
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const Arrangement arrangement = arrange(width - margins.left() - margins.right(), itemSizes(), m_spacing);
    return int(std::ceil(arrangement.size.height())) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const
{
    // Without a width every item stands in one row; that row's width is what
    // the layout would like.
    const QMargins margins = contentsMargins();
    const QSizeF size = arrange(std::nullopt, itemSizes(), m_spacing).size;
    // Rounded up, so that a fractional row width does not push the last item onto a second row.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())))
        + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // Any width down to the widest item keeps every item whole.
    QSize widest;
    for (const QLayoutItem *item : m_items)
        widest = widest.expandedTo(item->isEmpty() ? QSize() : item->sizeHint());
    const QMargins margins = contentsMargins();
    // The height is left at 0 because it depends on the width; heightForWidth() gives the real
    // one.
    return QSize(widest.width(), 0) + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const Arrangement arrangement = arrange(area.width(), itemSizes(), m_spacing);
    // itemSizes() keeps an entry even for an empty item, so positions and m_items share their
    // indexes.
    for (qsizetype index = 0; index < m_items.size(); ++index) {
        QLayoutItem *item = m_items[index];
        const QPointF position = arrangement.positions[index];
        item->setGeometry(QRect(area.topLeft() + QPoint(qRound(position.x()), qRound(position.y())), item->sizeHint()));
    }
}

} // namespace kelvo
