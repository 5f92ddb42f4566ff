#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace kelvo {

// The text form of a UUID that the program writes wherever a UUID is shown
// or stored as text (marker ids of task lines, asset file names): upper case,
// without braces, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F". QUuid's own text is
// lower case with braces; never write that form.
inline QString uuidString(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

// Reads a UUID from its hyphenated 36-character text, in either case; none for
// every other text (braces, missing hyphens, other lengths).
inline std::optional<QUuid> uuidFromString(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return uuid;
}

} // namespace kelvo
