/*
 * Shows a week as a row of day columns under a header and a strip of suggested tasks, with the
 * selected task's detail panel to the right. The view's WeekBoardState holds the week and its
 * tasks; the buttons change that state, and its signals lead to reload, which fills the strip and
 * the columns again. A selection change takes a lighter path that refreshes the cards in place and
 * updates the panel. Keyboard focus is carried along by task, since a card may be replaced during
 * a reload. Scrolling today into view is put off until the scroll area has been laid out.
 */
#include "KelvoViews/TaskViews/WeekBoardView.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSLegibilityShadow.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSReturnKey.h"
#include "KelvoState/TaskViews/WeekBoardState.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/TaskViews/Detail/TaskDetailPanel.h"
#include "KelvoViews/TaskViews/TaskDetailPanelHost.h"
#include "KelvoViews/TaskViews/WeekDayColumn.h"
#include "KelvoViews/TaskViews/WeekSuggestedStrip.h"
#include "KelvoViews/TaskViews/WeekTaskCardView.h"
#include "KelvoViews/ViewKit/GrowingTextEdit.h"
#include "KelvoViews/ViewKit/ToolbarIcon.h"
#include "KelvoViews/ViewKit/ViewEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace kelvo {

namespace {

// A line of text painted in a colour token with the legibility shadow.
class BoardText final : public QWidget
{
public:
    BoardText(QFont font, DSDynamicColor color, QWidget *parent)
        : QWidget(parent)
        , m_font(std::move(font))
        , m_color(std::move(color))
    {
        // The height is fixed to the size hint, so the layout gives no extra vertical space to a
        // line of text.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    const QString &text() const { return m_text; }
    void setText(const QString &text)
    {
        // An unchanged text costs neither a new layout nor a repaint, which matters as reload sets
        // the range each time.
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(m_font);
        // Rounded up with 2 pixels to spare, so that text given its hinted width isn't elided: an
        // advance of 80.3 gives 83.
        return { int(std::ceil(metrics.horizontalAdvance(m_text))) + 2, int(std::ceil(metrics.height())) };
    }
    // No least width: a long text can't hold the window wide, and paintEvent elides what doesn't
    // fit.
    QSize minimumSizeHint() const override { return { 0, sizeHint().height() }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DSAppearance appearance = dsAppearance(this);
        // The drawing is handed over as a function and must use the painter it receives, `p`, not
        // the outer one.
        DSLegibilityShadow::paint(&painter, QRectF(rect()), appearance, [&](QPainter *p) {
            p->setFont(m_font);
            p->setPen(m_color.resolve(appearance));
            p->drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, width()));
        });
    }

private:
    QFont m_font;
    DSDynamicColor m_color;
    QString m_text;
};

// A plain text button: the text alone in the secondary colour, a soft fill
// under the pointer. Return acts as Space does.
class PlainTextButton final : public QAbstractButton
{
public:
    PlainTextButton(const QString &text, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(DSFont::caption());
        // The text is drawn centred, so the extra 12 and 6 pixels become margins of 6 at the sides
        // and 3 above and below.
        return { int(std::ceil(metrics.horizontalAdvance(text()))) + 12, int(std::ceil(metrics.height())) + 6 };
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // A Return that was taken as a click stops here; other keys, Space among them, get the
        // base class's handling.
        if (!dsClickOnReturn(this, event))
            QAbstractButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DSAppearance appearance = dsAppearance(this);
        // Keyboard focus gets the same fill as the pointer, as the button draws no other focus
        // mark; a press makes it stronger.
        if (isDown() || underMouse() || hasFocus()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(dsOpacity(DSColor::textPrimary().resolve(appearance), isDown() ? 0.14 : 0.08));
            painter.drawRoundedRect(QRectF(rect()), DSRadius::control, DSRadius::control);
        }
        painter.setFont(DSFont::caption());
        painter.setPen(DSColor::textSecondary().resolve(appearance));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }
};

} // namespace

