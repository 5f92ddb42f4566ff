/*
 * Loads a local image file with its stored orientation applied; failures give a null image.
 */
#include "DesignSystem/DSImage.h"

#include <QImageReader>
#include <QUrl>

namespace kelvo {

QImage dsImage(const QUrl &fileUrl)
{
    if (!fileUrl.isLocalFile())
        return {};
    QImageReader reader(fileUrl.toLocalFile());
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace kelvo
