#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace kelvo {

class DSAccent;
class DSAppearance;

enum class SidebarChevron { None, Expanded, Collapsed };
enum class SidebarItemStyle { Item, Document };

// One row of the dark sidebar panel: an optional disclosure chevron, the
// icon, the label, a flexible gap, up to three status symbols and a count
// capsule, in a rounded highlight that shows hover and selection. A plain
// value: callers fill the inputs, the row view or the sidebar delegate
// supplies `isHovering` and paints it. Every colour is a fixed sidebar colour
// (the sidebar is dark in both appearances) or the accent's sidebarAccent.
class SidebarItemRow
{
    Q_DECLARE_TR_FUNCTIONS(kelvo::SidebarItemRow)

public:
    QString icon; // symbol name
    std::optional<QColor> iconColor; // wins over the selection colour
    QString label; // shown verbatim, on one line, cut at its end
    std::optional<qint64> count; // any present count shows, zero included
    bool showsMicrosoftBadge = false;
    bool showsLinkBadge = false;
    std::optional<QString> badgeIcon; // one more status symbol
    SidebarChevron chevron = SidebarChevron::None;
    qreal indent = 0; // added to the leading padding
    int indentGuides = 0;
    SidebarItemStyle style = SidebarItemStyle::Item;
    bool isSelected = false;
    bool isHovering = false; // view state, not the caller's

    friend bool operator==(const SidebarItemRow &, const SidebarItemRow &) = default;

    enum class Part { Chevron, Icon, Label, Microsoft, Link, Badge, Count };
    struct Element
    {
        Part part;
        QRectF rect;
    };
    // Where everything goes in a row of `width` placed at the origin. The
    // elements are in drawing order; absent ones are left out and take no
    // space. The guides are the indent guide lines, reaching 1.5 px beyond
    // the row's top and bottom.
    struct Layout
    {
        qreal height = 0;
        QList<Element> elements;
        QList<QRectF> guides;
        QString elidedLabel;
        std::optional<QRectF> rectOf(Part part) const;
    };
    Layout layout(qreal width) const;
    qreal height() const;

    void paint(
        QPainter *painter, const QRectF &rect, const DSAppearance &appearance, const DSAccent &accent) const;

    // The label, the count, "Microsoft To Do" and "linked folder", those
    // present, joined by ", ".
    QString accessibleLabel() const;
    // The tooltip of the status symbol at `pos` (row at the origin), or empty.
    QString toolTipAt(qreal width, const QPointF &pos) const;

    // Colours, for tests and for callers drawing beside the row.
    QColor textColor(const DSAppearance &appearance, const DSAccent &accent) const;
    QColor resolvedIconColor(const DSAppearance &appearance, const DSAccent &accent) const;
    // Transparent when neither selected nor hovered.
    QColor highlightColor(const DSAppearance &appearance) const;
};

} // namespace kelvo