// The environment's workspace and settings are dereferenced for the state and must not be null.
// The widgets are built from top to bottom, then the signals are connected, and a first reload
// fills the board.
WeekBoardView::WeekBoardView(const ViewEnvironment &environment, TaskDetailPanelFactory *detailPanels, QWidget *parent)
    : QWidget(parent)
    , m_state(std::make_unique<WeekBoardState>(*environment.workspace, *environment.settings, environment.microsoftSync))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_board = new QWidget(this);
    auto *board = new QVBoxLayout(m_board);
    board->setContentsMargins(horizontalPadding, 0, horizontalPadding, 8);
    board->setSpacing(8);
    // The board takes the stretch and the panel is added with none, so the board gets the width
    // that the panel leaves.
    m_layout->addWidget(m_board, 1);
    // The host appends its panel to m_layout, which puts it right of the board because the board
    // is already in there.
    m_panel = std::make_unique<TaskDetailPanelHost>(detailPanels, *m_layout, *this);

    // Header: title and buttons, the range under them.
    auto *headerBlock = new QVBoxLayout();
    headerBlock->setContentsMargins(0, 8, 0, 0);
    headerBlock->setSpacing(2);
    auto *headerRow = new QHBoxLayout();
    headerRow->setSpacing(10);
    auto *title = new BoardText(DSFont::largeTitle(), DSColor::textPrimary(), m_board);
    title->setText(tr("My Week"));
    headerRow->addWidget(title, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    m_thisWeek = new PlainTextButton(tr("This Week"), m_board);
    headerRow->addWidget(m_thisWeek, 0, Qt::AlignVCenter);
    m_previous = new ToolbarIcon(QStringLiteral("chevron.left"), tr("Previous week"), m_board);
    m_next = new ToolbarIcon(QStringLiteral("chevron.right"), tr("Next week"), m_board);
    for (ToolbarIcon *button : { m_previous, m_next }) {
        button->setSymbolSize(12, 24);
        headerRow->addWidget(button, 0, Qt::AlignVCenter);
    }
    headerBlock->addLayout(headerRow);
    auto *range = new BoardText(DSFont::caption(), DSColor::textSecondary(), m_board);
    // rangeText and reload cast m_range back to BoardText without a check, so it must point to
    // nothing else.
    m_range = range;
    headerBlock->addWidget(range);
    board->addLayout(headerBlock);

    connect(m_thisWeek, &QAbstractButton::clicked, m_state.get(), &WeekBoardState::showThisWeek);
    connect(m_previous, &QAbstractButton::clicked, m_state.get(), &WeekBoardState::showPreviousWeek);
    connect(m_next, &QAbstractButton::clicked, m_state.get(), &WeekBoardState::showNextWeek);

    m_strip = new WeekSuggestedStrip(*m_state, m_board);
    board->addWidget(m_strip);

    // The columns: they share the width and reach down to the bottom; the
    // area scrolls vertically when a day holds more than fits. Squeezed
    // below their least width, titles would wrap a word a line and the meta
    // line lose the list name: the area scrolls sideways instead, with a
    // scroll bar, as nothing else tells that more days lie to the right.
    m_scroll = new QScrollArea(m_board);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Only the bar is hidden; the wheel and ensureWidgetVisible still scroll vertically.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The columns' area grows with the viewport and stops shrinking at its least size, from where
    // the area scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_columnsArea = new QWidget(m_scroll);
    m_columnsArea->setAutoFillBackground(false);
    m_columnsLayout = new QHBoxLayout(m_columnsArea);
    m_columnsLayout->setContentsMargins(0, 2, 0, 0);
    m_columnsLayout->setSpacing(8);
    m_scroll->setWidget(m_columnsArea);
    // The filter sees the scroll area's arrow keys before it scrolls with them, and its resizes,
    // which a waiting bringTodayIntoView needs.
    m_scroll->installEventFilter(this);
    board->addWidget(m_scroll, 1);

    WorkspaceState &workspace = m_state->workspace();
    connect(m_state.get(), &WeekBoardState::changed, this, &WeekBoardView::reload);
    connect(m_state.get(), &WeekBoardState::rulesChanged, this, &WeekBoardView::reload);
    connect(m_state.get(), &WeekBoardState::weekChanged, this, [this] {
        // Set before reload, which reads the flag to decide whether to queue bringTodayIntoView.
        // Plain changes leave it alone, so they don't move the user's scroll position.
        m_todayIntoView = true;
        reload();
    });
    connect(&workspace, &WorkspaceState::selectedTaskIDChanged, this, [this] {
        refreshCards();
        updateDetailPanel();
    });
    connect(&workspace, &WorkspaceState::taskDetailFocusRequested, this, &WeekBoardView::focusDetailPanel);
    connect(&workspace, &WorkspaceState::showsCompletedChanged, this, [this] {
        for (WeekDayColumn *column : std::as_const(m_columns))
            column->setCompletedExpanded(m_state->workspace().showsCompleted(), true);
    });
    reload();
}

