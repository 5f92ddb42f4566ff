#include "MarkdownEditor/view/SaveScheduler.h"

#include <QTimer>

namespace kelvo {

SaveScheduler::~SaveScheduler() = default;

TimerSaveScheduler::TimerSaveScheduler(QObject *owner)
    : m_owner(owner)
    , m_action(std::make_shared<std::function<void()>>())
{ }

TimerSaveScheduler::~TimerSaveScheduler()
{
    if (!m_timer)
        return;
    if (!m_timer->isActive()) {
        delete m_timer;
        return;
    }
    // The pending save outlives the editor: the timer runs its action and
    // then goes.
    QObject::connect(m_timer, &QTimer::timeout, m_timer, &QObject::deleteLater);
}

void TimerSaveScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> action)
{
    if (!m_owner)
        return;
    if (!m_timer) {
        m_timer = new QTimer(m_owner);
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [slot = m_action] {
            // Taken out first: the action may schedule the next save.
            const std::function<void()> run = std::exchange(*slot, nullptr);
            if (run)
                run();
        });
    }
    *m_action = std::move(action);
    m_timer->start(delay);
}

bool TimerSaveScheduler::isPending() const
{
    return m_timer && m_timer->isActive();
}

} // namespace kelvo
