#pragma once

class QWidget;

namespace kelvo {

// Shows or hides `widget`. Hidden while it holds its window's keyboard focus
// (itself or a widget inside it), it first hands the focus to `taker`, the
// control that stands in its place: a button that goes once it has done its
// work (Clear, Reset, Remove), or one of two controls shown in turn (a
// button and the field it becomes). Qt would pass the focus on down the
// window's Tab chain instead, to a control the user is not looking at, and
// scroll to it. `taker` must be shown and enabled by then; null hands the
// focus to nothing.
void setVisibleHandingOverFocus(QWidget *widget, bool visible, QWidget *taker);

// Whether `widget` or a widget inside it is its window's focus widget (also
// while a menu or popup of the window has the keyboard).
bool holdsWindowFocus(const QWidget *widget);

} // namespace kelvo
