/*
 * Pastes files and pictures from the clipboard into tasks, and writes attachments out to a private
 * temporary folder from which the desktop can open them. Each test works on its own
 * WorkspaceFixture, made in init and dropped in cleanup. The clipboard and the handler for file
 * URLs belong to the whole process, so init empties the first, and the second is set once for the
 * run and points at a recorder instead of the real desktop. A written attachment lies at folder,
 * attachment id, file name, and the tests check its path, bytes, permissions and treatment of
 * links.
 */
#include "KelvoState/Workspace/TemporaryAttachmentFolder.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"
#include "TestFiles.h"
#include "WorkspaceFixture.h"

#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Stands in for the desktop: records the URLs it is asked to open.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    // In the order of the calls; init empties it, so a test sees only what it opened itself.
    QList<QUrl> urls;

public Q_SLOTS:
    // Called by its name, "open", through QDesktopServices, so it has to remain a slot that takes
    // one QUrl.
    void open(const QUrl &url) { urls.append(url); }
};

// The clipboard takes ownership of mimeData: callers create it with new and must not delete it.
void putOnClipboard(QMimeData *mimeData)
{
    QGuiApplication::clipboard()->setMimeData(mimeData);
}

// Mode 0700: the owner may list, change and enter the folder, and nobody else has access.
constexpr QFileDevice::Permissions kOwnerOnlyFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The owner's, the group's and the others' bits (the "user" bits only repeat
// those of whoever asks).
QFileDevice::Permissions modeOf(const QString &path)
{
    // The mask keeps the owner (0x7000), group (0x0070) and other (0x0007) digits and drops the
    // user digit (0x0700). A file of mode 0600 read by its owner comes back as 0x6600 and leaves
    // here as 0x6000, which equals ReadOwner | WriteOwner.
    return QFile::permissions(path) & QFileDevice::Permissions::fromInt(0x7077);
}

} // namespace

class TestWorkspaceAttachments : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WorkspaceFixture> m_fixture;
    // Lives as long as the test object, not the fixture, because the URL handler keeps pointing at
    // it from initTestCase to cleanupTestCase.
    OpenedUrls m_opened;
    WorkspaceState &workspace() const { return m_fixture->workspace(); }
    QString folder() const { return workspace().temporaryAttachmentsFolder(); }

    // Puts each attachment on a new task of its own. Passing nullopt as data makes an attachment
    // without any bytes, which is not the same as an empty file. Nothing is committed here.
    TaskAttachment *attachment(const QString &filename, const std::optional<QByteArray> &data)
    {
        TodoTask *task = m_fixture->insert<TodoTask>(u"Task"_qs);
        TaskAttachment *attachment = m_fixture->insert<TaskAttachment>(filename, AssetKind::file, data);
        attachment->setTask(task);
        return attachment;
    }

