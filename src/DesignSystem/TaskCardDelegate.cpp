/*
 * Builds a fresh card from the builder's data for each paint, size query, left-button event and
 * tool tip, so what is drawn and what is hit come from the same layout rules and no card is kept
 * in step with the model. The only state that lasts between calls is the hover: the event filter
 * on the viewport turns pointer moves into a hovered index, a change of index starts fades, and a
 * timer advances them and asks for repaints. Painting then reads the current value back through
 * hoverProgress(). Without trackHover() none of that runs and the hover comes from the style
 * option alone.
 */
#include "DesignSystem/TaskCardDelegate.h"

#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/TaskCardCompact.h"
#include "DesignSystem/TaskCardRow.h"
#include "DesignSystem/TaskCardView.h"

#include <QAbstractItemView>
#include <QEasingCurve>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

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
    // Either source is enough: the builder can mark a card selected that the view's selection does
    // not contain.
    data.isSelected = data.isSelected || option.state.testFlag(QStyle::State_Selected);
    std::unique_ptr<TaskCard> card;
    if (m_style == TaskCardStyle::Row)
        card = std::make_unique<TaskCardRow>(std::move(data));
    else
        card = std::make_unique<TaskCardCompact>(std::move(data));
    card->hoverProgress = hoverProgress(index, option);
    return card;
}

qreal TaskCardDelegate::hoverProgress(const QModelIndex &index, const QStyleOptionViewItem &option) const
{
    if (!m_view)
        return option.state.testFlag(QStyle::State_MouseOver) ? 1.0 : 0.0;
    // A running fade wins over the settled state, so the card just left keeps its partial value
    // instead of dropping straight to 0.
    for (const Fade &fade : m_fades) {
        if (fade.index == index)
            return fade.value;
    }
    return index.isValid() && index == m_hovered ? 1.0 : 0.0;
}

void TaskCardDelegate::trackHover(QAbstractItemView *view)
{
    m_view = view;
    view->setMouseTracking(true);
    // Makes Qt send the viewport the HoverEnter, HoverMove and HoverLeave events that
    // eventFilter() relies on.
    view->viewport()->setAttribute(Qt::WA_Hover);
    m_viewport = view->viewport();
    m_viewport->installEventFilter(this);
    // Timer and clock are created once; a later call reuses them, as fades store their start as a
    // reading of this clock.
    if (!m_fadeTimer) {
        m_fadeTimer = new QTimer(this);
        m_fadeTimer->setInterval(16);
        connect(m_fadeTimer, &QTimer::timeout, this, &TaskCardDelegate::stepFades);
        m_clock.start();
    }
}

// Runs while the view may be half destroyed, so it touches the viewport only as a QObject and
// calls nothing on the view.
void TaskCardDelegate::stopTracking()
{
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    m_view = nullptr;
    m_viewport = nullptr;
    m_hovered = QPersistentModelIndex();
    m_fades.clear();
    if (m_fadeTimer)
        m_fadeTimer->stop();
}

bool TaskCardDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_viewport) {
        // While the view is taken down, its viewport still gets events (QWidget's
        // destructor sends the one under the pointer a Leave) after the item
        // view's destructor has run: the view is no item view any more and no
        // member of one may be called. Asking the viewport's parent for its
        // class is safe then (it answers for the part not yet destroyed); the
        // delegate stops watching there, before anything else.
        if (qobject_cast<QAbstractItemView *>(m_viewport->parent()) != m_view) {
            stopTracking();
            return QStyledItemDelegate::eventFilter(watched, event);
        }
        if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverEnter)
            hoverIndex(m_view->indexAt(static_cast<QHoverEvent *>(event)->position().toPoint()));
        else if (event->type() == QEvent::HoverLeave || event->type() == QEvent::Leave)
            hoverIndex(QModelIndex());
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void TaskCardDelegate::hoverIndex(const QModelIndex &index)
{
    // Moves within one card end here; otherwise each would restart its fade.
    if (index == m_hovered)
        return;
    const bool instant = dsReduceMotion(m_view);
    const auto fadeTo = [&](const QPersistentModelIndex &target, qreal to) {
        if (!target.isValid())
            return;
        qreal from = to > 0 ? 0.0 : 1.0;
        // Takes over a fade already running on this card at its current value, so a reversal does
        // not jump: leaving at 0.4 fades from 0.4 to 0, not from 1.
        m_fades.removeIf([&](const Fade &f) {
            if (f.index != target)
                return false;
            from = f.value;
            return true;
        });
        // With reduced motion no entry is added, and the repaint below picks up 0 or 1 from
        // m_hovered.
        if (!instant)
            m_fades.append({ target, from, to, m_clock.elapsed(), from });
        m_view->viewport()->update(m_view->visualRect(target));
    };
    const QPersistentModelIndex old = m_hovered;
    // Set before the repaints are requested, since hoverProgress() compares against it once no
    // fade is left.
    m_hovered = index;
    fadeTo(old, 0.0);
    fadeTo(m_hovered, 1.0);
    if (!m_fades.isEmpty())
        m_fadeTimer->start();
}

void TaskCardDelegate::stepFades()
{
    const qint64 now = m_clock.elapsed();
    const QEasingCurve curve(QEasingCurve::OutQuad);
    for (Fade &fade : m_fades) {
        const qreal t = qBound<qreal>(0, qreal(now - fade.startMs) / TaskCardView::hoverFadeMs, 1);
        // OutQuad moves fast first: at half time the curve gives 0.75, so a fade from 0 to 1
        // stands at 0.75 and one from 0.4 to 0 at 0.1.
        fade.value = fade.from + (fade.to - fade.from) * curve.valueForProgress(t);
        // The index turns invalid when its row is removed during the fade; there is then nothing
        // to repaint.
        if (fade.index.isValid())
            m_view->viewport()->update(m_view->visualRect(fade.index));
    }
    // Uses the same clock reading as the loop above, so a fade is dropped only after reaching its
    // end value and requesting that repaint.
    m_fades.removeIf(
        [&](const Fade &f) { return !f.index.isValid() || now - f.startMs >= TaskCardView::hoverFadeMs; });
    if (m_fades.isEmpty())
        m_fadeTimer->stop();
}

QRectF TaskCardDelegate::cardRect(const QStyleOptionViewItem &option) const
{
    // Half the spacing goes above and half below: with 6, a row 60 high holds a card 54 high,
    // starting 3 down. sizeHint() adds the same amount back.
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
    // The height depends on how the title wraps, so the viewport's width takes precedence over the
    // option's rectangle.
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        width = view->viewport()->width();
    if (width <= 0)
        width = 360;
    const auto card = cardFor(option, index);
    // Rounded up so that a fractional height is not cut: 53.2 becomes 54, plus 6 spacing gives 60.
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
    // Hit-testing expects a position relative to the card, not the row, so the upper half of the
    // spacing is subtracted too.
    const TaskCard::Hit hit = card->hitTest(layout, mouse->position() - rect.topLeft());
    if (hit == TaskCard::Hit::None)
        return false;
    // Only the release emits; a press or double-click on a button is consumed without a signal.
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
    dsShowToolTip(event->globalPos(), tip, view);
    // Handled whatever text came back, so the base class does not show the model's own tool tip
    // instead.
    return true;
}

} // namespace kelvo
