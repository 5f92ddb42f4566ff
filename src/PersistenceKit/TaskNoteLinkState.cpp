/*
 * Turns the link state into its stored name, whose spelling must match what the parsing side
 * accepts, or a saved broken link would read back as resolved.
 */
#include "PersistenceKit/TaskNoteLinkState.h"

#include "PersistenceKit/RawValue.h"

namespace kelvo {

QString rawValue(TaskNoteLinkState state)
{
    return state == TaskNoteLinkState::broken ? QStringLiteral("broken") : QStringLiteral("resolved");
}

std::optional<TaskNoteLinkState> taskNoteLinkStateFromRaw(QStringView raw)
{
    return enumFromRawValue(allTaskNoteLinkStates, raw);
}

} // namespace kelvo
