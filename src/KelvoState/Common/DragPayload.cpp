/*
 * Builds the text that a drag carries and reads it back from a drop, where afterPrefix() tells the
 * record kinds apart.
 */
#include "KelvoState/Common/DragPayload.h"

#include "PersistenceKit/UuidString.h"

#include <QMimeData>

namespace kelvo::DragPayload {

QString group(const QUuid &id)
{
    return groupPrefix + uuidString(id);
}

QString list(const QUuid &id)
{
    return listPrefix + uuidString(id);
}

QString notebook(const QUuid &id)
{
    return notebookPrefix + uuidString(id);
}

QString linkedFolder(const QUuid &id)
{
    return linkedFolderPrefix + uuidString(id);
}

QString record(const QUuid &id)
{
    return uuidString(id);
}

QMimeData *mimeData(const QString &payload)
{
    auto *data = new QMimeData;
    data->setText(payload);
    data->setData(mimeType, payload.toUtf8());
    return data;
}

std::optional<Drop> read(const QMimeData *data)
{
    if (!data || !data->hasText())
        return std::nullopt;
    const QString text = data->text();
    if (text.isEmpty())
        return std::nullopt;
    // Comparing the contents, not just the presence of the private type, keeps text that differs
    // from it from counting as our own.
    const bool ours = data->hasFormat(mimeType) && QString::fromUtf8(data->data(mimeType)) == text;
    return Drop { text, ours };
}

std::optional<QString> afterPrefix(const QString &text, const QString &prefix)
{
    if (!text.startsWith(prefix, Qt::CaseSensitive))
        return std::nullopt;
    // The rest is not checked: a text equal to the prefix gives an empty string, not none, so
    // callers must validate the UUID.
    return text.mid(prefix.size());
}

} // namespace kelvo::DragPayload
