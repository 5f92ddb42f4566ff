#pragma once

#include <QtCore/QString>
#include <optional>

namespace kelvo {

// What the host tells the editor about the task behind a task line, for the
// card the editor draws around the line: the detail text at the card's right
// end, the list named on its meta line ("Tasks", the inbox, when none), whether the task
// has attachments or repeats, and whether it is important (a filled star).
struct TaskBlockMetadata
{
    std::optional<QString> detail;
    std::optional<QString> listName;
    bool hasAttachment = false;
    bool hasRepeat = false;
    bool isImportant = false;

    friend bool operator==(const TaskBlockMetadata &, const TaskBlockMetadata &) = default;
};

} // namespace kelvo
