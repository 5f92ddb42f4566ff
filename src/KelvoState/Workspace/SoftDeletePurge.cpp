/*
 * Works out one cutoff instant, runs the same fetch-and-delete pass for tasks and for notes
 * against it, and commits both passes together.
 */
#include "KelvoState/Workspace/SoftDeletePurge.h"

#include "PersistenceKit/Logging.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo {

namespace {

// Deletes the records of type T that went to the Trash before `cutoff`;
// returns how many.
template<typename T>
int deleteTrashedBefore(ModelContext &context, const QDateTime &cutoff)
{
    FetchDescriptor<T> old;
    // The null test has to come first: a record outside the Trash has no date to dereference. The
    // comparison is strict, so a record trashed exactly at the cutoff stays until a later run.
    old.predicate = [&cutoff](const T &record) { return record.deletedAt() && *record.deletedAt() < cutoff; };
    int deleted = 0;
    for (T *record : context.fetch(old)) {
        context.deleteRecord(record);
        ++deleted;
    }
    return deleted;
}

} // namespace

void SoftDeletePurge::purge(ModelContext &context, const QDateTime &now)
{
    const QDateTime cutoff = now.addSecs(-retentionSeconds);
    const int deleted
        = deleteTrashedBefore<TodoTask>(context, cutoff) + deleteTrashedBefore<Note>(context, cutoff);
    if (deleted == 0)
        return;
    if (const std::optional<StoreError> error = context.save())
        qCCritical(storeLog, "Soft-delete purge save failed: %s", qUtf8Printable(error->message));
}

} // namespace kelvo
