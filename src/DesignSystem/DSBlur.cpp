/*
 * Blurs an image's alpha channel in place, rows first and then columns of the result. A running
 * sum over a copy of the line makes the cost per pixel independent of the radius.
 */
#include "DesignSystem/DSBlur.h"

#include <QImage>
#include <vector>

namespace kelvo::DSBlur {

void boxBlurAlpha(QImage &image, int radius)
{
    const int w = image.width();
    const int h = image.height();
    // The copy keeps the source values readable while the output overwrites them; the longer side
    // fits both directions.
    std::vector<int> line(size_t(qMax(w, h)));
    // One detach, then plain pointer arithmetic: scanLine() per pixel checks
    // for sharing every time and made large shadows slow.
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const auto alphaAt = [bits, stride](int x, int y) -> uchar & { return bits[y * stride + x * 4 + 3]; };
    for (int pass = 0; pass < 2; ++pass) {
        const bool horizontal = pass == 0;
        const int n = horizontal ? w : h;
        const int m = horizontal ? h : w;
        for (int j = 0; j < m; ++j) {
            for (int i = 0; i < n; ++i)
                line[size_t(i)] = horizontal ? alphaAt(i, j) : alphaAt(j, i);
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += line[size_t(qBound(0, i, n - 1))];
            for (int i = 0; i < n; ++i) {
                uchar &out = horizontal ? alphaAt(i, j) : alphaAt(j, i);
                out = uchar(sum / (2 * radius + 1));
                sum += line[size_t(qBound(0, i + radius + 1, n - 1))] - line[size_t(qBound(0, i - radius, n - 1))];
            }
        }
    }
}

} // namespace kelvo::DSBlur
