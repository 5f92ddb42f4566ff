#pragma once

#include "KelvoState/LinkedFolders/LinkedFoldersState.h"

class QWidget;

namespace kelvo {

class DSAlert;

// The one question asked before a linked folder is unlinked, wherever the
// user asked for it (the sidebar's "Unlink Folder", the settings' "Remove"):
// the state's unlinkConfirmation() as title and message (what stays on disk,
// how many bound tasks go to the Trash), the destructive `answer` (the
// default button: Return unlinks) and Cancel (Escape). The answer unlinks
// the folder as the state knows it then, unless it is gone by then, and
// moves to the Trash the tasks the question counted: when the count no
// longer holds (a task line was added to one of its files while it waited),
// the alert stays open and asks again with the new count, Cancel its default
// now. The alert is not open yet and deletes itself when it closes; the
// state must outlive it.
DSAlert *makeUnlinkFolderQuestion(
    LinkedFoldersState &state, const LinkedFolder &folder, const QString &answer, QWidget *parent);

} // namespace kelvo
