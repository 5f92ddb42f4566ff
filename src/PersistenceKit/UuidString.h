#pragma once

#include <QString>
#include <QUuid>
#include <algorithm>
#include <optional>

namespace kelvo {

// The text form of a UUID that the program writes wherever a UUID is shown
// or stored as text (marker ids of task lines, asset file names): upper case,
// without braces, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F". QUuid's own text is
// lower case with braces; never write that form.
//
// Written straight into one string, after `prefix` when one is given: lists
// of thousands of rows make keys ("note:E621…") from record ids, and QUuid's
// text followed by toUpper() and the prefix makes three strings.
inline QString uuidString(const QUuid &uuid, QStringView prefix = {})
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QString text(prefix.size() + 36, Qt::Uninitialized);
    char16_t *out = std::copy_n(prefix.utf16(), prefix.size(), reinterpret_cast<char16_t *>(text.data()));
    const auto put = [&out](quint64 value, int count) {
        for (int shift = 4 * (count - 1); shift >= 0; shift -= 4)
            *out++ = digits[(value >> shift) & 0xF];
    };
    put(uuid.data1, 8);
    *out++ = u'-';
    put(uuid.data2, 4);
    *out++ = u'-';
    put(uuid.data3, 4);
    *out++ = u'-';
    put(uuid.data4[0], 2);
    put(uuid.data4[1], 2);
    *out++ = u'-';
    for (int i = 2; i < 8; ++i)
        put(uuid.data4[i], 2);
    return text;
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
