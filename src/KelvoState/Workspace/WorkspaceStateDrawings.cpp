// WorkspaceState: drawings and images embedded in the open note or linked
// file, and the drawing canvas's session.

#include "DrawingKit/DrawingFormat.h"
#include "FileAccessKit/CoordinatedFile.h"
#include "KelvoState/Common/ImagePNGEncoding.h"
#include "KelvoState/Workspace/ClipboardImport.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/EditorController.h"
#include "NotesEngine/LinkedFolderScanner.h"
#include "NotesEngine/NoteAssetCache.h"
#include "PersistenceKit/Asset.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"

#include <QFileInfo>
#include <QImage>
#include <QPointer>

namespace kelvo {

namespace {

// The folder on disk and the prefix in an embed's path have to name the same place.
// writeBesideOpenFile creates the folder next to the open file and returns a bare file name, and
// its callers put the prefix in front of it.
const QString kAssetsFolder = QStringLiteral("assets");
const QString kAssetsPrefix = QStringLiteral("assets/");

QString newUuidString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// An embed line reads "![alt](path)": the alt ends at the first "]" and the
// path at the first ")", and the line at a line break. Names from outside
// lose what would end them early.
QString embedAlt(QString alt)
{
    alt.remove(u'[').remove(u']');
    alt.replace(u'\n', u' ').replace(u'\r', u' ');
    return alt;
}

// Each character that would cut the path or the line short becomes an underscore, so "plan (2)"
// turns into "plan _2_". Square brackets stay, since they end only the alt.
QString embedFileNamePart(QString part)
{
    for (QChar c : { u'(', u')', u'\n', u'\r' })
        part.replace(c, u'_');
    return part;
}

} // namespace

// A document can be open while the selection is elsewhere, so having an ID or path isn't enough:
// the selection has to name that same note or file.
bool WorkspaceState::showsOpenDocument() const
{
    return (m_openNoteID && m_selection == Selection::note(*m_openNoteID))
        || (m_openFilePath && m_selection == Selection::file(*m_openFilePath));
}

void WorkspaceState::startDrawing()
{
    // Without an open document a finished drawing would have nowhere to be inserted. The session
    // below has no asset ID, which is how saveDrawing knows to add a new picture instead of
    // replacing one.
    if (!m_openNoteID && !m_openFilePath)
        return;
    // The canvas takes the keyboard focus when it shows, so the editor ends
    // its editing then.
    setDrawingSession(DrawingSession { QUuid::createUuid(), std::nullopt, {} });
}

// Looks for the path among the open note's assets and starts a session with the decoded drawing.
// If there is no note, no match, no drawing data or the data doesn't decode, the current session
// is left as it was.
void WorkspaceState::editDrawing(const QString &path)
{
    Note *note = m_openNoteID ? fetchNote(*m_openNoteID) : nullptr;
    if (!note)
        return;
    for (const Asset *asset : note->assets()) {
        if (asset->relativePath() != path)
            continue;
        const std::optional<QByteArray> data = asset->drawingData();
        if (!data)
            return;
        std::optional<Drawing> drawing = DrawingFormat::decode(*data);
        if (!drawing)
            return;
        // The asset's ID travels with the session, so that saveDrawing replaces this asset's
        // contents instead of inserting a second embed.
        setDrawingSession(DrawingSession { QUuid::createUuid(), asset->id(), std::move(*drawing) });
        return;
    }
}

// Takes one of three routes: a session with an asset ID replaces that asset, a new drawing in a
// note becomes a new asset, and a new drawing in a linked file becomes a PNG beside it.
void WorkspaceState::saveDrawing(const DrawingSession &session, const Drawing &drawing, const QImage &image)
{
    // Encoding comes first, so a failure here leaves records, files and text untouched.
    const std::optional<QByteArray> png = pngData(image);
    if (!png)
        return;
    Note *note = m_openNoteID ? fetchNote(*m_openNoteID) : nullptr;

    if (session.assetID) {
        if (!note)
            return;
        Asset *asset = nullptr;
        for (Asset *candidate : note->assets()) {
            if (candidate->id() == *session.assetID) {
                asset = candidate;
                break;
            }
        }
        // The ID is looked up only in the note that is open now. If the asset isn't there, nothing
        // is saved and no new asset is made in its place.
        if (!asset)
            return;
        // The PNG is what the embed shows and the drawing data is what editDrawing loads again.
        // Both are replaced before the save so that they stay in step.
        asset->setData(*png);
        asset->setDrawingData(DrawingFormat::encode(drawing));
        save();
        // The editor reads the picture again when it restyles.
        if (const auto written = NoteAssetCache::materialize(*asset, note->id(), true, noteAssetCacheRoot());
            !written)
            qCWarning(filesLog, "Drawing could not be cached: %s", qUtf8Printable(written.error().message));
        // The cached picture has to be written before this call, or the restyle would find the old
        // one. A failed cache write is only logged, as the record is already saved.
        m_editor->restyle();
        return;
    }

    if (note) {
        // The UUID keeps names apart within a note, so two drawings never share a path.
        auto made = std::make_shared<Asset>(
            QStringLiteral("drawing-") + newUuidString() + QStringLiteral(".png"), AssetKind::drawing, *png);
        made->setDrawingData(DrawingFormat::encode(drawing));
        Asset *asset = m_context.insert(made);
        asset->setNote(note);
        save();
        if (const auto written = NoteAssetCache::materialize(*asset, note->id(), false, noteAssetCacheRoot());
            !written)
            qCWarning(filesLog, "Drawing could not be cached: %s", qUtf8Printable(written.error().message));
        m_editor->insertEmbed(tr("Drawing"), asset->relativePath());
        return;
    }

    // A linked file has no asset record, so only the PNG is kept here and the drawing data isn't
    // stored. The embed is inserted only once the picture has been written.
    if (m_openFilePath) {
        if (const std::optional<QString> name
            = writeBesideOpenFile(*png, QStringLiteral("drawing"), QStringLiteral("png")))
            m_editor->insertEmbed(tr("Drawing"), kAssetsPrefix + *name);
    }
}

// In a note the asset record decides, and a path that matches no asset is not a drawing, whatever
// its name.
bool WorkspaceState::isDrawingImage(const QString &path) const
{
    if (const Note *note = m_openNoteID ? fetchNote(*m_openNoteID) : nullptr) {
        for (const Asset *asset : note->assets()) {
            if (asset->relativePath() == path)
                return asset->kind() == AssetKind::drawing || asset->drawingData().has_value();
        }
        return false;
    }
    // Without a note there is only the name to go by. saveDrawing uses the base name "drawing" for
    // linked files, so "assets/drawing.png" counts and "assets/photo.png" doesn't.
    return path.startsWith(QStringLiteral("assets/drawing"));
}

void WorkspaceState::insertImage(const QByteArray &data, const QString &ext, const QString &baseName)
{
    // The extension comes from outside and ends up in the embed's path on both routes below, so it
    // is cleaned once for both.
    const QString extension = embedFileNamePart(ext);
    if (Note *note = m_openNoteID ? fetchNote(*m_openNoteID) : nullptr) {
        // The given name serves only as the alt text here; the asset itself is named by a new
        // UUID.
        auto made = std::make_shared<Asset>(newUuidString() + u'.' + extension, AssetKind::image, data);
        Asset *asset = m_context.insert(made);
        asset->setNote(note);
        save();
        if (const auto written = NoteAssetCache::materialize(*asset, note->id(), false, noteAssetCacheRoot());
            !written)
            qCWarning(filesLog, "Image could not be cached: %s", qUtf8Printable(written.error().message));
        m_editor->insertEmbed(embedAlt(baseName), asset->relativePath());
        return;
    }
    if (m_openFilePath) {
        // The same name is cleaned in two ways. "cat [1](a)" gives the file base "cat [1]_a_" and
        // the alt "cat 1(a)". An empty name gives the base "image" but leaves the alt empty.
        const QString base = baseName.isEmpty() ? QStringLiteral("image") : embedFileNamePart(baseName);
        if (const std::optional<QString> name = writeBesideOpenFile(data, base, extension))
            m_editor->insertEmbed(embedAlt(baseName), kAssetsPrefix + *name);
    }
}

// Returns the bare name of the written file, or nullopt if there is no open file, no linked folder
// around it, no usable name or the write failed.
std::optional<QString> WorkspaceState::writeBesideOpenFile(
    const QByteArray &data, const QString &baseName, const QString &extension)
{
    if (!m_openFilePath)
        return std::nullopt;
    const std::optional<QString> root = linkedFolderRootOf(*m_openFilePath);
    if (!root)
        return std::nullopt;
    // The linked folder's root goes along with both the folder creation and the write.
    const CoordinatedFile::Options within { *root };
    // For "/notes/log.md" this is "/notes/assets".
    const QString folder = QFileInfo(*m_openFilePath).path() + u'/' + kAssetsFolder;
    // A failure here is left to the write, which fails without the folder.
    if (const FileStatus created = CoordinatedFile::createDirectory(folder, within))
        qCWarning(filesLog, "Assets folder could not be made: %s", qUtf8Printable(created->message));
    const QString file = LinkedFolderScanner::uniqueURL(folder, baseName, extension);
    if (file.isEmpty())
        return std::nullopt;
    if (const FileStatus failed = CoordinatedFile::writeData(data, file, within)) {
        qCWarning(filesLog, "Picture could not be written: %s", qUtf8Printable(failed->message));
        return std::nullopt;
    }
    // The name can differ from the base name asked for, so callers have to build the embed from
    // this value.
    return QFileInfo(file).fileName();
}

void WorkspaceState::insertPickedImage(const QUrl &url)
{
    const FileResult<QByteArray> data = CoordinatedFile::readData(url.toLocalFile());
    if (!data)
        return;
    ClipboardImport::File parts = ClipboardImport::splitFileName(QFileInfo(url.toLocalFile()).fileName());
    // A file without an extension is named as a PNG; its bytes are passed on unchanged.
    insertImage(data.value(), parts.ext.isEmpty() ? QStringLiteral("png") : parts.ext, parts.baseName);
}

void WorkspaceState::pickImage()
{
    if (!m_openNoteID && !m_openFilePath)
        return;
    FilePickerRequest request;
    request.contentTypes = { QStringLiteral("image/*") };
    // The pick arrives later, when the workspace may be gone; the QPointer is null by then and the
    // pick is dropped. insertImage looks up the open document anew, so the image goes to whatever
    // is open at that time.
    request.onPick = [self = QPointer<WorkspaceState>(this)](const QUrl &url) {
        if (self)
            self->insertPickedImage(url);
    };
    // The request is set before the picker is presented, so that the picker has its content types
    // and callback when it shows.
    setFilePickerRequest(request);
    setFilePickerPresented(true);
}

} // namespace kelvo
