#pragma once

#include <QColor>
#include <QLabel>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace kelvo::test {

// WCAG relative luminance of an opaque sRGB colour.
inline double relativeLuminance(const QColor &color)
{
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// WCAG contrast ratio of two opaque colours: 1 to 21.
inline double contrast(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The visible, enabled labels under `root` whose text keeps less than
// `least` against `background`, each named with its colour and contrast.
inline QStringList illegibleLabels(const QWidget &root, const QColor &background, double least = 4.5)
{
    QStringList faults;
    for (const QLabel *label : root.findChildren<QLabel *>()) {
        if (!label->isVisibleTo(&root) || !label->isEnabled() || label->text().isEmpty())
            continue;
        const QColor text = label->palette().color(label->foregroundRole());
        if (const double ratio = contrast(text, background); ratio < least)
            faults << QStringLiteral("“%1” in %2: %3:1").arg(label->text().left(40), text.name()).arg(ratio, 0, 'f', 2);
    }
    return faults;
}

} // namespace kelvo::test
