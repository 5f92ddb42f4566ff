#include "KelvoState/SystemServices/ServiceClock.h"

#include <QTimer>

namespace kelvo {

namespace {

class QtTimer final : public ServiceClock::Timer
{
public:
    QtTimer(std::chrono::milliseconds delay, std::function<void()> action)
        : m_action(std::move(action))
    {
        m_timer->setSingleShot(true);
        // The delays are meant to the millisecond (the one-second debounce):
        // a coarse timer could fire 5% early or late.
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] {
            // The action may destroy this handle (a re-armed timer replaces
            // it): take it out first and touch nothing of ours afterwards.
            const std::function<void()> action = std::move(m_action);
            m_action = nullptr;
            m_firing = true;
            const std::shared_ptr<bool> alive = m_alive;
            if (action)
                action();
            if (*alive)
                m_firing = false;
        });
        m_timer->start(std::max(delay, std::chrono::milliseconds(0)));
    }

    ~QtTimer() override
    {
        *m_alive = false;
        if (m_firing) {
            // Destroyed from its own timeout: the QTimer is still emitting.
            m_timer->disconnect();
            m_timer.release()->deleteLater();
        }
    }

private:
    std::unique_ptr<QTimer> m_timer = std::make_unique<QTimer>();
    std::function<void()> m_action;
    bool m_firing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace

QDateTime SystemServiceClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::unique_ptr<ServiceClock::Timer> SystemServiceClock::callAfter(
    std::chrono::milliseconds delay, std::function<void()> action)
{
    return std::make_unique<QtTimer>(delay, std::move(action));
}

} // namespace kelvo
