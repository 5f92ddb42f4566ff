// The pieces the editor draws in place of text: block heights of embedded
// images, the block views and their placeholders, which lines become blocks,
// and the geometry of the line decorations and task cards.

#include "DesignSystem/DSColor.h"
#include "MarkdownEditor/core/EditorTheme.h"
#include "MarkdownEditor/core/LineMap.h"
#include "MarkdownEditor/core/LineMapBuilder.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"
#include "MarkdownEditor/view/BlockImageCache.h"
#include "MarkdownEditor/view/LineDecorationFragments.h"
#include "MarkdownEditor/view/PresentationBuilder.h"
#include "MarkdownEditor/view/TaskBlockLayoutFragment.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvo;

namespace {

// The theme is built on the first call, which comes from a running test, so the application object
// already exists by then. It lives until the program ends, so its address can go into the
// builder's inputs without anyone owning it.
const EditorTheme &editorTheme()
{
    static const EditorTheme theme;
    return theme;
}

// The syntax tree lasts only for this call, while the map is returned by value and used after the
// tree is gone.
LineMap lineMapOf(const QString &text)
{
    const MarkdownSyntaxTree tree(text);
    return LineMapBuilder::build(text, tree);
}

// Gives the range by which the presentation builder is asked about one line. Lines count from 0,
// and the index is not checked here; a negative one would become a huge unsigned value in the
// cast.
TextRange paragraphOf(const LineMap &map, int lineIndex)
{
    return map.lines[std::size_t(lineIndex)].paragraphRange;
}

// Counts the pixels of an image that differ from its first pixel.
int inkedPixels(const QImage &image)
{
    int count = 0;
    // The first pixel stands for the ground, so the image must not be empty and its top left
    // corner must be free of ink, or the ground would be counted instead of the ink.
    const QRgb ground = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != ground;
    }
    return count;
}

} // namespace

