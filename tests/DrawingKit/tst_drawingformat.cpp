/*
 * Checks that a drawing survives encoding and decoding unchanged, that damaged or foreign bytes
 * are refused, and that painting still gives the checked-in image. All of it rests on
 * fixtureDrawing(), which draws through the model and gives the same strokes at each call.
 * Changing a stroke there therefore also changes the expected image, its size and the stroke
 * indexes used by the damaged rows.
 */
#include "DrawingKit/DrawingCanvasModel.h"
#include "DrawingKit/DrawingFormat.h"

#include <QDataStream>
#include <QImage>
#include <QTest>

#include <functional>
#include <limits>

using namespace kelvo;

using Tool = DrawingCanvasModel::Tool;

namespace {

const QString fixturePath = QStringLiteral(KELVO_TEST_DATA_DIR "/drawing-fixture.png");

// One stroke of every tool and size over a 320 × 200 canvas, dated by a
// fixed clock.
Drawing fixtureDrawing()
{
    // The model takes its clock as a function; a constant one keeps dates from differing between
    // two calls, which would make equal drawings unequal.
    DrawingCanvasModel model({}, [] { return QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC); });
    model.setCanvasSize({ 320, 200 });
    auto drag = [&](Tool tool, DrawingCanvasModel::StrokeSize size, int ink, QList<QPointF> points) {
        model.setTool(tool);
        model.setStrokeSize(size);
        model.setInkColor(DrawingCanvasModel::palette().at(ink));
        for (QPointF at : points)
            model.dragChanged(at, points.first());
        // The last point has already been sent as a move, so freehand strokes end with it twice
        // and shapes get the same end whether they use the last move or the release.
        model.dragEnded(points.last());
    };
    using S = DrawingCanvasModel::StrokeSize;
    drag(Tool::highlighter, S::thick, 4, { { 20, 40 }, { 120, 40 }, { 200, 44 } });
    drag(Tool::pen, S::regular, 0, { { 20, 20 }, { 40, 60 }, { 60, 25 }, { 80, 70 }, { 100, 30 } });
    drag(Tool::brush, S::thin, 6, { { 130, 150 }, { 160, 120 }, { 190, 160 } });
    drag(Tool::line, S::thick, 2, { { 20, 170 }, { 110, 110 } });
    drag(Tool::rectangle, S::regular, 5, { { 210, 20 }, { 290, 80 } });
    drag(Tool::ellipse, S::thin, 7, { { 220, 110 }, { 300, 180 } });
    drag(Tool::pen, S::thick, 8, { { 250, 50 }, { 250, 50 } }); // a dot
    return model.drawing();
}

} // namespace

class TestDrawingFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<Drawing>("drawing");
        QTest::newRow("empty") << Drawing {};
        QTest::newRow("strokes of every tool") << fixtureDrawing();
        Drawing odd = fixtureDrawing();
        // Scale, shear and translation all differ from the identity, so swapped or dropped matrix
        // fields show up as a difference.
        odd.strokes[0].transform = QTransform(0.5, 0.25, -0.25, 2, 13.5, -7);
        odd.strokes[1].ink.color = QColor::fromRgbF(0.123f, 0.456f, 0.789f, 0.5f);
        odd.strokes[2].points.clear();
        QTest::newRow("transform, fractional colour, no points") << odd;
    }
    void roundTrip()
    {
        QFETCH(Drawing, drawing);
        const QByteArray bytes = DrawingFormat::encode(drawing);
        const std::optional<Drawing> decoded = DrawingFormat::decode(bytes);
        QVERIFY(decoded);
        QCOMPARE(decoded->strokes.size(), drawing.strokes.size());
        QVERIFY(*decoded == drawing);
        // Encoding again must give the same bytes, which also catches a difference that operator==
        // does not look at.
        QCOMPARE(DrawingFormat::encode(*decoded), bytes);
    }

    void refusesWhatIsNotADrawing_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray good = DrawingFormat::encode(fixtureDrawing());
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a PNG") << QByteArray("\x89PNG\r\n\x1a\n", 8);
        QTest::newRow("cut off") << good.left(good.size() - 1);
        QTest::newRow("a byte left over") << good + '\0';
        QByteArray future = good;
        // QDataStream writes big-endian by default, and the header is four letters, a 16-bit
        // version and a 32-bit stroke count, as `many` below builds it. Byte 5 is thus the
        // version's low byte, and byte 10 the first one after the header.
        future[5] = 2;
        QTest::newRow("unknown version") << future;
        QByteArray ink = good;
        ink[10] = 1;
        QTest::newRow("unknown ink") << ink;
        QByteArray many;
        QDataStream out(&many, QIODevice::WriteOnly);
        out.writeRawData("KDRW", 4);
        // The header promises 4294967295 strokes and nothing follows, so the count must not be
        // used to reserve memory before it is held against the bytes left.
        out << quint16(1) << quint32(0xFFFFFFFF);
        QTest::newRow("more strokes than bytes") << many;
        // Damaged numbers: painting a line through a NaN took minutes.
        const auto damaged = [](const std::function<void(Stroke &)> &damage) {
            // Each row damages its own new copy, in the pen stroke at index 1, whose six points
            // cover the indexes used below.
            Drawing drawing = fixtureDrawing();
            damage(drawing.strokes[1]);
            return DrawingFormat::encode(drawing);
        };
        QTest::newRow("a location that is no number")
            << damaged([](Stroke &s) { s.points[2].location.setY(std::numeric_limits<double>::quiet_NaN()); });
        QTest::newRow("an infinite width")
            << damaged([](Stroke &s) { s.points[0].size.setWidth(std::numeric_limits<double>::infinity()); });
        QTest::newRow("a force that is no number")
            << damaged([](Stroke &s) { s.points[1].force = std::numeric_limits<double>::quiet_NaN(); });
        QTest::newRow("a transform that is no number") << damaged([](Stroke &s) {
            // The fourth argument is the vertical scale; the other five are those of the identity.
            s.transform = QTransform(1, 0, 0, std::numeric_limits<double>::quiet_NaN(), 0, 0);
        });
    }
    void refusesWhatIsNotADrawing()
    {
        QFETCH(QByteArray, data);
        QCOMPARE(DrawingFormat::decode(data).has_value(), false);
    }

    // The renderer against a checked-in image of the same drawing. After a
    // deliberate change of the rendering, KELVO_REGENERATE_DUMPS=1 writes
    // the image again (look at it before checking it in).
    void renderMatchesFixture()
    {
        DrawingCanvasModel model;
        model.setCanvasSize({ 320, 200 });
        const QImage rendered = model.renderImage(fixtureDrawing()).convertToFormat(QImage::Format_ARGB32);
        // The ellipse reaches furthest: 300 + 0.9 + 12 = 312.9 wide and 180 + 0.9 + 12 = 192.9
        // high, doubled and rounded up to whole pixels.
        QCOMPARE(rendered.size(), QSize(626, 386));
        if (qEnvironmentVariableIsSet("KELVO_REGENERATE_DUMPS"))
            QVERIFY(rendered.save(fixturePath));
        const QImage expected = QImage(fixturePath).convertToFormat(QImage::Format_ARGB32);
        // A missing image loads as a null one of size 0 × 0 and fails here, before pixel() is
        // asked for positions it does not have.
        QCOMPARE(expected.size(), rendered.size());
        // Antialiasing may differ in the last bits between Qt builds: each
        // channel within a small step, and only a few pixels off at all.
        int differing = 0;
        for (int y = 0; y < rendered.height(); ++y) {
            for (int x = 0; x < rendered.width(); ++x) {
                const QRgb a = rendered.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                const int delta = std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b)) });
                QVERIFY2(delta <= 48,
                    qPrintable(QStringLiteral("pixel %1,%2 differs by %3").arg(x).arg(y).arg(delta)));
                // A channel step of up to 4 is not counted, and one above 48 has already failed.
                // Of the 626 × 386 = 241636 pixels, fewer than 1208 may count.
                differing += delta > 4;
            }
        }
        QVERIFY2(
            differing < rendered.width() * rendered.height() / 200, qPrintable(QString::number(differing)));
    }
};

QTEST_GUILESS_MAIN(TestDrawingFormat)
#include "tst_drawingformat.moc"
