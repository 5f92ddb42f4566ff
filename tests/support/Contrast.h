#pragma once

#include "RingContrast.h"

#include <QColor>
#include <QLabel>
#include <QStringList>

namespace kelvo::test {

// WCAG relative luminance and contrast ratio (1 to 21) of opaque colours.
inline double relativeLuminance(const QColor &color)
{
    return luminance(color.rgb());
}
inline double contrast(const QColor &a, const QColor &b)
{
    return contrast(a.rgb(), b.rgb());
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
