#pragma once

#include "AIKit/ParsedTask.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace kelvo {

class AIBusyStack;
class AITaskCaptureCard;
class AppSettings;
class DetailSymbolButton;
class PopoverFrame;
class TaskList;
class WorkspaceState;

// The sparkles button of the task board's new-task bar ("Create task with
// AI"): it sends the bar's text, exactly as typed, with the names of every
// list (the flagged-e-mail list included) to the AI provider, and shows what
// comes back on an AITaskCaptureCard in a popover beside it. Confirming the
// card creates the task (AIWorkspaceBridge::createCapturedTask, which empties
// the bar); nothing is created without that.
//
// startCapture() runs on a click and on each Return the board routes to the
// AI (TaskBoardState::aiCaptureRequested). It does nothing without an AI
// service, with a bar of only blanks and tabs, while any AI request runs, or
// while a card is open. A failed request shows nothing here (the AI
// controller holds its message for the window) and leaves the text in the
// bar. The card stays open until it is confirmed or cancelled: clicks
// elsewhere in the window do not close it.
//
// The user may type on while the reply comes (the next task, into the bar).
// The card then opens without taking the keyboard, so that no key meant for
// the bar lands in it; it takes the keyboard only when the bar still holds
// exactly the text sent. F6 in the window, or a click (Space) on the button,
// turns the user to a card that opened without it. Confirming it takes the
// text sent out of the bar and leaves what was typed after it there.
//
// While the task capture request runs the button shows a spinner; it is
// disabled while any AI request runs or the bar is blank. Hidden while the
// settings give no AI service. `lists` gives the board's lists in manual
// order each time it is asked. The workspace and the settings must outlive
// the button. Main thread only.
class AICaptureButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AICaptureButton)

public:
    using ListsSource = std::function<QList<TaskList *>()>;

    AICaptureButton(WorkspaceState &workspace, AppSettings &settings, ListsSource lists, QWidget *parent = nullptr);
    ~AICaptureButton() override;

    void startCapture();
    // Gives the open card the keyboard; nothing without one.
    void turnToCard();

    // The reply under review; the card shows exactly while it is present.
    const std::optional<ParsedTask> &parsed() const { return m_parsed; }
    // The open card, or null.
    AITaskCaptureCard *card() const;
    DetailSymbolButton *button() const { return m_button; }
    bool isShowingSpinner() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateState();
    void showCard();
    void closeCard();

    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    ListsSource m_lists;
    AIBusyStack *m_stack = nullptr;
    DetailSymbolButton *m_button = nullptr;
    std::optional<ParsedTask> m_parsed;
    QString m_sent; // the bar's text the reply under review was made from
    QPointer<PopoverFrame> m_popover;
    QPointer<AITaskCaptureCard> m_card;
};

} // namespace kelvo
