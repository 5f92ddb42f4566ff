#pragma once

#include "KelvoState/Sidebar/SidebarEntry.h"

#include <QPoint>
#include <QWidget>

namespace kelvo {

class SidebarItemRowView;
class SidebarPresenter;

// One row of the sidebar that stands for a smart view, a group or a list:
// the design system's row, plus what the entry asks for: a drag source for
// its payload, a drop target that hands the first dropped text to the
// presenter (outlined in the accent while any text hovers it, whether or not
// the drop will be taken), and a context menu.
//
// The presenter must outlive the row. Main thread only.
class SidebarDropRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarDropRow)

public:
    SidebarDropRow(SidebarPresenter &presenter, QWidget *parent = nullptr);

    // A new state of the same line: updates the row in place, keeping hover.
    // The sidebar also hands a spare row the entry of another line.
    void setEntry(const SidebarEntry &entry);
    const SidebarEntry &entry() const { return m_entry; }
    bool isTargeted() const { return m_targeted; }
    SidebarItemRowView *rowView() const { return m_row; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setTargeted(bool targeted);
    void startDrag(const QPoint &hotSpot);

    SidebarPresenter &m_presenter;
    SidebarEntry m_entry;
    SidebarItemRowView *m_row = nullptr; // child
    QWidget *m_outline = nullptr; // child, over the row
    std::optional<QPoint> m_pressPosition;
    bool m_targeted = false;
};

} // namespace kelvo
