#pragma once

#include <QStackedLayout>

namespace kelvo {

// The layout of a small AI button that shows a spinner in its place while a
// request runs: `button`, and a page with a 14 px spinner centred in it.
// It becomes `host`'s layout, and the button and the page the host's
// children. The host sizes itself and the page; the layout only swaps them.
class AIBusyStack final : public QStackedLayout
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AIBusyStack)

public:
    AIBusyStack(QWidget *button, QWidget *host);

    // The spinner's page, for its tooltip or accessible name.
    QWidget *busyPage() const { return m_busyPage; }
    void setBusy(bool busy);
    bool isBusy() const;

private:
    QWidget *m_busyPage = nullptr;
};

} // namespace kelvo
