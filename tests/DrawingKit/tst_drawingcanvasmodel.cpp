/*
 * Feeds a drawing model presses, moves and releases and compares the strokes, history and exported
 * image with expected numbers. A test usually makes a fresh model, chooses tool and size, drives
 * it through drag() or commitStroke() and reads strokes() back. Functions ending in _data fill a
 * table, and Qt Test runs the function of the same name without that ending once per row, so the
 * column names and types must agree with its QFETCH lines. No model outlives its test function, so
 * the tests do not depend on their order.
 */
#include "DrawingKit/DrawingCanvasModel.h"

#include <QTest>

using namespace kelvo;

using Tool = DrawingCanvasModel::Tool;
using Size = DrawingCanvasModel::StrokeSize;

namespace {

// A stroke through the points with the given width, as the model builds it.
Stroke strokeThrough(const QList<QPointF> &points, double width)
{
    // The stroke is committed as usual and each point's size is overwritten afterwards, so a row
    // can ask for a width of 1.8 or 21.6 without choosing a tool. At least two points are needed:
    // commitStroke() ignores a single one, and first() must not be called on the empty list that
    // would leave.
    DrawingCanvasModel model;
    model.setStrokeSize(Size::regular);
    model.commitStroke(points);
    Stroke stroke = model.strokes().first();
    for (StrokePoint &point : stroke.points)
        point.size = QSizeF(width, width);
    return stroke;
}

// Presses at `from`, moves through `moves` and releases at `to`.
void drag(DrawingCanvasModel &model, QPointF from, const QList<QPointF> &moves, QPointF to)
{
    // The second argument stays the press position for the whole drag, so the press itself is the
    // call in which both are equal. With empty `moves` the model sees only press and release.
    model.dragChanged(from, from);
    for (QPointF at : moves)
        model.dragChanged(at, from);
    model.dragEnded(to);
}

} // namespace

class TestDrawingCanvasModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void widthsAndOpacities_data()
    {
        // The rows fit three base widths, 1.8, 3.0 and 5.4, which pen, line and ellipse use as
        // they are, the brush doubles (2 × 5.4 = 10.8) and the highlighter takes four times (4 ×
        // 5.4 = 21.6).
        QTest::addColumn<Tool>("tool");
        QTest::addColumn<Size>("size");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("alpha");
        QTest::newRow("pen thin") << Tool::pen << Size::thin << 1.8 << 1.0;
        QTest::newRow("pen regular") << Tool::pen << Size::regular << 3.0 << 1.0;
        QTest::newRow("line thick") << Tool::line << Size::thick << 5.4 << 1.0;
        QTest::newRow("ellipse thin") << Tool::ellipse << Size::thin << 1.8 << 1.0;
        QTest::newRow("brush thin") << Tool::brush << Size::thin << 3.6 << 1.0;
        QTest::newRow("brush thick") << Tool::brush << Size::thick << 10.8 << 1.0;
        QTest::newRow("highlighter regular") << Tool::highlighter << Size::regular << 12.0 << 0.35;
        QTest::newRow("highlighter thick") << Tool::highlighter << Size::thick << 21.6 << 0.35;
    }
    void widthsAndOpacities()
    {
        QFETCH(Tool, tool);
        QFETCH(Size, size);
        QFETCH(double, width);
        QFETCH(double, alpha);
        DrawingCanvasModel model;
        model.setTool(tool);
        model.setStrokeSize(size);
        QCOMPARE(model.strokeWidth(), width);
        model.setInkColor(DrawingCanvasModel::palette().at(2));
        drag(model, { 10, 10 }, { { 40, 30 } }, { 60, 50 });
        QCOMPARE(model.strokes().size(), 1);
        const Stroke &stroke = model.strokes().first();
        QCOMPARE(stroke.width(), width);
        // The alpha is left out by rgb() because the tool's opacity goes into the ink colour. It
        // is then compared with a tolerance, since QColor keeps its channels as 16-bit numbers and
        // 0.35 does not come back exactly.
        QCOMPARE(stroke.ink.color.rgb(), DrawingCanvasModel::palette().at(2).rgb());
        QVERIFY(qAbs(stroke.ink.color.alphaF() - alpha) < 0.001);
        // The control points as the stored form expects them.
        for (qsizetype i = 0; i < stroke.points.size(); ++i) {
            const StrokePoint &point = stroke.points[i];
            QCOMPARE(point.timeOffset, i * 0.01);
            QCOMPARE(point.size, QSizeF(width, width));
            QCOMPARE(point.force, 1.0);
            QCOMPARE(point.altitude, M_PI / 2);
        }
    }

    void rawValues()
    {
        // A listed tool or size that lacks either direction of the mapping fails here. Unknown
        // strings, and known ones in another case such as "Pen", give an empty optional and no
        // default.
        for (Tool tool : DrawingCanvasModel::allTools)
            QCOMPARE(DrawingCanvasModel::toolFromRaw(DrawingCanvasModel::rawValue(tool)), tool);
        for (Size size : DrawingCanvasModel::allSizes)
            QCOMPARE(DrawingCanvasModel::sizeFromRaw(DrawingCanvasModel::rawValue(size)), size);
        QCOMPARE(DrawingCanvasModel::toolFromRaw(QStringLiteral("Pen")), std::nullopt);
        QCOMPARE(DrawingCanvasModel::sizeFromRaw(QStringLiteral("huge")), std::nullopt);
    }

    void pointCounts_data()
    {
        QTest::addColumn<Tool>("tool");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<int>("count");
        // Straight sides get a point every 2 pt but at least two steps: a line of 100 has 50 steps
        // and 51 points, a line of 1 still has 3. The rectangle adds up its sides, 50 + 30 + 50 +
        // 30 steps plus the closing point = 161, and a click gives 4 × 2 + 1 = 9.
        const QPointF at(50, 50);
        QTest::newRow("freehand click") << Tool::pen << at << at << 2;
        QTest::newRow("line click") << Tool::line << at << at << 3;
        QTest::newRow("rectangle click") << Tool::rectangle << at << at << 9;
        QTest::newRow("ellipse click") << Tool::ellipse << at << at << 25;
        QTest::newRow("line 100") << Tool::line << at << QPointF(150, 50) << 51;
        QTest::newRow("line 1") << Tool::line << at << QPointF(51, 50) << 3;
        QTest::newRow("rectangle 100x60") << Tool::rectangle << at << QPointF(150, 110) << 161;
        QTest::newRow("ellipse 100x60") << Tool::ellipse << at << QPointF(150, 110) << 84;
        QTest::newRow("ellipse 10x10") << Tool::ellipse << at << QPointF(60, 60) << 25;
        // Dragged up and to the left: the same rectangle.
        QTest::newRow("rectangle reversed") << Tool::rectangle << QPointF(150, 110) << at << 161;
    }
    void pointCounts()
    {
        QFETCH(Tool, tool);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(int, count);
        DrawingCanvasModel model;
        model.setTool(tool);
        model.dragChanged(from, from);
        // A click must not send a second move: freehand strokes keep repeated points, so the pen
        // row would count 3 where press and release give 2.
        if (to != from)
            model.dragChanged(to, from);
        QVERIFY(model.hasChanges());
        model.dragEnded(to);
        QCOMPARE(model.strokes().size(), 1);
        const QList<QPointF> locations = model.strokes().first().locations();
        QCOMPARE(locations.size(), count);
        QVERIFY(!model.shapeStart() && !model.shapeCurrent() && model.livePoints().isEmpty());
    }

    void shapeGeometry()
    {
        // The rectangle runs clockwise from its top left corner and closes.
        const QList<QPointF> rect = DrawingCanvasModel::rectanglePoints(QRectF(10, 20, 100, 60));
        // With a point every 2 pt the corners fall on fixed indexes: 100 / 2 = 50, then 50 + 60 /
        // 2 = 80, then 80 + 50 = 130.
        QCOMPARE(rect.first(), QPointF(10, 20));
        QCOMPARE(rect.at(50), QPointF(110, 20));
        QCOMPARE(rect.at(80), QPointF(110, 80));
        QCOMPARE(rect.at(130), QPointF(10, 80));
        QCOMPARE(rect.last(), QPointF(10, 20));
        // The ellipse starts at the right end of its horizontal axis and
        // goes down first (clockwise with y down).
        const QList<QPointF> ellipse = DrawingCanvasModel::ellipsePoints(QRectF(0, 0, 100, 60));
        QCOMPARE(ellipse.first(), QPointF(100, 30));
        QVERIFY(ellipse.at(1).y() > 30);
        QVERIFY(QLineF(ellipse.last(), ellipse.first()).length() < 1e-9);
        // The line uses the release point, the rectangle the last move.
        DrawingCanvasModel model;
        model.setTool(Tool::line);
        drag(model, { 0, 0 }, { { 20, 0 } }, { 40, 0 });
        QCOMPARE(model.strokes().last().locations().last(), QPointF(40, 0));
        model.setTool(Tool::rectangle);
        drag(model, { 0, 0 }, { { 20, 10 } }, { 40, 30 });
        // The bounds are the 20 × 10 of the last move plus half the default width of 3 on each
        // side, so the release at (40, 30) had no part in the shape.
        QCOMPARE(model.strokes().last().renderBounds(), QRectF(-1.5, -1.5, 23, 13));
    }

    void freehandKeepsEveryPoint()
    {
        DrawingCanvasModel model;
        drag(model, { 5, 5 }, { { -3, 6 }, { 7, 8 } }, { 7, 8 });
        // Outside the canvas too, and the release point repeats the last move.
        QCOMPARE(model.strokes().first().locations(),
            (QList<QPointF> { { 5, 5 }, { -3, 6 }, { 7, 8 }, { 7, 8 } }));
    }

    void eraserTolerance_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<double>("width");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("hit");
        // A horizontal stroke from (0, 0) to (100, 0) with points every 2 pt.
        const QList<QPointF> line = DrawingCanvasModel::linePoints({ 0, 0 }, { 100, 0 });
        // The expected results fit two conditions that must both hold: the point is near enough to
        // a control point, and it lies in the stroke's bounds grown by half the width plus 4. For
        // a width of 1.8 that edge is 0.9 + 4 = 4.9, so 4.4 hits and 5.0 misses.
        QTest::newRow("thin within 8") << line << 1.8 << QPointF(50, 4.4) << true;
        QTest::newRow("thin outside the grown bounds") << line << 1.8 << QPointF(50, 5.0) << false;
        QTest::newRow("thick highlighter within 14.8") << line << 21.6 << QPointF(50, 14.79) << true;
        QTest::newRow("thick highlighter past 14.8") << line << 21.6 << QPointF(50, 14.81) << false;
        QTest::newRow("past the end") << line << 21.6 << QPointF(114.7, 0) << true;
        QTest::newRow("bounds rule beats tolerance") << line << 3.0 << QPointF(-5.6, 0) << false;
        // Only the control points count, not the line between them.
        const QList<QPointF> sparse { { 0, 0 }, { 100, 0 } };
        QTest::newRow("between control points") << sparse << 3.0 << QPointF(50, 0) << false;
        QTest::newRow("near a control point") << sparse << 3.0 << QPointF(100, 7.9) << false;
        // The distance to (100, 0) is about 7.07 and y = 5 is inside the edge at 1.5 + 4 = 5.5.
        // The row above is within 8 as well, but beyond that edge.
        QTest::newRow("near a control point, inside bounds") << sparse << 3.0 << QPointF(95, 5) << true;
    }
    void eraserTolerance()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(double, width);
        QFETCH(QPointF, point);
        QFETCH(bool, hit);
        const Stroke stroke = strokeThrough(points, width);
        QCOMPARE(DrawingCanvasModel::strokeHit(stroke, point), hit);
    }

    void eraserTakesTheTopmostAndUndoRestoresOrder()
    {
        DrawingCanvasModel model;
        model.setTool(Tool::line);
        drag(model, { 0, 50 }, {}, { 100, 50 }); // A
        drag(model, { 50, 0 }, {}, { 50, 100 }); // B, crossing A
        drag(model, { 0, 90 }, {}, { 100, 90 }); // C
        const QList<Stroke> all = model.strokes();
        model.setTool(Tool::eraser);
        // A and B both pass through (50, 50). The later stroke lies on top, so B goes, and the
        // release at the same spot must not take A as well.
        drag(model, { 50, 50 }, {}, { 50, 50 });
        QCOMPARE(model.strokes(), (QList<Stroke> { all[0], all[2] }));
        model.undo();
        QCOMPARE(model.strokes(), all);
        // A second press removes the other one.
        model.redo();
        drag(model, { 50, 50 }, {}, { 50, 50 });
        QCOMPARE(model.strokes(), (QList<Stroke> { all[2] }));
        // A press that misses makes no history entry.
        const qsizetype entries = model.undoStack().size();
        drag(model, { 300, 300 }, {}, { 300, 300 });
        QCOMPARE(model.undoStack().size(), entries);
    }

    void history()
    {
        DrawingCanvasModel model;
        QVERIFY(!model.hasChanges());
        model.undo();
        model.redo();
        QVERIFY(!model.hasChanges());
        model.commitStroke({ { 1, 1 } }); // too short: no stroke, no history
        QVERIFY(model.strokes().isEmpty() && !model.canUndo() && !model.hasChanges());

        model.commitStroke({ { 0, 0 }, { 10, 0 } });
        model.commitStroke({ { 0, 5 }, { 10, 5 } });
        const QList<Stroke> two = model.strokes();
        model.undo();
        model.undo();
        QVERIFY(model.strokes().isEmpty());
        QVERIFY(!model.canUndo() && model.canRedo());
        // Everything undone still counts as changed.
        QVERIFY(model.hasChanges());
        model.redo();
        model.redo();
        QCOMPARE(model.strokes(), two);
        model.undo();
        model.commitStroke({ { 0, 9 }, { 10, 9 } });
        QVERIFY(!model.canRedo());
        // The commit after an undo drops the redo entry, which leaves the entry of the first
        // stroke and that of the new one.
        QCOMPARE(model.undoStack().size(), 2);
    }

    void openedDrawingIsTheOldestState()
    {
        DrawingCanvasModel first;
        first.commitStroke({ { 0, 0 }, { 10, 10 } });
        DrawingCanvasModel model(first.drawing());
        QVERIFY(!model.hasChanges() && !model.canUndo());
        model.setTool(Tool::eraser);
        // The press alone erases, without a release. (5, 5) is about 7.07 from either end, and the
        // stroke has no control points between them.
        model.dragChanged({ 5, 5 }, { 5, 5 });
        QVERIFY(model.strokes().isEmpty());
        model.undo();
        QCOMPARE(model.strokes(), first.strokes());
        QVERIFY(!model.canUndo());
    }

    void dragInProgressCountsAsChange_data()
    {
        QTest::addColumn<Tool>("tool");
        QTest::newRow("pen") << Tool::pen;
        QTest::newRow("ellipse") << Tool::ellipse;
    }
    void dragInProgressCountsAsChange()
    {
        QFETCH(Tool, tool);
        DrawingCanvasModel model;
        model.setTool(tool);
        // No release follows, so the unfinished drag is not yet in strokes() and hasChanges() has
        // to take it into account separately.
        model.dragChanged({ 3, 3 }, { 3, 3 });
        QVERIFY(model.hasChanges());
        QVERIFY(model.strokes().isEmpty());
    }

    void imageRect_data()
    {
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<QSizeF>("canvas");
        QTest::addColumn<QSizeF>("size");
        // The size is the right and bottom edge of the bounds plus 12, not their width and height,
        // raised to at least 200 × 120 and then cut to the canvas: 300 + 12 = 312, 80 + 12 = 92
        // becomes 120, 700 + 12 becomes 640. The cut comes last, so a canvas of 150 × 100 wins
        // over the minimum.
        QTest::newRow("small") << QRectF(QPointF(20, 20), QPointF(150, 80)) << QSizeF(640, 400)
                               << QSizeF(200, 120);
        QTest::newRow("margin") << QRectF(QPointF(20, 20), QPointF(300, 250)) << QSizeF(640, 400)
                                << QSizeF(312, 262);
        QTest::newRow("clamped") << QRectF(QPointF(20, 20), QPointF(700, 500)) << QSizeF(640, 400)
                                 << QSizeF(640, 400);
        QTest::newRow("small canvas")
            << QRectF(QPointF(0, 0), QPointF(10, 10)) << QSizeF(150, 100) << QSizeF(150, 100);
    }
    void imageRect()
    {
        QFETCH(QRectF, bounds);
        QFETCH(QSizeF, canvas);
        QFETCH(QSizeF, size);
        QCOMPARE(DrawingCanvasModel::imageRect(bounds, canvas), QRectF(QPointF(0, 0), size));
    }

    void renderImageSizes_data()
    {
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QSize>("pixels");
        // Half the width of 3 moves the bounds' end from (148.5, 78.5) to (150, 80), the first
        // case of imageRect_data(): 200 × 120, and twice that in pixels.
        QTest::newRow("small") << QPointF(148.5, 78.5) << QSize(400, 240);
        QTest::newRow("beyond the canvas") << QPointF(700, 500) << QSize(1280, 800);
    }
    void renderImageSizes()
    {
        QFETCH(QPointF, to);
        QFETCH(QSize, pixels);
        DrawingCanvasModel model;
        model.setTool(Tool::line);
        drag(model, { 20, 20 }, {}, to);
        const QImage image = model.renderImage(model.drawing());
        QCOMPARE(image.size(), pixels);
        // The background stays transparent; the stroke is drawn at twice
        // its size.
        QCOMPARE(qAlpha(image.pixel(0, image.height() - 1)), 0);
        // A tenth of the way along the line, in pixels: (32.85, 25.85) × 2 rounds to (66, 52) in
        // the first row. The stroke is 6 pixels wide, so rounding stays clear of its antialiased
        // edges and the colour can match exactly.
        const QPointF onLine = (QPointF(20, 20) + (to - QPointF(20, 20)) * 0.1) * 2;
        QCOMPARE(image.pixelColor(onLine.toPoint()).rgba(), DrawingCanvasModel::defaultInk().rgba());
    }
};

// Runs on a QCoreApplication, so no display is needed; painting into a QImage works there, while
// windows would not.
QTEST_GUILESS_MAIN(TestDrawingCanvasModel)
#include "tst_drawingcanvasmodel.moc"
