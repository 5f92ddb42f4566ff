/*
 * Reads or compares a file only after finding the linked folder that holds it. Each method first
 * asks within() for options that carry that folder's root, returns its refusal unchanged if there
 * is none, and otherwise passes the path and options to CoordinatedFile. Nothing is cached, so
 * each call goes by the folder list and the disk as they are then.
 */
#include "KelvoState/LinkedFolders/LinkedFileText.h"

#include "FileAccessKit/CoordinatedFile.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"

namespace kelvo {

namespace {

// The options that keep a read within the linked folder that holds the
// file, or the refusal when none does.
FileResult<CoordinatedFile::Options> within(const LinkedFoldersState &folders, const QString &path)
{
    const LinkedFolder *folder = folders.containingFolder(path);
    // A folder that is listed but missing has no root to keep the read within, so it is refused in
    // the same way as a path outside the linked folders.
    if (!folder || !folder->rootPath)
        return FileError::refusal(FileError::Kind::outsideFolder, path,
            LinkedFoldersState::tr("“%1” lies in no linked folder that can be reached.").arg(path));
    CoordinatedFile::Options options;
    options.within = *folder->rootPath;
    return options;
}

} // namespace

FileResult<QString> LinkedFileText::read(const LinkedFoldersState &folders, const QString &path)
{
    const FileResult<CoordinatedFile::Options> options = within(folders, path);
    if (!options)
        return options.error();
    FileResult<CoordinatedFile::FileText> read = CoordinatedFile::read(path, options.value());
    if (!read)
        return read.error();
    return read->text;
}

FileResult<QByteArray> LinkedFileText::readBytes(const LinkedFoldersState &folders, const QString &path)
{
    const FileResult<CoordinatedFile::Options> options = within(folders, path);
    if (!options)
        return options.error();
    return CoordinatedFile::readData(path, options.value());
}

FileResult<bool> LinkedFileText::holds(
    const LinkedFoldersState &folders, const QString &path, const CoordinatedFile::Content &content)
{
    const FileResult<CoordinatedFile::Options> options = within(folders, path);
    if (!options)
        return options.error();
    return CoordinatedFile::holds(path, content, options.value());
}

} // namespace kelvo
