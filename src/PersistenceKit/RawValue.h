#pragma once

#include <QStringView>
#include <array>
#include <optional>

namespace kelvo {

// The case of a stored enumeration whose raw value is exactly `raw` (whole
// string, case-sensitive), or none. Each enumeration provides rawValue().
template<typename Enum, std::size_t N>
std::optional<Enum> enumFromRawValue(const std::array<Enum, N> &cases, QStringView raw)
{
    for (Enum value : cases) {
        if (raw == rawValue(value))
            return value;
    }
    return std::nullopt;
}

} // namespace kelvo
