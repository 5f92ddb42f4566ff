#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class QMimeData;

namespace kelvo {

// Turns what the clipboard holds into files or image bytes, for attaching
// pasted files to a task and for pasting images into the editor.
//
// Order of what is read: local files copied in the file manager
// ("text/uri-list", file URLs only), then a picture offered as "image/png",
// then any other picture the clipboard can give as an image (converted to
// PNG). Each reader looks at one kind only; callers choose the order.
//
// The overloads without arguments read the application's clipboard; the
// others read the given data. Main thread only; files are read synchronously.
class ClipboardImport
{
public:
    // One file taken from the clipboard.
    struct File
    {
        QByteArray data;
        // The file name without its extension.
        QString baseName;
        // The extension in lower case without the dot; empty when none.
        QString ext;

        friend bool operator==(const File &, const File &) = default;
    };

    // The readable local files, in the clipboard's order; none when there is
    // no such file. Files that cannot be read (folders, missing files) are
    // skipped; other URLs are ignored.
    static std::optional<QList<File>> files();
    static std::optional<QList<File>> files(const QMimeData *mimeData);

    // Those of files() whose extension names an image type.
    static std::optional<QList<File>> imageFiles();
    static std::optional<QList<File>> imageFiles(const QMimeData *mimeData);

    // PNG bytes of a picture: "image/png" data unchanged, else the
    // clipboard's image encoded as PNG; none when there is no picture.
    static std::optional<QByteArray> imageData();
    static std::optional<QByteArray> imageData(const QMimeData *mimeData);

    // Whether the type that a file extension names (lower case, no dot) is
    // an image type. An extension that names no known type is not.
    static bool isImageExtension(const QString &ext);

    // Splits a file name into base name and lower-cased extension at its
    // last dot; a leading dot (".profile") and a trailing one start no
    // extension.
    static File splitFileName(const QString &fileName);
};

} // namespace kelvo
