#pragma once

#include "PersistenceKit/RawValue.h"

#include <QObject>
#include <array>
#include <optional>

namespace kelvo {

namespace TaskNoteLinkStateEnum {
Q_NAMESPACE

// Whether the marker id of a task link was found in its file; stored by its
// name ("resolved", "broken").
enum class TaskNoteLinkState { resolved, broken };
Q_ENUM_NS(TaskNoteLinkState)

} // namespace TaskNoteLinkStateEnum

using TaskNoteLinkStateEnum::TaskNoteLinkState;

inline constexpr std::array<TaskNoteLinkState, 2> allTaskNoteLinkStates { TaskNoteLinkState::resolved,
    TaskNoteLinkState::broken };

// Exact, case-sensitive match of the whole string.
inline std::optional<TaskNoteLinkState> taskNoteLinkStateFromRaw(QStringView raw)
{
    return enumFromRawValue<TaskNoteLinkState>(raw);
}

} // namespace kelvo
