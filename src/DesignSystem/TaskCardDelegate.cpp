#include "DesignSystem/TaskCardDelegate.h"

#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/TaskCardCompact.h"
#include "DesignSystem/TaskCardRow.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace kelvo {

TaskCardDelegate::TaskCardDelegate(TaskCardStyle style, Builder builder, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_style(style)
    , m_builder(std::move(builder))
{ }

std::unique_ptr<TaskCard> TaskCardDelegate::cardFor(
    const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    TaskCardData data = m_builder(index);
    data.isSelected = data.isSelected || option.state.testFlag(QStyle::State_Selected);
    std::unique_ptr<TaskCard> card;
    if (m_style == TaskCardStyle::Row)
        card = std::make_unique<TaskCardRow>(std::move(data));
    else
        card = std::make_unique<TaskCardCompact>(std::move(data));
    card->hoverProgress = option.state.testFlag(QStyle::State_MouseOver) ? 1.0 : 0.0;
    return card;
}

QRectF TaskCardDelegate::cardRect(const QStyleOptionViewItem &option) const
{
    return QRectF(option.rect).adjusted(0, m_spacing / 2.0, 0, -m_spacing / 2.0);
}

void TaskCardDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto card = cardFor(option, index);
    card->paint(painter, cardRect(option), dsAppearance(option.widget), dsAccent(option.widget));
}

QSize TaskCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    int width = option.rect.width();
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        width = view->viewport()->width();
    if (width <= 0)
        width = 360;
    const auto card = cardFor(option, index);
    return { width, int(std::ceil(card->heightForWidth(width))) + m_spacing };
}

bool TaskCardDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QRectF rect = cardRect(option);
    const auto card = cardFor(option, index);
    const TaskCard::Layout layout = card->layout(rect.width());
    const TaskCard::Hit hit = card->hitTest(layout, mouse->position() - rect.topLeft());
    if (hit == TaskCard::Hit::None)
        return false;
    if (type == QEvent::MouseButtonRelease) {
        if (hit == TaskCard::Hit::Toggle)
            Q_EMIT toggleRequested(index);
        else
            Q_EMIT starRequested(index);
    }
    return true; // a click on a button does not also select the row
}

bool TaskCardDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QRectF rect = cardRect(option);
    const auto card = cardFor(option, index);
    const QString tip = card->toolTipAt(card->layout(rect.width()), QPointF(event->pos()) - rect.topLeft());
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

} // namespace kelvo
