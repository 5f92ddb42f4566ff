#pragma once

#include <QObject>
#include <memory>

namespace kelvo {

// The signal side of an AICancellation (a plain value cannot emit).
class AICancellationSignal final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AICancellationSignal)

public:
    AICancellationSignal() = default;

    bool isCancelled() const { return m_cancelled; }
    void cancel();

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

// The switch by which the caller of an AI request cancels it. Copies share
// one switch; a default-made one is a fresh switch that nobody else holds.
// Cancelling aborts the transfer in flight (the server sees the connection
// close) and the request ends with a cancelled TransferError; a request whose
// switch is already off when it starts sends nothing. Cancelling twice, or
// after the request ended, does nothing.
//
// Main thread only, like the requests it cancels.
class AICancellation
{
public:
    AICancellation()
        : m_signal(std::make_shared<AICancellationSignal>())
    { }

    void cancel() const { m_signal->cancel(); }
    bool isCancelled() const { return m_signal->isCancelled(); }

    // Emits cancelled() once, when cancel() is first called.
    const AICancellationSignal *signal() const { return m_signal.get(); }

private:
    std::shared_ptr<AICancellationSignal> m_signal;
};

} // namespace kelvo
