#pragma once

#include <QStringView>
#include <compare>
#include <optional>

namespace kelvo {

// A version number of one to three dot-separated decimal parts, ordered part
// by part: 1.2 equals 1.2.0, and 1.10 is greater than 1.9.
struct SemanticVersion
{
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;

    // Reads "1", "1.2" or "1.2.3". Each part is an optional sign and decimal
    // digits that fit into 64 bits and are not negative ("01" and "+1" read
    // as 1). Nothing is trimmed, so " 1.2", "v1.2", "1.2-beta", "1..2",
    // "1.2." and "1.2.3.4" read as none.
    static std::optional<SemanticVersion> parse(QStringView text);

    friend bool operator==(const SemanticVersion &, const SemanticVersion &) = default;
    friend auto operator<=>(const SemanticVersion &, const SemanticVersion &) = default;
};

} // namespace kelvo
