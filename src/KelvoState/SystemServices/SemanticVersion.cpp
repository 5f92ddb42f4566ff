#include "KelvoState/SystemServices/SemanticVersion.h"

#include <QList>
#include <limits>

namespace kelvo {

namespace {

// A base-10 64-bit integer: an optional "+" or "-", then one or more digits
// and nothing else; none on overflow.
std::optional<qint64> parseInteger(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Accumulated as a negative number, whose range reaches one further.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == lowest)
        return std::nullopt;
    return -value;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() < 1 || parts.size() > 3)
        return std::nullopt;
    qint64 values[3] = { 0, 0, 0 };
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const std::optional<qint64> value = parseInteger(parts[i]);
        if (!value || *value < 0)
            return std::nullopt;
        values[i] = *value;
    }
    return SemanticVersion { values[0], values[1], values[2] };
}

} // namespace kelvo
