#pragma once

#include "DesignSystem/DSFocusRing.h"
#include "KelvoState/TaskViews/TagContentFilter.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QUuid>
#include <optional>

namespace kelvo {

class TaskBoardDelegate;
class TaskBoardModel;
class TodoTask;

// The painted list of a task board: one row per TaskBoardModel row, no
// widget per task. It turns the user's input into the rows' actions:
// - a click on a task selects it for the detail panel (again: closes it),
//   on a link in its title follows the link, on the completion or star button
//   toggles that; a click on the completed header shows or hides the
//   completed tasks, on a related or tagged note opens the note, on a tagged
//   file the file, on a filter chip of a tag's board chooses that filter,
//   anywhere else closes the detail panel;
// - a secondary click on a task opens its context menu;
// - dragging a task offers its id as plain text; a task id dropped on a task
//   row places the dragged task before it, with an insertion mark in the
//   accent colour while the drag hovers (never in My Week and Upcoming).
// The keyboard: the current row is the keyboard's selection, shown by the
// focus ring; it moves over the rows one can act on (the model's selectable
// rows: not the title, the date line, a day's label, the empty board's text
// or the summary card) with Up and Down, Home and End, Page Up and Page
// Down. Return opens the current row (a task in the detail panel, with the
// keyboard asked into it), Space toggles a task's completion (the current
// row follows the task into the completed section while the board shows it
// there and no other task took its place), the context-menu key (or
// Shift+F10) opens a task's menu. A click makes the clicked row current,
// and the row of the task the workspace selects becomes current, so keys and
// pointer share one selection; while a task is selected, moving the current
// row to another task selects that one.
// My Day's summary card is a widget of its own, placed on its row and so
// scrolling with the tasks; clicks it does not take close the detail panel.
// The scroll indicators are hidden; the list scrolls by pixel. The model must
// outlive the view.
class TaskBoardListView final : public QListView, public DSFocusRing::Shape
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskBoardListView)

public:
    explicit TaskBoardListView(TaskBoardModel &model, QWidget *parent = nullptr);
    ~TaskBoardListView() override;

    TaskBoardModel &boardModel() const { return m_model; }
    TaskBoardDelegate *boardDelegate() const { return m_delegate; }
    // Shows `card` on the model's summary card row; the list's viewport
    // becomes its parent (and owner).
    void setSummaryCard(QWidget *card);
    // The row the insertion mark is drawn above; -1 when none.
    int dropRow() const { return m_dropRow; }

    // Makes the row of `task` current, if it has one; true when it has.
    bool setCurrentTask(const TodoTask *task);
    // Makes the first (or last) row one can act on current; false when none.
    bool setCurrentToEnd(bool last);

    std::optional<QRectF> focusRingRect() const override;
    qreal focusRingRadius() const override;
    std::optional<QRect> focusRingClip() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Whether every row has been laid out (measured and placed).
    bool isLaidOut() const;
    // Paints the rows laid out so far that `event` covers.
    void paintLaidOutRows(QPaintEvent *event);
    void placeSummaryCard();
    bool isNavigable(int row) const;
    // The next row one can act on from `row` in `step`'s direction; -1 when none.
    int navigableFrom(int row, int step) const;
    void moveCurrentTo(int row);
    // After the rows changed: the current row on the task Space completed,
    // where the board still shows it, else on a row one can act on.
    void keepCurrentRow();
    void activateCurrent();
    // A key on a tag's filter chips; false when it is none of theirs.
    bool chipKey(int key);
    void openMenu(const QModelIndex &index, const QPoint &globalPos);
    void rowClicked(const QModelIndex &index, const QPoint &pos);
    int dropTargetAt(const QPoint &pos, const QMimeData *mime) const;
    void setDropRow(int row);
    QStyleOptionViewItem optionFor(const QModelIndex &index) const;

    TaskBoardModel &m_model;
    TaskBoardDelegate *m_delegate = nullptr; // a child
    QPoint m_pressPos;
    QPersistentModelIndex m_pressed;
    bool m_pressTaken = false; // a button of the card took the press
    int m_dropRow = -1;
    std::optional<QUuid> m_followedTask; // completed by Space, until the next key or click
    // On a tag's filter chips: the chip with the ring, which Return or Space
    // chooses (the chosen one until an arrow moves it).
    std::optional<TagContentFilter> m_chipCursor;
    QWidget *m_summaryCard = nullptr; // a child of the viewport
};

} // namespace kelvo
