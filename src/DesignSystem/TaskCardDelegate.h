#pragma once

#include "DesignSystem/TaskCard.h"

#include <QStyledItemDelegate>
#include <functional>

namespace kelvo {

// Paints one task card per row of a list view, so a list of thousands of
// tasks needs no widget per row. The caller's builder turns an index into
// the card's data; the delegate adds hover and selection from the view
// (State_MouseOver, State_Selected), and turns clicks on the completion and
// star symbols into toggleRequested() and starRequested() (which the click
// does not also select). Assistive technologies read a list through its
// model: return TaskCard::accessibleSummary() for Qt::AccessibleTextRole.
class TaskCardDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskCardDelegate)

public:
    using Builder = std::function<TaskCardData(const QModelIndex &)>;

    TaskCardDelegate(TaskCardStyle style, Builder builder, QObject *parent = nullptr);

    // Vertical room kept between cards.
    void setSpacing(int spacing) { m_spacing = spacing; }

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // The card as painted for `index` in `option` (hover and selection applied).
    std::unique_ptr<TaskCard> cardFor(const QStyleOptionViewItem &option, const QModelIndex &index) const;

Q_SIGNALS:
    void toggleRequested(const QModelIndex &index);
    void starRequested(const QModelIndex &index);

private:
    QRectF cardRect(const QStyleOptionViewItem &option) const;

    TaskCardStyle m_style;
    Builder m_builder;
    int m_spacing = 6;
};

} // namespace kelvo
