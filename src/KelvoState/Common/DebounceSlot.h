#pragma once

#include <QTimer>
#include <chrono>
#include <functional>

namespace kelvo {

// A cancel-and-restart delay for one kind of deferred work: each restart
// cancels the pending action and schedules the new one, so a burst of
// triggers runs the action once, one delay after the last trigger.
//
// The slot is a member of the object whose work it defers; destroying that
// object destroys the slot and with it any pending action, so an action never
// runs on an object that is gone. Main thread only; the action runs from the
// event loop, never inside restart().
class DebounceSlot
{
public:
    DebounceSlot();
    DebounceSlot(const DebounceSlot &) = delete;
    DebounceSlot &operator=(const DebounceSlot &) = delete;

    void restart(std::chrono::milliseconds delay, std::function<void()> action);
    void cancel();
    bool isPending() const { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_action;
};

} // namespace kelvo
