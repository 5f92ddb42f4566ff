#pragma once

#include "DesignSystem/DSAppearance.h"

#include <QColor>
#include <functional>
#include <memory>

namespace kelvo {

// The sRGB colour laid out as 0xRRGGBB, with the given alpha. Bits above 23
// are ignored.
QColor dsHex(quint32 rgb, qreal alpha = 1.0);

// `color` with its alpha multiplied by `opacity`, as drawing a colour at an
// opacity does.
QColor dsOpacity(QColor color, qreal opacity);

// `from` blended `fraction` of the way toward `to`, every component (alpha
// included) mixed linearly in sRGB.
QColor dsBlend(const QColor &from, const QColor &to, qreal fraction);

// A colour that may differ between the light and the dark appearance. It holds
// a fixed colour, a light/dark pair, or a provider asked on every resolve (the
// desktop accent, which can change while the program runs). Copies are cheap
// and share the provider. Resolve it while painting, never cache the result
// across paints.
class DSDynamicColor
{
public:
    using Provider = std::function<QColor(const DSAppearance &)>;

    // Transparent.
    DSDynamicColor() = default;
    // The same colour in both appearances.
    explicit DSDynamicColor(const QColor &fixed);
    DSDynamicColor(const QColor &light, const QColor &dark);
    // A colour computed from the appearance each time it is resolved.
    static DSDynamicColor fromProvider(Provider provider);

    QColor resolve(const DSAppearance &appearance) const;

    // True when light and dark may resolve differently.
    bool isDynamic() const { return m_provider || m_light != m_dark; }

    // The same colour with its alpha component replaced in both appearances.
    DSDynamicColor withAlpha(qreal alpha) const;

    // Pairs compare by their colours, provider colours by their shared provider.
    friend bool operator==(const DSDynamicColor &, const DSDynamicColor &) = default;

private:
    QColor m_light = Qt::transparent;
    QColor m_dark = Qt::transparent;
    std::shared_ptr<const Provider> m_provider;
};

} // namespace kelvo
