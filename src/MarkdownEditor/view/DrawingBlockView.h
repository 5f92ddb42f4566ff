#pragma once

#include "DesignSystem/DSAppearance.h"

#include <QRectF>
#include <QUrl>

class QPainter;

namespace kelvo {

// An embedded drawing, shown in place of its embed line: the drawing's
// stored picture centred in a rounded grey panel (or a sketched scribble
// when there is none), with "convert to text" and "edit drawing" at the
// top right when the host offers them. A click anywhere else on the panel
// edits the drawing. A plain value that paints itself and answers where a
// click lands; the text view carries the action out.
class DrawingBlockView
{
public:
    enum class Action { None, Edit, Convert };

    DrawingBlockView(QUrl imageUrl, bool canEdit, bool canConvert);

    const QUrl &imageUrl() const { return m_imageUrl; }
    bool canEdit() const { return m_canEdit; }
    bool canConvert() const { return m_canConvert; }

    // The buttons' rectangles within rect; null when the button is absent.
    QRectF convertButtonRect(const QRectF &rect) const;
    QRectF editButtonRect(const QRectF &rect) const;
    // What a click at point does.
    Action actionAt(const QRectF &rect, QPointF point) const;
    bool showsPlaceholder() const;

    void paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance) const;

private:
    QUrl m_imageUrl;
    bool m_canEdit = false;
    bool m_canConvert = false;
};

} // namespace kelvo
