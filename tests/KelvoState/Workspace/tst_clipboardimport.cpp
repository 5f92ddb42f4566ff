/*
 * Checks what ClipboardImport takes from mime data: files with split names and their bytes, the
 * image files among them, and a picture as PNG. initTestCase writes a few small files once into a
 * temporary folder, and the later slots point file URLs at them without changing them. File lists
 * are compared as names in order, through namesOf. The last slot puts mime data on the application
 * clipboard and calls the same functions without an argument.
 */
#include "KelvoState/Workspace/ClipboardImport.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvo;
using kelvo::test::pngOf;
using kelvo::test::writeFile;

namespace {

using File = ClipboardImport::File;

// Writes a file as "Photo|jpg", or as its base name alone when it has no extension. An absent list
// and an empty one both give no names, so files() checks has_value() as well.
QStringList namesOf(const std::optional<QList<File>> &files)
{
    QStringList names;
    if (files) {
        for (const File &file : *files)
            names.append(file.ext.isEmpty() ? file.baseName : file.baseName + u"|" + file.ext);
    }
    return names;
}

} // namespace

class TestClipboardImport : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // filePath() only joins names, so the URL may point at a file that does not exist, as
    // missing.png does.
    QUrl fileUrl(const QString &name) const { return QUrl::fromLocalFile(m_dir.filePath(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The bytes of each file are its own name, which fileBytes reads back. Photo.JPG and b.png
        // therefore hold no real picture, and the image rows pass only if they count as images
        // without being decoded.
        for (const QString &name : { u"Photo.JPG"_qs, u"b.png"_qs, u"readme.txt"_qs, u"Makefile"_qs,
                 u"archive.tar.gz"_qs, u".profile"_qs, u"odd.zzqq"_qs })
            QVERIFY(writeFile(m_dir.filePath(name), name.toUtf8()));
        // A folder has a local file URL like a file but no bytes to read, so it serves as an
        // unreadable entry.
        QVERIFY(QDir(m_dir.path()).mkdir(u"folder"_qs));
    }

    void splitFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("baseName");
        QTest::addColumn<QString>("ext");
        QTest::newRow("plain") << u"a.png"_qs << u"a"_qs << u"png"_qs;
        QTest::newRow("upper-case extension") << u"Photo.JPG"_qs << u"Photo"_qs << u"jpg"_qs;
        // The last dot splits the name, so "archive.tar.gz" keeps "archive.tar" as its base name.
        QTest::newRow("two dots") << u"archive.tar.gz"_qs << u"archive.tar"_qs << u"gz"_qs;
        QTest::newRow("none") << u"notes"_qs << u"notes"_qs << u""_qs;
        // A dot at the start or the end splits nothing off: the whole name, dot included, stays
        // the base name and the extension is empty.
        QTest::newRow("leading dot") << u".profile"_qs << u".profile"_qs << u""_qs;
        QTest::newRow("trailing dot") << u"draft."_qs << u"draft."_qs << u""_qs;
    }

    void splitFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, baseName);
        QFETCH(QString, ext);
        const File split = ClipboardImport::splitFileName(name);
        QCOMPARE(split.baseName, baseName);
        QCOMPARE(split.ext, ext);
    }

    void files_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("imageFiles");

        QTest::newRow("images and text in order")
            << QList<QUrl> { fileUrl(u"Photo.JPG"_qs), fileUrl(u"readme.txt"_qs), fileUrl(u"b.png"_qs) }
            << QStringList { u"Photo|jpg"_qs, u"readme|txt"_qs, u"b|png"_qs }
            << QStringList { u"Photo|jpg"_qs, u"b|png"_qs };
        QTest::newRow("no extension and unknown extension are never images")
            << QList<QUrl> { fileUrl(u"Makefile"_qs), fileUrl(u"odd.zzqq"_qs), fileUrl(u".profile"_qs) }
            << QStringList { u"Makefile"_qs, u"odd|zzqq"_qs, u".profile"_qs } << QStringList();
        // One unreadable entry does not spoil the rest: b.png is still returned.
        QTest::newRow("unreadable skipped")
            << QList<QUrl> { fileUrl(u"missing.png"_qs), fileUrl(u"folder"_qs), fileUrl(u"b.png"_qs) }
            << QStringList { u"b|png"_qs } << QStringList { u"b|png"_qs };
        QTest::newRow("only unreadable")
            << QList<QUrl> { fileUrl(u"missing.png"_qs) } << QStringList() << QStringList();
        // The link ends in .png but is no local file, so it shows up in neither list.
        QTest::newRow("web links ignored")
            << QList<QUrl> { QUrl(u"https://example.com/a.png"_qs), fileUrl(u"archive.tar.gz"_qs) }
            << QStringList { u"archive.tar|gz"_qs } << QStringList();
        QTest::newRow("no URLs") << QList<QUrl>() << QStringList() << QStringList();
    }

    void files()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QStringList, files);
        QFETCH(QStringList, imageFiles);

        QMimeData mimeData;
        // In the row without URLs the mime data stays wholly empty instead of holding an empty URL
        // list.
        if (!urls.isEmpty())
            mimeData.setUrls(urls);
        const std::optional<QList<File>> read = ClipboardImport::files(&mimeData);
        QCOMPARE(namesOf(read), files);
        // Absent, never an empty list.
        QCOMPARE(read.has_value(), !files.isEmpty());
        const std::optional<QList<File>> images = ClipboardImport::imageFiles(&mimeData);
        QCOMPARE(namesOf(images), imageFiles);
        QCOMPARE(images.has_value(), !imageFiles.isEmpty());
    }

    void fileBytes()
    {
        QMimeData mimeData;
        mimeData.setUrls({ fileUrl(u"Photo.JPG"_qs) });
        const std::optional<QList<File>> read = ClipboardImport::files(&mimeData);
        QVERIFY(read);
        QCOMPARE(read->first().data, QByteArray("Photo.JPG"));
    }

    void imageData()
    {
        QImage image(QSize(4, 3), QImage::Format_RGB32);
        image.fill(Qt::green);
        const QByteArray png = pngOf(QSize(4, 3), Qt::green);

        // PNG data is returned as it is.
        QMimeData pngData;
        pngData.setData(u"image/png"_qs, png);
        QCOMPARE(ClipboardImport::imageData(&pngData), png);

        // Any other picture is encoded as PNG.
        QMimeData picture;
        picture.setImageData(image);
        const std::optional<QByteArray> encoded = ClipboardImport::imageData(&picture);
        QVERIFY(encoded);
        QImage decoded;
        QVERIFY(decoded.loadFromData(*encoded, "PNG"));
        // The size shows that the picture came through; its pixels are not compared.
        QCOMPARE(decoded.size(), QSize(4, 3));

        QMimeData text;
        text.setText(u"no picture"_qs);
        QCOMPARE(ClipboardImport::imageData(&text), std::nullopt);
        QCOMPARE(ClipboardImport::imageData(nullptr), std::nullopt);
    }

    void applicationClipboard()
    {
        // The clipboard takes ownership of the mime data, so it is made with new and not deleted
        // here.
        auto *mimeData = new QMimeData;
        mimeData->setUrls({ fileUrl(u"b.png"_qs) });
        QGuiApplication::clipboard()->setMimeData(mimeData);
        QCOMPARE(namesOf(ClipboardImport::files()), QStringList { u"b|png"_qs });
        QCOMPARE(namesOf(ClipboardImport::imageFiles()), QStringList { u"b|png"_qs });
        // The clipboard holds the URL of an image file but no picture data, and imageData does not
        // read the file in its place.
        QCOMPARE(ClipboardImport::imageData(), std::nullopt);
    }
};

// The clipboard needs a GUI application object, which QTEST_MAIN creates before the slots run.
QTEST_MAIN(TestClipboardImport)
#include "tst_clipboardimport.moc"
