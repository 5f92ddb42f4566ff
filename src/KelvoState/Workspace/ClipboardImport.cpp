/*
 * Reads local files or a picture out of clipboard data. Each reader without arguments fetches the
 * application's clipboard and passes it to its overload, which takes null for an empty clipboard.
 * The image file reader filters what the general file reader has already loaded, so both skip the
 * same unreadable files, while the picture reader works on its own and ignores file URLs. No state
 * is kept between calls.
 */
#include "KelvoState/Workspace/ClipboardImport.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

namespace kelvo {

namespace {

const QMimeData *applicationClipboard()
{
    // The clipboard belongs to the GUI application; a process with only a QCoreApplication, or
    // none, gets null, which the readers turn into an empty optional.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard()->mimeData();
}

const QString kPngType = QStringLiteral("image/png");

} // namespace

ClipboardImport::File ClipboardImport::splitFileName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // "photo.old.PNG" splits at its last dot into "photo.old" and "png", while "notes." keeps its
    // dot and gets no extension. The first test covers both a missing dot (-1) and a leading one
    // (0).
    if (dot <= 0 || dot == fileName.size() - 1)
        return { {}, fileName, {} };
    return { {}, fileName.left(dot), fileName.mid(dot + 1).toLower() };
}

std::optional<QList<ClipboardImport::File>> ClipboardImport::files()
{
    return files(applicationClipboard());
}

std::optional<QList<ClipboardImport::File>> ClipboardImport::files(const QMimeData *mimeData)
{
    if (!mimeData || !mimeData->hasUrls())
        return std::nullopt;
    QList<File> found;
    for (const QUrl &url : mimeData->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // A folder opens fine but reads nothing: skip it as unreadable.
        if (QFileInfo(path).isDir())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        File taken = splitFileName(QFileInfo(path).fileName());
        taken.data = file.readAll();
        // A read can fail after a successful open; the bytes gathered so far are then dropped
        // rather than passed on as a whole file.
        if (file.error() != QFileDevice::NoError)
            continue;
        found.append(std::move(taken));
    }
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

std::optional<QList<ClipboardImport::File>> ClipboardImport::imageFiles()
{
    return imageFiles(applicationClipboard());
}

std::optional<QList<ClipboardImport::File>> ClipboardImport::imageFiles(const QMimeData *mimeData)
{
    std::optional<QList<File>> all = files(mimeData);
    if (!all)
        return std::nullopt;
    QList<File> images;
    for (File &file : *all) {
        // Only the extension decides, not the content, so a text file named "a.png" counts as an
        // image.
        if (isImageExtension(file.ext))
            images.append(std::move(file));
    }
    if (images.isEmpty())
        return std::nullopt;
    return images;
}

std::optional<QByteArray> ClipboardImport::imageData()
{
    return imageData(applicationClipboard());
}

std::optional<QByteArray> ClipboardImport::imageData(const QMimeData *mimeData)
{
    if (!mimeData)
        return std::nullopt;
    if (mimeData->hasFormat(kPngType)) {
        const QByteArray png = mimeData->data(kPngType);
        // An offered but empty PNG falls through to the clipboard's image instead of ending the
        // search.
        if (!png.isEmpty())
            return png;
    }
    // Other pictures (JPEG, BMP, a toolkit's own image) arrive as the
    // clipboard's image; they are stored as PNG.
    if (!mimeData->hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(mimeData->imageData());
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

bool ClipboardImport::isImageExtension(const QString &ext)
{
    if (ext.isEmpty())
        return false;
    const QMimeDatabase database;
    // An extension can belong to several types; one that is an image, or inherits from an image
    // type, is enough. The name "file." is only a carrier for the extension, and no such file has
    // to exist.
    for (const QMimeType &type : database.mimeTypesForFileName(QStringLiteral("file.") + ext)) {
        if (type.name().startsWith(u"image/"))
            return true;
        const QStringList ancestors = type.allAncestors();
        if (std::any_of(ancestors.cbegin(), ancestors.cend(),
                [](const QString &ancestor) { return ancestor.startsWith(u"image/"); }))
            return true;
    }
    return false;
}

} // namespace kelvo
