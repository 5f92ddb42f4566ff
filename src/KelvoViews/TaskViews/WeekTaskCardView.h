#pragma once

#include "PersistenceKit/Calendar.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace kelvo {

class TaskCardCompactView;
class TodoTask;
class WorkspaceState;

// One task as a compact card of the week board (day columns and the
// Suggested strip). A click selects the task for the detail panel (again:
// deselects it), a click on a tag link shows the tag's board and on a web
// link opens it; the completion and star buttons toggle; a secondary click
// opens the task's context menu, whose "Move to Day…" offers `weekDays`;
// dragging offers the task's id. The card takes no drops: the columns do.
//
// The card takes the keyboard: Return opens the task in the detail panel
// and asks for the keyboard there (WorkspaceState::requestTaskDetailFocus),
// Space toggles its completion, the context-menu key (or Shift+F10) opens its
// menu; the arrows and the rest go on to the board.
//
// The card shows the list name always ("Tasks" without a list) and the date
// only when `showsDateDetail`. It does not follow the store by itself: its
// owner calls refresh() after a change. The task and workspace must outlive
// the card. Main thread only.
class WeekTaskCardView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeekTaskCardView)

public:
    WeekTaskCardView(TodoTask &task, QList<QDateTime> weekDays, bool showsDateDetail, WorkspaceState &workspace,
        const Calendar &calendar, QWidget *parent = nullptr);
    ~WeekTaskCardView() override;

    TodoTask &task() const { return m_task; }
    TaskCardCompactView *cardView() const { return m_card; }

    // Takes the task's current state (and the link colour) into the card.
    void refresh();

    using Cards = QHash<TodoTask *, WeekTaskCardView *>;
    // The card of `task` taken out of `previous` and brought up to date, or
    // a new one owned by `parent`.
    static WeekTaskCardView *reuse(Cards &previous, TodoTask &task, const QList<QDateTime> &weekDays,
        bool showsDateDetail, WorkspaceState &workspace, const Calendar &calendar, QWidget *parent);
    // Hides the cards and deletes them once control is back in the event
    // loop: a card may be the sender of the click that removed its task.
    static void discard(const Cards &cards);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void clicked(const QPoint &pos);

    TodoTask &m_task;
    QList<QDateTime> m_weekDays;
    bool m_showsDateDetail = false;
    WorkspaceState &m_workspace;
    Calendar m_calendar;
    TaskCardCompactView *m_card = nullptr; // a child
    QPoint m_pressPos;
    bool m_pressed = false;
};

} // namespace kelvo
