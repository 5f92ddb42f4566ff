#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <algorithm>
#include <cmath>

namespace kelvo::test {

// WCAG relative luminance of an sRGB colour.
inline double luminance(QRgb pixel)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

// WCAG contrast of two luminances, and of two colours.
inline double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}
inline double contrast(QRgb a, QRgb b)
{
    return contrast(luminance(a), luminance(b));
}

// What a focus ring changed on screen: two pictures of the same window, one
// with the ring and one without, compared around `control` (its rectangle in
// the pictures' pixels). The ring's pixels are those that changed; it is
// seen where they changed by 3:1 or more, as a ring must contrast with what
// it is drawn over. A ring as faint as its surroundings changes many pixels
// a little and none by 3:1.
struct RingChange
{
    int changed = 0; // pixels that differ at all
    int strong = 0; // pixels that changed by 3:1 or more
    int perimeter = 0; // of the control, in pixels

    // A band at least a pixel and a half wide all round the control (or just
    // inside its edge) that contrasts 3:1 with what it covers.
    bool isSeen() const { return strong >= perimeter * 3 / 2; }
    QString describe() const
    {
        return QStringLiteral("%1 of %2 changed pixels at 3:1 or more, %3 needed")
            .arg(strong)
            .arg(changed)
            .arg(perimeter * 3 / 2);
    }
};

inline RingChange ringChange(const QImage &without, const QImage &with, const QRect &control)
{
    RingChange change;
    change.perimeter = 2 * (control.width() + control.height());
    const QRect area = control.adjusted(-8, -8, 8, 8) & without.rect() & with.rect();
    const QImage a = without.convertToFormat(QImage::Format_RGB32);
    const QImage b = with.convertToFormat(QImage::Format_RGB32);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb before = a.pixel(x, y);
            const QRgb after = b.pixel(x, y);
            if (before == after)
                continue;
            ++change.changed;
            if (contrast(before, after) >= 3.0)
                ++change.strong;
        }
    }
    return change;
}

} // namespace kelvo::test
