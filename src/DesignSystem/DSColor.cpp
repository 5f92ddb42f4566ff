#include "DesignSystem/DSColor.h"

namespace kelvo {

namespace {
DSDynamicColor pair(quint32 light, quint32 dark)
{
    return DSDynamicColor(dsHex(light), dsHex(dark));
}

QColor black(qreal alpha)
{
    return dsHex(0x000000, alpha);
}

QColor white(qreal alpha)
{
    return dsHex(0xFFFFFF, alpha);
}
} // namespace

#define KELVO_TOKEN(name, ...)                                                                               \
    const DSDynamicColor &name()                                                                             \
    {                                                                                                        \
        static const DSDynamicColor token = __VA_ARGS__;                                                     \
        return token;                                                                                        \
    }

namespace DSNSColor {
KELVO_TOKEN(secondaryBackground, pair(0xF2F1EE, 0x1F1F21))
KELVO_TOKEN(contentBackground, pair(0xFBFAF7, 0x242426))
KELVO_TOKEN(textPrimary, pair(0x1D1D1F, 0xF5F5F7))
KELVO_TOKEN(textSecondary, pair(0x5E5E62, 0xC2C2C7))
// Over a photograph the muted grey cannot keep text legible (in the light
// appearance not even against white): it takes the secondary grade there.
KELVO_TOKEN(textMuted, DSDynamicColor::fromProvider([](const DSAppearance &appearance) {
    return (appearance.isOverImage() ? pair(0x5E5E62, 0xC2C2C7) : pair(0x8F8F94, 0x8D8D93)).resolve(appearance);
}))
KELVO_TOKEN(separator, DSDynamicColor(black(0.095), white(0.10)))
KELVO_TOKEN(separatorStrong, DSDynamicColor(black(0.18), white(0.22)))
KELVO_TOKEN(checkboxBorder, DSDynamicColor(black(0.35), white(0.40)))
// Over a photograph cards are nearly opaque, so their text keeps its
// contrast over dark and busy pictures.
KELVO_TOKEN(cardBackground, DSDynamicColor::fromProvider([](const DSAppearance &appearance) {
    return appearance.isOverImage() ? DSDynamicColor(white(0.9), dsHex(0x2C2C30, 0.9)).resolve(appearance)
                                    : DSDynamicColor(white(0.72), dsHex(0x2C2C30, 0.85)).resolve(appearance);
}))
KELVO_TOKEN(cardBorder, DSDynamicColor(black(0.06), white(0.12)))
KELVO_TOKEN(taskBlockBackground, DSDynamicColor(white(0.90), dsHex(0x787880, 0.14)))
KELVO_TOKEN(taskBlockBorder, DSDynamicColor(black(0.07), white(0.07)))
} // namespace DSNSColor

namespace DSColor {
const DSDynamicColor &secondaryBackground()
{
    return DSNSColor::secondaryBackground();
}
const DSDynamicColor &contentBackground()
{
    return DSNSColor::contentBackground();
}
KELVO_TOKEN(windowBackground, pair(0xF5F4F1, 0x1F1F21))
const DSDynamicColor &textPrimary()
{
    return DSNSColor::textPrimary();
}
const DSDynamicColor &textSecondary()
{
    return DSNSColor::textSecondary();
}
const DSDynamicColor &textMuted()
{
    return DSNSColor::textMuted();
}
const DSDynamicColor &separator()
{
    return DSNSColor::separator();
}
const DSDynamicColor &separatorStrong()
{
    return DSNSColor::separatorStrong();
}
const DSDynamicColor &cardBackground()
{
    return DSNSColor::cardBackground();
}
const DSDynamicColor &cardBorder()
{
    return DSNSColor::cardBorder();
}
KELVO_TOKEN(destructive, pair(0xC93A31, 0xCF3D35))
KELVO_TOKEN(destructiveText, pair(0xC0352C, 0xFF7B72))
// In the dark appearance the card is lighter than every surface it may cover,
// dimmed or not.
KELVO_TOKEN(modalBackground, pair(0xFFFFFF, 0x313135))
// Light: dark enough that where the white fill meets a light colour, the
// edge itself stands 3:1 against it.
KELVO_TOKEN(modalBorder, pair(0x48484C, 0x7A7A80))
KELVO_TOKEN(modalScrim, DSDynamicColor(black(0.30), black(0.50)))
KELVO_TOKEN(sidebarBackground, DSDynamicColor(dsHex(0x1B1D20)))
KELVO_TOKEN(sidebarText, DSDynamicColor(dsHex(0xF2F2F4)))
KELVO_TOKEN(sidebarTextSecondary, DSDynamicColor(dsHex(0x9A9AA1)))
KELVO_TOKEN(sidebarField, DSDynamicColor(dsHex(0x2B2D31)))
KELVO_TOKEN(sidebarBorder, DSDynamicColor(white(0.10)))
KELVO_TOKEN(sidebarGuide, DSDynamicColor(white(0.07)))
KELVO_TOKEN(sidebarCountFill, DSDynamicColor(white(0.06)))
} // namespace DSColor

#undef KELVO_TOKEN

namespace DSPalette {
QColor orange()
{
    return dsHex(0xDBA57E);
}
QColor purple()
{
    return dsHex(0xA9A3CB);
}
QColor red()
{
    return dsHex(0xCF9496);
}
QColor teal()
{
    return dsHex(0x7FB5B1);
}
QColor green()
{
    return dsHex(0x95BB9C);
}
} // namespace DSPalette

} // namespace kelvo
