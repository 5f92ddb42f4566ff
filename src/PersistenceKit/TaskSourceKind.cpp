#include "PersistenceKit/TaskSourceKind.h"

#include "PersistenceKit/RawValue.h"

#include <QCoreApplication>

namespace kelvo {

QString rawValue(TaskSourceKind kind)
{
    switch (kind) {
    case TaskSourceKind::local:
        return QStringLiteral("local");
    case TaskSourceKind::microsoft:
        return QStringLiteral("microsoft");
    }
    return QStringLiteral("local");
}

std::optional<TaskSourceKind> taskSourceKindFromRaw(QStringView raw)
{
    return enumFromRawValue(allTaskSourceKinds, raw);
}

TaskSourceKind taskSourceKindOrLocal(QStringView raw)
{
    return taskSourceKindFromRaw(raw).value_or(TaskSourceKind::local);
}

QString displayName(TaskSourceKind kind)
{
    switch (kind) {
    case TaskSourceKind::local:
        return QCoreApplication::translate("TaskSourceKind", "Local");
    case TaskSourceKind::microsoft:
        return QCoreApplication::translate("TaskSourceKind", "Microsoft To Do");
    }
    return {};
}

} // namespace kelvo
