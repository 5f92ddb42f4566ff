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
// The size the image is shown at before it is fitted into its block: its
// pixel size, divided by the screen scale a PNG says it was made for (a
// drawing is saved at 2x, 144 dpi). Memoised with the pixel size.
std::optional<QSizeF> shownSize(const QUrl &fileUrl);
// The screen scale a PNG's stored resolution names: 2, 3 or 4 for a
// resolution within half a dot of that many times 72 dpi (the same both
// ways), else 1 (no resolution, 72 or 96 dpi, a 300 dpi scan, not a PNG).
// Reads the chunks before the image data only.
int screenScale(const QString &path);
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
