#pragma once

#include <QtGlobal>

namespace kelvo {

// Corner radii.
namespace DSRadius {
inline constexpr qreal panel = 18;
inline constexpr qreal row = 13;
inline constexpr qreal card = 14;
inline constexpr qreal bar = 14;
inline constexpr qreal block = 7;
inline constexpr qreal control = 8;
inline constexpr qreal keyCap = 4;
} // namespace DSRadius

// Lengths.
namespace DSSpacing {
inline constexpr qreal unit = 8;
// Also the default of the sidebar width setting.
inline constexpr qreal sidebarWidth = 220;
inline constexpr qreal toolbarInset = 56;
} // namespace DSSpacing

} // namespace kelvo
