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
    // One more note of this many lines of Markdown (none when 0).
    int longNoteLines = 0;
};

// Writes a store with a library of `size` into `folder` (through the store
// itself, so that the files are exactly what the program writes). Returns an
// error message, empty on success.
QString generateLibrary(const QString &folder, const LibrarySize &size = {});

// Reads every row and column the store loads from the library in `folder`,
// straight through SQLite: the floor of opening the store. Returns a
// checksum, so that nothing is optimised away.
qint64 readLibraryBare(const QString &folder);

// The main part of a benchmark program over the library: generates it in a
// temporary folder, sets `folder` to that folder's path, runs the
// benchmarks named on the command line and removes the folder. Needs the
// application object made already.
int runOnGeneratedLibrary(int argc, char **argv, QString &folder, const LibrarySize &size = {});

// A memory figure of this process image from /proc/self/status, in KB:
// "VmHWM" (the peak resident size; it starts afresh at exec, where
// getrusage's maximum would include the parent that forked it) or "VmRSS".
long residentKB(const char *field);

} // namespace kelvo::bench
