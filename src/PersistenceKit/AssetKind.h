#pragma once

#include <QString>
#include <array>
#include <optional>

namespace kelvo {

// The kind of a note asset and of a task attachment. Each record that stores
// a kind applies its own fallback to a raw value that names no kind
// (`Asset`: image, `TaskAttachment`: file).
enum class AssetKind { image, drawing, file };

inline constexpr std::array<AssetKind, 3> allAssetKinds { AssetKind::image, AssetKind::drawing,
    AssetKind::file };

// "image", "drawing", "file".
QString rawValue(AssetKind kind);
// Exact, case-sensitive match of the whole string.
std::optional<AssetKind> assetKindFromRaw(QStringView raw);

} // namespace kelvo
