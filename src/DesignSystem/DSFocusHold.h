#pragma once

class QWidget;

namespace kelvo {

// Enables or disables `control` (QWidget::setEnabled) for a control that is
// off while the work it started runs ("Check for Updates…" during the check,
// "Send" while the feedback goes, an AI button while its request is on its
// way), keeping the keyboard with it.
//
// Qt hands the focus of a widget that is disabled on to the next one in its
// window's Tab order: a row of the settings' pane list, or a link that opens
// the browser. A key pressed next then acts there, and an alert that the
// work raises gives the focus back there when it closes. Disabled here
// instead, a control that has its window's focus (or holds it in a child)
// passes it to a stand-in over its place: a widget without an action of its
// own, a Tab stop just after the control, around which the focus ring stays.
// Enabled again, the control takes the focus back from the stand-in, even
// while another window (an alert) is active; a control still hidden then (a
// spinner stands in its place) takes it once it shows. Where the user moved
// the focus meanwhile, it stays. Either way the stand-in goes.
//
// Main thread only.
void dsSetEnabledKeepingFocus(QWidget *control, bool enabled);

} // namespace kelvo