private Q_SLOTS:
    void initTestCase() { QDesktopServices::setUrlHandler(u"file"_qs, &m_opened, "open"); }
    // Ends the registration while m_opened still exists, so that no later call can reach a
    // destroyed object.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(u"file"_qs); }

    void init()
    {
        m_fixture = std::make_unique<WorkspaceFixture>();
        m_opened.urls.clear();
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() { m_fixture.reset(); }

    void pasteFiles()
    {
        // Only this file holds a real picture. Photo.JPG holds plain text and is still expected as
        // an image below, so the kind can't depend on decoding the bytes.
        QVERIFY(writeFile(m_fixture->path(u"a.png"_qs), pngOf(QSize(2, 2))));
        QVERIFY(writeFile(m_fixture->path(u"notes"_qs), "plain notes"));
        QVERIFY(writeFile(m_fixture->path(u"Photo.JPG"_qs), "jpeg bytes"));
        auto *mimeData = new QMimeData;
        // missing.txt is never written. The paste has to skip it and go on with the files after
        // it, so four URLs give three attachments in clipboard order.
        mimeData->setUrls({ QUrl::fromLocalFile(m_fixture->path(u"a.png"_qs)),
            QUrl::fromLocalFile(m_fixture->path(u"missing.txt"_qs)),
            QUrl::fromLocalFile(m_fixture->path(u"notes"_qs)),
            QUrl::fromLocalFile(m_fixture->path(u"Photo.JPG"_qs)) });
        putOnClipboard(mimeData);

        TodoTask *task = m_fixture->insert<TodoTask>(u"Task"_qs);
        m_fixture->commit();
        // Moves the clock on after the commit, so that a modification time equal to now can only
        // come from the paste.
        m_fixture->setNow(m_fixture->now().addSecs(30));
        QVERIFY(workspace().pasteAttachments(*task));

        const QList<TaskAttachment *> attachments = task->attachments();
        QCOMPARE(attachments.size(), 3);
        QCOMPARE(attachments[0]->filename(), u"a.png"_qs);
        QCOMPARE(attachments[0]->kind(), AssetKind::image);
        QCOMPARE(attachments[0]->data(), pngOf(QSize(2, 2)));
        QCOMPARE(attachments[1]->filename(), u"notes"_qs);
        QCOMPARE(attachments[1]->kind(), AssetKind::file);
        QCOMPARE(attachments[1]->data(), QByteArray("plain notes"));
        // The extension is put into lower case while the rest of the name keeps its capitals.
        QCOMPARE(attachments[2]->filename(), u"Photo.jpg"_qs);
        QCOMPARE(attachments[2]->kind(), AssetKind::image);
        QCOMPARE(task->modifiedAt(), m_fixture->now());
        // The paste saves on its own; the caller doesn't have to commit.
        QVERIFY(!m_fixture->context().hasChanges());
    }

    void pastePicture_data()
    {
        QTest::addColumn<bool>("asPng");
        // The clipboard may offer finished PNG bytes or just a decoded image; both have to end as
        // one PNG attachment.
        QTest::newRow("PNG data") << true;
        QTest::newRow("image only") << false;
    }

    void pastePicture()
    {
        QFETCH(bool, asPng);
        auto *mimeData = new QMimeData;
        if (asPng) {
            mimeData->setData(u"image/png"_qs, pngOf(QSize(3, 2)));
        } else {
            QImage image(QSize(3, 2), QImage::Format_RGB32);
            image.fill(Qt::blue);
            // Sets no PNG bytes, only the image, so the paste has to do the encoding.
            mimeData->setImageData(image);
        }
        putOnClipboard(mimeData);

        TodoTask *task = m_fixture->insert<TodoTask>(u"Task"_qs);
        QVERIFY(workspace().pasteAttachments(*task));
        QCOMPARE(task->attachments().size(), 1);
        const TaskAttachment *pasted = task->attachments().first();
        QCOMPARE(pasted->kind(), AssetKind::image);
        // "Pasted image " with the date and time of the user's locale: a name
        // that stays one path component.
        QVERIFY2(pasted->filename().startsWith(u"Pasted image "), qPrintable(pasted->filename()));
        QVERIFY(pasted->filename().endsWith(u".png"));
        QVERIFY(pasted->filename().contains(u"10:30"));
        QVERIFY(!pasted->filename().contains(u'/'));
        // The name needs no change on its way to disk, although it contains a colon.
        QCOMPARE(pasted->diskFileName(), pasted->filename());
        QImage decoded;
        // The picture is compared by decoding it, as the exact bytes of a fresh encoding are not
        // fixed. The PNG row also asks below for the very bytes that were offered, so those must
        // not be encoded again.
        QVERIFY(decoded.loadFromData(*pasted->data(), "PNG"));
        QCOMPARE(decoded.size(), QSize(3, 2));
        if (asPng)
            QCOMPARE(pasted->data(), pngOf(QSize(3, 2)));
    }

    // Text alone is nothing to attach: the call returns false and leaves the task as it was. The
    // commit beforehand makes hasChanges speak for the paste and not for the inserted task.
    void pasteNothing()
    {
        auto *mimeData = new QMimeData;
        mimeData->setText(u"just text"_qs);
        putOnClipboard(mimeData);
        TodoTask *task = m_fixture->insert<TodoTask>(u"Task"_qs);
        m_fixture->commit();
        QVERIFY(!workspace().pasteAttachments(*task));
        QVERIFY(task->attachments().isEmpty());
        QVERIFY(!m_fixture->context().hasChanges());
    }

    // Only the last component of a name reaches the disk, and a name that leaves nothing usable
    // becomes "attachment". Without this, "../../x" would lead out of the attachment's subfolder.
    void temporaryFileNames_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("onDisk");
        QTest::newRow("plain") << u"report.pdf"_qs << u"report.pdf"_qs;
        QTest::newRow("parent folders") << u"../../x"_qs << u"x"_qs;
        QTest::newRow("folder in name") << u"a/b"_qs << u"b"_qs;
        // Backslashes count as separators too, although on Unix they are ordinary characters in a
        // file name.
        QTest::newRow("backslashes") << u"..\\..\\win.ini"_qs << u"win.ini"_qs;
        QTest::newRow("dot dot") << u".."_qs << u"attachment"_qs;
        QTest::newRow("dot") << u"."_qs << u"attachment"_qs;
        QTest::newRow("empty") << u""_qs << u"attachment"_qs;
    }

    void temporaryFileNames()
    {
        QFETCH(QString, filename);
        QFETCH(QString, onDisk);
        const TaskAttachment *file = attachment(filename, QByteArray("content"));

        const std::optional<QUrl> url = workspace().temporaryAttachmentURL(*file);
        QVERIFY(url);
        // The id in the path keeps two attachments with the same name apart.
        const QString subfolder = folder() + u'/' + uuidString(file->id());
        QCOMPARE(url->toLocalFile(), subfolder + u'/' + onDisk);
        QCOMPARE(readFile(url->toLocalFile()), QByteArray("content"));
        // Hidden entries are listed as well, so a helper file left over from the writing would
        // fail the comparison.
        QCOMPARE(QDir(subfolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList { onDisk });

        // Private folders; the file can be read and written by its owner and
        // run by nobody.
        QCOMPARE(modeOf(folder()), kOwnerOnlyFolder);
        QCOMPARE(modeOf(subfolder), kOwnerOnlyFolder);
        QCOMPARE(modeOf(url->toLocalFile()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void temporaryFileWrittenOnlyWhenChanged()
    {
        TaskAttachment *file = attachment(u"data.bin"_qs, QByteArray("first"));
        // Without data there is nothing to write, so no URL comes back.
        QVERIFY(!workspace().temporaryAttachmentURL(*attachment(u"none"_qs, std::nullopt)));

        const QString path = workspace().temporaryAttachmentURL(*file)->toLocalFile();
        // A time far in the past: any new write would replace it with the current one and so give
        // itself away.
        const QDateTime marked(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc());
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadWrite));
        QVERIFY(written.setFileTime(marked, QFileDevice::FileModificationTime));
        written.close();

        // The same bytes: the file is kept as it is.
        QCOMPARE(workspace().temporaryAttachmentURL(*file)->toLocalFile(), path);
        QCOMPARE(QFileInfo(path).lastModified().toUTC(), marked);

        // Bytes of the same size that differ: written again.
        file->setData(QByteArray("secnd"));
        QCOMPARE(workspace().temporaryAttachmentURL(*file)->toLocalFile(), path);
        // "first" and "secnd" are both five bytes long, so a comparison by size alone would leave
        // the old content here.
        QCOMPARE(readFile(path), QByteArray("secnd"));
    }

    void plantedLinksAreNotFollowed()
    {
        const QString victim = m_fixture->path(u"victim.txt"_qs);
        QVERIFY(writeFile(victim, "keep me"));

        // A link where the file goes is replaced, never written through.
        TaskAttachment *file = attachment(u"note.txt"_qs, QByteArray("attachment"));
        // The path is worked out by hand because the link has to be in place before the attachment
        // is first written.
        const QString subfolder = folder() + u'/' + uuidString(file->id());
        QVERIFY(QDir().mkpath(subfolder));
        QVERIFY(QFile::link(victim, subfolder + u"/note.txt"));
        const std::optional<QUrl> url = workspace().temporaryAttachmentURL(*file);
        QVERIFY(url);
        QVERIFY(!QFileInfo(url->toLocalFile()).isSymLink());
        QCOMPARE(readFile(url->toLocalFile()), QByteArray("attachment"));
        // The link pointed here; a write that followed it would have replaced this text.
        QCOMPARE(readFile(victim), QByteArray("keep me"));

        // A linked subfolder is not used at all.
        TaskAttachment *other = attachment(u"other.txt"_qs, QByteArray("attachment"));
        const QString outside = m_fixture->path(u"outside"_qs);
        QVERIFY(QDir().mkpath(outside));
        // The temporary folder already exists from the first half of the test, so the link can be
        // created directly in it.
        QVERIFY(QFile::link(outside, folder() + u'/' + uuidString(other->id())));
        QVERIFY(!workspace().temporaryAttachmentURL(*other));
        // Refusing the URL is not enough; nothing may have been written through the link either.
        QVERIFY(QDir(outside).isEmpty());
    }

    // Programs are refused by name or by content, and either is enough. "install" has no extension
    // and is caught by its first line, tool.py has harmless-looking bytes and is caught by its
    // name, and photo.png is caught although its name says picture.
    void openAttachment_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("opened");

        QTest::newRow("document") << u"report.pdf"_qs << QByteArray("%PDF-1.4\n") << true;
        QTest::newRow("text") << u"notes.txt"_qs << QByteArray("hello") << true;
        QTest::newRow("shell script") << u"run.sh"_qs << QByteArray("#!/bin/sh\nrm -rf ~\n") << false;
        QTest::newRow("script without extension")
            << u"install"_qs << QByteArray("#!/bin/sh\necho\n") << false;
        QTest::newRow("python") << u"tool.py"_qs << QByteArray("print(1)\n") << false;
        QTest::newRow("launcher") << u"Files.desktop"_qs << QByteArray("[Desktop Entry]\nExec=sh\n") << false;
        QTest::newRow("AppImage") << u"Editor.AppImage"_qs << QByteArray("data") << false;
        // The length is given because the data ends in a zero byte, where a plain C string would
        // stop.
        QTest::newRow("Windows program") << u"setup.exe"_qs << QByteArray("MZ\x90\x00", 4) << false;
        QTest::newRow("Java archive") << u"tool.jar"_qs << QByteArray("PK\x03\x04", 4) << false;
        // The literal is split after \x7f because a hex escape takes in every hex digit that
        // follows, and the E of ELF is one. The eight bytes include the closing zero.
        QTest::newRow("ELF named as a picture") << u"photo.png"_qs
                                                << QByteArray("\x7f"
                                                              "ELF\x02\x01\x01\x00",
                                                       8)
                                                << false;
    }

    void openAttachment()
    {
        QFETCH(QString, filename);
        QFETCH(QByteArray, data);
        QFETCH(bool, opened);

        const TaskAttachment *file = attachment(filename, data);
        workspace().openAttachment(*file);
        if (opened) {
            QCOMPARE(m_opened.urls.size(), 1);
            // Asking for the URL again gives the same path, so it can be compared with the one
            // that was opened.
            QCOMPARE(m_opened.urls.first(), workspace().temporaryAttachmentURL(*file));
            QCOMPARE(workspace().lastErrorMessage(), std::nullopt);
            return;
        }
        QVERIFY(m_opened.urls.isEmpty());
        QVERIFY(workspace().lastErrorMessage());
        // The message has to name the attachment, so the user can tell which one was refused.
        QVERIFY(workspace().lastErrorMessage()->contains(filename));
        // Nothing was even written.
        QVERIFY(!QFileInfo::exists(folder() + u'/' + uuidString(file->id())));
    }

    // An attachment without data is passed over silently: nothing opens, and no error is reported.
    void openAttachmentWithoutData()
    {
        workspace().openAttachment(*attachment(u"empty.txt"_qs, std::nullopt));
        QVERIFY(m_opened.urls.isEmpty());
        QCOMPARE(workspace().lastErrorMessage(), std::nullopt);
    }

    void removeFolder()
    {
        const TaskAttachment *file = attachment(u"a.txt"_qs, QByteArray("a"));
        // Called for its side effect: it creates the folder that is removed next.
        QVERIFY(workspace().temporaryAttachmentURL(*file));
        TemporaryAttachmentFolder::remove(folder());
        QVERIFY(!QFileInfo::exists(folder()));
        // Removing a folder that is already gone has to be harmless.
        TemporaryAttachmentFolder::remove(folder());

        // A link in its place goes; what it points to stays.
        const QString outside = m_fixture->path(u"outside"_qs);
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(writeFile(outside + u"/keep.txt", "keep"));
        QVERIFY(QFile::link(outside, folder()));
        TemporaryAttachmentFolder::remove(folder());
        QVERIFY(!QFileInfo(folder()).isSymLink());
        QCOMPARE(readFile(outside + u"/keep.txt"), QByteArray("keep"));
    }
};

// The clipboard and QDesktopServices need a GUI application object, so the guiless main would not
// do here.
QTEST_MAIN(TestWorkspaceAttachments)
#include "tst_workspaceattachments.moc"
