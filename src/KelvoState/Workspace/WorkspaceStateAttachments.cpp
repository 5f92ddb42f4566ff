// WorkspaceState: attaching pasted files to tasks and opening attachments.

#include "KelvoState/Workspace/ClipboardImport.h"
#include "KelvoState/Workspace/RunnableFiles.h"
#include "KelvoState/Workspace/TemporaryAttachmentFolder.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/LocaleDateFormat.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TodoTask.h"

#include <QDesktopServices>

namespace kelvo {

namespace {

// "Pasted image " with the date in the user's short format and the time on
// the user's clock. A file
// name cannot hold "/", so the date separators of locales that use it
// become "-".
QString pastedImageName(const QDateTime &now)
{
    // The stamp is built in the calendar's locale and local time. The replacement runs over the
    // whole stamp, so a short date of 3/7/25 reads 3-7-25 in the name.
    const Calendar calendar = Calendar::current();
    const QDateTime local = calendar.toLocal(now);
    QString stamp = calendar.locale().toString(local.date(), QLocale::ShortFormat) + u", "
        + LocaleDateFormat::formatTime(local.time(), calendar.locale());
    stamp.replace(u'/', u'-');
    return QStringLiteral("Pasted image ") + stamp + u".png";
}

} // namespace

// Copied files win over picture data: the image is asked for only when files() gives no value at
// all. False means that neither was found; a list that is present but empty attaches nothing and
// still returns true.
bool WorkspaceState::pasteAttachments(TodoTask &task)
{
    // Each call saves by itself, so pasting three files makes three saves, and the ones before a
    // later file are already stored.
    auto attach = [this, &task](const QString &filename, AssetKind kind, const QByteArray &data) {
        TaskAttachment *attachment = m_context.insert(std::make_shared<TaskAttachment>(filename, kind, data));
        attachment->setTask(&task);
        task.setModifiedAt(now());
        save();
    };

    const std::optional<QList<ClipboardImport::File>> files = ClipboardImport::files();
    if (!files) {
        const std::optional<QByteArray> png = ClipboardImport::imageData();
        if (!png)
            return false;
        attach(pastedImageName(now()), AssetKind::image, *png);
        return true;
    }
    for (const ClipboardImport::File &file : *files) {
        // Without an extension no dot is added: "notes" stays "notes", while "photo" with "png"
        // becomes "photo.png".
        const QString filename = file.ext.isEmpty() ? file.baseName : file.baseName + u'.' + file.ext;
        // The kind follows from the extension alone; the bytes are not looked at.
        const AssetKind kind
            = ClipboardImport::isImageExtension(file.ext) ? AssetKind::image : AssetKind::file;
        attach(filename, kind, file.data);
    }
    return true;
}

// Writes a copy of the attachment's bytes and returns its file URL. Nothing comes back both when
// the attachment has no data and when the write fails.
std::optional<QUrl> WorkspaceState::temporaryAttachmentURL(const TaskAttachment &attachment)
{
    const std::optional<QByteArray> data = attachment.data();
    if (!data)
        return std::nullopt;
    // Names from Graph, another computer or the clipboard are reduced to one
    // path component; nothing usable left ("", ".", "..") reads "attachment".
    const QString name = attachment.diskFileName().value_or(QStringLiteral("attachment"));
    const std::optional<QString> path
        = TemporaryAttachmentFolder::write(m_temporaryAttachmentsFolder, attachment.id(), name, *data);
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

void WorkspaceState::openAttachment(const TaskAttachment &attachment)
{
    const std::optional<QByteArray> data = attachment.data();
    if (!data)
        return;
    // The name is derived exactly as in temporaryAttachmentURL, so the check below judges the name
    // the copy will get. Change both together.
    const QString name = attachment.diskFileName().value_or(QStringLiteral("attachment"));
    if (couldRunProgram(name, *data)) {
        setLastErrorMessage(tr("“%1” wasn't opened because it could run a program on this computer.")
                                .arg(attachment.filename()));
        return;
    }
    // The copy is written only after the check has passed, so a refused attachment leaves no file
    // behind from this call.
    if (const std::optional<QUrl> url = temporaryAttachmentURL(attachment))
        QDesktopServices::openUrl(*url);
}

void WorkspaceState::removeTemporaryAttachments()
{
    TemporaryAttachmentFolder::remove(TemporaryAttachmentFolder::defaultPath());
}

} // namespace kelvo
