/*
 * Computes the spacer widths: a shown sidebar of 220 gives a toggle of 60 without an AI service
 * and 28 with one.
 */
#include "KelvoViews/Shell/ToolbarInsets.h"

#include <algorithm>

namespace kelvo {

ToolbarInsets ToolbarInsets::compute(bool sidebarVisible, double sidebarWidth, bool hasAIService)
{
    if (!sidebarVisible)
        return { 8, 8 };
    const double buttons = hasAIService ? 64 : 32;
    return { std::max(8.0, sidebarWidth - 128 - buttons), 56 };
}

} // namespace kelvo
