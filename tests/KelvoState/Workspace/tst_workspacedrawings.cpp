/*
 * Drives a real workspace against a recording editor to check how drawings and images are stored
 * and embedded, both in notes and in linked Markdown files. A test opens a document, calls the
 * workspace, then compares three results: the stored asset or file, the embeds the recorder
 * received, and the drawing session. In a note the picture becomes an asset with a cached copy;
 * beside a linked file it becomes a plain file in "assets". Fixture and recorder are rebuilt for
 * each test and data row, so no embed or restyle count carries over.
 */
#include "DocumentFixture.h"
#include "DrawingKit/DrawingCanvasModel.h"
#include "DrawingKit/DrawingFormat.h"
#include "MarkdownEditor/core/EditorController.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "PersistenceKit/Asset.h"

#include <QImage>
#include <QRegularExpression>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Stands in for the editor: records the embeds and restyles asked of it.
class EditorRecorder final : public QObject, public EditorCommandTarget
{
public:
    struct Embed
    {
        QString alt;
        QString path;
        // Member-wise equality lets QCOMPARE check a whole list of embeds at once, including its
        // order and length.
        friend bool operator==(const Embed &, const Embed &) = default;
    };
    QList<Embed> embeds;
    int restyles = 0;

    // The path arrives first but the struct holds the alt text first, so the two are swapped here.
    // The expected lists in the tests read { alt, path }.
    void insertEmbed(const QString &path, const QString &alt) override { embeds << Embed { alt, path }; }
    void restyleAll() override { ++restyles; }
    void toggleWrap(const QString &) override { }
    void setHeading(int) override { }
    void toggleChecklist() override { }
    void toggleBullet() override { }
    void convertLineToTask() override { }
    void setRawMode(bool) override { }
    std::optional<EditorSelection> currentSelection() const override { return std::nullopt; }
    // Reports that nothing was replaced, in line with the empty selection above.
    bool replaceExpectedText(const QString &, TextRange, const QString &) override { return false; }
    void appendText(const QString &) override { }
};

// Gives the upper-case form without braces that the cache folder of a note is named by. The case
// matters where the file system tells upper from lower case.
QString uuidString(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Each stroke has two points and lies 10 further right than the one before: drawingOf(3) starts
// its strokes at x = 10, 20 and 30 and ends them at 60, 70 and 80. Different counts therefore give
// unequal drawings, which the editing test relies on.
Drawing drawingOf(int strokes)
{
    DrawingCanvasModel model;
    for (int i = 0; i < strokes; ++i)
        model.commitStroke({ { 10.0 + i * 10, 10 }, { 60.0 + i * 10, 50 } });
    return model.drawing();
}

// The temporary model has no strokes of its own; what gets rendered is the drawing passed in.
QImage imageOf(const Drawing &drawing)
{
    return DrawingCanvasModel().renderImage(drawing);
}

} // namespace

