#pragma once

namespace kelvo {

// Registers the design system's embedded resources (symbol SVGs, background
// photographs) under ":/kelvo/designsystem". A static library's resources are
// only linked in when something registers them; every reader calls this
// first. Idempotent and thread-safe.
void dsInitResources();

} // namespace kelvo
