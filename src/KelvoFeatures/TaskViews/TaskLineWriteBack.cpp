#include "KelvoFeatures/TaskViews/TaskLineWriteBack.h"

namespace kelvo {

void TaskLineWriteBack::writeDoneState(WorkspaceState &, TodoTask &)
{
    // See the header: the task-line binding fills this in.
}

} // namespace kelvo
