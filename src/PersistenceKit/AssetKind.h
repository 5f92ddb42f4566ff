#pragma once

#include "PersistenceKit/RawValue.h"

#include <QObject>
#include <array>
#include <optional>

namespace kelvo {

namespace AssetKindEnum {
Q_NAMESPACE

// The kind of a note asset and of a task attachment, stored by its name
// ("image", "drawing", "file"). Each record that stores a kind applies its own
// fallback to a raw value that names no kind (`Asset`: image,
// `TaskAttachment`: file).
enum class AssetKind { image, drawing, file };
Q_ENUM_NS(AssetKind)

} // namespace AssetKindEnum

using AssetKindEnum::AssetKind;

inline constexpr std::array<AssetKind, 3> allAssetKinds { AssetKind::image, AssetKind::drawing,
    AssetKind::file };

// Exact, case-sensitive match of the whole string.
inline std::optional<AssetKind> assetKindFromRaw(QStringView raw)
{
    return enumFromRawValue<AssetKind>(raw);
}

} // namespace kelvo
