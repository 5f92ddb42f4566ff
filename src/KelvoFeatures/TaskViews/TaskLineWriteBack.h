#pragma once

namespace kelvo {

class TodoTask;
class WorkspaceState;

// Writes a task's done state back into the text the task came from: the
// task line in its note (by noteMarkerID) or in its linked Markdown file.
// Called by every completion toggle (task rows, week cards, the context
// menu) after the task changed and before the one save that stores both.
//
// Not built yet: the two-way binding of task lines and tasks is another part
// of the program (the note-task line rewriters and the linked-file mirror).
// Until it lands this function writes nothing, so a task bound to a note line
// is completed in the store while its line keeps its old box. The binding
// work replaces the body with the workspace's line rewriters; callers need
// not change.
namespace TaskLineWriteBack {
void writeDoneState(WorkspaceState &workspace, TodoTask &task);
} // namespace TaskLineWriteBack

} // namespace kelvo
