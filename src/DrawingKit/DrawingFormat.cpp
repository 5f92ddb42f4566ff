/*
 * Writes a drawing as a compact binary block and reads it back. The block is the magic bytes, the
 * version and the stroke count, then for each stroke a fixed-size header followed by its points.
 * decode() reads the fields in exactly the order encode() writes them, so the two must change
 * together. It gives either a whole drawing or nothing, and checks each count against the bytes
 * left before it reserves room.
 */
#include "DrawingKit/DrawingFormat.h"

#include <QDataStream>
#include <QIODevice>
#include <QRgba64>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace kelvo::DrawingFormat {

namespace {

constexpr char magic[4] = { 'K', 'D', 'R', 'W' };
// Sizes in bytes, for refusing counts that the data cannot hold before
// anything is allocated for them.
constexpr qint64 pointSize = qint64(9) * 8;
// Ink type, four 16-bit colour channels, date, six transform values and the point count: 69 bytes.
// It must follow the header that encode() writes, or the check in decode() goes wrong.
constexpr qint64 strokeHeaderSize = 1 + 4 * 2 + 8 + 6 * 8 + 4;

// Shared by both directions, which must agree on byte order and number width. Other settings here
// would make data already stored unreadable.
void setUp(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_6_4);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

qint64 remaining(const QDataStream &stream, const QByteArray &data)
{
    return data.size() - stream.device()->pos();
}

// Our canvas writes only finite numbers; a NaN or an infinity comes from
// damaged data, and the painter can spend minutes on a line through one.
bool allFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double value) { return std::isfinite(value); });
}

} // namespace

QByteArray encode(const Drawing &drawing)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    setUp(out);
    // Written raw, without the length that QDataStream puts before a byte array, so the block
    // begins with the magic itself.
    out.writeRawData(magic, sizeof magic);
    out << currentVersion << quint32(drawing.strokes.size());
    for (const Stroke &stroke : drawing.strokes) {
        const QRgba64 color = stroke.ink.color.rgba64();
        const QTransform &t = stroke.transform;
        // An invalid date is stored as 0 and so comes back as the start of 1970 in UTC. Only the
        // six affine values of the transform are stored.
        out << quint8(stroke.ink.type) << color.red() << color.green() << color.blue() << color.alpha()
            << qint64(stroke.creationDate.isValid() ? stroke.creationDate.toMSecsSinceEpoch() : 0) << t.m11()
            << t.m12() << t.m21() << t.m22() << t.dx() << t.dy() << quint32(stroke.points.size());
        for (const StrokePoint &p : stroke.points) {
            out << p.location.x() << p.location.y() << p.timeOffset << p.size.width() << p.size.height()
                << p.opacity << p.force << p.azimuth << p.altitude;
        }
    }
    return data;
}

std::optional<Drawing> decode(const QByteArray &data)
{
    QDataStream in(data);
    setUp(in);
    char head[sizeof magic];
    quint16 version = 0;
    quint32 strokeCount = 0;
    // The length is compared first, so that memcmp() never looks at bytes that short input left
    // unset.
    if (in.readRawData(head, sizeof head) != sizeof head || memcmp(head, magic, sizeof magic) != 0)
        return std::nullopt;
    in >> version >> strokeCount;
    // A count of 1000 needs at least 69000 further bytes. The product is taken in 64 bits because
    // it can exceed 32 bits for a large count.
    if (in.status() != QDataStream::Ok || version != currentVersion
        || qint64(strokeCount) * strokeHeaderSize > remaining(in, data))
        return std::nullopt;

    Drawing drawing;
    drawing.strokes.reserve(strokeCount);
    for (quint32 s = 0; s < strokeCount; ++s) {
        quint8 inkType = 0;
        quint16 r = 0, g = 0, b = 0, a = 0;
        qint64 created = 0;
        double m11 = 0, m12 = 0, m21 = 0, m22 = 0, dx = 0, dy = 0;
        quint32 pointCount = 0;
        in >> inkType >> r >> g >> b >> a >> created >> m11 >> m12 >> m21 >> m22 >> dx >> dy >> pointCount;
        if (in.status() != QDataStream::Ok || inkType != quint8(Ink::Type::pen)
            || qint64(pointCount) * pointSize > remaining(in, data) || !allFinite({ m11, m12, m21, m22, dx, dy }))
            return std::nullopt;
        Stroke stroke;
        stroke.ink.color = QColor::fromRgba64(r, g, b, a);
        stroke.creationDate = QDateTime::fromMSecsSinceEpoch(created, Qt::UTC);
        stroke.transform = QTransform(m11, m12, m21, m22, dx, dy);
        stroke.points.reserve(pointCount);
        // The size check above ensures that the data holds all these points, so the stream status
        // is not tested for each one.
        for (quint32 i = 0; i < pointCount; ++i) {
            StrokePoint p;
            double x = 0, y = 0, w = 0, h = 0;
            in >> x >> y >> p.timeOffset >> w >> h >> p.opacity >> p.force >> p.azimuth >> p.altitude;
            if (!allFinite({ x, y, p.timeOffset, w, h, p.opacity, p.force, p.azimuth, p.altitude }))
                return std::nullopt;
            p.location = QPointF(x, y);
            p.size = QSizeF(w, h);
            stroke.points << p;
        }
        drawing.strokes << stroke;
    }
    // Bytes left over after the last stroke also make the data invalid. A drawing without strokes
    // is valid and is just the 10 bytes of magic, version and count.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return drawing;
}

} // namespace kelvo::DrawingFormat
