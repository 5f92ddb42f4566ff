#include "KelvoState/LinkedFolders/LinkedFileText.h"

#include "FileAccessKit/CoordinatedFile.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"

namespace kelvo {

std::optional<QString> LinkedFileText::read(const LinkedFoldersState &folders, const QString &path)
{
    const LinkedFolder *folder = folders.containingFolder(path);
    if (!folder || !folder->rootPath)
        return std::nullopt;
    CoordinatedFile::Options options;
    options.within = *folder->rootPath;
    FileResult<CoordinatedFile::FileText> read = CoordinatedFile::read(path, options);
    if (!read)
        return std::nullopt;
    return read->text;
}

} // namespace kelvo
