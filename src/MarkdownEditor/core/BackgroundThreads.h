#pragma once

#include <QtCore/QThreadPool>
#include <functional>

namespace kelvo {

// Threads for work nobody waits on (reading files ahead of a pass of the task
// mirror over them): each runs at the lowest priority (nice 19), so that the
// window's thread never waits for a core it shares with them (a machine with
// one core to spare, or all of them busy). At least two, so that a short
// piece of work never waits for a long one. Safe on any thread.
QThreadPool &backgroundThreads();

// Runs `work` on one of those threads.
void startInBackground(std::function<void()> work);

// Threads of ordinary priority, for work the user waits on (a file they
// opened being read, a long text's parse while it comes into the editor):
// at the lowest priority it would wait for every busy program on the
// machine. Never lowered. As many as the machine has cores (at least two),
// so that a file read never waits behind the parse of a text the user has
// left already. Safe on any thread.
QThreadPool &foregroundThreads();

// Runs `work` on one of those threads.
void startForTheUser(std::function<void()> work);

// The one thread of ordinary priority that background saves write on, one
// at a time: never behind a long parse, and what Ctrl+S or quitting waits
// for. Safe on any thread.
QThreadPool &saveThread();

// Lowers the calling thread's priority for good: for a thread that does
// nothing but such work (an unprivileged thread cannot raise it again).
void lowerThreadPriority();

} // namespace kelvo
