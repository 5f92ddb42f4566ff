#pragma once

#include <QWidget>
#include <functional>

namespace kelvo {

class SyncMonitor;
class SyncStatusIndicator;

// The foot of the sidebar: the sync status (following `monitor`) and, on the
// right, the settings button, under a hairline. The settings button calls
// `openSettings` (nothing when it is empty).
class SidebarFooter final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarFooter)

public:
    SidebarFooter(SyncMonitor *monitor, std::function<void()> openSettings, QWidget *parent = nullptr);

    SyncStatusIndicator *indicator() const { return m_indicator; }
    QWidget *settingsButton() const { return m_settingsButton; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SyncStatusIndicator *m_indicator = nullptr; // child
    QWidget *m_settingsButton = nullptr; // child
};

} // namespace kelvo