// Without this, m_state would be destroyed with the other members before the QWidget base deletes
// its children, leaving the board's widgets with a dead state for a while.
WeekBoardView::~WeekBoardView()
{
    // The columns and cards read the state; they go first.
    delete m_board;
}

// isVisibleTo tells whether the strip would show if the board did, so the answer is right even
// before the window is shown.
WeekSuggestedStrip *WeekBoardView::suggestedStrip() const
{
    return m_strip->isVisibleTo(m_board) ? m_strip : nullptr;
}

QString WeekBoardView::rangeText() const
{
    return static_cast<BoardText *>(m_range)->text();
}

void WeekBoardView::reload()
{
    // The task whose card has the keyboard: a card that moves to another
    // day (or into the Suggested strip) is a new card there, and the
    // keyboard follows it rather than going on down the window. The
    // window's focus, also while a menu of the card is open.
    const TodoTask *focusedTask = nullptr;
    // The ancestor check leaves out cards elsewhere in the same window. The task's address is kept
    // rather than the card, which may be deleted below; from here on it is only compared.
    if (auto *card = qobject_cast<WeekTaskCardView *>(window()->focusWidget()); card && isAncestorOf(card))
        focusedTask = &card->task();

    m_thisWeek->setVisible(m_state->weekOffset() != 0);
    static_cast<BoardText *>(m_range)->setText(m_state->weekRangeLabel());

    const QList<QDateTime> days = m_state->weekDays();
    const QList<TodoTask *> suggested = m_state->suggested();
    m_strip->setVisible(!suggested.isEmpty());
    m_strip->setSuggested(suggested, days);

    const QList<TaskWeekColumn> columns = m_state->columns();
    // Columns are reused by position and only the difference in number is made or deleted: with 7
    // held and 5 wanted, the last two go. The first reload starts from none.
    while (m_columns.size() > columns.size())
        delete m_columns.takeLast();
    while (m_columns.size() < columns.size()) {
        auto *column = new WeekDayColumn(*m_state, m_columnsArea);
        m_columnsLayout->addWidget(column, 1);
        m_columns.append(column);
    }
    for (qsizetype index = 0; index < columns.size(); ++index) {
        const TaskWeekColumn &column = columns.at(index);
        // The lists now have equal length, so one index serves both. Each column gets all the
        // week's days as well as its own.
        m_columns.at(index)->setColumn(column, days, m_state->isToday(column.day));
    }
    // Covers a selected task that has gone or changed with the data. When the panel already shows
    // the selected task, the host returns at once and leaves it alone.
    updateDetailPanel();
    // Runs after the strip and columns are filled, so cardOf finds the new card. If the same card
    // kept the focus, nothing moves or scrolls.
    if (WeekTaskCardView *card = focusedTask ? cardOf(focusedTask) : nullptr;
        card && window()->focusWidget() != card) {
        card->setFocus(Qt::OtherFocusReason);
        // The card may now be in the strip, which lies outside the scroll area;
        // ensureWidgetVisible is only for widgets inside it.
        if (m_scroll->widget()->isAncestorOf(card))
            m_scroll->ensureWidgetVisible(card);
    }
    // Queued so that new or changed columns get their geometry first. Several queued calls do no
    // harm: the first that succeeds clears the flag and the rest return.
    if (m_todayIntoView)
        QTimer::singleShot(0, this, &WeekBoardView::bringTodayIntoView);
}

