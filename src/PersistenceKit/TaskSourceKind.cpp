/*
 * Reads a stored source name with a fallback and gives each source its translatable label.
 */
#include "PersistenceKit/TaskSourceKind.h"

#include <QCoreApplication>

namespace kelvo {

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
    // Reached only by a value outside the enumerators, which gets an empty label.
    return {};
}

} // namespace kelvo
