/*
 * Mirrors a note's assets from the store onto disk, one folder per note. materializeAssets makes
 * the note's folder and then runs materialize on one asset after another; materialize calls
 * noteDirectory itself, so it also works alone on an empty cache. A folder or write error ends the
 * call at once, while a cached copy that cannot be read is just written again.
 */
#include "NotesEngine/NoteAssetCache.h"

#include "FileAccessKit/CoordinatedFile.h"
#include "PersistenceKit/Asset.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/PrivateFiles.h"
#include "PersistenceKit/UuidString.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace kelvo::NoteAssetCache {

QString defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/NoteAssets";
}

FileResult<QString> noteDirectory(const QUuid &noteID, const QString &root)
{
    // Copies of the notes' images and drawings: for their owner's eyes only.
    PrivateFiles::makeFolder(root);
    const QString folder = root + u'/' + uuidString(noteID);
    // A FileStatus holds a value only on failure, so this branch is the error path.
    if (const FileStatus failed = CoordinatedFile::createDirectory(folder))
        return *failed;
    PrivateFiles::tighten(folder);
    return folder;
}

FileResult<std::optional<QString>> materialize(
    const Asset &asset, const QUuid &noteID, bool overwrite, const QString &root)
{
    const std::optional<QByteArray> data = asset.data();
    const std::optional<QString> fileName = asset.diskFileName();
    // Checked before any folder is made, so a skipped asset leaves nothing on disk.
    if (!data || !fileName)
        return std::optional<QString>();
    FileResult<QString> folder = noteDirectory(noteID, root);
    if (!folder)
        return folder.error();
    const QString assets = folder.value() + u"/assets";
    if (const FileStatus failed = CoordinatedFile::createDirectory(assets))
        return *failed;
    PrivateFiles::tighten(assets);
    const QString path = assets + u'/' + *fileName;

    // The size alone would miss an asset whose bytes changed but kept their
    // count (a drawing edited stroke for stroke), so equal sizes are
    // compared byte for byte.
    bool current = false;
    // QFileInfo gives size 0 for a missing file, so an asset of 0 bytes gets past this test even
    // without a copy; the read below then decides.
    if (!overwrite && QFileInfo(path).size() == data->size()) {
        const FileResult<QByteArray> cached = CoordinatedFile::readData(path);
        current = cached && cached.value() == *data;
    }
    if (!current) {
        if (const FileStatus failed = CoordinatedFile::writeData(*data, path))
            return *failed;
        PrivateFiles::tighten(path);
    }
    return std::optional<QString>(path);
}

FileResult<QString> materializeAssets(const Note &note, const QString &root)
{
    // Made before the loop, so a note without assets still gets its folder.
    FileResult<QString> folder = noteDirectory(note.id(), root);
    if (!folder)
        return folder;
    for (const Asset *asset : note.assets()) {
        const FileResult<std::optional<QString>> written = materialize(*asset, note.id(), false, root);
        // Files written before the failure stay, and the next call skips those that still match.
        if (!written)
            return written.error();
    }
    return folder;
}

} // namespace kelvo::NoteAssetCache
