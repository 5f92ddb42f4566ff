#pragma once

#include <QListView>
#include <QPersistentModelIndex>

namespace kelvo {

class TaskBoardDelegate;
class TaskBoardModel;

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
// My Day's summary card is a widget of its own, placed on its row and so
// scrolling with the tasks; clicks it does not take close the detail panel.
// The scroll indicators are hidden; the list scrolls by pixel. The model must
// outlive the view.
class TaskBoardListView final : public QListView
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

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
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
    QWidget *m_summaryCard = nullptr; // a child of the viewport
};

} // namespace kelvo
