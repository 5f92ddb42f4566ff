#pragma once

#include "KelvoState/Sidebar/SyncStatusPresentation.h"

#include <QAbstractButton>
#include <QPointer>

namespace kelvo {

class PopoverFrame;

// The sync status in the sidebar footer: an icon and a word (SyncStatus-
// Presentation) in the colour of the surrounding view, with the detail
// sentence as tooltip. A click opens a popover with the word and the detail
// (selectable), which follows status changes while it is open.
class SyncStatusIndicator final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncStatusIndicator)

public:
    explicit SyncStatusIndicator(const QString &localOnlyLabel, QWidget *parent = nullptr);

    void setStatus(const SyncMonitor::Status &status);
    const SyncStatusPresentation &presentation() const { return m_shown; }
    // The open detail popover, or null.
    PopoverFrame *detailPopover() const;
    void showDetail();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fillDetail();

    QString m_localOnlyLabel;
    SyncMonitor::Status m_status;
    SyncStatusPresentation m_shown;
    QPointer<PopoverFrame> m_popover; // deletes itself when closed
    QPointer<QWidget> m_detail; // inside m_popover
};

} // namespace kelvo
