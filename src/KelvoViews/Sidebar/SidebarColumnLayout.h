#pragma once

#include <QList>

namespace kelvo {

// Where each line of the sidebar's column stands, from the lines' heights
// alone: the lines stack from the top with a fixed gap between them and a
// margin under the last one, as a vertical box layout would place them. The
// view asks it which lines meet the visible part of the column, so that only
// those get widgets.
class SidebarColumnLayout final
{
public:
    SidebarColumnLayout(int spacing, int bottomMargin)
        : m_spacing(spacing)
        , m_bottomMargin(bottomMargin)
    { }

    // The lines' heights, in order, replacing the previous ones.
    void setHeights(const QList<int> &heights);

    qsizetype count() const { return m_tops.size(); }
    int top(qsizetype index) const { return m_tops[index]; }
    int height(qsizetype index) const { return m_heights[index]; }
    // The column's height: every line, the gaps between them and the bottom
    // margin; 0 without lines.
    int totalHeight() const { return m_total; }

    // The lines that meet [from, to): first and one past the last; first ==
    // last when none does. A line meets the range when any of its pixels is
    // inside it; the gaps belong to no line.
    struct Range
    {
        qsizetype first = 0;
        qsizetype last = 0;
    };
    Range linesIn(int from, int to) const;

private:
    int m_spacing = 0;
    int m_bottomMargin = 0;
    QList<int> m_tops;
    QList<int> m_heights;
    int m_total = 0;
};

} // namespace kelvo
