#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <optional>

namespace kelvo {

// The private folder into which task attachments are written so that the
// desktop can open them: "KelvoAttachments" in the user's cache folder, with
// one subfolder per attachment id (upper-case UUID), so that equal file names
// stay apart. Only the user can enter it (mode 0700); a folder of that name
// that belongs to someone else or is a link is never used. Files are created
// exclusively (never through an existing link) with mode 0600; no file ever
// gets an exec bit.
//
// The folder is removed at each launch and never while the program runs.
// Main thread only; everything is synchronous.
class TemporaryAttachmentFolder
{
public:
    // "<user cache folder>/KelvoAttachments".
    static QString defaultPath();

    // The file `fileName` (already reduced to one path component) in the
    // subfolder of `attachmentID` under `folder`, holding `data`. A file that
    // is there with the same size and SHA-256 is kept; any other is replaced.
    // None when the folders or the file cannot be made safely.
    static std::optional<QString> write(
        const QString &folder, const QUuid &attachmentID, const QString &fileName, const QByteArray &data);

    // Removes `folder` with everything in it; errors (no such folder) are
    // ignored. A link at that path is removed, never followed.
    static void remove(const QString &folder);
};

} // namespace kelvo
