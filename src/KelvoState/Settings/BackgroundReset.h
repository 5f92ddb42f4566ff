#pragma once

#include "PersistenceKit/StoreError.h"

#include <QList>
#include <optional>

namespace kelvo {

class ModelContext;
class TaskList;
class ViewBackground;

// "Reset All" of the appearance settings: every task view back to its plain
// background, and the user's own background photos deleted.
namespace BackgroundReset {

// Whether any view has a background of its own: a view background record
// with a background id, or a list with one. Own photos that no view uses do
// not count.
bool canReset(const QList<ViewBackground *> &viewBackgrounds, const QList<TaskList *> &lists);

// Deletes every ViewBackground and BackgroundPhoto record, clears the
// background of every list that has one, and saves the context.
//
// When the save fails, the error is returned and the reset is undone in the
// context: lists get their backgrounds back and the deleted records are put
// back as new records with the same fields and photo bytes, so no later save
// (started for anything else) deletes the user's photos. Other changes that
// were pending before stay pending.
std::optional<StoreError> resetAll(ModelContext &context);

} // namespace BackgroundReset

} // namespace kelvo
