#pragma once

#include "KelvoState/TaskViews/TagContentFilter.h"
#include "KelvoState/Workspace/TaskDateLabels.h"

#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QUrl>

class QAbstractItemView;

namespace kelvo {

class TaskBoardModel;
class TaskCardDelegate;
class TodoTask;

// Paints every row of a TaskBoardModel: the title, My Day's date line, the
// section labels, the task cards (through the design system's card delegate,
// which also turns clicks on the completion and star buttons into
// toggleRequested() and starRequested()), the empty state, the completed
// section's header, the related notes, and a tag's filter chips, notes and
// files. The summary card's row stays empty: the view places the card widget
// on it (summaryCardRect()).
//
// Task heights are measured once per task and width and kept until the
// model reports the task changed, so that laying out a board of thousands
// of tasks again costs a lookup per row; a change of height is announced with
// sizeHintChanged(). The heights of cards are also kept across boards by the
// card's content, width and font: a new board of tasks shown before lays
// their titles out no more. The view must be the one that shows the model; both
// outlive the delegate or own it.
class TaskBoardDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskBoardDelegate)

public:
    TaskBoardDelegate(TaskBoardModel &model, QAbstractItemView &view, QObject *parent = nullptr);
    ~TaskBoardDelegate() override;

    // The chevron of the completed header: 0 pointing right, 1 down.
    void setCompletedTurn(qreal turn);

    // The widget shown on the summary card's row (null: the row is empty).
    // Its height for the row's width sets the row's; whenever its layout
    // asks for another height than the one it was placed with, the row
    // announces sizeHintChanged(). The delegate does not own it.
    void setSummaryCard(QWidget *card);
    // Where the card goes on its row (`row` in viewport coordinates).
    static QRect summaryCardRect(const QRect &row);

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // The link under `pos` (viewport coordinates) in the title of the task
    // card at `index`, if any.
    std::optional<QUrl> linkAt(const QStyleOptionViewItem &option, const QModelIndex &index, const QPoint &pos) const;

    // Whether `pos` (viewport coordinates) is on the button of the related
    // note at `index`; the rest of its row is empty space.
    bool isOnRelatedNote(const QStyleOptionViewItem &option, const QModelIndex &index, const QPoint &pos) const;

    // The filter chip under `pos` (viewport coordinates) on the chips row at
    // `index`, if any.
    std::optional<TagContentFilter> chipAt(
        const QStyleOptionViewItem &option, const QModelIndex &index, const QPoint &pos) const;
    // Where the chip of `filter` lies (viewport coordinates) on the chips row
    // at `index`; null when the row is no chips row.
    QRectF chipRect(
        const QStyleOptionViewItem &option, const QModelIndex &index, TagContentFilter filter) const;

    // Vertical room between rows.
    static constexpr int spacing = 6;
    // Room above the title.
    static constexpr int topPadding = 8;
    // Room below the summary card, besides the spacing.
    static constexpr int summaryCardPadding = 4;

Q_SIGNALS:
    void toggleRequested(const QModelIndex &index);
    void starRequested(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rowsChanged(const QModelIndex &first, const QModelIndex &last);
    int summaryCardHeight(int width) const;
    int taskHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    int viewWidth() const;

    TaskBoardModel &m_model;
    QAbstractItemView &m_view;
    TaskCardDelegate *m_cards = nullptr; // a child
    // The rows' date labels in the user's calendar: a board of thousands of
    // rows labels each day once.
    TaskDateLabeler m_dateLabels;
    qreal m_turn = 0;
    QPointer<QWidget> m_summaryCard;
    struct Measured
    {
        int width = 0;
        int height = 0;
    };
    mutable QHash<const TodoTask *, Measured> m_heights;
};

} // namespace kelvo
