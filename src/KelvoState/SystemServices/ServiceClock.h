#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>

namespace kelvo {

// The time and the delayed calls of the system services (reminder debounce,
// reminder delivery, the badge's change of day). Production uses
// SystemServiceClock; tests use a clock they advance by hand, so that nothing
// in them sleeps.
//
// Main thread only. An action runs from the event loop (or from the test's
// advance), never inside callAfter().
class ServiceClock
{
public:
    // A pending delayed call. Destroying the handle cancels the call if it has
    // not run yet.
    class Timer
    {
    public:
        virtual ~Timer() = default;
    };

    virtual ~ServiceClock() = default;

    // The current instant.
    virtual QDateTime now() const = 0;
    // Runs `action` once, `delay` from now, unless the handle is gone by then.
    // A negative delay counts as zero; QTimer limits a delay to 24 days, so
    // callers wait for far instants in steps.
    [[nodiscard]] virtual std::unique_ptr<Timer> callAfter(
        std::chrono::milliseconds delay, std::function<void()> action)
        = 0;
};

// The system's clock, with QTimer for the delays. Every clock object is
// independent; it must outlive the timers it hands out.
class SystemServiceClock final : public ServiceClock
{
public:
    QDateTime now() const override;
    std::unique_ptr<Timer> callAfter(std::chrono::milliseconds delay, std::function<void()> action) override;
};

} // namespace kelvo
