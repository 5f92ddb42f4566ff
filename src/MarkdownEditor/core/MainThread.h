#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

namespace kelvo {

// True on the application's main thread (and before an application exists).
inline bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace kelvo
