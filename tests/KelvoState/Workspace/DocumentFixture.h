#pragma once

#include "FileAccessKit/SecurityBookmark.h"
#include "PersistenceKit/LinkedFolderRef.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"
#include "TestFiles.h"
#include "WorkspaceFixture.h"

#include <QDir>
#include <QFileInfo>

namespace kelvo::test {

// A workspace with what open documents need: its own note asset cache, a
// linked folder on disk with its record, and short ways to make notes,
// tasks and files.
class DocumentFixture : public WorkspaceFixture
{
public:
    DocumentFixture()
    {
        workspace().setNoteAssetCacheRoot(path(QStringLiteral("cache")));
        QDir().mkpath(path(QStringLiteral("Linked")));
        m_root = QFileInfo(path(QStringLiteral("Linked"))).canonicalFilePath();
        auto bookmark = SecurityBookmark::make(m_root);
        if (!bookmark)
            qFatal("Cannot link the test folder");
        insert<LinkedFolderRef>(QStringLiteral("Linked"), bookmark.value());
        commit();
    }

    // The linked folder (canonical) and a file in it.
    QString root() const { return m_root; }
    QString linkedFile(const QString &name) const { return m_root + u'/' + name; }
    QString writeLinked(const QString &name, const QByteArray &bytes) const
    {
        const QString file = linkedFile(name);
        QDir().mkpath(QFileInfo(file).path());
        if (!writeFile(file, bytes))
            qFatal("Cannot write %s", qUtf8Printable(file));
        return file;
    }

    Note *note(const QString &content, const QString &title = QStringLiteral("Note"))
    {
        Note *made = insert<Note>(content, title);
        made->setModifiedAt(earlier());
        commit();
        return made;
    }

    TodoTask *task(const QString &title, const QString &marker, const std::optional<QUuid> &noteID)
    {
        TodoTask *made = insert<TodoTask>(title);
        made->setNoteMarkerID(marker);
        made->setNoteID(noteID);
        made->setModifiedAt(earlier());
        commit();
        return made;
    }

    // A time before the fixture's clock, to tell stamped records apart.
    static QDateTime earlier() { return fixedNow().addDays(-3); }

private:
    QString m_root;
};

} // namespace kelvo::test
