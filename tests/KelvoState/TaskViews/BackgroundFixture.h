#pragma once

#include "../Workspace/WorkspaceFixture.h"
#include "PersistenceKit/BackgroundPhoto.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/ViewBackground.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QUuid>

namespace kelvo::test {

// A store in files (photo bytes live outside the rows there, as in the
// program) with short ways to make lists, background records and photos.
class BackgroundFixture : public WorkspaceFixture
{
public:
    BackgroundFixture()
        : WorkspaceFixture(false)
    { }

    // An image of `size` in `format`, filled with `color`.
    static QByteArray imageBytes(QSize size = { 40, 30 }, const char *format = "PNG", QColor color = Qt::white)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

    // A name no other test of the process uses, so that the process-wide
    // photo cache never answers for another test's photo.
    static QString uniqueName() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    BackgroundPhoto *photo(const QString &name, std::optional<QByteArray> bytes = imageBytes())
    {
        return insert<BackgroundPhoto>(name, std::move(bytes));
    }
    ViewBackground *viewBackground(const QString &key, const QString &id, int minutesAgo = 0)
    {
        ViewBackground *record = insert<ViewBackground>(key, id);
        record->setUpdatedAt(fixedNow().addSecs(-60 * minutesAgo));
        return record;
    }
    TaskList *list(const QString &name, std::optional<QString> backgroundID = std::nullopt)
    {
        TaskList *list = insert<TaskList>(name);
        list->setBackgroundID(backgroundID);
        return list;
    }

    QStringList photoNames() const
    {
        QStringList names;
        for (const BackgroundPhoto *photo : context().fetch<BackgroundPhoto>())
            names.append(photo->name());
        names.sort();
        return names;
    }

    // The records as "key=id", sorted.
    QStringList viewBackgrounds() const
    {
        QStringList records;
        for (const ViewBackground *record : context().fetch<ViewBackground>())
            records.append(record->key() + u'=' + record->backgroundID().value_or(QStringLiteral("-")));
        records.sort();
        return records;
    }

    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("Cannot write %s", qUtf8Printable(file.fileName()));
        return file.fileName();
    }
};

} // namespace kelvo::test
