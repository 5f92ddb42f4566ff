#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <optional>

namespace kelvo {

class ModelContext;
class TaskList;
class TaskScope;
class ViewBackground;

// Where the background of a task view is stored and how a choice is made: a
// list keeps its background id in its own record (background records are
// never consulted for lists), every other view in the latest ViewBackground
// record of its view key (TaskScope::backgroundKey()). Main thread only.
namespace BackgroundChoice {

// The list of a list scope among `lists`; null for other scopes and for a
// list that no longer exists.
TaskList *currentList(const TaskScope &scope, const QList<TaskList *> &lists);

// The background id stored for `scope`; none when nothing was chosen or the
// scope's list is gone.
std::optional<QString> currentBackgroundID(
    const TaskScope &scope, const QList<TaskList *> &lists, const QList<ViewBackground *> &viewBackgrounds);
std::optional<QString> currentBackgroundID(const TaskScope &scope, ModelContext &context);

// Whether any list or view background record still holds `id` (exact
// comparison), as the context has them now, unsaved changes included.
bool isPhotoInUse(const std::optional<QString> &id, ModelContext &context);

// Stores `id` (none: the default) as the background of `scope` and saves at
// once; a failed save is logged and stays pending. A list scope whose list is
// gone stores nothing. The own photo the scope used before is deleted when
// nothing uses it any more. False when nothing could be stored.
bool select(const TaskScope &scope, const std::optional<QString> &id, ModelContext &context);

// Bounds of an imported photo.
inline constexpr qint64 maxPhotoBytes = 40 * 1000 * 1000;
inline constexpr int maxPhotoSide = 12000;

// Why an import was refused, with the message shown to the user.
struct ImportFailure
{
    enum class Kind { noView, unreadable, notAnImage, tooLarge, tooManyPixels, saveFailed };
    Kind kind = Kind::unreadable;
    QString message;
};

// Imports the image file at `path` as a new own photo (named by a fresh
// upper-case UUID, bytes kept as they are) and selects it for `scope`. A file
// over maxPhotoBytes, an image over maxPhotoSide pixels on a side, and a file
// that is no readable image are refused before anything is stored. When the
// photo cannot be saved it is dropped from the context again, and so is a
// saved photo that could not be selected: no photo is left behind unused.
std::optional<ImportFailure> importPhoto(const TaskScope &scope, const QString &path, ModelContext &context);

} // namespace BackgroundChoice

} // namespace kelvo
