#pragma once

#include <QString>
#include <QUuid>

namespace kelvo {

// The text form of a UUID that the program writes wherever a UUID is shown
// or stored as text (marker ids of task lines, asset file names): upper case,
// without braces, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F". QUuid's own text is
// lower case with braces; never write that form.
inline QString uuidString(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace kelvo
