#pragma once

#include "KelvoState/TaskViews/TagContentFilter.h"

#include <QList>
#include <QRectF>
#include <optional>

class QPainter;

namespace kelvo {

class DSAccent;
class DSAppearance;

// The row of filter chips on a tag's board: "All", "Tasks only", "Notes
// only" as capsules 8 px apart, the chosen one in the accent's tint with its
// outline and text colour, the others on the card colour; 10 px of room
// below the row. A painted value; the board's list draws it and hit-tests
// clicks with filterAt().
class TagFilterChips
{
public:
    explicit TagFilterChips(TagContentFilter selected)
        : m_selected(selected)
    { }

    TagContentFilter selected() const { return m_selected; }

    struct Chip
    {
        TagContentFilter filter;
        QString title;
        QRectF rect; // relative to the row's top-left corner
    };
    QList<Chip> chips() const;
    qreal height() const;
    // The chip under `pos` (relative to the row's top-left corner).
    std::optional<TagContentFilter> filterAt(const QPointF &pos) const;
    void paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance, const DSAccent &accent) const;

    static constexpr qreal spacing = 8;
    static constexpr qreal bottomPadding = 10;
    static constexpr qreal horizontalPadding = 12;
    static constexpr qreal verticalPadding = 5;

private:
    TagContentFilter m_selected;
};

} // namespace kelvo
