#include "../LinkedFolders/LinkedFoldersFixture.h"
#include "KelvoState/TaskViews/TaggedFile.h"
#include "KelvoState/TaskViews/TaggedFileLoader.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace kelvo;

// The search of tagged Markdown files in linked folders, over a temporary
// tree, and the loader that runs it off the main thread.
class TestTaggedFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    FolderItem file(const QString &relative, const QString &text)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("Cannot write %s", qPrintable(path));
        out.write(text.toUtf8());
        return { path, FolderItem::Kind::markdown, QFileInfo(path).completeBaseName(), {} };
    }
    FolderItem folder(const QString &relative, QList<FolderItem> children)
    {
        return { m_dir.filePath(relative), FolderItem::Kind::folder, QFileInfo(relative).fileName(),
            std::move(children) };
    }

    // Two linked folders: "Docs" with a nested subfolder, "Notes" after it.
    QList<TaggedFile::Folder> folders()
    {
        const QString filler(TaggedFile::scannedCharacters - 8, u'x');
        const QString wideFiller(TaggedFile::scannedCharacters - 8, QChar(0xE9)); // two bytes each
        FolderItem missing = file(u"docs/gone.md"_qs, u"#project"_qs);
        QFile::remove(missing.path);
        return {
            { u"Docs"_qs, m_dir.filePath(u"docs"_qs),
                { file(u"docs/first.md"_qs, u"Intro about #Project.\n\nMore."_qs), missing,
                    folder(u"docs/deep"_qs,
                        { folder(u"docs/deep/er"_qs, { file(u"docs/deep/er/nested.md"_qs, u"x #project y"_qs) }) }),
                    file(u"docs/late.md"_qs, filler + u"abcdefghij #project"_qs),
                    file(u"docs/edge.md"_qs, filler + u"#project"_qs),
                    file(u"docs/wide.md"_qs, wideFiller + u"#project"_qs),
                    file(u"docs/other.md"_qs, u"#projects and #proj"_qs) } },
            { u"Notes"_qs, m_dir.filePath(u"notes"_qs), { file(u"notes/same.md"_qs, u"#PROJECT"_qs) } },
        };
    }

    static QStringList describe(const QList<TaggedFile> &files)
    {
        QStringList out;
        for (const TaggedFile &found : files)
            out << found.title + u" @ "_qs + found.folderName;
        return out;
    }

private Q_SLOTS:
    // Walk order, nested files under the top folder's name, the cutoff in
    // characters, unreadable files skipped, whole tags only, any case.
    void search()
    {
        const QList<TaggedFile> found = TaggedFile::search(folders(), u"project"_qs);
        QCOMPARE(describe(found),
            (QStringList { u"first @ Docs"_qs, u"nested @ Docs"_qs, u"edge @ Docs"_qs, u"wide @ Docs"_qs,
                u"same @ Notes"_qs }));
        QCOMPARE(found.at(1).path, m_dir.filePath(u"docs/deep/er/nested.md"_qs));
        QVERIFY(TaggedFile::search({}, u"project"_qs).isEmpty());
    }

    // A file linked into the tree from outside the folder is not read.
    void staysInsideTheFolder()
    {
        const FolderItem outside = file(u"outside/secret.md"_qs, u"#project"_qs);
        const QString link = m_dir.filePath(u"inside/secret.md"_qs);
        QDir().mkpath(m_dir.filePath(u"inside"_qs));
        QVERIFY(QFile::link(outside.path, link));
        const QList<TaggedFile::Folder> linked { { u"Inside"_qs, m_dir.filePath(u"inside"_qs),
            { { link, FolderItem::Kind::markdown, u"secret"_qs, {} } } } };
        QVERIFY(TaggedFile::search(linked, u"project"_qs).isEmpty());
    }

    // Only the newest search's result arrives, once.
    void staleResultDropped()
    {
        TaggedFileLoader loader(u"project"_qs, nullptr);
        QSignalSpy loaded(&loader, &TaggedFileLoader::loaded);
        loader.load(folders());
        loader.load({ folders().last() });
        QTRY_COMPARE(loaded.size(), 1);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(describe(loaded.first().first().value<QList<TaggedFile>>()), QStringList { u"same @ Notes"_qs });
        QCOMPARE(loader.generation(), 2);

        // Without linked folders the search finds nothing.
        loader.start();
        QTRY_COMPARE(loaded.size(), 2);
        QVERIFY(loaded.last().first().value<QList<TaggedFile>>().isEmpty());
    }

    // Over real linked folders: searched at start and again when a
    // folder's tree changes.
    void followsTheLinkedFolders()
    {
        test::LinkedFoldersFixture folders;
        folders.add({ u"Garden/plan.md"_qs }, u"Beds #garden"_qs);
        const QUuid id = folders.link(u"Garden"_qs).id();
        TaggedFileLoader loader(u"Garden"_qs, &folders.state());
        QSignalSpy loaded(&loader, &TaggedFileLoader::loaded);
        const auto lastFound = [&loaded] {
            return loaded.isEmpty() ? QStringList { u"none"_qs }
                                    : describe(loaded.last().first().value<QList<TaggedFile>>());
        };
        loader.start();
        QTRY_COMPARE(lastFound(), QStringList { u"plan @ Garden"_qs });

        // The folder's watcher may report the new file too: one more search.
        folders.add({ u"Garden/beds/seeds.md"_qs }, u"#GARDEN seeds"_qs);
        folders.state().rescan(id);
        QTRY_COMPARE(lastFound(), (QStringList { u"seeds @ Garden"_qs, u"plan @ Garden"_qs }));
    }
};

QTEST_MAIN(TestTaggedFile)
#include "tst_taggedfile.moc"
