#pragma once

#include "DesignSystem/SidebarSectionHeader.h"

#include <QAbstractButton>

namespace kelvo {

// A sidebar section header as a widget. With an action (setHasAction(true))
// the whole padded, full-width header is a button that emits clicked();
// without one it ignores clicks and reads as plain text.
class SidebarSectionHeaderView final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarSectionHeaderView)

public:
    explicit SidebarSectionHeaderView(QWidget *parent = nullptr);

    void setHeader(const SidebarSectionHeader &header);
    const SidebarSectionHeader &header() const { return m_header; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    SidebarSectionHeader m_header;
};

} // namespace kelvo
