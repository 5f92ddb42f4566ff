/*
 * Wraps a card object, which does its own measuring and painting, in a widget that adds hover,
 * tooltips and clickable child buttons. syncButtons() computes the layout for the present width
 * into m_layout, and painting, tooltips and button placement all read that one copy. It therefore
 * has to run again after a change of card or of width, which replaceCard() and resizeEvent() see
 * to. Hover changes reach the card as a number in hoverProgress, either stepped by the animation
 * or set at once.
 */
#include "DesignSystem/TaskCardView.h"

#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSPaintedButton.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace kelvo {

TaskCardView::TaskCardView(std::unique_ptr<TaskCard> card, QWidget *parent)
    : QWidget(parent)
    , m_card(std::move(card))
{
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_toggle = new DSPaintedButton(this);
    m_star = new DSPaintedButton(this);
    connect(m_toggle, &QAbstractButton::clicked, this, &TaskCardView::toggleClicked);
    connect(m_star, &QAbstractButton::clicked, this, &TaskCardView::starClicked);

    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(hoverFadeMs);
    m_fade->setEasingCurve(QEasingCurve::OutQuad);
    // The lambda looks up m_card at every step, so a fade that is running when the card is
    // replaced goes on in the new card.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_card->hoverProgress = value.toReal();
        update();
    });
    syncButtons();
}

TaskCardView::~TaskCardView() = default;

DSPaintedButton *TaskCardView::starButton() const
{
    return m_card->data.hasStar ? m_star : nullptr;
}

void TaskCardView::replaceCard(std::unique_ptr<TaskCard> card)
{
    // Read before the move below destroys the old card. Without it, a card replaced under the
    // pointer would lose its hover state, as no new HoverEnter arrives.
    card->hoverProgress = m_card->hoverProgress;
    m_card = std::move(card);
    updateGeometry();
    // A new card may well leave the widget's size as it is, and then no resizeEvent() comes to
    // renew the layout.
    syncButtons();
    update();
}

// A card whose minimumWidth() is 380.2 gets a hint 381 wide; up to 360 the preferred width wins.
QSize TaskCardView::sizeHint() const
{
    // Independent of the present width: layouts ask heightForWidth() for the
    // width they give, and a hint taken from a not-yet-laid-out width (a new
    // widget is 100 pixels wide) would make the window's least height huge.
    const int w = qMax(preferredWidth, int(std::ceil(m_card->minimumWidth())));
    return { w, heightForWidth(w) };
}

QSize TaskCardView::minimumSizeHint() const
{
    // Its least height is that of a one-line title.
    return { int(std::ceil(m_card->minimumWidth())), heightForWidth(4000) };
}

int TaskCardView::heightForWidth(int width) const
{
    return int(std::ceil(m_card->heightForWidth(width)));
}

void TaskCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_card->paint(&painter, rect(), m_layout, dsAppearance(this), dsAccent(this));
}

void TaskCardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    syncButtons();
}

bool TaskCardView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
        setHovering(true);
        break;
    case QEvent::HoverLeave:
        setHovering(false);
        break;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = m_card->toolTipAt(m_layout, help->pos());
        dsShowToolTip(help->globalPos(), tip, this);
        // Handled here in full, so QWidget's own tooltip handling is not reached.
        return true;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void TaskCardView::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    const qreal target = hovering ? 1.0 : 0.0;
    // Stopped first, or a running fade would overwrite the value set below. The new fade starts
    // from the progress reached: leaving at 0.4 runs from 0.4 to 0 without a jump, over the full
    // duration.
    m_fade->stop();
    if (dsReduceMotion(this)) {
        m_card->hoverProgress = target;
        update();
        return;
    }
    m_fade->setStartValue(m_card->hoverProgress);
    m_fade->setEndValue(target);
    m_fade->start();
}

void TaskCardView::syncButtons()
{
    m_layout = m_card->layout(width() > 0 ? width() : sizeHint().width());
    const auto place = [](DSPaintedButton *button, const QRectF &symbol) {
        // Makes the click area larger than the symbol: 20 × 20 at (10, 10) becomes 28 × 28 at (6,
        // 6). toAlignedRect() rounds outwards, so fractions never cut into it.
        button->setGeometry(symbol.adjusted(-4, -4, 4, 4).toAlignedRect());
    };
    place(m_toggle, m_layout.toggle);
    m_toggle->setAccessibleName(m_card->toggleAccessibleLabel());
    m_toggle->setAccessibleValue(m_card->toggleAccessibleValue());
    m_star->setVisible(m_layout.star.has_value());
    if (m_layout.star) {
        place(m_star, *m_layout.star);
        m_star->setAccessibleName(m_card->starAccessibleLabel());
    }
    setAccessibleName(m_card->data.title);
    setAccessibleDescription(m_card->metaAccessibleLabels().join(QStringLiteral(", ")));
}

TaskCardRowView::TaskCardRowView(QWidget *parent)
    : TaskCardView(std::make_unique<TaskCardRow>(), parent)
{ }

void TaskCardRowView::setCard(const TaskCardRow &card)
{
    // The view owns a copy; later changes to the caller's card show only after another setCard().
    replaceCard(std::make_unique<TaskCardRow>(card));
}

TaskCardCompactView::TaskCardCompactView(QWidget *parent)
    : TaskCardView(std::make_unique<TaskCardCompact>(), parent)
{ }

void TaskCardCompactView::setCard(const TaskCardCompact &card)
{
    replaceCard(std::make_unique<TaskCardCompact>(card));
}

} // namespace kelvo
