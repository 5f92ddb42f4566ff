/*
 * Builds and mixes colours, and resolves those that depend on the appearance. A DSDynamicColor
 * answers from its provider when it has one and otherwise from its light and dark pair;
 * withAlpha() keeps whichever form the colour has.
 */
#include "DesignSystem/DSDynamicColor.h"

#include <QtMath>

namespace kelvo {

QColor dsHex(quint32 rgb, qreal alpha)
{
    // For 0xDBA57E the red byte is 0xDB, 219, which gives about 0.86.
    return QColor::fromRgbF(float(((rgb >> 16) & 0xff) / 255.0), float(((rgb >> 8) & 0xff) / 255.0),
        float((rgb & 0xff) / 255.0), float(alpha));
}

QColor dsOpacity(QColor color, qreal opacity)
{
    // Multiplies rather than replaces: alpha 0.5 at opacity 0.5 becomes 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor dsBlend(const QColor &from, const QColor &to, qreal fraction)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    // From 0.2 to 0.6 at fraction 0.25 gives 0.3.
    const auto mix = [fraction](float x, float y) { return float(x + (y - x) * fraction); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
        mix(a.alphaF(), b.alphaF()));
}

DSDynamicColor::DSDynamicColor(const QColor &fixed)
    : m_light(fixed)
    , m_dark(fixed)
{ }

DSDynamicColor::DSDynamicColor(const QColor &light, const QColor &dark)
    : m_light(light)
    , m_dark(dark)
{ }

DSDynamicColor DSDynamicColor::fromProvider(Provider provider)
{
    DSDynamicColor color;
    // Equality compares this pointer, so two colours made by separate calls differ even when their
    // functions do the same. The provider must not be empty, as resolve() calls it unchecked.
    color.m_provider = std::make_shared<const Provider>(std::move(provider));
    return color;
}

QColor DSDynamicColor::resolve(const DSAppearance &appearance) const
{
    if (m_provider)
        return (*m_provider)(appearance);
    return appearance.isDark() ? m_dark : m_light;
}

DSDynamicColor DSDynamicColor::withAlpha(qreal alpha) const
{
    if (m_provider) {
        // The lambda holds its own copy of the colour, so it does not depend on this object's
        // lifetime.
        return fromProvider([base = *this, alpha](const DSAppearance &appearance) {
            QColor c = base.resolve(appearance);
            c.setAlphaF(float(alpha));
            return c;
        });
    }
    QColor light = m_light;
    QColor dark = m_dark;
    light.setAlphaF(float(alpha));
    dark.setAlphaF(float(alpha));
    return DSDynamicColor(light, dark);
}

} // namespace kelvo
