/*
 * Checks that pngData() turns an image into PNG bytes that decode to the same pixels, transparency
 * included, and that an image without pixels gives no data at all.
 */
#include "KelvoState/Common/ImagePNGEncoding.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace kelvo;

namespace {

const QByteArray kSignature = QByteArray::fromHex("89504e470d0a1a0a");

QImage sample()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 255, 0, 128));
    // Fully transparent, yet still blue. ARGB32 keeps colour and alpha apart, so the exact
    // comparison would fail if the encoder went through a premultiplied format, where alpha 0
    // wipes out the colour.
    image.setPixel(2, 0, qRgba(0, 0, 255, 0));
    image.setPixel(0, 1, qRgba(10, 20, 30, 255));
    image.setPixel(1, 1, qRgba(250, 250, 250, 255));
    image.setPixel(2, 1, qRgba(0, 0, 0, 255));
    return image;
}

} // namespace

class TestImagePNG : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pixelsSurviveTheRoundTrip()
    {
        const QImage image = sample();
        const std::optional<QByteArray> png = pngData(image);
        QVERIFY(png);
        QVERIFY(png->startsWith(kSignature));
        // The decoder may choose another pixel format, so the result is brought back to ARGB32
        // before it is compared.
        const QImage decoded = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(decoded.size(), image.size());
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(decoded.pixel(x, y), image.pixel(x, y));
        }
    }

    void anImageReadFromAnotherFormatBecomesPNG()
    {
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(sample().convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP"));
        const QImage fromBMP = QImage::fromData(bmp, "BMP");
        QVERIFY(!fromBMP.isNull());
        const std::optional<QByteArray> png = pngData(fromBMP);
        QVERIFY(png);
        QVERIFY(png->startsWith(kSignature));
        QCOMPARE(QImage::fromData(*png).pixel(2, 1), fromBMP.pixel(2, 1));
    }

    void aNullImageGivesNothing()
    {
        QCOMPARE(pngData(QImage()), std::nullopt);
        // Qt treats an image with a width of 0 as null whatever its height, so both calls take the
        // same path.
        QCOMPARE(pngData(QImage(0, 5, QImage::Format_ARGB32)), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestImagePNG)
#include "tst_imagepng.moc"
