#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QWidget>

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
//
// Every overdue task of a large library is suggested (thousands of them):
// the row is as wide and as tall as all their cards would be, but card
// widgets exist only over the part of the row that is shown and a screen's
// width either side; scrolling builds the cards that come into reach and
// lets go of those that leave it.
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
    // The cards built (see above), left to right.
    QList<WeekTaskCardView *> cards() const { return m_order; }

    static constexpr int cardWidth = 230;
    static constexpr int cardSpacing = 8;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateFold(bool animated);
    // Builds the cards within reach of the shown part of the row and lets go
    // of the others; `refreshKept` brings the cards kept up to date too.
    void placeCards(bool refreshKept);
    // The height of the tallest card of all the suggested tasks.
    int rowHeight() const;

    WeekBoardState &m_state;
    FoldHeaderButton *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr; // the cards' parent; places them itself
    QList<TodoTask *> m_tasks; // every suggested task, in the row's order
    QList<QDateTime> m_weekDays;
    QHash<TodoTask *, WeekTaskCardView *> m_cards;
    QList<WeekTaskCardView *> m_order;
};

} // namespace kelvo
