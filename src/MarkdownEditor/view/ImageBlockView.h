#pragma once

#include "DesignSystem/DSAppearance.h"

#include <QRectF>
#include <QUrl>

class QPainter;

namespace kelvo {

// An embedded image, shown in place of its embed line: the picture scaled
// to fit the block (10 px in from every edge), at the left of the line, its
// corners rounded. When there is no file, or it is not an image, a rounded
// grey box across the line says "Missing image". Holds nothing between
// paints but the URL: a rewritten file shows its new picture.
class ImageBlockView
{
public:
    explicit ImageBlockView(QUrl imageUrl)
        : m_imageUrl(std::move(imageUrl))
    { }

    const QUrl &imageUrl() const { return m_imageUrl; }

    // Where the picture goes within rect, or a null rectangle when there is
    // no picture to show (the placeholder is shown instead).
    QRectF imageRect(const QRectF &rect) const;
    bool showsPlaceholder() const;
    // The placeholder's text.
    static QString missingText();

    void paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance) const;

private:
    QUrl m_imageUrl;
};

// Scales an image of pixelSize to fit into box keeping its aspect ratio;
// the result's size only.
QSizeF fitInto(const QSizeF &pixelSize, const QSizeF &box);

} // namespace kelvo
