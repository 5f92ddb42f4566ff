#pragma once

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QByteArray>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QtGlobal>
#include <QtGui/QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>

namespace kelvo::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// One turn of the event loop, timed in ms; where it found nothing to do,
// the thread then sleeps a millisecond, as the application's own loop sleeps
// until an event comes (a loop that spins instead takes a shared core from
// the threads the window waits on).
inline double busyTurn()
{
    const auto t0 = Clock::now();
    const bool worked = QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!worked)
        QThread::msleep(1);
    return ms;
}

// The main function of the Markdown benchmarks: fonts need a GUI
// application (without a screen; a QApplication for the widget
// benchmarks), and freed memory stays in the process.
// Otherwise the allocator hands memory back and maps it again between
// iterations, and the page faults that follow land on whichever measurement
// comes next, the floor's most of all.
template<typename Application = QGuiApplication>
int runBenchmarks(int argc, char **argv)
{
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace kelvo::bench
