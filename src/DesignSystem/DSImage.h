#pragma once

#include <QImage>

class QUrl;

namespace kelvo {

// The image in the file at `fileUrl`, or a null image when the URL is not a
// local file or the file cannot be read as an image.
QImage dsImage(const QUrl &fileUrl);

} // namespace kelvo
