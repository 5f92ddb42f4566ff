#pragma once

#include <QPixmap>
#include <QSize>
#include <QUrl>
#include <optional>

namespace kelvo {

// The images the editor shows in place of embed lines. Sizes are read from
// the file's header without decoding it; both sizes and scaled pictures are
// kept per file path and modification time, so a file rewritten in place (a
// drawing saved again) is read again the next time it is shown. Main thread
// only.
namespace BlockImageCache {

// The pixel size of the image in a local file, or none when the file is
// missing or not an image. Memoised; failures are not.
std::optional<QSize> pixelSize(const QUrl &fileUrl);
// The image scaled to size (logical pixels) for a device pixel ratio; a
// null pixmap when it cannot be read.
QPixmap scaled(const QUrl &fileUrl, const QSizeF &size, qreal devicePixelRatio);

// The key the caches use: the path, "|" and the modification time in
// seconds since 1 January 2001 (0 when it cannot be read).
QString key(const QUrl &fileUrl);
// For tests: how many sizes are remembered, and forgetting them all.
int sizeCount();
void clear();

} // namespace BlockImageCache

} // namespace kelvo
