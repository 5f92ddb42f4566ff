#pragma once

#include "PersistenceKit/Result.h"

#include <QString>
#include <optional>

namespace kelvo {

// An expected failure of a file operation: a kind the caller can act on, the
// operating system's error number where it came from the system, and a
// message for the user and the log that ends with the system's own text.
struct FileError
{
    enum class Kind {
        notFound, // no file or folder at the path (or one of its parents)
        alreadyExists, // the destination of a move or a new folder is taken
        permissionDenied,
        isADirectory, // a file operation met a folder
        notADirectory, // a folder operation met a file
        outsideFolder, // the path leaves the linked folder, through ".." or a symbolic link
        // The file holds bytes that are not UTF-8; replacing it would turn
        // them into U+FFFD for good. Refused until the caller confirms.
        undecodableBytes,
        // The file no longer holds what the caller expected it to (another
        // program changed it); it was left as it is.
        changedOnDisk,
        unsupportedFormat, // data in a format this version cannot read
        tooLarge, // larger than the reader said it can take; not read
        io, // anything else the system reported
    };

    Kind kind = Kind::io;
    int systemError = 0; // errno, 0 for refusals of our own
    QString path; // the file or folder the failure concerns
    QString message;

    // A failure reported by the system: the kind follows the error number,
    // the message is `what` (e.g. "Could not read “/a/b.md”"), a colon and
    // the system's text for the error (or `systemText` where a library
    // already worded it).
    static FileError fromSystem(
        int systemError, const QString &path, const QString &what, const QString &systemText = QString());
    // A refusal of our own, with its kind and complete message.
    static FileError refusal(Kind kind, const QString &path, const QString &message);
};

// A value or the file error that prevented it.
template<typename T>
using FileResult = Result<T, FileError>;

// The outcome of an operation without a value: none, or its error.
using FileStatus = std::optional<FileError>;

} // namespace kelvo
