#pragma once

#include "DesignSystem/TaskCard.h"

namespace kelvo {

// The card of one task on the week board: the completion button, the title
// (at most three lines) and the star on top, every secondary datum in one
// meta line below. It has no badge and no prominent title, and always a star.
class TaskCardCompact final : public TaskCard
{
public:
    explicit TaskCardCompact(TaskCardData data = {})
        : TaskCard(std::move(data), TaskCardStyle::Compact)
    {
        this->data.hasStar = true;
        this->data.badge.reset();
        this->data.isProminent = false;
    }
};

} // namespace kelvo