// Returning early keeps the flag set, so a later resize or reload can try again.
void WeekBoardView::bringTodayIntoView()
{
    // (The scroll area's resize calls again once it has its size.)
    if (!m_todayIntoView || !m_scroll->isVisible() || m_scroll->viewport()->width() <= 0)
        return;
    m_todayIntoView = false;
    // Applies a pending layout now, since the positions read below would otherwise be stale.
    m_columnsLayout->activate();
    // The least scroll that shows today whole and starts at a column's
    // edge: no day's title is cut at the left.
    const auto today = std::find_if(
        m_columns.cbegin(), m_columns.cend(), [](const WeekDayColumn *column) { return column->isToday(); });
    int value = 0;
    // With columns 150 wide, gaps of 8 and a viewport of 500, a today at x 632 ends at 782, so
    // reach is 282. The first column starting there or later is at 316, and the view from 316 to
    // 816 holds today whole. An early day gives a negative reach and so the first column; a week
    // without today gives 0.
    if (today != m_columns.cend()) {
        const int reach = (*today)->geometry().right() + 1 - m_scroll->viewport()->width();
        for (const WeekDayColumn *column : std::as_const(m_columns)) {
            value = column->x();
            if (value >= reach)
                break;
        }
    }
    QScrollBar *sideways = m_scroll->horizontalScrollBar();
    // The last days can ask for more than there is to scroll: seven such columns are 1098 wide, so
    // 632 is cut to 598, which still shows the last day whole.
    sideways->setValue(std::clamp(value, sideways->minimum(), sideways->maximum()));
}

// Works on the existing cards and makes or deletes none, so focus and scroll position survive a
// selection change.
void WeekBoardView::refreshCards()
{
    for (WeekDayColumn *column : std::as_const(m_columns)) {
        for (WeekTaskCardView *card : column->cards())
            card->refresh();
    }
    for (WeekTaskCardView *card : m_strip->cards())
        card->refresh();
}

// The host returns true only when a shown panel goes without a successor. Switching from one task
// to another returns false and leaves the field open.
void WeekBoardView::updateDetailPanel()
{
    // Closing the panel also closes an open new-task field.
    if (m_panel->show(m_state->selectedTask()))
        m_state->setAddingDay(std::nullopt);
}

QWidget *WeekBoardView::detailPanel() const
{
    return m_panel->panel();
}

// Remembers whether the press was a left one, so a release here counts only when its press began
// here too. A press of another button clears it.
void WeekBoardView::mousePressEvent(QMouseEvent *event)
{
    // Presses that no card, button or field took arrive here.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void WeekBoardView::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left press and release on the empty board together drop the selection.
    if (m_pressed && event->button() == Qt::LeftButton)
        m_state->dismissSelection();
    m_pressed = false;
    event->accept();
}

// Does nothing when no panel is shown or when the factory made a panel of another type.
void WeekBoardView::focusDetailPanel()
{
    if (auto *panel = qobject_cast<TaskDetailPanel *>(detailPanel()))
        panel->focusTitle();
}

// Compares addresses and never reads the task. The day columns are searched before the strip, so a
// task with a card in both gets the one in its day.
WeekTaskCardView *WeekBoardView::cardOf(const TodoTask *task) const
{
    for (WeekDayColumn *column : m_columns) {
        for (WeekTaskCardView *card : column->cards()) {
            if (&card->task() == task)
                return card;
        }
    }
    if (m_strip) {
        for (WeekTaskCardView *card : m_strip->cards()) {
            if (&card->task() == task)
                return card;
        }
    }
    return nullptr;
}

