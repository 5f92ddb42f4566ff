#pragma once

#include <functional>

class QWidget;

namespace kelvo {

// Calls `then` once, from the event loop, right after `window` has painted
// for the first time. Nothing is called when the window goes away first.
void afterFirstPaint(QWidget *window, std::function<void()> then);

} // namespace kelvo
