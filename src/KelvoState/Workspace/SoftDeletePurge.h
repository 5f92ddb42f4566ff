#pragma once

#include <QtGlobal>

class QDateTime;

namespace kelvo {

class ModelContext;

// Empties the Trash of what has been in it too long: once at launch, before
// the workspace exists, tasks and notes whose deletedAt lies more than 30
// days (2,592,000 s) before `now` are deleted from the store, their steps,
// attachments and assets with them. Saves once, and only when it deleted
// something; a failed save is logged ("store") and start-up goes on.
class SoftDeletePurge
{
public:
    static constexpr qint64 retentionSeconds = 30 * 86'400;

    static void purge(ModelContext &context, const QDateTime &now);
};

} // namespace kelvo
