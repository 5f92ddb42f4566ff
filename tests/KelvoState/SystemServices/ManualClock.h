#pragma once

#include "KelvoState/SystemServices/ServiceClock.h"

#include <algorithm>
#include <vector>

namespace kelvo {

// A clock that moves only when the test advances it. Delayed calls run from
// advance(), each at its own instant, in the order of their instants.
class ManualClock final : public ServiceClock
{
public:
    explicit ManualClock(QDateTime start)
        : m_now(std::move(start))
    { }

    QDateTime now() const override { return m_now; }

    std::unique_ptr<Timer> callAfter(std::chrono::milliseconds delay, std::function<void()> action) override
    {
        auto entry = std::make_shared<Entry>(Entry {
            m_now.addMSecs(std::max<qint64>(0, delay.count())), m_nextSequence++, std::move(action) });
        m_entries.push_back(entry);
        return std::make_unique<Handle>(*this, entry);
    }

    // Moves the clock forward, running every call that falls due on the way.
    void advance(std::chrono::milliseconds by)
    {
        const QDateTime target = m_now.addMSecs(by.count());
        while (true) {
            auto next
                = std::min_element(m_entries.begin(), m_entries.end(), [](const auto &a, const auto &b) {
                      return std::tie(a->due, a->sequence) < std::tie(b->due, b->sequence);
                  });
            if (next == m_entries.end() || (*next)->due > target)
                break;
            const std::shared_ptr<Entry> entry = *next;
            m_entries.erase(next);
            m_now = entry->due;
            entry->action();
        }
        m_now = target;
    }

    // The calls that wait.
    qsizetype pendingCalls() const { return qsizetype(m_entries.size()); }

private:
    struct Entry
    {
        QDateTime due;
        quint64 sequence = 0;
        std::function<void()> action;
    };

    class Handle final : public Timer
    {
    public:
        Handle(ManualClock &clock, std::shared_ptr<Entry> entry)
            : m_clock(clock)
            , m_entry(entry)
        { }
        ~Handle() override
        {
            if (const std::shared_ptr<Entry> entry = m_entry.lock())
                std::erase(m_clock.m_entries, entry);
        }

    private:
        ManualClock &m_clock;
        std::weak_ptr<Entry> m_entry;
    };

    QDateTime m_now;
    quint64 m_nextSequence = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace kelvo
