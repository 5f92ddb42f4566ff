#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace kelvo {

// The clock and the timers of the Microsoft sync: the time of day for its
// records and back-off deadlines, and callbacks after a delay for its
// debounced run requests and its periodic loop.
//
// The program uses system(); tests drive a manual one so that no test waits
// for real time. Main thread only.
class SyncScheduler
{
public:
    // Owns one pending callback: destroying it cancels the callback.
    using Handle = std::unique_ptr<QObject>;

    virtual ~SyncScheduler();

    virtual QDateTime now() const = 0;
    // Calls `callback` once, `delay` from now, unless the handle is destroyed
    // first. A delay of zero or less still calls it from the event loop, never
    // from inside after().
    virtual Handle after(std::chrono::milliseconds delay, std::function<void()> callback) = 0;

    // The wall clock and precise Qt timers.
    static SyncScheduler &system();
};

} // namespace kelvo
