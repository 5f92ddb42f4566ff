/*
 * Reads and writes the background id of a task view and brings in new photo files. Each path
 * splits on the scope: a list scope works on its TaskList record, another scope on the
 * ViewBackground record for its key. importPhoto validates the file, saves a photo record and then
 * hands the new id to select, which writes the choice and cleans up the photo it replaced. The
 * records in the ModelContext are the only state shared between the calls, so the write has to
 * come before the check for remaining uses.
 */
#include "KelvoState/TaskViews/BackgroundChoice.h"

#include "KelvoState/TaskViews/BackgroundPhotoStore.h"
#include "KelvoState/Common/TaskScope.h"
#include "PersistenceKit/BackgroundPhoto.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/ViewBackground.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUuid>

namespace kelvo {

namespace {

QString tr(const char *text)
{
    // Translations are looked up under this context name; a text not found there comes back
    // unchanged.
    return QCoreApplication::translate("BackgroundChoice", text);
}

std::optional<BackgroundChoice::ImportFailure> failure(BackgroundChoice::ImportFailure::Kind kind, QString message)
{
    return BackgroundChoice::ImportFailure { kind, std::move(message) };
}

// Whether `scope` has a place to store a choice now.
bool canStore(const TaskScope &scope, ModelContext &context)
{
    // A list scope needs its record to exist still, because the id is kept in it. For other scopes
    // a key is enough, even when no record has been made yet.
    if (scope.kind() == TaskScope::Kind::list)
        return BackgroundChoice::currentList(scope, context.fetch<TaskList>()) != nullptr;
    return scope.backgroundKey().has_value();
}

} // namespace

TaskList *BackgroundChoice::currentList(const TaskScope &scope, const QList<TaskList *> &lists)
{
    if (scope.kind() != TaskScope::Kind::list)
        return nullptr;
    const auto list = std::find_if(
        lists.begin(), lists.end(), [&scope](const TaskList *list) { return list->id() == scope.listID(); });
    return list == lists.end() ? nullptr : *list;
}

std::optional<QString> BackgroundChoice::currentBackgroundID(
    const TaskScope &scope, const QList<TaskList *> &lists, const QList<ViewBackground *> &viewBackgrounds)
{
    if (scope.kind() == TaskScope::Kind::list) {
        const TaskList *list = currentList(scope, lists);
        return list ? list->backgroundID() : std::nullopt;
    }
    const std::optional<QString> key = scope.backgroundKey();
    if (!key)
        return std::nullopt;
    const ViewBackground *record = ViewBackground::current(*key, viewBackgrounds);
    return record ? record->backgroundID() : std::nullopt;
}

std::optional<QString> BackgroundChoice::currentBackgroundID(const TaskScope &scope, ModelContext &context)
{
    return currentBackgroundID(scope, context.fetch<TaskList>(), context.fetch<ViewBackground>());
}

bool BackgroundChoice::isPhotoInUse(const std::optional<QString> &id, ModelContext &context)
{
    // Records without a choice hold an empty optional, which equals an empty `id`. Without this
    // check they would count as users of a photo.
    if (!id)
        return false;
    // A fetch, not a view's live query: it sees the write just made (a new
    // record, the duplicates of a key it deleted) before the event loop turns.
    return context.fetchCount<ViewBackground>(
               { [&id](const ViewBackground &record) { return record.backgroundID() == id; }, {}, {} })
        > 0
        || context.fetchCount<TaskList>({ [&id](const TaskList &list) { return list.backgroundID() == id; }, {}, {} })
        > 0;
}

bool BackgroundChoice::select(const TaskScope &scope, const std::optional<QString> &id, ModelContext &context)
{
    const QList<TaskList *> lists = context.fetch<TaskList>();
    // Read before the write below, which replaces the only trace of the old id.
    const std::optional<QString> previous = currentBackgroundID(scope, lists, context.fetch<ViewBackground>());
    if (TaskList *list = currentList(scope, lists)) {
        list->setBackgroundID(id);
        if (const std::optional<StoreError> error = context.save())
            qCCritical(storeLog, "TaskList background save failed: %s", qUtf8Printable(error->message));
    } else if (const std::optional<QString> key = scope.backgroundKey()) {
        ViewBackground::setBackground(id, *key, context);
    } else {
        return false;
    }
    // Choosing the same id again must not delete its photo, hence the first test. The use check
    // runs after the write, so this scope no longer counts: if two views share a photo and one
    // changes, the other still holds the id and the photo stays.
    if (previous != id && BackgroundPhotoStore::isPhotoID(previous) && !isPhotoInUse(previous, context))
        BackgroundPhotoStore::deletePhoto(previous, context);
    return true;
}

std::optional<BackgroundChoice::ImportFailure> BackgroundChoice::importPhoto(
    const TaskScope &scope, const QString &path, ModelContext &context)
{
    using Kind = ImportFailure::Kind;
    const QString fileName = QFileInfo(path).fileName();
    // Asked before the file is read, so a view that is gone costs no reading and stores no photo.
    if (!canStore(scope, context))
        return failure(Kind::noView, tr("This view can no longer keep a background."));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(Kind::unreadable, tr("“%1” could not be read.").arg(fileName));
    // Checked before readAll so that an oversized file is not loaded into memory. Exactly
    // 40,000,000 bytes pass. The size is tested again after reading, because the file can change
    // in between.
    if (file.size() > maxPhotoBytes)
        return failure(Kind::tooLarge,
            tr("“%1” is larger than 40 MB. Choose a smaller photo.").arg(fileName));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.size() > maxPhotoBytes)
        return failure(Kind::unreadable, tr("“%1” could not be read.").arg(fileName));

    // The header tells the size without decoding the whole photo.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid())
        return failure(Kind::notAnImage, tr("“%1” is not an image Kelvo can show.").arg(fileName));
    // Each side is tested alone: 12000 by 12000 passes, 12001 by 10 is refused.
    if (size.width() > maxPhotoSide || size.height() > maxPhotoSide)
        return failure(Kind::tooManyPixels,
            tr("“%1” is larger than 12,000 pixels on a side. Choose a smaller photo.").arg(fileName));

    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The pointer is kept so that a failed save can take this same record out again.
    BackgroundPhoto *photo = context.insert(std::make_shared<BackgroundPhoto>(name, bytes));
    if (const std::optional<StoreError> error = context.save()) {
        // Not left pending: a later save would store a photo nothing uses.
        context.deleteRecord(photo);
        return failure(Kind::saveFailed, tr("The photo could not be saved: %1").arg(error->message));
    }
    // The photo is saved by now, so undoing it takes deletePhoto, which deletes the record and
    // saves again. On success, select has also removed the scope's former photo if nothing else
    // used it.
    if (!select(scope, BackgroundPhotoStore::photoID(name), context)) {
        BackgroundPhotoStore::deletePhoto(BackgroundPhotoStore::photoID(name), context);
        return failure(Kind::noView, tr("This view can no longer keep a background."));
    }
    return std::nullopt;
}

} // namespace kelvo
