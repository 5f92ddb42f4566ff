/*
 * Builds FileError values by two routes: system failures have their error number sorted into a
 * kind, while refusals carry the kind the caller chose.
 */
#include "FileAccessKit/FileError.h"

#include <cerrno>

namespace kelvo {

namespace {

FileError::Kind kindOf(int systemError)
{
    switch (systemError) {
    case ENOENT:
        return FileError::Kind::notFound;
    case EEXIST:
    // POSIX lets a rename onto a non-empty folder fail with either number, so both give one kind.
    case ENOTEMPTY:
        return FileError::Kind::alreadyExists;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileError::Kind::permissionDenied;
    case EISDIR:
        return FileError::Kind::isADirectory;
    case ENOTDIR:
        return FileError::Kind::notADirectory;
    // ENOSPC and ELOOP, for example, end here; systemError still tells them apart.
    default:
        return FileError::Kind::io;
    }
}

} // namespace

FileError FileError::fromSystem(
    int systemError, const QString &path, const QString &what, const QString &systemText)
{
    FileError error;
    error.kind = kindOf(systemError);
    error.systemError = systemError;
    error.path = path;
    // With no systemText, ENOENT gives "Could not read “/a/b.md”: No such file or directory".
    error.message
        = what + QStringLiteral(": ") + (systemText.isEmpty() ? qt_error_string(systemError) : systemText);
    return error;
}

FileError FileError::refusal(Kind kind, const QString &path, const QString &message)
{
    FileError error;
    error.kind = kind;
    error.path = path;
    error.message = message;
    return error;
}

} // namespace kelvo
