#include "KelvoState/Sidebar/SyncStatusPresentation.h"

namespace kelvo {

SyncStatusPresentation SyncStatusPresentation::of(const SyncMonitor::Status &status, const QString &localOnlyLabel)
{
    // The words and sentences are shown as they stand, like the error's own
    // message. Nothing syncs through iCloud on Linux: the local-only status
    // says so plainly rather than naming a signing the user has no part in.
    switch (status.kind) {
    case SyncMonitor::Status::Kind::localOnly:
        return { QStringLiteral("externaldrive"), localOnlyLabel,
            QStringLiteral("iCloud sync is off — your tasks and notes stay on this computer."), false };
    case SyncMonitor::Status::Kind::idle:
        return { QStringLiteral("checkmark.icloud"), QStringLiteral("Synced"),
            QStringLiteral("All changes are synced with iCloud."), false };
    case SyncMonitor::Status::Kind::syncing:
        return { QStringLiteral("arrow.triangle.2.circlepath.icloud"), QStringLiteral("Syncing…"),
            QStringLiteral("Syncing your changes with iCloud…"), false };
    case SyncMonitor::Status::Kind::error:
        return { QStringLiteral("exclamationmark.icloud"), QStringLiteral("Sync issue"), status.message, true };
    }
    return {};
}

} // namespace kelvo
