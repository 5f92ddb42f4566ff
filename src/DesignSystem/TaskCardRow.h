#pragma once

#include "DesignSystem/TaskCard.h"

namespace kelvo {

// The card of one task in a task list: the completion button at the leading
// edge, the title (no line limit) with the meta line below it, a flexible
// gap, the trailing group (badge, reminder bell, detail) and, when the caller
// handles it, the star button.
class TaskCardRow final : public TaskCard
{
public:
    explicit TaskCardRow(TaskCardData data = {})
        : TaskCard(std::move(data), TaskCardStyle::Row)
    { }
};

} // namespace kelvo
