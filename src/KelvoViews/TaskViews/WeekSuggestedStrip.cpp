/*
 * Shows a long row of suggested tasks while building card widgets for only a stretch of it.
 * setSuggested() sizes the row for all the tasks, and placeCards() then works out from the scroll
 * position which indexes need a card. Scrolling and resizing call placeCards() again, keeping the
 * cards still within reach and discarding the rest. The fold is held by WeekBoardState: a click on
 * the header changes it there, and the state's signal brings the change back to updateFold().
 */
#include "KelvoViews/TaskViews/WeekSuggestedStrip.h"

#include "DesignSystem/TaskCardCompact.h"
#include "KelvoState/TaskViews/TaskRowActions.h"
#include "KelvoState/TaskViews/WeekBoardState.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/TaskViews/FoldHeaderButton.h"
#include "KelvoViews/TaskViews/WeekTaskCardView.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kelvo {

namespace {

// The distance from one card's left edge to the next: 230 + 8 = 238 pixels. Card positions, the
// row's width and the index range all rest on it.
constexpr int cardPitch = WeekSuggestedStrip::cardWidth + WeekSuggestedStrip::cardSpacing;
// The width over which cards are built while the strip has no width of its
// own yet (it is not laid out): about a wide window's.
constexpr int leastReach = 1600;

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
        // The row keeps the size setSuggested() gives it instead of being fitted to the viewport,
        // which is what leaves something to scroll.
        setWidgetResizable(false);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        // Exact pixel deltas win over wheel angles, and a sideways delta over a vertical one.
        // Angles are halved: a notch down of -120 gives dx = -60 and moves the bar 60 pixels on.
        const QPoint pixels = event->pixelDelta();
        const QPoint angle = event->angleDelta();
        const int dx = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                        : (angle.x() != 0 ? angle.x() : angle.y()) / 2;
        QScrollBar *bar = horizontalScrollBar();
        if (dx == 0 || bar->maximum() == 0) {
            // With nothing to scroll, the event is left to the parents, so the wheel can still
            // move what lies around the strip.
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
    m_scroll->setWidget(m_row);
    layout->addWidget(m_scroll);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeCards(false); });

    connect(&m_state, &WeekBoardState::suggestedCollapsedChanged, this, [this] { updateFold(true); });
    updateFold(false);
}

WeekSuggestedStrip::~WeekSuggestedStrip() = default;

// The tasks are stored before the row is resized, because a shorter row can move the scroll bar
// and so call placeCards() at once. The last card has no gap after it: 10 tasks give 10 * 238 - 8
// = 2372 pixels, and none gives 0 rather than -8.
void WeekSuggestedStrip::setSuggested(const QList<TodoTask *> &suggested, const QList<QDateTime> &weekDays)
{
    m_tasks = suggested;
    m_weekDays = weekDays;
    m_header->setCount(int(suggested.size()));
    const int height = rowHeight();
    m_row->resize(std::max(0, int(suggested.size()) * cardPitch - cardSpacing), height);
    m_scroll->setFixedHeight(height);
    placeCards(true);
}

// Goes through all the tasks, not just those with a card, so the strip's height stays the same
// while scrolling. The result is rounded up so that the tallest card isn't cut off.
int WeekSuggestedStrip::rowHeight() const
{
    // The cards' data without their widgets: a card's height depends on its
    // text and symbols, not on the link colour.
    const WorkspaceState &workspace = m_state.workspace();
    const Calendar calendar = m_state.calendar();
    const QDateTime now = workspace.now();
    qreal height = 0;
    for (const TodoTask *task : std::as_const(m_tasks)) {
        const TaskCardCompact card(TaskRowActions::cardData(*task, true, workspace, QColor(), now, calendar));
        height = std::max(height, card.heightForWidth(cardWidth));
    }
    return int(std::ceil(height));
}

void WeekSuggestedStrip::placeCards(bool refreshKept)
{
    const int reach = std::max(m_scroll->viewport()->width(), leastReach);
    const int left = m_scroll->horizontalScrollBar()->value();
    const qsizetype count = m_tasks.size();
    // Reaches one span to the left and two to the right, the first of which covers the viewport.
    // With reach 1600 and left 4760, first is 3160 / 238 = 13 and end is 7960 / 238 + 1 = 34, so
    // cards 13 to 33 exist. At left 0 the negative start is clamped to 0.
    const qsizetype first = std::clamp<qsizetype>((left - reach) / cardPitch, 0, count);
    const qsizetype end = std::clamp<qsizetype>((left + 2 * reach) / cardPitch + 1, first, count);

    WeekTaskCardView::Cards previous;
    previous.swap(m_cards);
    m_order.clear();
    for (qsizetype index = first; index < end; ++index) {
        TodoTask *task = m_tasks.at(index);
        // While scrolling, a card already built is kept as it is. With refreshKept all cards go
        // through reuse(), which has the current task and week days.
        WeekTaskCardView *card = refreshKept ? nullptr : previous.take(task);
        if (!card) {
            card = WeekTaskCardView::reuse(
                previous, *task, m_weekDays, true, m_state.workspace(), m_state.calendar(), m_row);
        }
        card->setFixedWidth(cardWidth);
        card->setGeometry(int(index) * cardPitch, 0, cardWidth, card->heightForWidth(cardWidth));
        card->show();
        m_cards.insert(task, card);
        m_order.append(card);
    }
    // What is left here belongs to tasks out of reach or no longer suggested.
    WeekTaskCardView::discard(previous);
}

void WeekSuggestedStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A wider viewport can extend the reach, but the tasks are unchanged, so existing cards need
    // no refresh.
    placeCards(false);
}

void WeekSuggestedStrip::updateFold(bool animated)
{
    const bool collapsed = m_state.isSuggestedCollapsed();
    m_header->setExpanded(!collapsed, animated);
    m_scroll->setVisible(!collapsed);
}

} // namespace kelvo
