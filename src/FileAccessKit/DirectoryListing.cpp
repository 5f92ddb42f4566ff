/*
 * Lists one folder through a readdir() stream and hands each entry's name and type to the callback
 * while the stream is open, querying the file system only for entries whose type the listing
 * leaves unknown.
 */
#include "FileAccessKit/DirectoryListing.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kelvo::DirectoryListing {

namespace {

EntryType typeOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryType::file;
    if (S_ISDIR(mode))
        return EntryType::directory;
    if (S_ISLNK(mode))
        return EntryType::symlink;
    return EntryType::other;
}

} // namespace

bool forEach(const QByteArray &path, const std::function<void(const char *name, EntryType type)> &visit)
{
    DIR *directory = ::opendir(path.constData());
    if (!directory)
        return false;
    // Owned by the stream: closedir() releases it, so it must not be closed separately.
    const int folder = ::dirfd(directory);
    while (const dirent *entry = ::readdir(directory)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        switch (entry->d_type) {
        case DT_REG:
            visit(name, EntryType::file);
            break;
        case DT_DIR:
            visit(name, EntryType::directory);
            break;
        case DT_LNK:
            visit(name, EntryType::symlink);
            break;
        case DT_UNKNOWN: {
            struct stat info;
            // Looked up relative to the open folder, so renaming that folder meanwhile does not
            // matter. Following links here would report a link to a folder as a directory, and
            // takeSnapshot() would then walk into it.
            if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                visit(name, typeOfMode(info.st_mode));
            break;
        }
        default:
            visit(name, EntryType::other);
            break;
        }
    }
    ::closedir(directory);
    return true;
}

} // namespace kelvo::DirectoryListing
