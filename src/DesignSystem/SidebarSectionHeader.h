#pragma once

#include <QCoreApplication>
#include <QRectF>
#include <QString>

class QPainter;

namespace kelvo {

class DSAppearance;

// The small upper-case heading of a section of the dark sidebar, with a
// chevron that shows whether the section is folded. A plain value; the
// header view or the sidebar delegate paints it. With an action (the caller
// folds the section) it is a button for assistive technologies, labelled
// "<title> section" with the value "collapsed" or "expanded"; without one it
// is plain text.
class SidebarSectionHeader
{
    Q_DECLARE_TR_FUNCTIONS(kelvo::SidebarSectionHeader)

public:
    QString title; // as the caller spells it; drawn upper-cased
    bool isCollapsed = false;
    bool hasAction = false;

    friend bool operator==(const SidebarSectionHeader &, const SidebarSectionHeader &) = default;

    struct Layout
    {
        qreal height = 0;
        QRectF title;
        QRectF chevron;
        QString displayTitle; // upper-cased, cut at its end when too long
    };
    Layout layout(qreal width) const;
    qreal height() const;
    void paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance) const;

    QString chevronSymbol() const
    {
        return isCollapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down");
    }
    // Empty without an action: assistive technologies read the title text.
    QString accessibleLabel() const;
    QString accessibleValue() const;

    static QFont titleFont();
};

} // namespace kelvo
