#pragma once

#include <QPointer>

class QBoxLayout;
class QWidget;

namespace kelvo {

class TaskDetailPanelFactory;
class TodoTask;

// Keeps the detail panel that a board shows at the end of its row layout:
// one panel for the selected task, made by the factory (or handed the new
// task, when the factory can show it in the same panel) when the task
// changes, and removed when none is selected. A panel that goes leaves the
// layout at once and is deleted once control is back in the event loop
// (retireWidget): its own Close button may be what removed it. Without a
// factory it shows nothing. The factory, layout and owner must outlive the
// host.
class TaskDetailPanelHost
{
public:
    TaskDetailPanelHost(TaskDetailPanelFactory *factory, QBoxLayout &layout, QWidget &owner)
        : m_factory(factory)
        , m_layout(layout)
        , m_owner(owner)
    { }

    // Shows the panel of `task`, or none for null. Returns true when a panel
    // that was shown has gone.
    bool show(TodoTask *task);
    // The panel shown; null when none.
    QWidget *panel() const { return m_panel; }

private:
    TaskDetailPanelFactory *m_factory = nullptr; // not owned, may be null
    QBoxLayout &m_layout;
    QWidget &m_owner;
    QPointer<QWidget> m_panel;
    const void *m_panelTask = nullptr; // the task m_panel was made for
};

} // namespace kelvo