// Some slots write images into the shared temporary directory and check what is measured or
// painted from them; others hand made-up rectangles and widths to the geometry classes and need no
// window. Measured sizes outlive a single slot, so the slot that counts cache entries has to clear
// the cache first.
class TestEditorBlocks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other slots. The plain images are named by their pixel
    // size, and the rows of blockHeight_data spell those names out, so a size dropped here would
    // turn its row into a missing file with the placeholder's height.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (const QSize size : { QSize(4000, 3000), QSize(50, 50), QSize(100, 10), QSize(300, 3000),
                 QSize(400, 400), QSize(640, 480) }) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            QVERIFY(image.save(imagePath(size)));
        }
        // A drawing as the canvas saves it: 2x, and 144 dpi to say so.
        QImage drawing(400, 240, QImage::Format_ARGB32);
        drawing.fill(Qt::transparent);
        // 144 dpi is 144 / 0.0254 = 5669.3 dots per metre. The stored value is a whole number, so
        // the density read back is slightly off 144 and still has to count as 2x.
        drawing.setDotsPerMeterX(5669);
        drawing.setDotsPerMeterY(5669);
        QVERIFY(drawing.save(m_dir.filePath(QStringLiteral("drawing@2x.png"))));
        // The name ends in .png but the content is plain text, which catches code that goes by the
        // extension alone.
        QFile notAnImage(m_dir.filePath(QStringLiteral("notes.png")));
        QVERIFY(notAnImage.open(QIODevice::WriteOnly));
        notAnImage.write("this is text, not a picture");
    }

    // A block is as high as its scaled image plus 10 px above and below. At a width of 700 the
    // image may take 700 - 20 = 680, so 4000x3000 shrinks to 680x510 and the block is 530 high.
    // Smaller images are not enlarged: 50 + 20 = 70.
    void blockHeight_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("height");
        QTest::newRow("large photo narrowed to the line")
            << QStringLiteral("4000x3000.png") << 700.0 << 530.0;
        QTest::newRow("small image at its size") << QStringLiteral("50x50.png") << 700.0 << 70.0;
        // 10 + 20 = 30 would fall below the least height of a block.
        QTest::newRow("flat image raised to 44") << QStringLiteral("100x10.png") << 700.0 << 44.0;
        QTest::newRow("tall image capped at 720") << QStringLiteral("300x3000.png") << 700.0 << 720.0;
        // 60 - 20 leaves 40 px, but the image keeps a width of 100, so the square is 100 high and
        // the block 120.
        QTest::newRow("narrow container keeps 100 px") << QStringLiteral("400x400.png") << 60.0 << 120.0;
        // 400x240 pixels at 2x are 200x120 points, and 120 + 20 = 140.
        QTest::newRow("2x drawing at its size in points")
            << QStringLiteral("drawing@2x.png") << 700.0 << 140.0;
        QTest::newRow("missing file") << QStringLiteral("gone.png") << 700.0 << 96.0;
        QTest::newRow("file that is no image") << QStringLiteral("notes.png") << 700.0 << 96.0;
    }

    void blockHeight()
    {
        QFETCH(QString, file);
        QFETCH(qreal, width);
        QFETCH(qreal, height);
        const QUrl url = QUrl::fromLocalFile(m_dir.filePath(file));
        QCOMPARE(PresentationBuilder::blockHeight(url, width), height);
        // An embed without a URL gets the placeholder's height as well, checked at the narrow
        // width of 60 and at 700.
        QCOMPARE(PresentationBuilder::blockHeight(std::nullopt, width), 96.0);
    }

    void imageSizesAreMeasuredOnceUntilTheFileChanges()
    {
        // The cache is shared by the whole program, and other slots may have filled it;
        // sizeCount() below would include their files.
        BlockImageCache::clear();
        const QString path = m_dir.filePath(QStringLiteral("rewritten.png"));
        QImage(20, 10, QImage::Format_RGB32).save(path);
        const QUrl url = QUrl::fromLocalFile(path);
        QCOMPARE(BlockImageCache::pixelSize(url), QSize(20, 10));
        QCOMPARE(BlockImageCache::pixelSize(url), QSize(20, 10));
        QCOMPARE(BlockImageCache::sizeCount(), 1);
        // A file that cannot be measured gives no size and leaves no entry, so the count stays at
        // 1.
        QVERIFY(!BlockImageCache::pixelSize(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.png")))));
        QCOMPARE(BlockImageCache::sizeCount(), 1);

        // Saved again with a new modification time, the file is read again.
        QImage(30, 30, QImage::Format_RGB32).save(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Both saves can fall within one tick of the file system's clock. Moving the time 60 s
        // ahead makes the change visible however coarse that clock is. The file has to be open for
        // setFileTime().
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(BlockImageCache::pixelSize(url), QSize(30, 30));
    }

    // The scale is the density divided by 72 dpi, taken only when that is a whole number from 1 to
    // 4: 8504 * 0.0254 = 216 dpi, and 216 / 72 = 3. Other densities count as 1, so an ordinary
    // scan or photo is not shrunk.
    void screenScaleFromThePngResolution_data()
    {
        QTest::addColumn<int>("dotsPerMeterX");
        QTest::addColumn<int>("dotsPerMeterY");
        QTest::addColumn<int>("scale");
        QTest::newRow("no resolution") << 0 << 0 << 1;
        QTest::newRow("72 dpi") << 2835 << 2835 << 1;
        QTest::newRow("96 dpi, Qt's default") << 3780 << 3780 << 1;
        QTest::newRow("144 dpi") << 5669 << 5669 << 2;
        QTest::newRow("216 dpi") << 8504 << 8504 << 3;
        QTest::newRow("288 dpi") << 11339 << 11339 << 4;
        // 360 dpi is exactly 5 x 72, but lies above the largest scale of 4.
        QTest::newRow("360 dpi") << 14173 << 14173 << 1;
        QTest::newRow("300 dpi scan") << 11811 << 11811 << 1;
        // 150 / 72 = 2.08. The tolerance has to take in the rounding of 5669 and still refuse
        // this.
        QTest::newRow("150 dpi, near 2x") << 5906 << 5906 << 1;
        QTest::newRow("144 dpi one way only") << 5669 << 2835 << 1;
    }

    void screenScaleFromThePngResolution()
    {
        QFETCH(int, dotsPerMeterX);
        QFETCH(int, dotsPerMeterY);
        QFETCH(int, scale);
        BlockImageCache::clear();
        QImage image(60, 30, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.setDotsPerMeterX(dotsPerMeterX);
        image.setDotsPerMeterY(dotsPerMeterY);
        // Each row writes a file of its own, so no row can pick up what was measured for another.
        const QString path
            = m_dir.filePath(QStringLiteral("scale-%1-%2.png").arg(dotsPerMeterX).arg(dotsPerMeterY));
        // Text chunks before the resolution are stepped over.
        image.setText(QStringLiteral("Description"), QStringLiteral("made by the test"));
        QVERIFY(image.save(path));
        QCOMPARE(BlockImageCache::screenScale(path), scale);
        const QUrl url = QUrl::fromLocalFile(path);
        QCOMPARE(BlockImageCache::pixelSize(url), QSize(60, 30));
        // The pixel size stays 60x30 whatever the density, and only the shown size is divided:
        // 30x15 at 144 dpi.
        QCOMPARE(BlockImageCache::shownSize(url), QSizeF(60.0 / scale, 30.0 / scale));
    }

    void screenScaleOfWhatIsNoPng()
    {
        QCOMPARE(BlockImageCache::screenScale(m_dir.filePath(QStringLiteral("notes.png"))), 1);
        QCOMPARE(BlockImageCache::screenScale(m_dir.filePath(QStringLiteral("gone.png"))), 1);
        // A PNG cut off in its first chunk.
        QFile source(m_dir.filePath(QStringLiteral("drawing@2x.png")));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QString cut = m_dir.filePath(QStringLiteral("cut.png"));
        QFile truncated(cut);
        QVERIFY(truncated.open(QIODevice::WriteOnly));
        // 20 bytes hold the 8-byte signature, the length and type of the first chunk at 4 bytes
        // each, and 4 bytes of its data. The file starts like a proper PNG and ends before any
        // resolution could be read.
        truncated.write(source.read(20));
        truncated.close();
        QCOMPARE(BlockImageCache::screenScale(cut), 1);
    }

    void missingImageShowsItsPlaceholder()
    {
        const ImageBlockView missing(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.png"))));
        QVERIFY(missing.showsPlaceholder());
        QCOMPARE(ImageBlockView::missingText(), QStringLiteral("Missing image"));
        QVERIFY(missing.imageRect(QRectF(0, 0, 600, 96)).isNull());
        QImage canvas(600, 96, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        missing.paint(&painter, QRectF(0, 0, 600, 96), DSAppearance());
        painter.end();
        // The box leaves 10 px free above and below; its text sits in the middle.
        QCOMPARE(canvas.pixel(300, 5), qRgb(255, 255, 255));
        QVERIFY(canvas.pixel(300, 15) != qRgb(255, 255, 255));
        // The strip is cut from inside the box, so its first pixel is the box's fill, and what
        // inkedPixels() counts is the text drawn over it.
        QVERIFY(inkedPixels(canvas.copy(250, 38, 100, 20)) > 20);

        const ImageBlockView present(QUrl::fromLocalFile(imagePath(QSize(640, 480))));
        QVERIFY(!present.showsPlaceholder());
        // Scaled to fit 10 px inside the block, at the left of the line.
        QCOMPARE(present.imageRect(QRectF(0, 0, 700, 260)), QRectF(10, 10, 320, 240));
    }

    void drawingButtonsAndClicks()
    {
        const QRectF rect(0, 0, 600, 200);
        // The first flag allows editing and the second converting. The URL is empty, so the block
        // shows its placeholder, yet buttons and clicks work as they do with a picture.
        const DrawingBlockView both(QUrl(), true, true);
        QVERIFY(both.showsPlaceholder());
        const QRectF convert = both.convertButtonRect(rect);
        const QRectF edit = both.editButtonRect(rect);
        QVERIFY(convert.right() < edit.left());
        // The edit button ends 8 px before the right edge, 600 - 8 = 592, and the convert button
        // stands to its left.
        QCOMPARE(edit.right(), 592.0);
        QCOMPARE(edit.top(), 6.0);
        QCOMPARE(both.actionAt(rect, convert.center()), DrawingBlockView::Action::Convert);
        QCOMPARE(both.actionAt(rect, edit.center()), DrawingBlockView::Action::Edit);
        // A click on the body of the block, away from both buttons, acts like the edit button.
        QCOMPARE(both.actionAt(rect, QPointF(300, 150)), DrawingBlockView::Action::Edit);
        QCOMPARE(both.actionAt(rect, QPointF(0.5, 0.5)), DrawingBlockView::Action::None); // a rounded corner

        const DrawingBlockView editOnly(QUrl(), true, false);
        QVERIFY(editOnly.convertButtonRect(rect).isNull());
        const DrawingBlockView neither(QUrl(), false, false);
        QVERIFY(neither.editButtonRect(rect).isNull());
        // When editing is not allowed the body takes no clicks either.
        QCOMPARE(neither.actionAt(rect, QPointF(300, 150)), DrawingBlockView::Action::None);
    }

    void drawingLiesOnWhiteInTheDarkToo()
    {
        // A drawing's image: black ink on a clear background.
        QImage drawing(200, 120, QImage::Format_ARGB32);
        drawing.fill(Qt::transparent);
        QPainter ink(&drawing);
        ink.fillRect(QRect(20, 20, 40, 4), QColor(0x1D, 0x1D, 0x1F));
        ink.end();
        const QString path = m_dir.filePath(QStringLiteral("drawing-ink.png"));
        QVERIFY(drawing.save(path));

        const DrawingBlockView block(QUrl::fromLocalFile(path), true, false);
        QImage canvas(600, 300, QImage::Format_ARGB32_Premultiplied);
        // The canvas starts out black, so white found at the centre must have been painted by the
        // block.
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        block.paint(&painter, QRectF(0, 0, 600, 300), DSAppearance(DSAppearance::Scheme::Dark));
        painter.end();
        // Where nothing is drawn the block shows white paper, and the ink
        // stands on it; the panel around stays dark.
        const QPoint centre(300, 150);
        QCOMPARE(canvas.pixel(centre), qRgb(255, 255, 255));
        QVERIFY(qGray(canvas.pixel(5, 290)) < 80);
    }

    void actionsStayReadableOverAWideDrawing()
    {
        // At 580x100 the drawing fills the 600x120 block up to its 10 px margin, so its paper runs
        // right beneath the row of buttons.
        QImage drawing(580, 100, QImage::Format_ARGB32);
        drawing.fill(Qt::transparent);
        const QString path = m_dir.filePath(QStringLiteral("drawing-wide.png"));
        QVERIFY(drawing.save(path));
        const DSAppearance dark(DSAppearance::Scheme::Dark);
        const QRectF rect(0, 0, 600, 120);
        const DrawingBlockView block(QUrl::fromLocalFile(path), true, true);
        QImage canvas(600, 120, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        block.paint(&painter, rect, dark);
        painter.end();
        // The paper lies under the labels' row, but not right behind them.
        const QRectF convert = block.convertButtonRect(rect);
        QCOMPARE(canvas.pixel(20, int(convert.center().y())), qRgb(255, 255, 255));
        // Two pixels left of the convert button is still inside the patch laid behind the labels,
        // which has the panel's colour; x = 20 in the same row is far enough away to show the
        // paper.
        const QRgb behind = canvas.pixel(QPointF(convert.left() - 2, convert.center().y()).toPoint());
        QCOMPARE(behind, DSColor::secondaryBackground().resolve(dark).rgb());
    }

    void presentations()
    {
        const QString text = QStringLiteral("intro\n"
                                            "\n"
                                            "| a | b |\n"
                                            "|---|---|\n"
                                            "| 1 | 2 |\n"
                                            "| 3 | 4 |\n"
                                            "\n"
                                            "![shot](shot.png)\n"
                                            "![sketch](assets/drawing-1.png)\n");
        const LineMap map = lineMapOf(text);
        // A URL resolves relative paths against its last slash, so the added one makes the
        // directory itself the base.
        const MarkdownDocument document(text, QUrl::fromLocalFile(m_dir.path() + u'/'), {});
        PresentationBuilder::Inputs inputs;
        inputs.lineMap = &map;
        inputs.theme = &editorTheme();
        inputs.document = &document;
        inputs.containerWidth = 700;
        // The test is given the path as written in the text, not a resolved one.
        inputs.isDrawingAsset = [](const QString &path) { return path.startsWith(u"assets/drawing"); };
        inputs.canEditDrawing = true;

        QVERIFY(!PresentationBuilder::presentation(paragraphOf(map, 0), inputs));
        const auto header = PresentationBuilder::presentation(paragraphOf(map, 2), inputs);
        QVERIFY(header && header->tableRow());
        QVERIFY(
            header->tableRow()->isHeader() && header->tableRow()->isFirst() && !header->tableRow()->isLast());
        QCOMPARE(header->tableRow()->widths().size(), 2);
        QCOMPARE(header->tableRow()->font(), editorTheme().tableCellFont(true));
        const auto delimiter = PresentationBuilder::presentation(paragraphOf(map, 3), inputs);
        // The delimiter row still has a presentation, collapsed to no height, so its source text
        // is hidden without leaving a gap.
        QVERIFY(delimiter && delimiter->isCollapsed());
        QCOMPARE(delimiter->height, 0.0);
        const auto last = PresentationBuilder::presentation(paragraphOf(map, 5), inputs);
        QVERIFY(last && last->tableRow() && last->tableRow()->isLast() && !last->tableRow()->isHeader());
        QCOMPARE(last->height, 28.0);

        const auto image = PresentationBuilder::presentation(paragraphOf(map, 7), inputs);
        QVERIFY(image && image->image());
        QCOMPARE(image->height, 96.0); // shot.png does not exist
        const auto drawing = PresentationBuilder::presentation(paragraphOf(map, 8), inputs);
        QVERIFY(drawing && drawing->drawing());
        QCOMPARE(drawing->embedPath, QStringLiteral("assets/drawing-1.png"));
        QVERIFY(drawing->drawing()->canEdit() && !drawing->drawing()->canConvert());

        // Without the host's drawing test a drawing is shown as an image.
        PresentationBuilder::Inputs plain = inputs;
        plain.isDrawingAsset = nullptr;
        QVERIFY(PresentationBuilder::presentation(paragraphOf(map, 8), plain)->image());

        // With the caret in the table every row shows its source.
        PresentationBuilder::Inputs revealed = inputs;
        revealed.revealedTableGroup = paragraphOf(map, 2).united(paragraphOf(map, 5));
        for (int line = 2; line <= 5; ++line)
            QVERIFY(!PresentationBuilder::presentation(paragraphOf(map, line), revealed));

        PresentationBuilder::Inputs raw = inputs;
        raw.rawMode = true;
        for (int line = 0; line < int(map.lines.size()); ++line)
            QVERIFY(!PresentationBuilder::presentation(paragraphOf(map, line), raw));
    }

    void decorationGeometry()
    {
        BlockquoteLayoutFragment quote(3);
        quote.setLineGeometry(QRectF(83, 0, 100, 17), QRectF(83, 0, 100, 17), 24);
        // The bars are listed from the outermost to the innermost, 18 px apart, with the last one
        // 12 px left of the text at 83: 35, 53 and 71.
        QCOMPARE(quote.barPositions(), (QList<qreal> { 83 - 48.0, 83 - 30.0, 83 - 12.0 }));
        QCOMPARE(quote.renderingSurfaceBounds(QRectF()).left(), -78.0);
        // A depth below 1 is raised to 1.
        QCOMPARE(BlockquoteLayoutFragment(0).depth(), 1);

        // Without laid-out lines the fallbacks place the marks.
        const ChecklistLayoutFragment checklist(false);
        QCOMPARE(checklist.checkboxRect(), QRectF(4, 3.5, 13, 13));
        const BulletLayoutFragment bullet;
        QCOMPARE(bullet.dotRect().topLeft(), QPointF(5, 7.75));

        // Despite its name this gives -50. A width below zero has to end as an empty rectangle,
        // not as one with a negative width.
        const auto zero = [] { return -50.0; };
        ThematicBreakLayoutFragment rule(zero);
        QCOMPARE(rule.ruleRect(QPointF()).width(), 0.0);
        CodeBlockLineFragment code(true, true, QStringLiteral("swift"), zero);
        QCOMPARE(code.boxRect(QPointF()).width(), 0.0);
        CodeBlockLineFragment gone(false, false, std::nullopt, nullptr);
        // Without a width function the box falls back to 600, less the padding on both sides.
        QCOMPARE(gone.boxRect(QPointF()).width(), 600.0 - 2 * kLineFragmentPadding);
    }

    void taskCardGeometry()
    {
        qreal width = 2000;
        // The card calls the function each time it needs the width, and the lambda refers to the
        // local variable, so the assignments below take effect without a new card.
        TaskBlockLayoutFragment card(false, std::nullopt, [&] { return width; });
        card.setLineGeometry(QRectF(39, 8, 120, 17), QRectF(39, 8, 120, 17), 56);
        // 2000 px are available, but the card stops at 620. Its top lies 6 px above the title line
        // at 8.
        QCOMPARE(card.cardRect(), QRectF(5, 2, 620, 47));
        QCOMPARE(card.checkboxRect(), QRectF(16, 9, 15, 15));
        // The drawing surface reaches 10 px beyond the fragment above and below: 56 + 20 = 76.
        QCOMPARE(card.renderingSurfaceBounds(QRectF(0, 0, 100, 56)).top(), -10.0);
        QCOMPARE(card.renderingSurfaceBounds(QRectF(0, 0, 100, 56)).height(), 76.0);
        width = 10;
        QCOMPARE(card.cardRect().width(), 0.0);
        width = 700;

        // The title's room edits (its whole row up to where the title must
        // wrap, text or not), the meta line and the star's room open the
        // task, the box (and 5 px around it) belongs to the checkbox.
        QCOMPARE(card.titleRect(), QRectF(39, 8, 591 - 39, 17));
        QVERIFY(!card.hitsCard(QPointF(60, 16)));
        QVERIFY(card.hitsTitle(QPointF(60, 16)));
        QVERIFY(card.hitsCard(QPointF(60, 35)));
        QVERIFY(!card.hitsTitle(QPointF(60, 35)));
        // The box spans 16 to 31, and with 5 px around it 11 to 36, so x = 13 still belongs to the
        // checkbox.
        QVERIFY(!card.hitsCard(QPointF(13, 16)));
        QVERIFY(!card.hitsTitle(QPointF(13, 16)));
        QVERIFY(!card.hitsCard(QPointF(400, 16)));
        QVERIFY(card.hitsTitle(QPointF(400, 16)));
        QVERIFY(card.hitsCard(QPointF(610, 16)));
        QVERIFY(!card.hitsTitle(QPointF(610, 16)));

        QCOMPARE(card.metaListName(), QStringLiteral("Tasks"));
        QCOMPARE(card.metaSymbols(), QStringList { QStringLiteral("doc.text") });
        TaskBlockMetadata meta;
        meta.hasAttachment = true;
        meta.hasRepeat = true;
        const TaskBlockLayoutFragment rich(true, meta, [] { return 700.0; });
        // Metadata without a list name gives the same name as no metadata at all. The symbols for
        // attachment and repeat follow the document symbol in a fixed order.
        QCOMPARE(rich.metaListName(), QStringLiteral("Tasks"));
        QCOMPARE(rich.metaSymbols(),
            (QStringList {
                QStringLiteral("doc.text"), QStringLiteral("paperclip"), QStringLiteral("repeat") }));
    }

private:
    QString imagePath(QSize size) const
    {
        return m_dir.filePath(QStringLiteral("%1x%2.png").arg(size.width()).arg(size.height()));
    }

    // Removed with its content when the test object goes. The slots share it, so their file names
    // must differ, and gone.png must not be written by any of them, since several checks need it
    // missing.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestEditorBlocks)
#include "tst_editorblocks.moc"
