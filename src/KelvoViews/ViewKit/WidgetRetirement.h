#pragma once

class QWidget;

namespace kelvo {

// Takes `widget` off the screen now and deletes it once control is back in
// the event loop: for a widget whose own event or signal may be what led to
// its removal (a row clicked that opens another screen, a button that closes
// the panel it sits in). Deleted at once, it would free the object whose
// handler is still running, and that handler would go on in freed memory.
//
// Now, in this order: the keyboard focus, when it is in `widget`, is cleared
// (the caller gives it to what stands in its place; Qt would pass it on down
// the window's Tab chain, to a control the user is not looking at); the
// widget is hidden, so that it is not painted again; it is disabled, so that
// nothing gives it the keyboard or the pointer meanwhile (a focus request of
// its own, a timer); and it is taken out of the layout that placed it. It
// stays a child of its parent until it goes, so that a handler still running
// in it finds its window, and it goes with its parent at the latest. It still
// hears the signals it is connected to until it goes.
//
// The caller drops every pointer it keeps to `widget`. A widget that runs an
// event loop of its own at the time (a menu's exec()) may be deleted by that
// loop, before its exec() returns: call this only where no such loop runs in
// `widget`. Null does nothing. Main thread only.
void retireWidget(QWidget *widget);

} // namespace kelvo
