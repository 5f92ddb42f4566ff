#pragma once

#include <QObject>

class QSocketNotifier;

namespace kelvo {

// Turns SIGTERM, SIGINT and SIGHUP (a session ending, a terminal's Ctrl+C)
// into an orderly QCoreApplication::quit(), so that the store's pending
// changes, the settings and the window's place are written as on a normal
// quit. The handler only writes one byte to a socket pair; the quit runs in
// the event loop. One instance, made after the application object.
class TerminationSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

private:
    QSocketNotifier *m_notifier = nullptr; // child
};

} // namespace kelvo
