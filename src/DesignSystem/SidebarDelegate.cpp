/*
 * Turns a model index into a row or header value through the builder, then lets that value
 * measure, paint and explain itself. Painting, sizing and tooltips all go through entryFor(),
 * which keeps nothing between calls, so the builder runs anew for each of them and should be
 * quick.
 */
#include "DesignSystem/SidebarDelegate.h"

#include "DesignSystem/DSEnvironment.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>

namespace kelvo {

SidebarDelegate::SidebarDelegate(Builder builder, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_builder(std::move(builder))
{ }

SidebarDelegate::Entry SidebarDelegate::entryFor(
    const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Entry entry = m_builder(index);
    if (auto *row = std::get_if<SidebarItemRow>(&entry)) {
        // The builder may mark a row as selected by itself, and the view's selection adds to that.
        // Hover is overwritten, whatever the builder set.
        row->isSelected = row->isSelected || option.state.testFlag(QStyle::State_Selected);
        row->isHovering = option.state.testFlag(QStyle::State_MouseOver);
    }
    return entry;
}

void SidebarDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Entry entry = entryFor(option, index);
    const DSAppearance appearance = dsAppearance(option.widget);
    if (const auto *row = std::get_if<SidebarItemRow>(&entry))
        row->paint(painter, option.rect, appearance, dsAccent(option.widget));
    else
        std::get<SidebarSectionHeader>(entry).paint(painter, option.rect, appearance);
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Entry entry = entryFor(option, index);
    const qreal height = std::visit([](const auto &e) { return e.height(); }, entry);
    // Rounds up so that a fractional height is not cut: 30.2 becomes 31.
    return { qMax(0, option.rect.width()), int(std::ceil(height)) };
}

bool SidebarDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const Entry entry = entryFor(option, index);
    QString tip;
    // The row measures from its own origin, so the item's corner is subtracted: a pointer at y 75
    // over an item starting at 60 is at 15. Headers leave the tip empty.
    if (const auto *row = std::get_if<SidebarItemRow>(&entry))
        tip = row->toolTipAt(option.rect.width(), QPointF(event->pos() - option.rect.topLeft()));
    dsShowToolTip(event->globalPos(), tip, view);
    // Reports the event as handled; the base class, which would show the model's tooltip text, is
    // not asked.
    return true;
}

} // namespace kelvo
