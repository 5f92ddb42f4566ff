#include "MarkdownEditor/core/BackgroundThreads.h"

#include <QtCore/QCoreApplication>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelvo {

void lowerThreadPriority()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 19);
}

namespace {

// A pool that is a child of the application, which waits for it as it goes,
// as it does for its own pool.
QThreadPool *applicationPool(int maxThreads)
{
    auto *made = new QThreadPool(QCoreApplication::instance());
    made->setMaxThreadCount(maxThreads);
    return made;
}

} // namespace

QThreadPool &backgroundThreads()
{
    static QThreadPool *const pool = applicationPool(std::max(2, QThread::idealThreadCount()));
    return *pool;
}

void startInBackground(std::function<void()> work)
{
    backgroundThreads().start([work = std::move(work)] {
        lowerThreadPriority();
        work();
    });
}

QThreadPool &foregroundThreads()
{
    static QThreadPool *const pool = applicationPool(std::max(2, QThread::idealThreadCount()));
    return *pool;
}

QThreadPool &saveThread()
{
    static QThreadPool *const pool = applicationPool(1);
    return *pool;
}

void startForTheUser(std::function<void()> work)
{
    foregroundThreads().start(std::move(work));
}

} // namespace kelvo
