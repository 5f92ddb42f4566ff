#pragma once

#include "DesignSystem/TaskCard.h"

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <functional>

class QAbstractItemView;
class QTimer;

namespace kelvo {

// Paints one task card per row of a list view, so a list of thousands of
// tasks needs no widget per row. The caller's builder turns an index into
// the card's data; the delegate adds hover and selection from the view
// (State_MouseOver, State_Selected), and turns clicks on the completion and
// star symbols into toggleRequested() and starRequested() (which the click
// does not also select). With trackHover() the hover fill fades as on the
// card views. Assistive technologies read a list through its model: return
// TaskCard::accessibleSummary() for Qt::AccessibleTextRole.
class TaskCardDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskCardDelegate)

public:
    using Builder = std::function<TaskCardData(const QModelIndex &)>;

    TaskCardDelegate(TaskCardStyle style, Builder builder, QObject *parent = nullptr);

    // Vertical room kept between cards.
    void setSpacing(int spacing) { m_spacing = spacing; }

    // Follows the pointer over `view` (which must outlive this delegate or
    // take it as a child) and fades the hover fill in and out over 0.12 s;
    // at once when motion is reduced for the view. Following ends by itself
    // when the view is taken down.
    void trackHover(QAbstractItemView *view);
    // The hover of the card at `index`: 0 away, 1 under the pointer.
    qreal hoverProgress(const QModelIndex &index, const QStyleOptionViewItem &option) const;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // The card as painted for `index` in `option` (hover and selection applied).
    std::unique_ptr<TaskCard> cardFor(const QStyleOptionViewItem &option, const QModelIndex &index) const;

Q_SIGNALS:
    void toggleRequested(const QModelIndex &index);
    void starRequested(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRectF cardRect(const QStyleOptionViewItem &option) const;
    void stopTracking();
    void hoverIndex(const QModelIndex &index);
    void stepFades();

    struct Fade
    {
        QPersistentModelIndex index;
        qreal from = 0;
        qreal to = 0;
        qint64 startMs = 0;
        qreal value = 0;
    };

    TaskCardStyle m_style;
    Builder m_builder;
    int m_spacing = 6;
    QAbstractItemView *m_view = nullptr; // not owned
    // The view's viewport, compared with the watched object: while the view
    // is being destroyed its viewport still sends events, and the view is no
    // longer an item view to ask for it.
    QObject *m_viewport = nullptr;
    QPersistentModelIndex m_hovered;
    QList<Fade> m_fades;
    QTimer *m_fadeTimer = nullptr;
    QElapsedTimer m_clock;
};

} // namespace kelvo
