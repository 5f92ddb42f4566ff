#include "KelvoState/TaskViews/TaskBoardModel.h"

#include "KelvoState/Common/DragPayload.h"
#include "KelvoState/TaskViews/TaskBoardState.h"
#include "KelvoState/TaskViews/TaskRowActions.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TodoTask.h"

#include <QMimeData>

namespace kelvo {

namespace {

// The identity of a row for the difference: tasks by their record, other
// rows by what they stand for. Two rows with one key are the same item.
struct RowKey
{
    TaskBoardRow::Kind kind;
    quintptr task = 0;
    size_t other = 0;

    friend bool operator==(const RowKey &, const RowKey &) = default;
};

size_t qHash(const RowKey &key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, int(key.kind), key.task, key.other);
}

RowKey keyOf(const TaskBoardRow &row)
{
    switch (row.kind) {
    case TaskBoardRow::Kind::task:
    case TaskBoardRow::Kind::completedTask:
        return { row.kind, quintptr(row.task) };
    case TaskBoardRow::Kind::sectionLabel:
        return { row.kind, 0, row.hasSectionID() ? ::qHash(row.sectionID->toMSecsSinceEpoch()) : ::qHash(row.text) };
    case TaskBoardRow::Kind::relatedNote:
    case TaskBoardRow::Kind::taggedNote:
        return { row.kind, 0, ::qHash(row.noteID) };
    case TaskBoardRow::Kind::taggedFile:
        return { row.kind, 0, ::qHash(row.path) };
    default:
        return { row.kind };
    }
}

} // namespace

TaskBoardModel::TaskBoardModel(TaskBoardState &state, QObject *parent)
    : QAbstractListModel(parent)
    , m_state(state)
    , m_rows(state.rows(state.workspace().now(), Calendar::current()))
{
    connect(&state, &TaskBoardState::changed, this, &TaskBoardModel::refresh);
    connect(&state, &TaskBoardState::rulesChanged, this, [this] { refresh(); });
    // The selection is drawn on the task's card.
    connect(&state.workspace(), &WorkspaceState::selectedTaskIDChanged, this, [this] {
        for (int index = 0; index < m_rows.size(); ++index) {
            if (m_rows.at(index).isTask())
                Q_EMIT dataChanged(this->index(index), this->index(index));
        }
    });
}

TaskBoardModel::~TaskBoardModel() = default;

int TaskBoardModel::rowOf(const TodoTask *task) const
{
    for (int index = 0; index < m_rows.size(); ++index) {
        if (m_rows.at(index).isTask() && m_rows.at(index).task == task)
            return index;
    }
    return -1;
}

int TaskBoardModel::rowOf(TaskBoardRow::Kind kind) const
{
    for (int index = 0; index < m_rows.size(); ++index) {
        if (m_rows.at(index).kind == kind)
            return index;
    }
    return -1;
}

QList<TodoTask *> TaskBoardModel::openTasks() const
{
    QList<TodoTask *> tasks;
    for (const TaskBoardRow &row : m_rows) {
        if (row.kind == TaskBoardRow::Kind::task)
            tasks.append(row.task);
    }
    return tasks;
}

int TaskBoardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TaskBoardModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TaskBoardRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (row.isTask())
            return row.task->title();
        if (row.kind == TaskBoardRow::Kind::emptyState)
            return m_state.emptyState().title;
        if (row.kind == TaskBoardRow::Kind::completedHeader)
            return tr("Completed %1").arg(row.count);
        return row.text;
    case KindRole:
        return int(row.kind);
    default:
        return {};
    }
}

Qt::ItemFlags TaskBoardModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const TaskBoardRow &row = m_rows.at(index.row());
    // The summary card is a widget of its own; keyboard moves pass it by.
    if (row.kind == TaskBoardRow::Kind::summaryCard)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    // The keyboard's current row may stand only where there is something to
    // act on: not on the title, the date line, a day's label or the empty
    // board's text.
    switch (row.kind) {
    case TaskBoardRow::Kind::title:
    case TaskBoardRow::Kind::dateLine:
    case TaskBoardRow::Kind::sectionLabel:
    case TaskBoardRow::Kind::emptyState:
        break;
    default:
        flags |= Qt::ItemIsSelectable;
        break;
    }
    if (row.isTask()) {
        flags |= Qt::ItemIsDragEnabled;
        if (TaskRowActions::acceptsDrops(m_state.scope()))
            flags |= Qt::ItemIsDropEnabled;
    }
    return flags;
}

