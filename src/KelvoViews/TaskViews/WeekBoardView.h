#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class QAbstractButton;
class QHBoxLayout;
class QScrollArea;

namespace kelvo {

class TaskDetailPanelFactory;
class TaskDetailPanelHost;
class ToolbarIcon;
class WeekBoardState;
class WeekDayColumn;
class WeekTaskCardView;
class TodoTask;
class WeekSuggestedStrip;
struct ViewEnvironment;

// The My Week screen: the header ("My Week", "This Week" while another week
// is shown, "Previous week" and "Next week", and the week's date range), the
// Suggested strip while anything is suggested, and the week's seven day
// columns sharing the width, scrolling vertically when a day holds more than
// fits and sideways when the board is narrower than seven columns of their
// least width (WeekDayColumn::minimumWidth); right of it the detail panel of the selected task when a factory
// for it is given. A click on the board's empty space deselects the task and
// closes an open new-task field. Each board starts on the current week.
//
// The keyboard moves between the cards: Up and Down within a day, Left and
// Right to the nearest card of the day beside, Home and End (and the page
// keys) to a day's first and last card. A task opened by key or from the
// command palette gets the keyboard in the panel's title; Escape there
// closes the panel and gives the keyboard back to the task's card. A card
// that had the keyboard keeps it when its task moves to another day.
//
// The board follows the store, the settings that decide what the columns
// show, showsCompleted and the hidden Microsoft accounts. The environment's
// objects must outlive the board; `detailPanels` may be null (no panel) and
// must otherwise outlive it too. Main thread only.
class WeekBoardView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeekBoardView)

public:
    WeekBoardView(const ViewEnvironment &environment, TaskDetailPanelFactory *detailPanels, QWidget *parent = nullptr);
    ~WeekBoardView() override;

    WeekBoardState &state() const { return *m_state; }
    const QList<WeekDayColumn *> &columns() const { return m_columns; }
    // Null while nothing is suggested.
    WeekSuggestedStrip *suggestedStrip() const;
    QAbstractButton *thisWeekButton() const { return m_thisWeek; }
    ToolbarIcon *previousButton() const { return m_previous; }
    ToolbarIcon *nextButton() const { return m_next; }
    QString rangeText() const;
    // The panel beside the board; null when none is shown.
    QWidget *detailPanel() const;

    // Derives everything again from the store and the clock.
    void reload();

    static constexpr int horizontalPadding = 16;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // An arrow, Home, End or page key on a day's card; true when taken.
    bool moveBetweenCards(QKeyEvent *event);
    void focusDetailPanel();
    WeekTaskCardView *cardOf(const TodoTask *task) const;
    void updateDetailPanel();
    void refreshCards();
    // Scrolls today's column into view where the week shown holds today,
    // else the week's first day; waits until the columns are laid out.
    void bringTodayIntoView();

    std::unique_ptr<WeekBoardState> m_state;
    QHBoxLayout *m_layout = nullptr;
    QWidget *m_board = nullptr;
    QWidget *m_range = nullptr;
    QAbstractButton *m_thisWeek = nullptr;
    ToolbarIcon *m_previous = nullptr;
    ToolbarIcon *m_next = nullptr;
    WeekSuggestedStrip *m_strip = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_columnsArea = nullptr;
    QHBoxLayout *m_columnsLayout = nullptr;
    QList<WeekDayColumn *> m_columns;
    std::unique_ptr<TaskDetailPanelHost> m_panel;
    bool m_pressed = false;
    // Set when the board opens or shows another week.
    bool m_todayIntoView = true;
};

} // namespace kelvo
