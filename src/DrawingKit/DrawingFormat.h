#pragma once

#include "DrawingKit/Drawing.h"

#include <QByteArray>
#include <optional>

// The stored form of a drawing (a note asset's drawing data). Binary, big
// endian, versioned:
//
//   "KDRW"  u16 version (1)  u32 stroke count, then per stroke:
//     u8 ink type (0 = pen)  u16×4 ink colour (RGBA, 16 bits each)
//     i64 creation date (ms since the epoch, UTC)
//     f64×6 transform (m11 m12 m21 m22 dx dy)
//     u32 point count, then per point f64×9:
//       x y timeOffset width height opacity force azimuth altitude
//
// Decoding what encoding wrote gives an equal drawing, and encoding that
// again gives the same bytes. A later version may only add to this layout
// and raise the version; data of an unknown version does not decode.
namespace kelvo::DrawingFormat {

inline constexpr quint16 currentVersion = 1;

QByteArray encode(const Drawing &drawing);
// None for data that is not a whole drawing of a known version (wrong
// magic, unknown version or ink, counts beyond the data, bytes left over, a
// number that is not finite).
std::optional<Drawing> decode(const QByteArray &data);

} // namespace kelvo::DrawingFormat
