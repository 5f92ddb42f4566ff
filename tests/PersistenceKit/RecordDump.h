#pragma once

#include "PersistenceKit/Asset.h"
#include "PersistenceKit/BackgroundPhoto.h"
#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/LinkedFolderRef.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/ViewBackground.h"

#include <QStringList>

// What a store reads, written out so that two reads of it can be compared.

namespace kelvo::test {

// Writes each stored value as the store would bind it: "<null>" for NULL,
// texts quoted, bytes in hex.
class FieldText final : public RowWriter
{
public:
    QString text;
    void bindNull(int) override { text = QStringLiteral("<null>"); }
    void bindInteger(int, qint64 value) override { text = QString::number(value); }
    void bindText(int, const QString &value) override { text = u'"' + value + u'"'; }
    void bindBlob(int, const QByteArray &value) override { text = QString::fromLatin1(value.toHex()); }
};

// One record: its type, then every stored field as name=value (a deferred
// text read from the store), its large bytes as data=hex or data=<none>.
inline QString recordLine(Record &record)
{
    const EntityType &type = record.entityType();
    QStringList parts { record.entityName() };
    for (const Attribute &attribute : type.attributes()) {
        FieldText field;
        attribute.write(record, field, 0);
        parts << attribute.name + u'=' + field.text;
    }
    if (type.hasExternalBytes()) {
        const std::optional<QByteArray> &bytes = type.externalBytes(record).get(record);
        parts << type.externalBytesName() + u'='
                + (bytes ? QString::fromLatin1(bytes->toHex()) : QStringLiteral("<none>"));
    }
    return parts.join(u' ');
}

template<typename... Types>
QStringList recordLinesOf(ModelContext &context)
{
    QStringList lines;
    const auto add = [&context, &lines](auto *none) {
        using T = std::remove_pointer_t<decltype(none)>;
        for (T *record : context.fetch<T>())
            lines << recordLine(*record);
    };
    (add(static_cast<Types *>(nullptr)), ...);
    return lines;
}

// Every record of every type that `context` holds, one line each, type by
// type, each type's records in key order.
inline QStringList recordLines(ModelContext &context)
{
    return recordLinesOf<TodoTask, TaskStep, TaskAttachment, TaskList, ListGroup, Note, Notebook, Asset,
        BackgroundPhoto, ViewBackground, LinkedFolderRef, TaskNoteLink, MicrosoftAccount, GraphOutboxOp>(
        context);
}

} // namespace kelvo::test