Qt::DropActions TaskBoardModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions TaskBoardModel::supportedDragActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

QStringList TaskBoardModel::mimeTypes() const
{
    return { QStringLiteral("text/plain"), DragPayload::mimeType };
}

QMimeData *TaskBoardModel::mimeData(const QModelIndexList &indexes) const
{
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && m_rows.at(index.row()).isTask()) {
            // Plain text for other programs, and the program's own drag type so
            // that the sidebar's lists and smart views take the task.
            return DragPayload::mimeData(TaskRowActions::dragText(*m_rows.at(index.row()).task));
        }
    }
    return nullptr;
}

void TaskBoardModel::refresh(const QSet<TodoTask *> &changedTasks)
{
    apply(m_state.rows(m_state.workspace().now(), Calendar::current()), changedTasks);
}

void TaskBoardModel::apply(QList<TaskBoardRow> rows, const QSet<TodoTask *> &changedTasks)
{
    auto updateInPlace = [&](int index, const TaskBoardRow &row) {
        // A task row is its task: it differs only when the task changed.
        const bool differs = !row.isTask() && !(m_rows.at(index) == row);
        const bool touched = row.isTask() && changedTasks.contains(row.task);
        if (differs)
            m_rows[index] = row;
        if (differs || touched)
            Q_EMIT dataChanged(this->index(index), this->index(index));
    };

    // The common case: the same items in the same order.
    if (rows.size() == m_rows.size()) {
        bool same = true;
        for (qsizetype index = 0; same && index < rows.size(); ++index)
            same = rows.at(index).sameItem(m_rows.at(index));
        if (same) {
            for (int index = 0; index < rows.size(); ++index)
                updateInPlace(index, rows.at(index));
            return;
        }
    }

    // Rows that went, bottom up, one range at a time.
    QSet<RowKey> wanted;
    wanted.reserve(rows.size());
    for (const TaskBoardRow &row : rows)
        wanted.insert(keyOf(row));
    for (int index = int(m_rows.size()) - 1; index >= 0;) {
        if (wanted.contains(keyOf(m_rows.at(index)))) {
            --index;
            continue;
        }
        int first = index;
        while (first > 0 && !wanted.contains(keyOf(m_rows.at(first - 1))))
            --first;
        beginRemoveRows({}, first, index);
        m_rows.remove(first, index - first + 1);
        endRemoveRows();
        index = first - 1;
    }

    // Then, top down, rows that came and rows that moved.
    QSet<RowKey> present;
    present.reserve(m_rows.size());
    for (const TaskBoardRow &row : m_rows)
        present.insert(keyOf(row));
    int moves = 0;
    for (int index = 0; index < rows.size(); ++index) {
        const TaskBoardRow &row = rows.at(index);
        if (index < m_rows.size() && m_rows.at(index).sameItem(row)) {
            updateInPlace(index, row);
            continue;
        }
        if (!present.contains(keyOf(row))) {
            int last = index;
            while (last + 1 < rows.size() && !present.contains(keyOf(rows.at(last + 1))))
                ++last;
            beginInsertRows({}, index, last);
            for (int at = index; at <= last; ++at)
                m_rows.insert(at, rows.at(at));
            endInsertRows();
            index = last;
            continue;
        }
        if (++moves > maxMoves) {
            beginResetModel();
            m_rows = std::move(rows);
            endResetModel();
            return;
        }
        int from = index + 1;
        while (from < m_rows.size() && !m_rows.at(from).sameItem(row))
            ++from;
        if (from >= m_rows.size()) {
            // Two items shared a key: start again from the new rows.
            beginResetModel();
            m_rows = std::move(rows);
            endResetModel();
            return;
        }
        beginMoveRows({}, from, from, {}, index);
        m_rows.move(from, index);
        endMoveRows();
        updateInPlace(index, row);
    }
}

} // namespace kelvo
