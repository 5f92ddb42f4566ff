#pragma once

namespace kelvo {

// The two transparent spacers of the toolbar's leading end, which keep its
// buttons in step with the floating sidebar: `toggle` in front of the AI,
// search and sidebar buttons, `create` in front of the new-item button.
//
// With the sidebar hidden both are 8. With it shown, toggle is
// sidebarWidth - 128 - (64 with an AI service, 32 without), at least 8, so
// the buttons end at the same place whether the AI button is there or not;
// create is 56.
struct ToolbarInsets
{
    double toggle = 8;
    double create = 8;

    static ToolbarInsets compute(bool sidebarVisible, double sidebarWidth, bool hasAIService);

    friend bool operator==(const ToolbarInsets &, const ToolbarInsets &) = default;
};

} // namespace kelvo