class TestWorkspaceDrawings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. The fixture comes first
    // because it owns the workspace that the recorder is attached to. The recorder is passed
    // twice, being both a QObject and an EditorCommandTarget.
    void init()
    {
        m_fixture = std::make_unique<DocumentFixture>();
        m_editor = std::make_unique<EditorRecorder>();
        workspace().editor()->attach(m_editor.get(), m_editor.get());
    }
    // Runs in the reverse order of init(), so the workspace still exists while the recorder
    // attached to it is destroyed.
    void cleanup()
    {
        m_editor.reset();
        m_fixture.reset();
    }

    void startDrawingNeedsAnOpenDocument()
    {
        workspace().startDrawing();
        QVERIFY(!workspace().drawingSession());

        workspace().openNote(*m_fixture->note(QStringLiteral("text")));
        workspace().startDrawing();
        QVERIFY(workspace().drawingSession());
        // Copied before the second startDrawing(), which replaces the session. A fresh id tells
        // the new drawing from the old one even though both start empty.
        const QUuid first = workspace().drawingSession()->id;
        // A session without an asset id stands for a drawing not yet saved; an edited one carries
        // the id of its asset.
        QVERIFY(!workspace().drawingSession()->assetID);
        QVERIFY(workspace().drawingSession()->initialDrawing.strokes.isEmpty());
        workspace().startDrawing();
        QVERIFY(workspace().drawingSession()->id != first);

        // Cleared so that the last check can pass only through the session started for the linked
        // file, not through one left over from the note.
        workspace().setDrawingSession(std::nullopt);
        workspace().openFile(m_fixture->writeLinked(QStringLiteral("Plan.md"), "# Plan\n"));
        workspace().startDrawing();
        QVERIFY(workspace().drawingSession());
    }

    void newDrawingInANoteThenEditedInPlace()
    {
        Note *note = m_fixture->note(QStringLiteral("text"));
        workspace().openNote(*note);
        workspace().startDrawing();
        const Drawing drawing = drawingOf(1);
        workspace().saveDrawing(*workspace().drawingSession(), drawing, imageOf(drawing));

        QCOMPARE(note->assets().size(), 1);
        Asset *asset = note->assets().first();
        // The name is "drawing-" plus an upper-case UUID in groups of 8, 4, 4, 4 and 12 digits.
        // The three middle groups are matched by the {3} repeat.
        QVERIFY(
            QRegularExpression(QStringLiteral("^drawing-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.png$"))
                .match(asset->filename())
                .hasMatch());
        QCOMPARE(asset->kind(), AssetKind::drawing);
        // The stroke spans only 50 by 40 units, yet the picture is 400 by 240, so the size does
        // not simply follow the strokes.
        QCOMPARE(QImage::fromData(*asset->data(), "PNG").size(), QSize(400, 240));
        // The asset keeps the strokes beside the PNG. They are what makes a later edit possible,
        // since the picture alone does not hold them.
        QCOMPARE(DrawingFormat::decode(*asset->drawingData()), drawing);
        // Saving a drawing also commits the context, so no separate save is needed afterwards.
        QVERIFY(!m_fixture->context().hasChanges());
        // The cached copy lies at cache/<note UUID>/<relative path>, so the relative path used in
        // the embed also finds the file below the folder of the note.
        const QString cached = m_fixture->path(QStringLiteral("cache/")) + uuidString(note->id()) + u'/'
            + asset->relativePath();
        QCOMPARE(readFile(cached), *asset->data());
        QCOMPARE(m_editor->embeds, (QList<EditorRecorder::Embed> { { "Drawing", asset->relativePath() } }));
        QVERIFY(workspace().isDrawingImage(asset->relativePath()));
        // A name that starts with "drawing-" is not enough in a note: no asset has this path.
        QVERIFY(!workspace().isDrawingImage(QStringLiteral("assets/drawing-other.png")));

        // Reopened from its embed, edited and saved: the same asset and
        // file name, new bytes, no second embed, and the editor restyles.
        workspace().setDrawingSession(std::nullopt);
        workspace().editDrawing(asset->relativePath());
        QVERIFY(workspace().drawingSession());
        // The asset id in the session is what makes the next save update this asset instead of
        // adding another.
        QCOMPARE(workspace().drawingSession()->assetID, asset->id());
        QCOMPARE(workspace().drawingSession()->initialDrawing, drawing);
        // Taken before the save, because asset points to the live object and would show a changed
        // name on both sides of the comparison.
        const QString filename = asset->filename();
        const Drawing edited = drawingOf(3);
        workspace().saveDrawing(*workspace().drawingSession(), edited, imageOf(edited));
        QCOMPARE(note->assets().size(), 1);
        QCOMPARE(asset->filename(), filename);
        QCOMPARE(DrawingFormat::decode(*asset->drawingData()), edited);
        // The cached file must be rewritten under its old name, or the embed would go on showing
        // the drawing with one stroke.
        QCOMPARE(readFile(cached), *asset->data());
        // The one embed is that of the first save. As the text does not change on an edit, the
        // restyle is what makes the editor show the new picture.
        QCOMPARE(m_editor->embeds.size(), 1);
        QCOMPARE(m_editor->restyles, 1);
    }

    // The first two rows pair good data with a wrong path, the last two the right path with
    // missing or broken data, so each row has a single reason to fail.
    void editDrawingNeedsADecodableDrawingOfTheNote_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<QByteArray>>("drawingData");
        const std::optional<QByteArray> good = DrawingFormat::encode(drawingOf(1));
        QTest::newRow("no such asset") << QStringLiteral("assets/other.png") << good;
        // As a file path this would name the same picture, but the lookup compares the text and
        // resolves nothing.
        QTest::newRow("path not exactly equal") << QStringLiteral("./assets/pic.png") << good;
        QTest::newRow("no drawing data") << QStringLiteral("assets/pic.png") << std::optional<QByteArray>();
        QTest::newRow("undecodable") << QStringLiteral("assets/pic.png")
                                     << std::optional<QByteArray>(QByteArray("not a drawing"));
    }
    void editDrawingNeedsADecodableDrawingOfTheNote()
    {
        QFETCH(QString, path);
        QFETCH(std::optional<QByteArray>, drawingData);
        Note *note = m_fixture->note(QStringLiteral("![](assets/pic.png)"));
        // The kind is drawing in every row, so a refusal comes from the path or the data and not
        // from the kind.
        auto asset = std::make_shared<Asset>(QStringLiteral("pic.png"), AssetKind::drawing, pngOf({ 4, 4 }));
        asset->setDrawingData(drawingData);
        m_fixture->context().insert(asset);
        asset->setNote(note);
        // The asset is inserted, tied to its note and committed before the note is opened, so the
        // workspace meets it as stored data.
        m_fixture->commit();
        workspace().openNote(*note);
        workspace().editDrawing(path);
        QVERIFY(!workspace().drawingSession());
    }

    void drawingsInALinkedFile()
    {
        const QString file = m_fixture->writeLinked(QStringLiteral("Plans/Trip.md"), "# Trip\n");
        workspace().openFile(file);
        workspace().startDrawing();
        // A copy of the session, so that the same one can be saved twice below whatever the
        // workspace does with its own.
        const WorkspaceState::DrawingSession session = *workspace().drawingSession();
        const Drawing drawing = drawingOf(2);
        workspace().saveDrawing(session, drawing, imageOf(drawing));
        // Without an asset id each save writes a new file. The name "drawing.png" is taken by now,
        // so the second becomes "drawing 2.png" and the first stays as it is.
        workspace().saveDrawing(session, drawing, imageOf(drawing));
        const QString assets = m_fixture->linkedFile(QStringLiteral("Plans/assets/"));
        QCOMPARE(QImage(assets + QStringLiteral("drawing.png")).size(), QSize(400, 240));
        QVERIFY(QFileInfo::exists(assets + QStringLiteral("drawing 2.png")));
        // Paths are relative to the folder of the document, here "Plans", and not to the root of
        // the linked folder. The space in the second name is passed on unescaped.
        QCOMPARE(m_editor->embeds,
            (QList<EditorRecorder::Embed> {
                { "Drawing", "assets/drawing.png" }, { "Drawing", "assets/drawing 2.png" } }));
        // By name, without a note.
        QVERIFY(workspace().isDrawingImage(QStringLiteral("assets/drawing 2.png")));
        QVERIFY(!workspace().isDrawingImage(QStringLiteral("assets/photo.png")));
        // Drawings in files keep no drawing data: they do not reopen.
        workspace().setDrawingSession(std::nullopt);
        workspace().editDrawing(QStringLiteral("assets/drawing.png"));
        QVERIFY(!workspace().drawingSession());
    }

    // Either the kind or the stored drawing data makes an asset a drawing; the file name has no
    // say. The cases below set these apart.
    void isDrawingImageInANoteFollowsTheAsset()
    {
        Note *note = m_fixture->note(QStringLiteral("text"));
        auto add = [&](const QString &name, AssetKind kind, bool withDrawing) {
            auto asset = std::make_shared<Asset>(name, kind, pngOf({ 2, 2 }));
            if (withDrawing)
                asset->setDrawingData(DrawingFormat::encode(drawingOf(1)));
            m_fixture->context().insert(asset);
            asset->setNote(note);
        };
        // The kind alone is enough, even with no drawing data and an ordinary name.
        add(QStringLiteral("photo.png"), AssetKind::drawing, false);
        // Here only the name suggests a drawing, so the answer is no. In a linked file, where
        // there is no asset to ask, the name decides instead.
        add(QStringLiteral("drawing-1.png"), AssetKind::image, false);
        // Drawing data is enough even though the kind says image.
        add(QStringLiteral("sketch.png"), AssetKind::image, true);
        m_fixture->commit();
        workspace().openNote(*note);
        QVERIFY(workspace().isDrawingImage(QStringLiteral("assets/photo.png")));
        QVERIFY(!workspace().isDrawingImage(QStringLiteral("assets/drawing-1.png")));
        QVERIFY(workspace().isDrawingImage(QStringLiteral("assets/sketch.png")));
        QVERIFY(!workspace().isDrawingImage(QStringLiteral("assets/drawing-2.png")));
    }

    void insertImage_data()
    {
        QTest::addColumn<bool>("inFile");
        QTest::addColumn<QString>("baseName");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("fileName"); // in a linked file; a note uses UUID.ext
        QTest::addColumn<QString>("alt");
        QTest::newRow("note") << false << QStringLiteral("Holiday") << QStringLiteral("jpg") << QString()
                              << QStringLiteral("Holiday");
        // Square brackets would upset the ![alt](path) syntax, so they are dropped from the alt
        // text: "a [draft]" becomes "a draft".
        QTest::newRow("note, brackets in the alt")
            << false << QStringLiteral("a [draft]") << QStringLiteral("png") << QString()
            << QStringLiteral("a draft");
        QTest::newRow("file") << true << QStringLiteral("Holiday") << QStringLiteral("jpg")
                              << QStringLiteral("Holiday.jpg") << QStringLiteral("Holiday");
        // The file still needs a name and falls back to "image", while the alt text stays empty.
        QTest::newRow("file, empty base name") << true << QStringLiteral("") << QStringLiteral("png")
                                               << QStringLiteral("image.png") << QStringLiteral("");
        // Round brackets delimit the path in a Markdown embed, so each becomes an underscore in
        // the file name. The alt text may keep them.
        QTest::newRow("file, parentheses") << true << QStringLiteral("Photo (1)") << QStringLiteral("png")
                                           << QStringLiteral("Photo _1_.png") << QStringLiteral("Photo (1)");
    }
    void insertImage()
    {
        QFETCH(bool, inFile);
        QFETCH(QString, baseName);
        QFETCH(QString, ext);
        QFETCH(QString, fileName);
        QFETCH(QString, alt);
        const QByteArray bytes = pngOf({ 3, 2 });
        Note *note = nullptr;
        if (inFile) {
            workspace().openFile(m_fixture->writeLinked(QStringLiteral("Trip.md"), "text\n"));
        } else {
            note = m_fixture->note(QStringLiteral("text"));
            workspace().openNote(*note);
        }
        workspace().insertImage(bytes, ext, baseName);

        QCOMPARE(m_editor->embeds.size(), 1);
        QCOMPARE(m_editor->embeds.first().alt, alt);
        if (inFile) {
            QCOMPARE(m_editor->embeds.first().path, QStringLiteral("assets/") + fileName);
            QCOMPARE(readFile(m_fixture->linkedFile(QStringLiteral("assets/") + fileName)), bytes);
        } else {
            QCOMPARE(note->assets().size(), 1);
            const Asset *asset = note->assets().first();
            // Looser than the drawing pattern: any 36 upper-case hex digits and hyphens, then the
            // extension. The name carries no "drawing-" prefix, and the base name survives only in
            // the alt text.
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}\\.") + ext + u'$')
                        .match(asset->filename())
                        .hasMatch());
            QCOMPARE(asset->kind(), AssetKind::image);
            // The bytes are stored as given, without being decoded and encoded again. The "jpg"
            // row shows it, as its bytes are in fact a PNG.
            QCOMPARE(*asset->data(), bytes);
            QCOMPARE(m_editor->embeds.first().path, asset->relativePath());
            QVERIFY(!workspace().isDrawingImage(asset->relativePath()));
        }
    }

    void insertPickedImage_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("expectedFile");
        QTest::addColumn<QString>("alt");
        // Only the extension is lowered; the base name keeps its capital.
        QTest::newRow("upper-case extension")
            << QStringLiteral("Holiday.JPG") << QStringLiteral("Holiday.jpg") << QStringLiteral("Holiday");
        // With no dot in the name the extension falls back to "png".
        QTest::newRow("no extension")
            << QStringLiteral("scan") << QStringLiteral("scan.png") << QStringLiteral("scan");
        // The name is split at its last dot, giving "map.v2" and "png".
        QTest::newRow("two dots") << QStringLiteral("map.v2.png") << QStringLiteral("map.v2.png")
                                  << QStringLiteral("map.v2");
    }
    void insertPickedImage()
    {
        QFETCH(QString, picked);
        QFETCH(QString, expectedFile);
        QFETCH(QString, alt);
        workspace().openFile(m_fixture->writeLinked(QStringLiteral("Trip.md"), "text\n"));
        const QString source = m_fixture->path(picked);
        // These bytes are no picture at all, so the test passes only if the file is copied without
        // a check of its content.
        QVERIFY(writeFile(source, "picture bytes"));
        workspace().insertPickedImage(QUrl::fromLocalFile(source));
        QCOMPARE(m_editor->embeds,
            (QList<EditorRecorder::Embed> { { alt, QStringLiteral("assets/") + expectedFile } }));
        QCOMPARE(readFile(m_fixture->linkedFile(QStringLiteral("assets/") + expectedFile)),
            QByteArray("picture bytes"));
    }

    void failuresLeaveTheDocumentAlone()
    {
        const QString file = m_fixture->writeLinked(QStringLiteral("Trip.md"), "text\n");
        workspace().openFile(file);
        // A picked file that cannot be read.
        workspace().insertPickedImage(QUrl::fromLocalFile(m_fixture->path(QStringLiteral("missing.png"))));
        // An image that gives no PNG.
        workspace().startDrawing();
        // A null image cannot be encoded as PNG, so the save has to stop before it touches the
        // disk.
        workspace().saveDrawing(*workspace().drawingSession(), drawingOf(1), QImage());
        // Not even the folder may be left behind. The next step also depends on this, as it
        // creates a file of that very name.
        QVERIFY(!QFileInfo::exists(m_fixture->linkedFile(QStringLiteral("assets"))));
        // "assets" is a file: nothing can be written beside the document.
        QVERIFY(writeFile(m_fixture->linkedFile(QStringLiteral("assets")), "in the way"));
        workspace().insertImage(pngOf({ 2, 2 }), QStringLiteral("png"), QStringLiteral("Pasted image"));
        const Drawing drawing = drawingOf(1);
        // Uses the session started above, so a failed save must leave it in place; dereferencing
        // an empty optional here would be undefined.
        workspace().saveDrawing(*workspace().drawingSession(), drawing, imageOf(drawing));
        QVERIFY(m_editor->embeds.isEmpty());
        // Nothing open: nothing written.
        workspace().setDrawingSession(std::nullopt);
        // Both are cleared because either a document or an open file path could still give the
        // image a place to go.
        workspace().setDocument(nullptr);
        workspace().setOpenFilePath(std::nullopt);
        workspace().insertImage(pngOf({ 2, 2 }), QStringLiteral("png"), QStringLiteral("x"));
        QVERIFY(m_editor->embeds.isEmpty());
    }

    void editedAssetGoneSavesNothing()
    {
        Note *note = m_fixture->note(QStringLiteral("text"));
        workspace().openNote(*note);
        const Drawing drawing = drawingOf(1);
        // The second id names an asset that the note does not have, as if it had been deleted
        // while the drawing was open. The save must not fall back to creating a new one.
        const WorkspaceState::DrawingSession stale { QUuid::createUuid(), QUuid::createUuid(), drawing };
        workspace().saveDrawing(stale, drawing, imageOf(drawing));
        QVERIFY(note->assets().isEmpty());
        QVERIFY(m_editor->embeds.isEmpty());
        QCOMPARE(m_editor->restyles, 0);
    }

private:
    // Valid only between init() and cleanup(), while the fixture exists.
    WorkspaceState &workspace() const { return m_fixture->workspace(); }

    // Declared before the recorder, so it is destroyed after it should cleanup() not have run.
    std::unique_ptr<DocumentFixture> m_fixture;
    std::unique_ptr<EditorRecorder> m_editor;
};

QTEST_MAIN(TestWorkspaceDrawings)
#include "tst_workspacedrawings.moc"
