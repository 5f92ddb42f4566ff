#pragma once

#include <QEventLoop>
#include <optional>
#include <qcoro/qcorotask.h>

namespace kelvo::test {

// Runs the event loop until `task` finishes and returns its value. Unlike
// QCoro::waitFor it needs no default-constructible result (AIResult has none).
template<typename T>
T awaitTask(QCoro::Task<T> &&task)
{
    std::optional<T> result;
    QEventLoop loop;
    auto done = task.then([&](T value) {
        result = std::move(value);
        loop.quit();
    });
    if (!result)
        loop.exec();
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<void> &&task)
{
    bool finished = false;
    QEventLoop loop;
    auto done = task.then([&] {
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec();
}

} // namespace kelvo::test
