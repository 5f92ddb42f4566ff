#pragma once

#include <QString>

namespace kelvo::bench {

// The size of the generated library the store benchmarks run against.
struct LibrarySize
{
    int lists = 200;
    int tasks = 20000;
    int stepsPerTask = 3;
    int notes = 2000;
    int noteBytes = 5 * 1024;
    int attachments = 100;
    int attachmentBytes = 1024 * 1024;
};

// Writes a store with a library of `size` into `folder` (through the store
// itself, so that the files are exactly what the program writes). Returns an
// error message, empty on success.
QString generateLibrary(const QString &folder, const LibrarySize &size = {});

} // namespace kelvo::bench
