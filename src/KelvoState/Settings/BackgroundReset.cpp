/*
 * Tells whether any view or list carries a background id, and clears those ids together with the
 * stored photos. The reset runs in three stages on one context: note and change each record, save
 * once, and after a failed save rebuild the former state from the notes. The notes are locals, so
 * the undo is possible only within the same call.
 */
#include "KelvoState/Settings/BackgroundReset.h"

#include "PersistenceKit/BackgroundPhoto.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/ViewBackground.h"

namespace kelvo {

bool BackgroundReset::canReset(const QList<ViewBackground *> &viewBackgrounds, const QList<TaskList *> &lists)
{
    // The lists are searched only when no view record has an id; with both arguments empty the
    // answer is false.
    return std::any_of(viewBackgrounds.begin(), viewBackgrounds.end(),
               [](const ViewBackground *view) { return view->backgroundID().has_value(); })
        || std::any_of(
            lists.begin(), lists.end(), [](const TaskList *list) { return list->backgroundID().has_value(); });
}

std::optional<StoreError> BackgroundReset::resetAll(ModelContext &context)
{
    struct ViewCopy
    {
        QString key;
        std::optional<QString> backgroundID;
        QDateTime updatedAt;
    };
    struct PhotoCopy
    {
        QString name;
        std::optional<QByteArray> data;
        QDateTime createdAt;
    };
    QList<ViewCopy> views;
    QList<PhotoCopy> photos;
    // Lists are changed, not deleted, so a pointer is enough to reach them again. Only those that
    // had a background are noted, and the undo leaves the others alone.
    QList<std::pair<TaskList *, QString>> lists;

    for (ViewBackground *view : context.fetch<ViewBackground>()) {
        views.append({ view->key(), view->backgroundID(), view->updatedAt() });
        context.deleteRecord(view);
    }
    for (TaskList *list : context.fetch<TaskList>()) {
        if (const std::optional<QString> background = list->backgroundID()) {
            lists.append({ list, *background });
            list->setBackgroundID(std::nullopt);
        }
    }
    for (BackgroundPhoto *photo : context.fetch<BackgroundPhoto>()) {
        // The bytes are read before the record goes, for the undo below.
        photos.append({ photo->name(), photo->data(), photo->createdAt() });
        context.deleteRecord(photo);
    }

    std::optional<StoreError> error = context.save();
    if (!error)
        return std::nullopt;

    // The undo changes the context without saving it, so its result waits there for the next save.
    for (const auto &[list, background] : std::as_const(lists))
        list->setBackgroundID(background);
    for (const ViewCopy &view : std::as_const(views)) {
        ViewBackground *restored = context.insert(std::make_shared<ViewBackground>(view.key, view.backgroundID));
        restored->setUpdatedAt(view.updatedAt);
    }
    for (const PhotoCopy &photo : std::as_const(photos)) {
        BackgroundPhoto *restored = context.insert(std::make_shared<BackgroundPhoto>(photo.name, photo.data));
        restored->setCreatedAt(photo.createdAt);
    }
    return error;
}

} // namespace kelvo
