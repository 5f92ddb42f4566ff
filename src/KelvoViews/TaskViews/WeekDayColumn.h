#pragma once

#include "PersistenceKit/TaskWeekBoard.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace kelvo {

class FoldHeaderButton;
class ToolbarIcon;
class WeekBoardState;
class WeekTaskCardView;

// One day of the week board: the heading (abbreviated weekday and day of the
// month, in the accent colour and semibold for today) with its "New task on
// this day" button, the day's open tasks as compact cards, the inline
// new-task field while the board's adding day is this day, and the completed
// tasks under their folding header (while the completed-tasks setting lists
// them; the cards only while the workspace shows completed tasks).
//
// The whole column takes drops of the program's own drags: a task dropped
// here becomes due this day (one due this day already is refused). While a
// drag is over it the column is filled with the accent tint and outlined.
//
// The field: Return adds the task and keeps the field open, with the
// keyboard, for the next one; Return with nothing typed and Escape close it
// and give the keyboard to the day's plus button. The loss of focus (to
// another widget of the window) closes it and drops the text, and so does
// opening the field of another column. Tab goes through the day in its
// order: the plus button, the cards, the field, the completed section. The column's state (field text,
// highlight) belongs to its day: setColumn() with another day starts afresh.
// The board state must outlive the column. Main thread only.
class WeekDayColumn final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeekDayColumn)

public:
    explicit WeekDayColumn(WeekBoardState &state, QWidget *parent = nullptr);
    ~WeekDayColumn() override;

    void setColumn(const TaskWeekColumn &column, const QList<QDateTime> &weekDays, bool isToday);
    const QDateTime &day() const { return m_column.day; }
    bool isToday() const { return m_isToday; }
    bool isDropTargeted() const { return m_dropTargeted; }
    // The fill behind the column: the accent tint while a drag is over it,
    // else the card colour at 0.34 for today and 0.18 for other days.
    QColor fillColor() const;

    ToolbarIcon *addButton() const { return m_add; }
    // Null unless the field is open.
    QLineEdit *newTaskField() const { return m_field; }
    // Null when the day shows no completed section.
    FoldHeaderButton *completedHeader() const { return m_completedHeader; }
    // The cards shown, top to bottom (open tasks, then completed ones).
    QList<WeekTaskCardView *> cards() const;
    // The completed header's chevron: follows showsCompleted.
    void setCompletedExpanded(bool expanded, bool animated);

    static constexpr qreal cornerRadius = 14;
    // The least width of a column: its cards keep a title column of about
    // fifteen characters beside their two buttons, and room for the meta
    // line's date, list name and symbols.
    static constexpr int minimumWidth = 180;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void updateField();
    // Puts the pieces into the layout in their order.
    void arrange();
    void setDropTargeted(bool targeted);
    WeekTaskCardView *cardFor(TodoTask *task, QHash<TodoTask *, WeekTaskCardView *> &previous);

    WeekBoardState &m_state;
    TaskWeekColumn m_column;
    QList<QDateTime> m_weekDays;
    bool m_isToday = false;
    bool m_dropTargeted = false;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_heading = nullptr;
    ToolbarIcon *m_add = nullptr;
    QWidget *m_fieldFrame = nullptr; // holds m_field while the field is open
    QLineEdit *m_field = nullptr;
    FoldHeaderButton *m_completedHeader = nullptr;
    QHash<TodoTask *, WeekTaskCardView *> m_cards;
    QList<WeekTaskCardView *> m_order;
    int m_openCount = 0; // the open tasks' cards lead m_order
};

} // namespace kelvo
