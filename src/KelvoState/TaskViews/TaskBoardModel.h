#pragma once

#include "KelvoState/TaskViews/TaskBoardRow.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QSet>
#include <functional>

namespace kelvo {

class TaskBoardState;
class TodoTask;

// The rows of one task board as a list model for a painted list view. It
// follows the board's state: on each change of the store it derives the rows
// again and tells the view only what moved: a row whose task changed in place
// gets dataChanged, rows that came or went are inserted or removed, a task
// that moved is moved. Only a change that reorders many rows at once (a new
// sort setting) resets the model.
//
// Rows one can act on (tasks, the completed header, notes, files, the tag's
// filter chips) are selectable: the keyboard's current row moves over those
// alone. The title, the date line, a day's label and the empty board's text
// are enabled but not selectable; the summary card has no flags at all.
//
// The state must outlive the model. The clock gives the instant the rows are
// derived at (the workspace's by default). Main thread only.
class TaskBoardModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskBoardModel)

public:
    enum Role { KindRole = Qt::UserRole + 1 };

    explicit TaskBoardModel(TaskBoardState &state, QObject *parent = nullptr);
    ~TaskBoardModel() override;

    TaskBoardState &state() const { return m_state; }
    const QList<TaskBoardRow> &rows() const { return m_rows; }
    const TaskBoardRow &row(int index) const { return m_rows.at(index); }
    // The row of the task (open or completed); -1 when the board shows none.
    int rowOf(const TodoTask *task) const;
    // The first row of `kind`; -1 when there is none.
    int rowOf(TaskBoardRow::Kind kind) const;
    // The open tasks in display order, as rows hand them to a drop.
    QList<TodoTask *> openTasks() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

    // Derives the rows again now (a new day, a test's clock) and applies the
    // difference; `changedTasks` are repainted even where they stay in place.
    void refresh(const QSet<TodoTask *> &changedTasks = {});

    // How many moves the model makes one by one before it resets instead.
    static constexpr int maxMoves = 64;

private:
    void apply(QList<TaskBoardRow> rows, const QSet<TodoTask *> &changedTasks);

    TaskBoardState &m_state;
    QList<TaskBoardRow> m_rows;
};

} // namespace kelvo
