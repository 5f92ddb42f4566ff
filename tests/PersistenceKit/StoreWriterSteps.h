#pragma once

#include <QByteArray>
#include <QList>

// What the store writer's save number `step` leaves in the store, shared by
// the writer and the test that checks it.

inline QByteArray storeWriterPayload(qint64 step)
{
    return QByteArray(16 * 1024, char('a' + step % 26));
}

inline bool storeWriterDeletesOldestStep(qint64 step)
{
    return step % 3 == 0;
}

// The manualOrder of every step left after save number `step`, ascending.
inline QList<qint64> storeWriterSteps(qint64 step)
{
    QList<qint64> steps;
    for (qint64 i = 1; i <= step; ++i) {
        steps.append(i);
        if (storeWriterDeletesOldestStep(i))
            steps.removeFirst();
    }
    return steps;
}
