#pragma once

class QImage;

namespace kelvo::DSBlur {

// One pass of a box blur of `radius` pixels over the alpha channel of an
// ARGB32 (plain or premultiplied) image, horizontally and then vertically;
// the colour channels stay. Three passes come close to a Gaussian blur, which
// is how the soft shadows are made.
void boxBlurAlpha(QImage &image, int radius);

} // namespace kelvo::DSBlur
