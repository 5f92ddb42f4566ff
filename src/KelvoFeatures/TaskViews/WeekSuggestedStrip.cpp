/*
 * Shows a foldable row of task cards that scrolls sideways. Each setSuggested call rebuilds the
 * row's order, offering the cards of the call before for reuse, then updates the count and the
 * height. Folding makes a round trip: a header click only toggles the board state, and the state's
 * change signal leads to updateFold, so header and row follow one source.
 */
#include "KelvoFeatures/TaskViews/WeekSuggestedStrip.h"

#include "KelvoFeatures/TaskViews/FoldHeaderButton.h"
#include "KelvoFeatures/TaskViews/WeekBoardState.h"
#include "KelvoFeatures/TaskViews/WeekTaskCardView.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kelvo {

namespace {

// Scrolls sideways only; the vertical wheel scrolls sideways too, as a
// mouse has no other wheel.
class SidewaysScrollArea final : public QScrollArea
{
public:
    explicit SidewaysScrollArea(QWidget *parent)
        : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(false);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const QPoint pixels = event->pixelDelta();
        const QPoint angle = event->angleDelta();
        // Exact pixels, as touchpads send them, win over wheel angles, and in both the horizontal
        // part wins over the vertical. One ordinary wheel notch of 120 moves the row by 60 px.
        const int dx = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                        : (angle.x() != 0 ? angle.x() : angle.y()) / 2;
        QScrollBar *bar = horizontalScrollBar();
        // An ignored event goes on to the parent, so the surroundings can still scroll when all
        // cards fit. At either end of a longer row the event is accepted although the bar stays
        // put.
        if (dx == 0 || bar->maximum() == 0) {
            event->ignore();
            return;
        }
        bar->setValue(bar->value() - dx);
        event->accept();
    }
};

} // namespace

WeekSuggestedStrip::WeekSuggestedStrip(WeekBoardState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    // The width hint is ignored so that a long row of cards does not push the board wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_header = new FoldHeaderButton(tr("Suggested"), 0, 0, this);
    layout->addWidget(m_header, 0, Qt::AlignLeft);
    connect(m_header, &QAbstractButton::clicked, &m_state, &WeekBoardState::toggleSuggestedCollapsed);

    m_scroll = new SidewaysScrollArea(this);
    m_row = new QWidget(m_scroll);
    m_row->setAutoFillBackground(false);
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(8);
    m_rowLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The scroll area does not resize its content, so the layout itself holds the row at its full
    // size; what exceeds the viewport becomes the scroll range.
    m_rowLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_scroll->setWidget(m_row);
    layout->addWidget(m_scroll);

    connect(&m_state, &WeekBoardState::suggestedCollapsedChanged, this, [this] { updateFold(true); });
    updateFold(false);
}

WeekSuggestedStrip::~WeekSuggestedStrip() = default;

void WeekSuggestedStrip::setSuggested(const QList<TodoTask *> &suggested, const QList<QDateTime> &weekDays)
{
    WeekTaskCardView::Cards previous;
    // The shown cards are set aside for reuse() to draw on; the map goes to discard() once the new
    // row stands.
    previous.swap(m_cards);
    m_order.clear();
    // takeAt() hands over the layout item alone; deleting it leaves the card widget alive, which
    // reuse depends on.
    while (m_rowLayout->count() > 0)
        delete m_rowLayout->takeAt(0);
    for (TodoTask *task : suggested) {
        WeekTaskCardView *card = WeekTaskCardView::reuse(
            previous, *task, weekDays, true, m_state.workspace(), m_state.calendar(), m_row);
        card->setFixedWidth(cardWidth);
        m_cards.insert(task, card);
        m_order.append(card);
        m_rowLayout->addWidget(card, 0, Qt::AlignTop);
        // Layouts leave hidden widgets out of their size, so cards must be shown before
        // updateRowHeight measures the row.
        card->show();
    }
    WeekTaskCardView::discard(previous);
    m_header->setCount(int(suggested.size()));
    updateRowHeight();
}

void WeekSuggestedStrip::updateRowHeight()
{
    // The tallest card sets the height: cards of 80, 96 and 64 px give 96, and an empty list gives
    // 0.
    int height = 0;
    for (const WeekTaskCardView *card : std::as_const(m_order))
        height = std::max(height, card->heightForWidth(cardWidth));
    m_row->adjustSize();
    m_scroll->setFixedHeight(height);
}

void WeekSuggestedStrip::updateFold(bool animated)
{
    const bool collapsed = m_state.isSuggestedCollapsed();
    m_header->setExpanded(!collapsed, animated);
    m_scroll->setVisible(!collapsed);
}

} // namespace kelvo
