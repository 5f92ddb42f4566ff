#include "PersistenceKit/SyncMonitor.h"

#include <QPointer>
#include <QVariantMap>

namespace kelvo {

SyncMonitor::SyncMonitor(bool cloudKitEnabled, SyncEventSource *source, QObject *parent)
    : QObject(parent)
{
    if (!cloudKitEnabled)
        return; // localOnly for good
    m_status.kind = Status::Kind::idle;
    if (source) {
        // Runs on the thread that emits; the monitor's connection goes when
        // the monitor does.
        connect(source, &SyncEventSource::eventChanged, this, &SyncMonitor::receive, Qt::DirectConnection);
    }
}

void SyncMonitor::receive(const QVariantMap &userInfo)
{
    const QVariant entry = userInfo.value(SyncEventSource::eventKey);
    if (entry.metaType() != QMetaType::fromType<SyncEvent>())
        return;
    const SyncEvent event = entry.value<SyncEvent>();
    const bool running = !event.endDate.has_value();
    // Hand the three values to the main thread; a monitor that is gone by then
    // receives nothing.
    QMetaObject::invokeMethod(
        this, [this, event, running] { handleEvent(event.identifier, running, event.errorDescription); },
        Qt::QueuedConnection);
}

void SyncMonitor::handleEvent(const QUuid &identifier, bool running, const std::optional<QString> &errorText)
{
    if (m_status.kind == Status::Kind::localOnly)
        return;
    if (running)
        m_runningEvents.insert(identifier);
    else
        m_runningEvents.remove(identifier);
    if (errorText) {
        setStatus({ Status::Kind::error, *errorText });
        return;
    }
    setStatus({ m_runningEvents.isEmpty() ? Status::Kind::idle : Status::Kind::syncing, QString() });
}

void SyncMonitor::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = std::move(status);
    Q_EMIT statusChanged(m_status);
}

} // namespace kelvo
