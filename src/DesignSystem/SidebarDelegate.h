#pragma once

#include "DesignSystem/SidebarItemRow.h"
#include "DesignSystem/SidebarSectionHeader.h"

#include <QStyledItemDelegate>
#include <functional>
#include <variant>

namespace kelvo {

// Paints the sidebar's rows and section headers in a list or tree view, with
// no widget per row. The caller's builder turns an index into a row or a
// header; the delegate adds hover (State_MouseOver) and selection
// (State_Selected) to rows. Clicks are the view's (clicked(), activated()).
// Assistive technologies read the view through its model: return
// SidebarItemRow::accessibleLabel() for Qt::AccessibleTextRole.
class SidebarDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarDelegate)

public:
    using Entry = std::variant<SidebarItemRow, SidebarSectionHeader>;
    using Builder = std::function<Entry(const QModelIndex &)>;

    explicit SidebarDelegate(Builder builder, QObject *parent = nullptr);

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    Entry entryFor(const QStyleOptionViewItem &option, const QModelIndex &index) const;

private:
    Builder m_builder;
};

} // namespace kelvo
