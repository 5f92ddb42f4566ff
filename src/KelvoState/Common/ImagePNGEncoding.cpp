/*
 * Encodes an image as PNG into a byte array in memory, treating a failed write and an empty result
 * alike as no data.
 */
#include "KelvoState/Common/ImagePNGEncoding.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace kelvo {

std::optional<QByteArray> pngData(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace kelvo
