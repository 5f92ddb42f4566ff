#pragma once

#include <QString>
#include <array>
#include <optional>

namespace kelvo {

// Where a task or a list lives. Stored as its raw value in `sourceRaw`.
enum class TaskSourceKind { local, microsoft };

inline constexpr std::array<TaskSourceKind, 2> allTaskSourceKinds { TaskSourceKind::local,
    TaskSourceKind::microsoft };

QString rawValue(TaskSourceKind kind);
// Exact, case-sensitive match of the whole string; anything else gives none.
std::optional<TaskSourceKind> taskSourceKindFromRaw(QStringView raw);
// The stored fallback: microsoft exactly for "microsoft", local for every other
// raw value (also an empty or unrecognised one).
TaskSourceKind taskSourceKindOrLocal(QStringView raw);
// "Local" or "Microsoft To Do".
QString displayName(TaskSourceKind kind);

} // namespace kelvo
