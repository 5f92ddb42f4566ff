#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace kelvo {

// Runs the editor's delayed save: every schedule() replaces the pending
// action and starts the delay again, so a run of edits saves once, one delay
// after the last of them. Main thread only.
class SaveScheduler
{
public:
    virtual ~SaveScheduler();
    virtual void schedule(std::chrono::milliseconds delay, std::function<void()> action) = 0;
    virtual bool isPending() const = 0;
};

// The scheduler the editor uses: a single-shot timer owned by the given
// object (the document), so a save that is pending when the editor goes
// away still runs at its time.
class TimerSaveScheduler final : public SaveScheduler
{
public:
    explicit TimerSaveScheduler(QObject *owner);
    ~TimerSaveScheduler() override;
    TimerSaveScheduler(const TimerSaveScheduler &) = delete;
    TimerSaveScheduler &operator=(const TimerSaveScheduler &) = delete;

    void schedule(std::chrono::milliseconds delay, std::function<void()> action) override;
    bool isPending() const override;

private:
    QPointer<QObject> m_owner;
    QPointer<QTimer> m_timer; // a child of m_owner
    std::shared_ptr<std::function<void()>> m_action;
};

} // namespace kelvo
