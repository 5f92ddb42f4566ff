#pragma once

#include "PersistenceKit/RawValue.h"

#include <QObject>
#include <array>
#include <optional>

namespace kelvo {

namespace TaskSourceKindEnum {
Q_NAMESPACE

// Where a task or a list lives. Stored by its name ("local", "microsoft") in
// `sourceRaw`.
enum class TaskSourceKind { local, microsoft };
Q_ENUM_NS(TaskSourceKind)

} // namespace TaskSourceKindEnum

using TaskSourceKindEnum::TaskSourceKind;

inline constexpr std::array<TaskSourceKind, 2> allTaskSourceKinds { TaskSourceKind::local,
    TaskSourceKind::microsoft };

// Exact, case-sensitive match of the whole string; anything else gives none.
inline std::optional<TaskSourceKind> taskSourceKindFromRaw(QStringView raw)
{
    return enumFromRawValue<TaskSourceKind>(raw);
}
// The stored fallback: microsoft exactly for "microsoft", local for every other
// raw value (also an empty or unrecognised one).
TaskSourceKind taskSourceKindOrLocal(QStringView raw);
// "Local" or "Microsoft To Do".
QString displayName(TaskSourceKind kind);

} // namespace kelvo
