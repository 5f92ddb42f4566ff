#pragma once

#include "KelvoState/Common/TaskScope.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <memory>

class QHBoxLayout;
class QVBoxLayout;

namespace kelvo {

class MyDaySummaryCard;
class NewTaskBar;
struct MyDayCounts;
class TaskBoardListView;
class TaskBoardModel;
class TaskBoardState;
class TaggedFileLoader;
class TaskDetailPanelFactory;
class TaskDetailPanelHost;
struct ViewEnvironment;

// The screen of one task scope: the list column (the painted list of the
// board's rows above, the new-task bar, or for the flagged-e-mail list a
// note in its place, below) and, right of it, the detail panel of the
// selected task when a factory for it is given. A new scope needs a new
// board. The background behind it is the host's.
//
// The new-task bar shares its text with the workspace's newTaskTitle. Return
// submits it (TaskBoardState::submitNewTask); Ctrl+Return adds it as typed
// when an AI service is configured. With a service the bar carries the AI
// capture button (AICaptureButton), which takes up each Return the board
// routes to the AI.
//
// The keyboard: Return on a task row opens it in the detail panel and puts
// the keyboard into the panel's title (as does a task opened from the command
// palette); Escape in the panel (or in the list while a panel is open)
// closes it and gives the keyboard back to the task's row. The list and the
// new-task field are reached from each other by Tab and Backtab, as every
// region is; the arrows in the field stay in the field.
//
// The My Day board shows the day's summary card (MyDaySummaryCard) under its
// date line, in the list, scrolling with the tasks.
//
// A tag's board also searches the linked folders for the tag's files (off
// the main thread, again whenever their trees change) and lists them with
// the tag's notes.
//
// The environment's objects must outlive the board; `detailPanels` may be
// null (no panel) and must otherwise outlive it too. Main thread only.
class TaskBoardView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskBoardView)

public:
    TaskBoardView(const TaskScope &scope, const ViewEnvironment &environment, TaskDetailPanelFactory *detailPanels,
        QWidget *parent = nullptr);
    ~TaskBoardView() override;

    TaskBoardState &state() const { return *m_state; }
    TaskBoardModel &model() const { return *m_model; }
    TaskBoardListView *list() const { return m_list; }
    // Null on the flagged-e-mail list's board.
    NewTaskBar *newTaskBar() const { return m_bar; }
    // The My Day board's summary card; null on other boards.
    MyDaySummaryCard *summaryCard() const { return m_summary; }
    // The panel beside the list; null when none is shown.
    QWidget *detailPanel() const;

    // Padding of the list column at each side.
    static constexpr int columnPadding = 16;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Puts the keyboard into the detail panel's title, when a panel is shown.
    void focusDetailPanel();
    void updateBottomArea();
    void updateDetailPanel();
    void animateCompletedTurn();
    // The day's groups of the board's tasks, for the summary card.
    MyDayCounts mySummaryCounts() const;

    std::unique_ptr<TaskBoardState> m_state;
    std::unique_ptr<TaskBoardModel> m_model;
    QHBoxLayout *m_layout = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    TaskBoardListView *m_list = nullptr;
    MyDaySummaryCard *m_summary = nullptr; // My Day only
    QWidget *m_bottom = nullptr; // the bar's area or the flagged-e-mail note
    NewTaskBar *m_bar = nullptr;
    // Set when the new-task bar adds a task: the row that comes for it is
    // scrolled into view, also at the end of a long list.
    bool m_revealsAddedRow = false;
    std::unique_ptr<TaskDetailPanelHost> m_panel;
    QVariantAnimation m_turn;
    TaggedFileLoader *m_taggedFiles = nullptr; // a child; a tag's board only
};

} // namespace kelvo
