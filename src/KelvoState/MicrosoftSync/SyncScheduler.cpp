/*
 * Supplies the program's clock in UTC and its delayed callbacks, each carried by a single-shot
 * QTimer whose only owner is the returned handle, so that deleting the handle drops a callback
 * still pending.
 */
#include "KelvoState/MicrosoftSync/SyncScheduler.h"

#include <QTimer>

namespace kelvo {

namespace {

class SystemSyncScheduler final : public SyncScheduler
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    Handle after(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(callback));
        // A negative delay counts as zero.
        timer->start(std::max(delay, std::chrono::milliseconds(0)));
        return timer;
    }
};

} // namespace

SyncScheduler::~SyncScheduler() = default;

SyncScheduler &SyncScheduler::system()
{
    static SystemSyncScheduler scheduler;
    return scheduler;
}

} // namespace kelvo