void WeekBoardView::keyPressEvent(QKeyEvent *event)
{
    // Keys from the number pad carry KeypadModifier and still count as plain; any other modifier
    // leaves the key to the base class.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Escape that nothing in the panel took: the panel closes and the
    // keyboard goes back to the task's card.
    if (event->key() == Qt::Key_Escape && m_state->selectedTask()) {
        // Taken before the selection is cleared, as selectedTask() would no longer give it
        // afterwards.
        const TodoTask *task = m_state->selectedTask();
        // The change signal runs updateDetailPanel, so the panel is closed before the focus is
        // given to the card.
        m_state->workspace().setSelectedTaskID(std::nullopt);
        if (WeekTaskCardView *card = cardOf(task))
            card->setFocus(Qt::OtherFocusReason);
        event->accept();
        return;
    }
    if (!moveBetweenCards(event))
        QWidget::keyPressEvent(event);
}

bool WeekBoardView::eventFilter(QObject *watched, QEvent *event)
{
    // A card's arrows reach the scroll area before the board; the scroll
    // area would scroll with them.
    if (watched == m_scroll && event->type() == QEvent::KeyPress && moveBetweenCards(static_cast<QKeyEvent *>(event)))
        return true;
    // A filter runs before the scroll area handles the resize itself, so the call is queued to
    // find the new viewport width. The event is passed on.
    if (watched == m_scroll && event->type() == QEvent::Resize && m_todayIntoView)
        QTimer::singleShot(0, this, &WeekBoardView::bringTodayIntoView);
    return QWidget::eventFilter(watched, event);
}

// Returns true when the key was used, even if there was nowhere to go, and false when the caller
// should pass it on. It is called from the filter for keys that reach the scroll area and from
// keyPressEvent for the rest.
bool WeekBoardView::moveBetweenCards(QKeyEvent *event)
{
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    // The arrows between the cards of the day columns.
    auto *card = qobject_cast<WeekTaskCardView *>(QApplication::focusWidget());
    qsizetype day = -1;
    qsizetype at = -1;
    // Finds the focused card's column and its place there; the loop ends at the first hit, so `at`
    // keeps that column's index. Without a focused card, or with one in the strip, `day` stays -1.
    for (qsizetype index = 0; card && index < m_columns.size() && day < 0; ++index) {
        if ((at = m_columns[index]->cards().indexOf(card)) >= 0)
            day = index;
    }
    if (day < 0)
        return false;
    const QList<WeekTaskCardView *> cards = m_columns[day]->cards();
    WeekTaskCardView *target = nullptr;
    switch (event->key()) {
    case Qt::Key_Up:
        // At the first or last card the target stays null and the focus stays put: Up and Down
        // don't run on into another day.
        target = at > 0 ? cards[at - 1] : nullptr;
        break;
    case Qt::Key_Down:
        target = at + 1 < cards.size() ? cards[at + 1] : nullptr;
        break;
    case Qt::Key_Home:
    case Qt::Key_PageUp:
        // The list can't be empty here, as the focused card is in it.
        target = cards.first();
        break;
    case Qt::Key_End:
    case Qt::Key_PageDown:
        target = cards.last();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // The nearest day that has cards, at the same place or its last.
        const qsizetype step = event->key() == Qt::Key_Right ? 1 : -1;
        // Skips empty days and stops at the first with cards. From the fifth card (at 4) to a day
        // with two, min(4, 1) picks its second. When there is no such day before the edge of the
        // week, the target stays null.
        for (qsizetype other = day + step; other >= 0 && other < m_columns.size() && !target; other += step) {
            const QList<WeekTaskCardView *> beside = m_columns[other]->cards();
            if (!beside.isEmpty())
                target = beside[std::min(at, beside.size() - 1)];
        }
        break;
    }
    default:
        return false;
    }
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
        m_scroll->ensureWidgetVisible(target);
    }
    // Accepted without a target too; otherwise an arrow at the edge would scroll the area instead.
    event->accept();
    return true;
}

} // namespace kelvo
