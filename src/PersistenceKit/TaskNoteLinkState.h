#pragma once

#include <QString>
#include <array>
#include <optional>

namespace kelvo {

// Whether the marker id of a task link was found in its file.
enum class TaskNoteLinkState { resolved, broken };

inline constexpr std::array<TaskNoteLinkState, 2> allTaskNoteLinkStates { TaskNoteLinkState::resolved,
    TaskNoteLinkState::broken };

// "resolved", "broken".
QString rawValue(TaskNoteLinkState state);
// Exact, case-sensitive match of the whole string.
std::optional<TaskNoteLinkState> taskNoteLinkStateFromRaw(QStringView raw);

} // namespace kelvo
