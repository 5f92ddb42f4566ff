#pragma once

#include <QFont>

namespace kelvo {

// The system font at the design's sizes. Sizes are device-independent pixels,
// so the layout keeps its proportions whatever the desktop's point size; the
// family is the application's font.
namespace DSFont {
QFont system(int pixelSize, QFont::Weight weight = QFont::Normal);

QFont badge(); // 10 regular: badges, key caps, sidebar counts
QFont largeTitle(); // 22 bold
QFont title(); // 21 bold
QFont rowLabel(); // 13 medium: sidebar row labels
QFont body(); // 13 regular: task titles
QFont sectionLabel(); // 11 bold
QFont sectionHeader(); // 11 semibold: sidebar section headers
QFont caption(); // 11 regular: task card meta lines
} // namespace DSFont

} // namespace kelvo
