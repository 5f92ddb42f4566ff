#pragma once

class QAbstractButton;
class QKeyEvent;

namespace kelvo {

// Return (or the keypad's Enter) without other modifiers clicks `button` and
// takes the event; true when it did. For buttons drawn as a link or a row,
// which act on Return as they do on Space; a push button in a dialog has
// Return for the dialog's default instead.
bool dsClickOnReturn(QAbstractButton *button, QKeyEvent *event);

} // namespace kelvo
