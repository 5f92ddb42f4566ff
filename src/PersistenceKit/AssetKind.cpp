/*
 * Gives each asset kind the text it is stored as.
 */
#include "PersistenceKit/AssetKind.h"

#include "PersistenceKit/RawValue.h"

namespace kelvo {

QString rawValue(AssetKind kind)
{
    switch (kind) {
    case AssetKind::image:
        return QStringLiteral("image");
    case AssetKind::drawing:
        return QStringLiteral("drawing");
    case AssetKind::file:
        return QStringLiteral("file");
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // of an unhandled kind.
    return QStringLiteral("file");
}

std::optional<AssetKind> assetKindFromRaw(QStringView raw)
{
    return enumFromRawValue(allAssetKinds, raw);
}

} // namespace kelvo
