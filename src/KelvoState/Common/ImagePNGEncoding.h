#pragma once

#include <QByteArray>
#include <optional>

class QImage;

namespace kelvo {

// The PNG file of an image's pixels (a pasted image becomes a note asset this
// way), written with the encoder's defaults: no compression level, no
// interlacing. None when the image is null or cannot be encoded, never an
// empty byte string. Runs on the calling thread and keeps no state.
std::optional<QByteArray> pngData(const QImage &image);

} // namespace kelvo
