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

QThreadPool &backgroundThreads()
{
    // A child of the application, which waits for it as it goes, as it does
    // for its own pool.
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool(QCoreApplication::instance());
        made->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return made;
    }();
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
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool(QCoreApplication::instance());
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

void startForTheUser(std::function<void()> work)
{
    foregroundThreads().start(std::move(work));
}

} // namespace kelvo
