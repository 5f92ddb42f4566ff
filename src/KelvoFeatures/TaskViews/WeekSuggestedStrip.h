#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace kelvo {

class FoldHeaderButton;
class TodoTask;
class WeekBoardState;
class WeekTaskCardView;

// The strip above the week's columns with the tasks that could be planned
// into the week: a folding "Suggested" header with their count and, while
// unfolded, a row of compact cards 230 px wide (with their dates) that
// scrolls sideways, also with the vertical wheel. Cards are dragged from here
// onto a day. The fold is the board state's "week.suggestedCollapsed".
// The board shows the strip only while something is suggested. The state
// must outlive the strip. Main thread only.
class WeekSuggestedStrip final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeekSuggestedStrip)

public:
    explicit WeekSuggestedStrip(WeekBoardState &state, QWidget *parent = nullptr);
    ~WeekSuggestedStrip() override;

    void setSuggested(const QList<TodoTask *> &suggested, const QList<QDateTime> &weekDays);

    FoldHeaderButton *header() const { return m_header; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QList<WeekTaskCardView *> cards() const { return m_order; }

    static constexpr int cardWidth = 230;

private:
    void updateFold(bool animated);
    void updateRowHeight();

    WeekBoardState &m_state;
    FoldHeaderButton *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    QHBoxLayout *m_rowLayout = nullptr;
    QHash<TodoTask *, WeekTaskCardView *> m_cards;
    QList<WeekTaskCardView *> m_order;
};

} // namespace kelvo
