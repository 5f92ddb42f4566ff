#include "KelvoState/LinkedFolders/LinkedFileText.h"

#include "FileAccessKit/CoordinatedFile.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"

namespace kelvo {

FileResult<QString> LinkedFileText::read(const LinkedFoldersState &folders, const QString &path)
{
    const LinkedFolder *folder = folders.containingFolder(path);
    if (!folder || !folder->rootPath)
        return FileError::refusal(FileError::Kind::outsideFolder, path,
            LinkedFoldersState::tr("“%1” lies in no linked folder that can be reached.").arg(path));
    CoordinatedFile::Options options;
    options.within = *folder->rootPath;
    FileResult<CoordinatedFile::FileText> read = CoordinatedFile::read(path, options);
    if (!read)
        return read.error();
    return read->text;
}

} // namespace kelvo
